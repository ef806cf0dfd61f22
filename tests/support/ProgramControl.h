#pragma once

// The test's end of the real program's control channel (TANDREL_SESSION_CONTROL, see
// src/SessionControl.h): a folder holding the command pipe, where the program writes its answers,
// and the `layout` answer read back as windows and components with their screen rectangles.
#include <gtest/gtest.h>

#include <juce_core/juce_core.h>
#include <juce_graphics/juce_graphics.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tnv::test
{
/** One showing component as the program's `layout` answer describes it. */
struct Widget
{
    juce::String className, name, id, text, title, control, key, field;
    juce::Rectangle<int> bounds, visible;
    bool on = false, front = false, selected = false, focused = false;
    /** Enabled (with its parents), behind a modal component, and reached by a click at the
        middle of its visible part rather than covered by another component there. */
    bool enabled = true, blocked = false, reachable = true;
    double value = 0, minimum = 0, maximum = 0; ///< a slider's value and range
    int parent = -1;
    juce::StringArray lines;
    std::vector<int> items; ///< the item ids of a picture control

    juce::Point<int> Centre() const { return visible.getCentre(); }
    /** The name, title or text, whichever it has. */
    juce::String Label() const;
};

/** A top-level window of the program with its showing components, parents before children. */
struct WindowLayout
{
    juce::String title, className;
    juce::Rectangle<int> bounds;
    std::vector<Widget> widgets;
    /** The window system's id of the window (an X window id on Linux). */
    unsigned long native = 0;
    /** Whether the window or one of its components holds the program's keyboard focus. */
    bool focused = false;

    /** Whether the widget at `index` lies inside a component of that class. */
    bool IsInside (int index, const juce::String& ancestorClass) const;
};

/** Every showing top-level window, in the desktop's order. */
struct Layout
{
    std::vector<WindowLayout> windows;
    /** The classes of the modal components, innermost last. */
    juce::StringArray modal;

    static Layout FromJson (const juce::var& answer);

    /** The first window whose class contains `classPart`, or null. */
    const WindowLayout* FindWindow (const juce::String& classPart) const;
    /** The window with that title, or null. */
    const WindowLayout* FindWindowTitled (const juce::String& title) const;
    /** The main window, or null. */
    const WindowLayout* MainWindow() const { return FindWindow ("tnv::MainWindow"); }
    /** The text of the button that has the keyboard focus in the window with that title; empty
        while there is none. */
    juce::String FocusedButtonIn (const juce::String& title) const;

    /** The first widget anywhere that the predicate accepts, or null. */
    const Widget* Find (const std::function<bool (const WindowLayout&, int)>& accepts) const;
    /** The first widget of that class (exact), optionally inside a component of another class. */
    const Widget* FindOfClass (const juce::String& className, const juce::String& insideClass = {}) const;
    /** Every widget of that class (exact). */
    std::vector<const Widget*> AllOfClass (const juce::String& className) const;
    /** The first widget whose name, title or text is `label`. */
    const Widget* FindLabelled (const juce::String& label) const;
    /** The window that holds the widget (a widget of this layout), or null. */
    const WindowLayout* WindowOf (const Widget* widget) const;
    /** One line per window (title, class, bounds, focus, its focused component) and the modal
        components: what a failure message shows of the screen. */
    juce::String Describe() const;
};

/** The command pipe and answers of one program run. Create it, start the program with
    Environment() in its environment, then Connect once the program is up. */
class ControlChannel
{
public:
    /** `folder` is created by Create() and holds the pipe and the answers; `programRuns` tells
        whether the program still runs (an answer is not waited for once it has gone). */
    ControlChannel (const juce::File& folder, std::function<bool()> programRuns, std::chrono::milliseconds answerTimeout);
    ~ControlChannel();
    ControlChannel (const ControlChannel&) = delete;
    ControlChannel& operator= (const ControlChannel&) = delete;

    /** Creates the folder and its command pipe. */
    ::testing::AssertionResult Create();
    /** The variable that hands the channel to the program. */
    std::pair<std::string, std::string> Environment() const;
    /** Opens the pipe for writing, which succeeds once the program reads it. */
    ::testing::AssertionResult Connect (std::chrono::milliseconds timeout);
    /** Closes the test's end; later commands fail. */
    void Disconnect();

    /** Sends a command line and waits for its answer. */
    std::optional<juce::var> Ask (const juce::String& command);
    std::optional<Layout> GetLayout();
    /** Repeats the command until its answer satisfies the condition (that answer) or the time is
        up or the program has gone (none). */
    std::optional<juce::var> WaitForAnswer (const juce::String& command, const std::function<bool (const juce::var&)>& condition,
                                            std::chrono::milliseconds timeout);
    /** Asks for the layout until the condition holds (that layout) or the time is up (none). */
    std::optional<Layout> WaitForLayout (const std::function<bool (const Layout&)>& condition, std::chrono::milliseconds timeout);
    /** The first component with a visible part that the predicate accepts, once the program
        shows one; none when the time is up. */
    std::optional<Widget> WaitForWidget (const std::function<bool (const WindowLayout&, int)>& accepts,
                                         std::chrono::milliseconds timeout);

private:
    juce::File folder;
    std::function<bool()> programRuns;
    std::chrono::milliseconds answerTimeout;
    int commandFd = -1;
    int commands = 0;
};
} // namespace tnv::test
