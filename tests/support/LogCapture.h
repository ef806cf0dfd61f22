#pragma once

#include "logger/CLog.h"
#include "support/TempFolder.h"

#include <juce_core/juce_core.h>

namespace tnv::test
{
/** While alive, the process-wide logger writes the given categories, from the given level up,
    into a file of its own; Records() stops the logger and returns what it wrote. The logger
    runs a flusher thread: suites that use this carry TANDREL_THREADED_SUITE. */
class LogCapture
{
public:
    explicit LogCapture (const juce::String& categoryLines)
        : conf (juce::File (juce::String (kDefault_Dir())).getChildFile ("log.conf"))
    {
        juce::File (juce::String (kDefault_Dir())).createDirectory();
        conf.replaceWithText ("log capture\n" + output().getFullPathName() + "\n0\n" + categoryLines + "\n");
        CSingleton<CLog>::deleteInstance();
        CSingleton<CLog>::getInstance();
    }

    ~LogCapture()
    {
        CSingleton<CLog>::deleteInstance();
        conf.deleteFile();
    }

    LogCapture (const LogCapture&) = delete;
    LogCapture& operator= (const LogCapture&) = delete;

    /** Stops the logger (which prints every record) and returns its records' lines. */
    juce::StringArray Records()
    {
        CSingleton<CLog>::deleteInstance();
        juce::StringArray records;
        for (const auto& line : juce::StringArray::fromLines (output().loadFileAsString()))
            if (line.startsWith ("[LOG] "))
                records.add (line);
        return records;
    }

private:
    juce::File output() const { return temp.folder.getChildFile ("records.log"); }

    TempFolder temp;
    juce::File conf;
};
} // namespace tnv::test
