#pragma once

#include <juce_core/juce_core.h>

namespace tnv
{
/** Whether the window system gives the program a display to open its windows on. On Linux that
    is the X display that DISPLAY names (the framework's default when it is not set); the
    framework opens it here if it has not yet. */
class DisplayCheck
{
public:
    DisplayCheck() = delete;

    /** Empty when there is a display; else why there is none, naming DISPLAY. */
    static juce::String WhyNoDisplay();
};
} // namespace tnv
