// A click that a wait for the X server's reply has read into the X library's queue: the framework
// reads the connection only when it becomes readable, so without the dispatcher the click waits
// there for the next event, which never comes here. X11 only: not part of the Windows test build.
#if defined(__linux__)

// The framework's X declarations (its display) are visible with this set before its header.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include "linux/QueuedInputDispatcher.h"

#include "support/PumpUntil.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>
#include <juce_events/native/juce_linux_EventLoopInternal.h>

#include <X11/Xlib.h>

#include <memory>

namespace
{
/** A top-level window that counts the mouse presses it receives. */
class PressCountingWindow : public juce::DocumentWindow
{
public:
    PressCountingWindow() : juce::DocumentWindow ("Queued input probe", juce::Colours::grey, juce::DocumentWindow::allButtons)
    {
        setUsingNativeTitleBar (true);
        setContentNonOwned (&content, false);
        setBounds (40, 40, 200, 120);
        setVisible (true);
    }

    struct Content : juce::Component
    {
        void mouseDown (const juce::MouseEvent&) override { ++presses; }
        int presses = 0;
    };

    Content content;
};

struct DisplayCloser
{
    void operator() (Display* d) const { XCloseDisplay (d); }
};

/** Whether the X server shows the window (seen through another connection than the framework's). */
bool IsMapped (Display* display, ::Window window)
{
    XWindowAttributes attributes {};
    return XGetWindowAttributes (display, window, &attributes) != 0 && attributes.map_state == IsViewable;
}

/** Sends the window a press of the left mouse button at that point and waits until the X
    server has passed it on to the window's connection. */
void SendPress (Display* display, ::Window window, juce::Point<int> at)
{
    XEvent event {};
    event.xbutton.type = ButtonPress;
    event.xbutton.window = window;
    event.xbutton.root = DefaultRootWindow (display);
    event.xbutton.x = at.x;
    event.xbutton.y = at.y;
    event.xbutton.button = Button1;
    event.xbutton.same_screen = True;
    event.xbutton.time = CurrentTime;
    XSendEvent (display, window, False, NoEventMask, &event);
    XSync (display, False);
}

TEST (QueuedInputDispatcher, HandsOnAClickThatARoundTripLeftInTheQueue)
{
    std::unique_ptr<Display, DisplayCloser> display (XOpenDisplay (nullptr));
    if (display == nullptr)
        GTEST_SKIP() << "No X display; run under xvfb-run -a";

    tnv::QueuedInputDispatcher dispatcher;
    PressCountingWindow window;
    const auto native = (::Window) (juce::pointer_sized_int) window.getWindowHandle();
    ASSERT_NE (native, 0u);
    auto* programDisplay = juce::XWindowSystem::getInstance()->getDisplay();
    const int connection = ConnectionNumber (programDisplay);
    // Mapped, and whatever the mapping brought (exposure, focus) handled: read into the queue
    // with a round trip and handed to the framework's reader of the connection.
    ASSERT_TRUE (tnv::test::PumpUntil ([&]
    {
        XSync (programDisplay, False);
        if (XEventsQueued (programDisplay, QueuedAlready) > 0)
            juce::LinuxEventLoopInternal::invokeEventLoopCallbackForFd (connection);
        return IsMapped (display.get(), native) && XEventsQueued (programDisplay, QueuedAlready) == 0;
    }));

    SendPress (display.get(), native, window.getLocalPoint (&window.content, juce::Point<int> (20, 20)));
    // Asking for the pointer waits for the server's reply and reads the press into the library's
    // queue on the way: the connection has nothing more to read, so the framework's loop, which
    // waits for it to become readable, does not see the press.
    juce::ignoreUnused (juce::Desktop::getMousePosition());
    ASSERT_GT (XEventsQueued (programDisplay, QueuedAlready), 0);

    EXPECT_TRUE (dispatcher.WakeIfQueued());
    EXPECT_TRUE (tnv::test::PumpUntil ([&] { return window.content.presses == 1; })) << "the press is not handled";
    EXPECT_EQ (XEventsQueued (programDisplay, QueuedAlready), 0) << "events stay in the queue";
}
} // namespace

#endif
