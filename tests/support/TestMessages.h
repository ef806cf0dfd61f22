#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

#include <initializer_list>
#include <vector>

namespace tnv::test
{
/** A MIDI message made of the given bytes. */
inline juce::MidiMessage Bytes (std::initializer_list<int> bytes)
{
    std::vector<juce::uint8> data;
    for (int b : bytes)
        data.push_back ((juce::uint8) b);
    return juce::MidiMessage (data.data(), (int) data.size());
}

/** Every file and folder below `folder`, as relative paths in sorted order. */
inline juce::StringArray Listing (const juce::File& folder)
{
    juce::StringArray names;
    for (const auto& f : folder.findChildFiles (juce::File::findFilesAndDirectories, true, "*"))
        names.add (f.getRelativePathFrom (folder).replaceCharacter ('\\', '/')); // one separator on every platform
    names.sort (false);
    return names;
}
} // namespace tnv::test
