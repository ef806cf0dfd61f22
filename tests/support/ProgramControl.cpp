// A named pipe and POSIX descriptors: not part of the Windows test build.
#if ! defined (_WIN32)

#include "support/ProgramControl.h"

#include <thread>

#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tnv::test
{
namespace
{
constexpr auto kAnswerPoll = std::chrono::milliseconds (20);
constexpr auto kRetryPoll = std::chrono::milliseconds (50);

// Reads an `[x, y, width, height]` array, so `[10, 20, 30, 40]` gives a rectangle at 10,20 that is
// 30 wide and 40 high. A missing value, or an array of any other length, gives an empty rectangle.
juce::Rectangle<int> rectangleOf (const juce::var& value)
{
    if (const auto* array = value.getArray(); array != nullptr && array->size() == 4)
        return { (int) (*array)[0], (int) (*array)[1], (int) (*array)[2], (int) (*array)[3] };
    return {};
}

// The comparison is strict, so a deadline that has just been reached counts as passed.
bool timeLeft (std::chrono::steady_clock::time_point end)
{
    return std::chrono::steady_clock::now() < end;
}
} // namespace

//==============================================================================
juce::String Widget::Label() const
{
    // Empty strings are skipped: a widget with no name but a title uses the title, and one with
    // neither uses its text.
    return name.isNotEmpty() ? name : (title.isNotEmpty() ? title : text);
}

bool WindowLayout::IsInside (int index, const juce::String& ancestorClass) const
{
    for (int i = widgets[(size_t) index].parent; i >= 0; i = widgets[(size_t) i].parent)
        if (widgets[(size_t) i].className == ancestorClass)
            return true;
    return false;
}

Layout Layout::FromJson (const juce::var& answer)
{
    Layout layout;
    // A property missing from the answer reads as a void var, so it becomes an empty string, false
    // or zero. A missing "windows" array gives a layout with no windows.
    if (const auto* windows = answer["windows"].getArray())
        for (const auto& w : *windows)
        {
            WindowLayout window;
            window.title = w["title"].toString();
            window.className = w["class"].toString();
            window.bounds = rectangleOf (w["bounds"]);
            // The var holds the id as a 64-bit integer, so it is converted to that first and then
            // to the window system's unsigned id.
            window.native = (unsigned long) (juce::int64) w["native"];
            window.focused = (bool) w["focused"];
            if (const auto* components = w["components"].getArray())
                for (const auto& c : *components)
                {
                    Widget widget;
                    widget.className = c["class"].toString();
                    widget.name = c["name"].toString();
                    widget.id = c["id"].toString();
                    widget.text = c["text"].toString();
                    widget.title = c["title"].toString();
                    widget.control = c["control"].toString();
                    widget.key = c["key"].toString();
                    widget.field = c["field"].toString();
                    widget.bounds = rectangleOf (c["bounds"]);
                    widget.visible = rectangleOf (c["visible"]);
                    widget.on = (bool) c["on"];
                    widget.front = (bool) c["front"];
                    widget.selected = (bool) c["selected"];
                    widget.focused = (bool) c["focused"];
                    // Unlike the other flags, `enabled` and `reachable` count as true when the
                    // answer leaves them out. An answer therefore only has to list the disabled or
                    // covered components.
                    widget.enabled = ! c.hasProperty ("enabled") || (bool) c["enabled"];
                    widget.blocked = (bool) c["blocked"];
                    widget.reachable = ! c.hasProperty ("reachable") || (bool) c["reachable"];
                    widget.value = (double) c["value"];
                    widget.minimum = (double) c["minimum"];
                    widget.maximum = (double) c["maximum"];
                    // An index into the same window's `widgets`; IsInside walks these upward.
                    widget.parent = (int) c["parent"];
                    if (const auto* items = c["items"].getArray())
                        for (const auto& item : *items)
                            widget.items.push_back ((int) item);
                    if (const auto* lines = c["lines"].getArray())
                        for (const auto& line : *lines)
                            widget.lines.add (line.toString());
                    window.widgets.push_back (std::move (widget));
                }
            layout.windows.push_back (std::move (window));
        }
    // The program lists the modal component classes innermost last; they are kept in that order.
    if (const auto* modal = answer["modal"].getArray())
        for (const auto& m : *modal)
            layout.modal.add (m.toString());
    return layout;
}

const WindowLayout* Layout::FindWindowTitled (const juce::String& title) const
{
    for (const auto& window : windows)
        if (window.title == title)
            return &window;
    return nullptr;
}

juce::String Layout::FocusedButtonIn (const juce::String& title) const
{
    // Only the first window with that title is searched. Any class ending in "Button" counts, and
    // the button's text is returned rather than its Label().
    if (const auto* window = FindWindowTitled (title))
        for (const auto& widget : window->widgets)
            if (widget.focused && widget.className.endsWith ("Button"))
                return widget.text;
    return {};
}

const WindowLayout* Layout::FindWindow (const juce::String& classPart) const
{
    // Matches a substring of the class, so "MainWindow" also finds "tnv::MainWindow". Windows are
    // searched in desktop order and the first match wins.
    for (const auto& window : windows)
        if (window.className.contains (classPart))
            return &window;
    return nullptr;
}

const Widget* Layout::Find (const std::function<bool (const WindowLayout&, int)>& accepts) const
{
    // The predicate gets the window and an index rather than the widget, so it can call IsInside
    // on that window.
    for (const auto& window : windows)
        for (size_t i = 0; i < window.widgets.size(); ++i)
            if (accepts (window, (int) i))
                return &window.widgets[i];
    return nullptr;
}

const Widget* Layout::FindOfClass (const juce::String& className, const juce::String& insideClass) const
{
    return Find ([&] (const WindowLayout& window, int i)
                 {
                     // An empty `insideClass` drops the ancestor condition.
                     return window.widgets[(size_t) i].className == className
                            && (insideClass.isEmpty() || window.IsInside (i, insideClass));
                 });
}

std::vector<const Widget*> Layout::AllOfClass (const juce::String& className) const
{
    std::vector<const Widget*> result;
    for (const auto& window : windows)
        for (const auto& widget : window.widgets)
            if (widget.className == className)
                result.push_back (&widget);
    return result;
}

const Widget* Layout::FindLabelled (const juce::String& label) const
{
    return Find ([&] (const WindowLayout& window, int i)
                 {
                     const auto& w = window.widgets[(size_t) i];
                     // Name, title and text are each compared exactly, and the first widget in
                     // desktop and parent-first order wins.
                     return w.name == label || w.title == label || w.text == label;
                 });
}

const WindowLayout* Layout::WindowOf (const Widget* widget) const
{
    for (const auto& window : windows)
        if (! window.widgets.empty() && widget >= &window.widgets.front() && widget <= &window.widgets.back())
            return &window;
    return nullptr;
}

juce::String Layout::Describe() const
{
    juce::String text;
    for (const auto& window : windows)
    {
        text << "  window \"" << window.title << "\" (" << window.className << ") at " << window.bounds.toString()
             << (window.focused ? ", focused" : "");
        for (const auto& widget : window.widgets)
            if (widget.focused)
                text << ", focus on " << widget.className << " \"" << widget.Label() << "\"";
        text << "\n";
    }
    text << "  modal: " << (modal.isEmpty() ? juce::String ("none") : modal.joinIntoString (", "));
    return text;
}

//==============================================================================
ControlChannel::ControlChannel (const juce::File& f, std::function<bool()> runs, std::chrono::milliseconds timeout)
    : folder (f), programRuns (std::move (runs)), answerTimeout (timeout)
{
}

ControlChannel::~ControlChannel()
{
    // Closes the write end so the program's pipe sees end of file once no other writer is left.
    Disconnect();
}

::testing::AssertionResult ControlChannel::Create()
{
    // mkfifo fails when "commands" already exists. A folder reused from an earlier run therefore
    // fails here rather than sharing a pipe. Mode 0600 limits the pipe to the owner.
    if (! folder.createDirectory() || ::mkfifo (folder.getChildFile ("commands").getFullPathName().toRawUTF8(), 0600) != 0)
        return ::testing::AssertionFailure() << "cannot create the command pipe in " << folder.getFullPathName();
    return ::testing::AssertionSuccess();
}

std::pair<std::string, std::string> ControlChannel::Environment() const
{
    return { "TANDREL_SESSION_CONTROL", folder.getFullPathName().toStdString() };
}

::testing::AssertionResult ControlChannel::Connect (std::chrono::milliseconds timeout)
{
    // The program opens its end of the pipe before its window shows; until then there is no
    // reader and opening for writing fails.
    const auto pipe = folder.getChildFile ("commands").getFullPathName();
    // Stops retrying as soon as the program has exited, instead of waiting out the whole timeout
    // for a reader that will never appear.
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (commandFd < 0 && timeLeft (end) && programRuns())
    {
        // With O_NONBLOCK, POSIX makes opening a FIFO for writing fail at once while it has no
        // reader, instead of blocking. Blocking mode is restored afterwards, so whole command
        // lines are written with ordinary blocking writes.
        commandFd = ::open (pipe.toRawUTF8(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (commandFd < 0)
            std::this_thread::sleep_for (kRetryPoll);
    }
    // Reached when the time ran out or the program ended before it opened its end of the pipe.
    if (commandFd < 0)
        return ::testing::AssertionFailure() << "the program does not read its command pipe";
    // A command written while the program is ending (a quit the test itself brought about) fails
    // rather than ending the test process with SIGPIPE.
    ::signal (SIGPIPE, SIG_IGN);
    ::fcntl (commandFd, F_SETFL, ::fcntl (commandFd, F_GETFL) & ~O_NONBLOCK);
    return ::testing::AssertionSuccess();
}

void ControlChannel::Disconnect()
{
    if (commandFd >= 0)
    {
        ::close (commandFd);
        // Resetting the descriptor makes a second Disconnect, or the destructor after one, do
        // nothing. Any later Ask then fails at once.
        commandFd = -1;
    }
}

std::optional<juce::var> ControlChannel::Ask (const juce::String& command)
{
    const auto line = (command + "\n").toStdString();
    // A short write counts as failure. The counter is not advanced then, so answer numbering stays
    // in step with the commands the program actually received.
    if (commandFd < 0 || ::write (commandFd, line.data(), line.size()) != (ssize_t) line.size())
        return std::nullopt;
    // Answers are numbered by the pre-incremented count: the first command's answer is
    // "answer-1.json", the second's "answer-2.json", and so on.
    const auto answer = folder.getChildFile ("answer-" + juce::String (++commands) + ".json");
    const auto end = std::chrono::steady_clock::now() + answerTimeout;
    while (! answer.existsAsFile())
    {
        // Stops waiting on the answer timeout or as soon as the program has gone, whichever comes
        // first.
        if (! timeLeft (end) || ! programRuns())
            return std::nullopt;
        std::this_thread::sleep_for (kAnswerPoll);
    }
    juce::var result;
    // An answer file that is not valid JSON gives no answer, the same as a timeout.
    if (juce::JSON::parse (answer.loadFileAsString(), result).failed())
        return std::nullopt;
    return result;
}

std::optional<Layout> ControlChannel::GetLayout()
{
    if (auto answer = Ask ("layout"))
        return Layout::FromJson (*answer);
    return std::nullopt;
}

std::optional<juce::var> ControlChannel::WaitForAnswer (const juce::String& command,
                                                        const std::function<bool (const juce::var&)>& condition,
                                                        std::chrono::milliseconds timeout)
{
    // Always asks at least once. Each Ask can itself wait up to the answer timeout, so the whole
    // call can run past `timeout`.
    const auto end = std::chrono::steady_clock::now() + timeout;
    for (;;)
    {
        auto answer = Ask (command);
        // A failed Ask and an answer that fails the condition are treated alike: both are retried
        // after a pause.
        if (answer && condition (*answer))
            return answer;
        if (! timeLeft (end) || ! programRuns())
            return std::nullopt;
        std::this_thread::sleep_for (kRetryPoll);
    }
}

std::optional<Layout> ControlChannel::WaitForLayout (const std::function<bool (const Layout&)>& condition,
                                                     std::chrono::milliseconds timeout)
{
    // The accepted answer is parsed again for the result, because the condition only saw a
    // temporary Layout.
    if (auto answer = WaitForAnswer ("layout", [&] (const juce::var& a) { return condition (Layout::FromJson (a)); }, timeout))
        return Layout::FromJson (*answer);
    return std::nullopt;
}

std::optional<Widget> ControlChannel::WaitForWidget (const std::function<bool (const WindowLayout&, int)>& accepts,
                                                     std::chrono::milliseconds timeout)
{
    std::optional<Widget> result;
    // The widget is copied inside the condition because the Layout it belongs to is temporary.
    // Components with an empty visible part are never offered to `accepts`.
    WaitForLayout ([&] (const Layout& layout)
    {
        const auto* found = layout.Find ([&] (const WindowLayout& w, int i)
        {
            return ! w.widgets[(size_t) i].visible.isEmpty() && accepts (w, i);
        });
        if (found != nullptr)
            result = *found;
        return found != nullptr;
    }, timeout);
    return result;
}
} // namespace tnv::test

#endif
