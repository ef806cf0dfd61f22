/*
 * Drives the real program end to end on a private virtual X display. Session::Start must run
 * first: it starts the X server, opens an Xlib connection, copies the sample data, creates a
 * control channel, starts the program and connects once its window shows. Each input step polls
 * layouts over the control channel until a readiness check, first on the program's layout and then
 * on the X server's view, returns no reason, and only then sends the input through xdotool. Shot
 * captures the screen into numbered files that the destructor gathers into a contact sheet, and
 * Close ends the program, answering the unsaved-modifications question when asked.
 */
#include "e2e/E2eSession.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <iostream>
#include <thread>
#include <tuple>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

namespace tnv::test::e2e
{
namespace
{
// How long Start waits for the X server to write its display number.
constexpr auto kServerTimeout = std::chrono::seconds (20);
// A tool that has not finished within 30 s is killed and counts as failed, -1.
constexpr int kToolTimeoutMs = 30000;
/** How far the first move of a drag goes, in pixels: past the framework's drag threshold. */
constexpr float kDragStartDistance = 8.0f;

// Deadlines use the steady clock, so a change of wall-clock time cannot stretch or cut a wait.
bool timeLeft (std::chrono::steady_clock::time_point end)
{
    return std::chrono::steady_clock::now() < end;
}
} // namespace

// Replaces each byte that is not alphanumeric with '_', one for one: "a b/c" becomes "a_b_c". The
// cast to unsigned char keeps bytes above 127 valid arguments for isalnum.
std::string SafeName (const std::string& text)
{
    std::string result;
    for (char c : text)
        result += std::isalnum ((unsigned char) c) != 0 ? c : '_';
    return result;
}

// Relies on a heading's header child being listed right after its item, with that item's index as
// its parent. Untitled items are skipped, and each line points into menu.widgets, so it is only
// valid while that layout lives.
std::vector<MenuLine> MenuLines (const WindowLayout& menu)
{
    // An entry is an item component; a section heading draws through a header child.
    std::vector<MenuLine> entries;
    for (size_t i = 0; i < menu.widgets.size(); ++i)
    {
        const auto& w = menu.widgets[i];
        if (! w.className.endsWith ("::ItemComponent") || w.title.isEmpty())
            continue;
        const bool heading = i + 1 < menu.widgets.size() && menu.widgets[i + 1].parent == (int) i
                             && menu.widgets[i + 1].className.endsWith ("HeaderItemComponent");
        entries.push_back ({ w.title, heading, &w });
    }
    return entries;
}

// Reads the definitions from the source tree, not the session's copy. The first file whose "name"
// matches and which has an "actions" array decides; a match without such an array lets the search
// go on, and false comes back when nothing decides.
bool DeviceSupports (const juce::String& device, const juce::String& action)
{
    const auto resources = juce::File (TANDREL_SOURCE_DIR).getChildFile ("data").getChildFile ("Resources");
    for (const auto& entry : juce::RangedDirectoryIterator (resources, false, "*.json"))
    {
        const auto definition = juce::JSON::parse (entry.getFile());
        if (definition["name"].toString() == device)
            if (const auto* actions = definition["actions"].getArray())
                return actions->contains (action);
    }
    return false;
}

// Only windows whose class name contains "PopupMenu" are searched; the first entry with exactly
// this title, in window order, wins.
const Widget* MenuEntry (const Layout& layout, const juce::String& text)
{
    for (const auto& window : layout.windows)
        if (window.className.contains ("PopupMenu"))
            for (const auto& widget : window.widgets)
                if (widget.className.endsWith ("::ItemComponent") && widget.title == text)
                    return &widget;
    return nullptr;
}

::testing::AssertionResult ChooseMenuEntry (Session& session, const juce::String& text)
{
    // Points at the entry, waits until it shows as highlighted so that Return acts on it, presses
    // Return and waits until the entry is gone; the first failing step is returned as is.
    const auto entry = [&] (const Layout& l) { return MenuEntry (l, text); };
    const auto name = "the menu entry \"" + text + "\"";
    if (auto pointed = session.PointAt (name, entry); ! pointed)
        return pointed;
    if (auto highlighted = session.Await ("pointing at " + name + " highlighting it", [&] (const Layout& l)
        {
            const auto* e = entry (l);
            return e != nullptr && e->selected;
        });
        ! highlighted)
        return highlighted;
    if (auto pressed = session.KeysTo ("Return on " + name, nullptr, "Return"); ! pressed)
        return pressed;
    return session.Await ("Return on " + name + " closing the menu", [&] (const Layout& l) { return entry (l) == nullptr; });
}

::testing::AssertionResult TurnDial (Session& session, const juce::String& key, std::optional<Layout>* turned)
{
    // The dial is found by its widget key, afresh in each layout.
    const auto dial = [&] (const Layout& l) { return l.Find ([&] (const WindowLayout& w, int i) { return w.widgets[(size_t) i].key == key; }); };
    const auto layout = session.GetLayout();
    const auto* before = layout ? dial (*layout) : nullptr;
    if (before == nullptr)
        return ::testing::AssertionFailure() << "no dial of " << key;
    const auto value = before->value;
    // At the maximum the wheel turns down, otherwise up, so the value can always change: with 0 to
    // 127, 127 gives −3 notches. A range whose maximum does not exceed its minimum never counts as
    // at the top.
    const bool atTop = before->maximum > before->minimum && value >= before->maximum;
    if (auto wheeled = session.WheelOn ("the dial of " + key, dial, atTop ? -3 : 3); ! wheeled)
        return wheeled;
    // Done once the value differs from the one read before the wheel; `turned`, when given,
    // receives that layout.
    return session.Await ("the wheel turning the dial of " + key, [&] (const Layout& l)
    {
        const auto* d = dial (l);
        return d != nullptr && d->value != value;
    }, turned);
}

// Uses ASSERT_*, which return only from this function, so callers must check HasFatalFailure()
// before going on. An empty newName keeps the proposed name and only confirms it.
void FinishRename (Session& session, const juce::String& newName)
{
    const auto editor = [] (const Layout& l)
    {
        return l.Find ([] (const WindowLayout& w, int i)
                       { return w.widgets[(size_t) i].className == "juce::TextEditor" && w.IsInside (i, "tnv::TemplateListBox"); });
    };
    const auto editing = [&] (const Layout& l)
    {
        const auto* e = editor (l);
        return e != nullptr && e->focused;
    };
    ASSERT_TRUE (session.Await ("the rename editor on the new template showing", [&] (const Layout& l) { return editor (l) != nullptr; }));
    // A click into the name gives it the keyboard focus, whichever window had it before.
    ASSERT_TRUE (session.ClickOn ("the rename editor", editor));
    ASSERT_TRUE (session.Await ("the click giving the rename editor the keyboard focus", editing));
    if (newName.isNotEmpty())
    {
        // Selects all of the proposed name, so that typing replaces it instead of adding to it.
        ASSERT_TRUE (session.KeysTo ("Ctrl+A in the rename editor", editor, "ctrl+a"));
        ASSERT_TRUE (session.TypeInto ("the new name", editor, newName));
        ASSERT_TRUE (session.Await ("the new name filling the rename editor", [&] (const Layout& l)
        {
            const auto* e = editor (l);
            return e != nullptr && e->text == newName;
        }));
    }
    session.Shot ("renaming");
    ASSERT_TRUE (session.KeysTo ("Return in the rename editor", editor, "Return"));
    // The rename counts as ended only when the editor is gone and no modal component named
    // RenameLabel remains.
    ASSERT_TRUE (session.Await ("Return ending the rename", [&] (const Layout& l)
    {
        return editor (l) == nullptr && ! l.modal.joinIntoString (" ").contains ("RenameLabel");
    }));
}

//==============================================================================
XServer::~XServer()
{
    // Waits after SIGTERM, so the server is gone, not left as a zombie, before the next session
    // starts one.
    if (pid > 0)
    {
        ::kill (pid, SIGTERM);
        int status = 0;
        ::waitpid (pid, &status, 0);
    }
}

::testing::AssertionResult XServer::Start()
{
    // The server picks a free display number and writes it to the descriptor it is given.
    int fds[2];
    // O_CLOEXEC keeps stray copies of the pipe out of the server; the dup2 below makes the one
    // copy it needs.
    if (::pipe2 (fds, O_CLOEXEC) != 0)
        return ::testing::AssertionFailure() << "no pipe for the X server";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);
    // The server's own output would only clutter the test log.
    posix_spawn_file_actions_addopen (&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen (&actions, 2, "/dev/null", O_WRONLY, 0);
    // Only descriptor 3 stays open in the server (a duplicate onto itself keeps it too).
    posix_spawn_file_actions_adddup2 (&actions, fds[1], 3);
    // -noreset: the server stays as it is when its last client goes.
    const char* argv[] = { "Xvfb", "-displayfd", "3", "-screen", "0", "1280x1024x24", "-nolisten", "tcp", "-noreset", nullptr };
    // posix_spawnp finds Xvfb on PATH, and the server inherits this process's environment.
    const int rc = posix_spawnp (&pid, "Xvfb", &actions, nullptr, const_cast<char**> (argv), environ);
    posix_spawn_file_actions_destroy (&actions);
    ::close (fds[1]);
    if (rc != 0)
    {
        ::close (fds[0]);
        // Cleared so the destructor does not signal a process that was never started.
        pid = 0;
        return ::testing::AssertionFailure() << "cannot start Xvfb (is it installed? scripts/deps.sh installs it)";
    }

    std::string number;
    const auto end = std::chrono::steady_clock::now() + kServerTimeout;
    // The parent closed its write end, so a server that exits without writing makes read return 0
    // and ends the loop early. Polling in 100 ms steps checks the deadline ten times a second.
    while (timeLeft (end) && number.find ('\n') == std::string::npos)
    {
        pollfd fd { fds[0], POLLIN, 0 };
        if (::poll (&fd, 1, 100) <= 0)
            continue;
        char buffer[32];
        const auto count = ::read (fds[0], buffer, sizeof (buffer));
        if (count <= 0)
            break;
        number.append (buffer, (size_t) count);
    }
    ::close (fds[0]);
    if (number.find ('\n') == std::string::npos)
        return ::testing::AssertionFailure() << "Xvfb named no display";
    // Only the text up to the first newline: "1\n" gives the display ":1".
    name = ":" + number.substr (0, number.find ('\n'));
    return ::testing::AssertionSuccess();
}

//==============================================================================
Session::Session (const std::string& name, const std::string& simulatedDevices)
    : sessionName (name), devices (simulatedDevices)
{
}

Session::~Session()
{
    if (control != nullptr)
        control->Disconnect();
    // The program goes (killed when it did not close) before its X server.
    run.reset();
    // Made after the program has gone, from every numbered shot of this session.
    makeContactSheet();
    display.reset();
}

::testing::AssertionResult Session::Start()
{
    // A command written after the program has gone must fail, not end the test.
    ::signal (SIGPIPE, SIG_IGN);
    // Everything after this needs the server's display name.
    if (auto started = server.Start(); ! started)
        return started;
    // A command written while the program is exiting fails with an error rather than ending
    // the test process with SIGPIPE.
    ::signal (SIGPIPE, SIG_IGN);
    // The tools this session runs (xdotool, montage) work on the session's own server.
    ::setenv ("DISPLAY", server.GetName().c_str(), 1);
    display = openDisplay (server.GetName().c_str());
    if (display == nullptr)
        return ::testing::AssertionFailure() << "cannot connect to " << server.GetName();
    // A bare X server only has these atoms once some client created them, and the program
    // looks them up without creating them.
    XInternAtom (display.get(), "WM_PROTOCOLS", False);
    XInternAtom (display.get(), "WM_DELETE_WINDOW", False);
    XSync (display.get(), False);

    // One shot folder per session under the build folder, emptied first so the contact sheet shows
    // only this run.
    shots = juce::File (TANDREL_BINARY_DIR).getChildFile ("e2e-shots").getChildFile (sessionName);
    shots.deleteRecursively();
    // Sessions start side by side: another one may create the common parent folder between
    // this one's look for it and its own creation of it, which then fails although the folder
    // is there.
    const auto shotsParent = shots.getParentDirectory();
    if (! shotsParent.createDirectory().wasOk() && ! shotsParent.isDirectory())
        return ::testing::AssertionFailure() << "cannot create " << shotsParent.getFullPathName();
    if (! shots.createDirectory())
        return ::testing::AssertionFailure() << "cannot create " << shots.getFullPathName();

    const auto data = temp.folder.getChildFile ("data");
    if (! juce::File (TANDREL_SOURCE_DIR).getChildFile ("data").copyDirectoryTo (data))
        return ::testing::AssertionFailure() << "cannot copy the sample data";
    // The channel captures `this` in its running check, and the destructor disconnects it before
    // the program is stopped.
    control = std::make_unique<ControlChannel> (temp.folder.getChildFile ("control"),
                                                [this] { return run != nullptr && run->program.isRunning(); }, kStepTimeout);
    if (auto created = control->Create(); ! created)
        return created;

    // The program reads the session's copy of the data, so templates it writes never reach the
    // source tree.
    run = std::make_unique<ProgramRun> (temp.folder.getChildFile ("log"), data);
    if (auto started = run->start (devices, "midi notice\n",
                                   { { "DISPLAY", server.GetName() },
                                     control->Environment() });
        ! started)
        return started;
    // The window must show before the channel connects.
    if (auto shown = run->waitForWindow (display.get()); ! shown)
        return shown;

    // The program's log is appended so that a failed connection shows what the program said.
    if (auto connected = control->Connect (kStepTimeout); ! connected)
        return connected << "; log:\n" << Log();
    return ::testing::AssertionSuccess();
}

std::optional<juce::var> Session::Ask (const juce::String& command)
{
    return control->Ask (command);
}

std::optional<Layout> Session::GetLayout()
{
    return control->GetLayout();
}

std::optional<juce::var> Session::GetState()
{
    return control->Ask ("state");
}

// Sends "sim <words>" and returns the answer's "reply" as text, or nothing when the program gave
// no answer.
std::optional<juce::String> Session::Simulate (const juce::String& words)
{
    if (auto answer = Ask ("sim " + words))
        return (*answer)["reply"].toString();
    return std::nullopt;
}

std::optional<Layout> Session::WaitForLayout (const std::function<bool (const Layout&)>& condition,
                                              std::chrono::milliseconds timeout)
{
    return control->WaitForLayout (condition, timeout);
}

std::optional<juce::var> Session::WaitForState (const std::function<bool (const juce::var&)>& condition,
                                                std::chrono::milliseconds timeout)
{
    return control->WaitForAnswer ("state", condition, timeout);
}

// Re-reads the whole log on every poll and returns the index of the first occurrence at or after
// `from`, or -1 at the deadline. Passing a returned index + 1 finds the next occurrence.
int Session::WaitForLog (const juce::String& text, int from, std::chrono::milliseconds timeout)
{
    const auto end = std::chrono::steady_clock::now() + timeout;
    for (;;)
    {
        if (const int at = Log().indexOf (from, text); at >= 0)
            return at;
        if (! timeLeft (end))
            return -1;
        std::this_thread::sleep_for (kPollInterval);
    }
}

juce::String Session::Log() const
{
    // Empty before the program has been started.
    return run != nullptr ? run->logFile().loadFileAsString() : juce::String();
}

//==============================================================================
int Session::Run (const juce::StringArray& command, juce::String* output)
{
    // The output is read to its end before the wait begins, so the 30 s limit applies only once
    // the tool has closed its output.
    juce::ChildProcess process;
    if (! process.start (command, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
        return -1;
    const auto text = process.readAllProcessOutput();
    if (! process.waitForProcessToFinish (kToolTimeoutMs))
    {
        process.kill();
        return -1;
    }
    if (output != nullptr)
        *output = text;
    return (int) process.getExitCode();
}

// Succeeds only while the program runs and kill() accepts the signal.
bool Session::Signal (int signalNumber)
{
    return run != nullptr && run->program.isRunning() && ::kill (run->program.pid, signalNumber) == 0;
}

bool Session::Click (juce::Point<int> at)
{
    // Held for a moment as a hand does: a menu polls the button and misses a press shorter
    // than its polling interval.
    return Run ({ "xdotool", "mousemove", "--sync", juce::String (at.x), juce::String (at.y),
                  "mousedown", "1", "sleep", "0.08", "mouseup", "1" }) == 0;
}

// X buttons 4 and 5 are wheel up and down: −3 gives three clicks of button 5, 30 ms apart, and 0
// gives none.
bool Session::Wheel (juce::Point<int> at, int notchesUp)
{
    return Run ({ "xdotool", "mousemove", "--sync", juce::String (at.x), juce::String (at.y), "click", "--repeat",
                  juce::String (std::abs (notchesUp)), "--delay", "30", notchesUp > 0 ? "4" : "5" }) == 0;
}

bool Session::Drag (juce::Point<int> from, juce::Point<int> to)
{
    // The first move stays next to the point pressed, where a hand's drag begins: the framework
    // starts the drag there, before the pointer reaches anything else.
    const auto way = (to - from).toFloat();
    // The first move goes kDragStartDistance pixels along the way: from (100,100) to (200,100) it
    // passes (108,100), then (150,100). jmax keeps a zero-length drag from dividing by zero, and
    // that drag stays on `from`.
    const auto start = from + (way * (kDragStartDistance / juce::jmax (1.0f, way.getDistanceFromOrigin()))).roundToInt();
    const auto middle = (from + to) / 2;
    return Run ({ "xdotool", "mousemove", "--sync", juce::String (from.x), juce::String (from.y), "mousedown", "1",
                  "mousemove", "--sync", juce::String (start.x), juce::String (start.y),
                  "mousemove", "--sync", juce::String (middle.x), juce::String (middle.y),
                  "mousemove", "--sync", juce::String (to.x), juce::String (to.y), "mouseup", "1" }) == 0;
}

bool Session::MoveTo (juce::Point<int> at)
{
    return Run ({ "xdotool", "mousemove", "--sync", juce::String (at.x), juce::String (at.y) }) == 0;
}

bool Session::Release()
{
    // Ends a press begun by PressOn.
    return Run ({ "xdotool", "mouseup", "1" }) == 0;
}

bool Session::Key (const juce::String& keys)
{
    // --clearmodifiers lifts any modifiers still down, so they do not change the keys sent.
    return Run ({ "xdotool", "key", "--clearmodifiers", keys }) == 0;
}

bool Session::Type (const juce::String& text)
{
    // The "--" keeps text that starts with '-' from being read as an option; each character is
    // typed 20 ms after the one before.
    return Run ({ "xdotool", "type", "--clearmodifiers", "--delay", "20", "--", text }) == 0;
}

// Returns the first reason the widget cannot take a click at `at`, or an empty string when it can.
// The program's own layout is checked first, then the X server's view of the window's mapping,
// position and stacking.
juce::String Session::whyNotClickable (const Layout& layout, const Widget& widget, juce::Point<int> at)
{
    if (widget.visible.getWidth() < 2 || widget.visible.getHeight() < 2)
        return "it shows no part of itself";
    if (! widget.enabled)
        return "it is disabled";
    if (widget.blocked)
        return "a modal component holds it back (" + layout.modal.joinIntoString (", ") + ")";
    if (! widget.reachable)
        return "another component covers its middle";
    const auto* window = layout.WindowOf (&widget);
    if (window == nullptr || window->native == 0)
        return "its window has no X window";

    // The program's own idea of its windows runs ahead of the X server's: a window it has just
    // shown or moved may not be mapped or placed there yet, and a click then hits what was
    // there before.
    const auto native = (::Window) window->native;
    XWindowAttributes attributes {};
    if (XGetWindowAttributes (display.get(), native, &attributes) == 0 || attributes.map_state != IsViewable)
        return "its window is not mapped yet";
    const auto root = DefaultRootWindow (display.get());
    int x = 0, y = 0;
    ::Window child = None;
    // The window's origin, translated to root coordinates, must equal the position the program
    // reports for it.
    if (XTranslateCoordinates (display.get(), native, root, 0, 0, &x, &y, &child) == 0
        || juce::Point<int> (x, y) != window->bounds.getPosition())
        return "its window is not yet where the program places it";
    if (! widget.visible.contains (at))
        return "the point to click lies outside its visible part";
    // Translating the point on the root window yields the top-level window under it, which must be
    // the widget's own.
    if (XTranslateCoordinates (display.get(), root, root, at.x, at.y, &x, &y, &child) == 0 || child != native)
        return "another window lies over the point to click";
    return {};
}

// Returns why keys would not reach the program, or an empty string. With no widget given, only the
// X input focus is checked.
juce::String Session::whyKeysGoElsewhere (const Layout& layout, const Widget* focused)
{
    ::Window focus = None;
    int revert = 0;
    XGetInputFocus (display.get(), &focus, &revert);
    if (focus == PointerRoot)
    {
        // The keys go to the window under the pointer.
        ::Window root = None, child = None;
        int rootX = 0, rootY = 0, x = 0, y = 0;
        unsigned int mask = 0;
        XQueryPointer (display.get(), DefaultRootWindow (display.get()), &root, &child, &rootX, &rootY, &x, &y, &mask);
        focus = child;
    }
    const bool ours = std::any_of (layout.windows.begin(), layout.windows.end(),
                                   [&] (const WindowLayout& w) { return w.native != 0 && (::Window) w.native == focus; });
    if (! ours)
        return "the X input focus is on no window of the program";
    if (focused != nullptr && ! focused->focused)
        return focused->className + " \"" + focused->Label() + "\" does not hold the keyboard focus";
    return {};
}

::testing::AssertionResult Session::whenReady (const juce::String& step, const std::function<juce::String (const Layout&)>& why,
                                               const std::function<bool()>& send)
{
    // Stands as the reason when no layout arrives before the timeout.
    juce::String reason = "the program gives no layout";
    std::optional<Layout> last;
    // Each layout is kept, so a failure can describe the last screen seen along with its reason.
    const auto ready = control->WaitForLayout ([&] (const Layout& layout)
    {
        last = layout;
        reason = why (layout);
        return reason.isEmpty();
    }, kStepTimeout);
    if (! ready)
        return ::testing::AssertionFailure() << step << ": " << reason << "\n" << (last ? last->Describe() : juce::String());
    // Sent once, right after a layout passed, without checking again afterwards.
    if (! send())
        return ::testing::AssertionFailure() << step << ": xdotool failed";
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult Session::whenPointable (const juce::String& step, const Finder& find,
                                                   const std::function<juce::Point<int> (const Widget&)>& where,
                                                   const std::function<bool (juce::Point<int>)>& send)
{
    // The point is computed in the same check that approved it, so the input goes exactly where
    // the check looked.
    juce::Point<int> at;
    return whenReady (step, [&] (const Layout& layout) -> juce::String
    {
        const auto* widget = find (layout);
        if (widget == nullptr)
            return "no such component shows";
        at = where != nullptr ? where (*widget) : widget->Centre();
        return whyNotClickable (layout, *widget, at);
    }, [&] { return send (at); });
}

::testing::AssertionResult Session::whenFocused (const juce::String& step, const Finder& focused, const std::function<bool()>& send)
{
    // A null finder means only the X input focus is checked.
    return whenReady (step, [&] (const Layout& layout) -> juce::String
    {
        const auto* widget = focused != nullptr ? focused (layout) : nullptr;
        if (focused != nullptr && widget == nullptr)
            return "no such component shows";
        return whyKeysGoElsewhere (layout, widget);
    }, send);
}

::testing::AssertionResult Session::ClickOn (const juce::String& step, const Finder& find,
                                            const std::function<juce::Point<int> (const Widget&)>& where)
{
    return whenPointable (step, find, where, [this] (juce::Point<int> at) { return Click (at); });
}

::testing::AssertionResult Session::PointAt (const juce::String& step, const Finder& find)
{
    // Moves without pressing, for instance to highlight a menu entry.
    return whenPointable (step, find, {}, [this] (juce::Point<int> at)
                          { return Run ({ "xdotool", "mousemove", "--sync", juce::String (at.x), juce::String (at.y) }) == 0; });
}

::testing::AssertionResult Session::DragOnto (const juce::String& step, const Finder& from, const Finder& to)
{
    juce::Point<int> start, end;
    return whenReady (step, [&] (const Layout& layout) -> juce::String
    {
        // Both ends must pass in the same layout; the first failing end is reported with which end
        // it is.
        for (const auto& [finder, point, what] : { std::tuple (&from, &start, "where the drag starts"),
                                                   std::tuple (&to, &end, "where the drag ends") })
        {
            const auto* widget = (*finder) (layout);
            if (widget == nullptr)
                return juce::String ("no component shows ") + what;
            *point = widget->Centre();
            if (const auto why = whyNotClickable (layout, *widget, *point); why.isNotEmpty())
                return juce::String (what) + ": " + why;
        }
        return {};
    }, [&] { return Drag (start, end); });
}

::testing::AssertionResult Session::PressOn (const juce::String& step, const Finder& find)
{
    // Leaves the button down until Release.
    return whenPointable (step, find, {}, [this] (juce::Point<int> at)
                          { return Run ({ "xdotool", "mousemove", "--sync", juce::String (at.x), juce::String (at.y), "mousedown", "1" }) == 0; });
}

::testing::AssertionResult Session::WheelOn (const juce::String& step, const Finder& find, int notchesUp)
{
    return whenPointable (step, find, {}, [this, notchesUp] (juce::Point<int> at) { return Wheel (at, notchesUp); });
}

::testing::AssertionResult Session::KeysTo (const juce::String& step, const Finder& focused, const juce::String& keys)
{
    return whenFocused (step, focused, [&] { return Key (keys); });
}

::testing::AssertionResult Session::TypeInto (const juce::String& step, const Finder& focused, const juce::String& text)
{
    return whenFocused (step, focused, [&] { return Type (text); });
}

::testing::AssertionResult Session::Await (const juce::String& step, const std::function<bool (const Layout&)>& done,
                                           std::optional<Layout>* reached, std::chrono::milliseconds timeout)
{
    std::optional<Layout> last;
    auto layout = control->WaitForLayout ([&] (const Layout& l)
    {
        last = l;
        return done (l);
    }, timeout);
    // Set even on failure, when it becomes empty.
    if (reached != nullptr)
        *reached = layout;
    if (! layout)
        return ::testing::AssertionFailure() << step << " did not take within " << (int) (timeout.count() / 1000) << " s; the screen:\n"
                                             << (last ? last->Describe() : juce::String ("no layout"));
    return ::testing::AssertionSuccess();
}

void Session::Shot (const juce::String& step)
{
    // Numbered by two digits in the order taken, for instance "03-renaming.png", so that a sort by
    // name follows the steps.
    const auto file = shots.getChildFile (juce::String (++shotCount).paddedLeft ('0', 2) + "-" + step + ".png");
    // A window that has just shown may be caught half painted: the screen is captured until two
    // captures in a row are the same. The program answers a command between them, so its
    // message thread, which paints, has had its turn even on a loaded machine.
    const auto root = DefaultRootWindow (display.get());
    const auto end = std::chrono::steady_clock::now() + kStillTimeout;
    auto image = grabWindow (display.get(), root);
    bool still = false;
    while (! still && timeLeft (end))
    {
        std::this_thread::sleep_for (kPollInterval);
        Ask ("layout");
        auto next = grabWindow (display.get(), root);
        still = samePixels (image, next);
        image = std::move (next);
    }

    juce::String line = "shot " + file.getFileName();
    if (! still)
        line << " (the screen did not hold still within " << (int) kStillTimeout.count() << " s: the last capture is kept)";
    std::cout << "[   E2E    ] " << line << std::endl;
    // Each shot is also listed in shots.log in the shot folder.
    shots.getChildFile ("shots.log").appendText (line + "\n");

    // Deleted first because FileOutputStream appends to a file that already exists.
    file.deleteFile();
    juce::FileOutputStream out (file);
    if (! image.isValid() || ! out.openedOk() || ! juce::PNGImageFormat().writeImageToStream (image, out))
        ADD_FAILURE() << "no screenshot " << file.getFullPathName();
}

void Session::makeContactSheet()
{
    if (shotCount == 0)
        return;
    juce::StringArray pictures;
    for (const auto& entry : juce::RangedDirectoryIterator (shots, false, "[0-9][0-9]-*.png"))
        pictures.add (entry.getFile().getFullPathName());
    // Case-sensitive ascending sort, so the two-digit prefixes keep the shots in order.
    pictures.sort (false);
    juce::StringArray command { "montage", "-label", "%t" };
    // The default font of the labels is not always installed.
    if (const juce::File font ("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"); font.existsAsFile())
        command.addArray ({ "-font", font.getFullPathName() });
    command.addArray (pictures);
    // Three shots per row, each scaled into 640 × 512 with a 6-pixel margin and labelled by its
    // file name.
    command.addArray ({ "-tile", "3x", "-geometry", "640x512+6+6", "-pointsize", "18",
                        shots.getChildFile ("contact-sheet.png").getFullPathName() });
    juce::String output;
    if (Run (command, &output) != 0)
        ADD_FAILURE() << "no contact sheet in " << shots.getFullPathName() << ": " << output;
}

namespace
{
/** The button of the "Unsaved Modifications" question with that text, or null. */
const Widget* UnsavedModificationsButton (const Layout& layout, const juce::String& text)
{
    // Matches the button by its text, only inside the window titled "Unsaved Modifications".
    if (const auto* alert = layout.FindWindowTitled ("Unsaved Modifications"))
        for (const auto& widget : alert->widgets)
            if (widget.text == text)
                return &widget;
    return nullptr;
}
} // namespace

void Session::requestCloseOnce()
{
    // The window is looked up again by process id, since the program may have replaced it; the
    // previous window is kept when none is found.
    if (const auto found = findWindow (display.get(), run->program.pid, {}); found != None)
        run->window = found;
    requestClose (display.get(), run->window);
}

// Returns the exit code, or -1 when the program did not end within kStopTimeout. Without
// discardChanges no layout is read, so an unsaved-modifications question simply runs the timeout
// out.
int Session::Close (bool discardChanges)
{
    closed = true;
    int exitCode = -1;
    if (run->program.waitForExit (std::chrono::seconds (0), exitCode))
        return exitCode;
    // One request: a second one could ask the question again after it was answered.
    requestCloseOnce();
    const auto end = std::chrono::steady_clock::now() + kStopTimeout;
    while (timeLeft (end) && ! run->program.waitForExit (std::chrono::seconds (0), exitCode))
    {
        const auto layout = discardChanges ? GetLayout() : std::nullopt;
        if (layout && layout->FindWindowTitled ("Unsaved Modifications") != nullptr)
        {
            Shot ("unsaved-modifications");
            if (auto answered = ClickOn ("\"Close without saving\"", [] (const Layout& l)
                                         { return UnsavedModificationsButton (l, "Close without saving"); });
                ! answered)
                ADD_FAILURE() << answered.message();
            // Waits the time left, truncated to whole seconds: 2.7 s left gives a 2 s wait.
            run->program.waitForExit (std::chrono::duration_cast<std::chrono::seconds> (end - std::chrono::steady_clock::now()), exitCode);
            break;
        }
        std::this_thread::sleep_for (kPollInterval);
    }
    // An exit seen by the last running check still gives its status.
    if (exitCode < 0)
        run->program.waitForExit (std::chrono::seconds (0), exitCode);
    // Disconnected only after the program has been given its chance to exit.
    control->Disconnect();
    return exitCode;
}

// True when the question shows within kStopTimeout; the caller then answers it with
// AnswerUnsavedModifications.
bool Session::AskToCloseUntilQuestion()
{
    requestCloseOnce();
    return WaitForLayout ([] (const Layout& l) { return l.FindWindowTitled ("Unsaved Modifications") != nullptr; },
                          std::chrono::duration_cast<std::chrono::milliseconds> (kStopTimeout))
        .has_value();
}

::testing::AssertionResult Session::AnswerUnsavedModifications (const juce::String& button)
{
    return ClickOn ("\"" + button + "\" in the \"Unsaved Modifications\" question",
                    [&] (const Layout& l) { return UnsavedModificationsButton (l, button); });
}

int Session::WaitForExit()
{
    int exitCode = -1;
    // The channel is disconnected only when the program has exited; otherwise -1 comes back and
    // the session stays connected.
    if (run->program.waitForExit (std::chrono::duration_cast<std::chrono::seconds> (kStopTimeout), exitCode))
    {
        closed = true;
        control->Disconnect();
    }
    return exitCode;
}

} // namespace tnv::test::e2e
