#pragma once

#include <juce_core/juce_core.h>

namespace tnv::test
{
/** A fresh temporary folder, deleted with the object. */
struct TempFolder
{
    TempFolder() : folder (juce::File::createTempFile ("tandrel")) { folder.createDirectory(); }
    ~TempFolder() { folder.deleteRecursively(); }
    TempFolder (const TempFolder&) = delete;
    TempFolder& operator= (const TempFolder&) = delete;

    juce::File folder;
};
} // namespace tnv::test
