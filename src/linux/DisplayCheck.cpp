// The framework's X declarations (its window system) are only visible with this set before its
// header; X's macros stay in this file (no unity batch).
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include "linux/DisplayCheck.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace tnv
{
juce::String DisplayCheck::WhyNoDisplay()
{
#if JUCE_LINUX
    // The framework's window system opens the display on its creation and keeps it.
    auto* windowSystem = juce::XWindowSystem::getInstance();
    if (windowSystem->isX11Available() && windowSystem->getDisplay() != nullptr)
        return {};

    const juce::String intro ("found no display to open its window on: ");
    const auto named = juce::SystemStats::getEnvironmentVariable ("DISPLAY", {});
    if (named.isEmpty())
        return intro + "DISPLAY, which names it, is not set, and no X server answers on the default display \":0.0\".";
    return intro + "no X server answers on \"" + named + "\", the display that DISPLAY names.";
#else
    return {};
#endif
}
} // namespace tnv
