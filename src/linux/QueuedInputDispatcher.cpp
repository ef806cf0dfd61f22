// The framework's X declarations (its window system and the X library it loads at run time) are
// only visible with this set before its header; X's macros stay in this file (no unity batch).
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include "linux/QueuedInputDispatcher.h"

#include <juce_gui_basics/juce_gui_basics.h>

#if JUCE_LINUX
 #include <juce_events/native/juce_linux_EventLoopInternal.h>

 #include <fcntl.h>
 #include <unistd.h>
#endif

namespace tnv
{
namespace
{
/** Often enough that a waiting click is answered without a noticeable delay. */
constexpr int kCheckIntervalMs = 20;

#if JUCE_LINUX
/** The framework's X connection, or null before it has one. */
::Display* programDisplay()
{
    auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();
    return windowSystem != nullptr ? windowSystem->getDisplay() : nullptr;
}
#endif
} // namespace

QueuedInputDispatcher::QueuedInputDispatcher()
{
#if JUCE_LINUX
    if (::pipe2 (wakeFds, O_NONBLOCK | O_CLOEXEC) != 0)
        return;
    juce::LinuxEventLoop::registerFdCallback (wakeFds[0], [this] (int) { readQueuedEvents(); });
    startTimer (kCheckIntervalMs);
#endif
}

QueuedInputDispatcher::~QueuedInputDispatcher()
{
    stopTimer();
#if JUCE_LINUX
    if (wakeFds[0] >= 0)
    {
        juce::LinuxEventLoop::unregisterFdCallback (wakeFds[0]);
        ::close (wakeFds[0]);
        ::close (wakeFds[1]);
    }
#endif
}

bool QueuedInputDispatcher::WakeIfQueued()
{
#if JUCE_LINUX
    auto* display = programDisplay();
    if (display == nullptr || wakeFds[1] < 0)
        return false;
    {
        const juce::XWindowSystemUtilities::ScopedXLock lock;
        // QueuedAlready: only what the library holds, without reading or asking the server.
        if (juce::X11Symbols::getInstance()->xEventsQueued (display, QueuedAlready) <= 0)
            return false;
    }
    const char wake = 1;
    // A full pipe is readable already.
    [[maybe_unused]] const auto written = ::write (wakeFds[1], &wake, 1);
    return true;
#else
    return false;
#endif
}

void QueuedInputDispatcher::readQueuedEvents()
{
#if JUCE_LINUX
    char buffer[64];
    while (::read (wakeFds[0], buffer, sizeof (buffer)) > 0)
    {
    }
    if (auto* display = programDisplay())
        juce::LinuxEventLoopInternal::invokeEventLoopCallbackForFd (juce::X11Symbols::getInstance()->xConnectionNumber (display));
#endif
}

void QueuedInputDispatcher::timerCallback()
{
    WakeIfQueued();
}
} // namespace tnv
