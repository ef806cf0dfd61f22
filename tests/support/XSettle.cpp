// The framework's X declarations (its display) are visible with this set before its header; X's
// macros stay in this file (the direct X include keeps it out of the unity batches).
#if defined(__linux__)
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include "support/XSettle.h"

#include "support/PumpUntil.h"

#include <juce_gui_basics/juce_gui_basics.h>
#include <juce_events/native/juce_linux_EventLoopInternal.h>

#include <X11/Xlib.h>

namespace tnv::test
{
bool PumpUntilXSettled (const std::function<bool()>& condition, int timeoutMs)
{
    auto* display = juce::XWindowSystem::getInstance()->getDisplay();
    if (display == nullptr)
        return PumpUntil (condition, timeoutMs);
    const int connection = ConnectionNumber (display);
    return PumpUntil ([&]
    {
        {
            // A round trip: whatever the server sent before it is in the library's queue.
            const juce::XWindowSystemUtilities::ScopedXLock lock;
            XSync (display, False);
        }
        if (XEventsQueued (display, QueuedAlready) > 0)
            juce::LinuxEventLoopInternal::invokeEventLoopCallbackForFd (connection);
        return XEventsQueued (display, QueuedAlready) == 0 && condition();
    }, timeoutMs);
}
} // namespace tnv::test
#endif
