#pragma once

#include <juce_events/juce_events.h>

namespace tnv
{
/** Hands the framework the window-system events that wait in the X client library's queue.

    The framework reads X events only when the X connection becomes readable. A call that waits
    for the X server's reply (the pointer position, a window property, a sync), made by a timer or
    anything else outside that reading, also reads whatever input arrived meanwhile into the
    library's queue; the connection is then no longer readable, and those clicks, keys and close
    requests wait there until some later event arrives. On a busy machine this happens often
    enough to swallow a click on a dialog that nothing repaints.

    A short timer looks at the queue (without asking the server). When it holds events, a pipe
    of this object's own becomes readable, and the event loop, which watches the pipe beside the
    X connection, calls the framework's reader of the connection from there: as the loop itself
    would, not from inside the timer's message, where a dialog or a quit that an event starts
    would run nested in the framework's message handling (which can lose a quit request).

    Part of the Linux build only: the other window systems deliver their input as it comes. */
class QueuedInputDispatcher : private juce::Timer
{
public:
    QueuedInputDispatcher();
    ~QueuedInputDispatcher() override;

    /** Makes the event loop read the queued events soon; false when the queue is empty. */
    bool WakeIfQueued();

private:
    void timerCallback() override;
    void readQueuedEvents();

    int wakeFds[2] = { -1, -1 };

    JUCE_DECLARE_NON_COPYABLE (QueuedInputDispatcher)
};
} // namespace tnv
