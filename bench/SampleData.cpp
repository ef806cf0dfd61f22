/*
 * Builds the scratch copy in order: pick the source folder, require a "Resources" subfolder in it,
 * copy the whole folder to a fresh temporary path, and only then make that copy the program's data
 * folder. The destructor deletes the scratch path whether or not the copy succeeded.
 */
#include "SampleData.h"

#include "definition/Config.h"

#include <cstdio>

namespace tnv::bench
{
ScratchSampleData::ScratchSampleData (const char* path)
    : scratch (juce::File::createTempFile ("tandrel-bench"))
{
    const juce::File data = path != nullptr ? juce::File::getCurrentWorkingDirectory().getChildFile (path)
                                            : juce::File (TANDREL_SOURCE_DIR).getChildFile ("data");
    if (! data.getChildFile ("Resources").isDirectory())
    {
        std::fprintf (stderr, "No sample data folder at %s\n", data.getFullPathName().toRawUTF8());
        return;
    }
    if (! data.copyDirectoryTo (scratch))
    {
        std::fprintf (stderr, "Cannot copy the sample data to %s\n", scratch.getFullPathName().toRawUTF8());
        return;
    }
    // Reached only after a successful copy, so a failed construction leaves the program's data
    // folder unchanged and IsReady false.
    tnv::SetTNVDataDir (scratch);
    ready = true;
}

ScratchSampleData::~ScratchSampleData()
{
    scratch.deleteRecursively();
}
} // namespace tnv::bench
