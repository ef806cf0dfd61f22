#pragma once

// The picture files of tools/make_test_pictures.py (tests/model/pictures/).
#include <juce_core/juce_core.h>

namespace tnv::test
{
/** The fixture picture of that name (a path inside tests/model/pictures). */
inline juce::File FixturePicture (const juce::String& name)
{
    return juce::File (TANDREL_SOURCE_DIR).getChildFile ("tests/model/pictures").getChildFile (name);
}

/** Puts the fixture picture of that name at `target`, replacing what is there. A picture too
    large for the repository is kept gzip-compressed as name.gz and is expanded here. */
inline bool PutFixturePicture (const juce::String& name, const juce::File& target)
{
    target.deleteFile();
    const auto compressed = FixturePicture (name + ".gz");
    if (! compressed.existsAsFile())
        return FixturePicture (name).copyFileTo (target);

    juce::GZIPDecompressorInputStream in (new juce::FileInputStream (compressed), true,
                                          juce::GZIPDecompressorInputStream::gzipFormat);
    juce::FileOutputStream out (target);
    if (! out.openedOk())
        return false;
    const auto written = out.writeFromInputStream (in, -1);
    out.flush();
    return written > 0 && out.getStatus().wasOk();
}
} // namespace tnv::test
