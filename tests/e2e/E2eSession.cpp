#include "e2e/E2eSession.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <iostream>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

namespace tnv::test::e2e
{
namespace
{
constexpr auto kServerTimeout = std::chrono::seconds (20);
constexpr int kToolTimeoutMs = 30000;

bool timeLeft (std::chrono::steady_clock::time_point end)
{
    return std::chrono::steady_clock::now() < end;
}
} // namespace

std::string SafeName (const std::string& text)
{
    std::string result;
    for (char c : text)
        result += std::isalnum ((unsigned char) c) != 0 ? c : '_';
    return result;
}

std::vector<MenuEntry> MenuEntries (const WindowLayout& menu)
{
    // An entry is an item component; a section heading draws through a header child.
    std::vector<MenuEntry> entries;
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

//==============================================================================
XServer::~XServer()
{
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
    if (::pipe2 (fds, O_CLOEXEC) != 0)
        return ::testing::AssertionFailure() << "no pipe for the X server";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);
    posix_spawn_file_actions_addopen (&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen (&actions, 2, "/dev/null", O_WRONLY, 0);
    // Only descriptor 3 stays open in the server (a duplicate onto itself keeps it too).
    posix_spawn_file_actions_adddup2 (&actions, fds[1], 3);
    // -noreset: the server stays as it is when its last client goes.
    const char* argv[] = { "Xvfb", "-displayfd", "3", "-screen", "0", "1280x1024x24", "-nolisten", "tcp", "-noreset", nullptr };
    const int rc = posix_spawnp (&pid, "Xvfb", &actions, nullptr, const_cast<char**> (argv), environ);
    posix_spawn_file_actions_destroy (&actions);
    ::close (fds[1]);
    if (rc != 0)
    {
        ::close (fds[0]);
        pid = 0;
        return ::testing::AssertionFailure() << "cannot start Xvfb (is it installed? scripts/deps.sh installs it)";
    }

    std::string number;
    const auto end = std::chrono::steady_clock::now() + kServerTimeout;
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
    makeContactSheet();
    display.reset();
}

::testing::AssertionResult Session::Start()
{
    // A command written after the program has gone must fail, not end the test.
    ::signal (SIGPIPE, SIG_IGN);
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

    shots = juce::File (TANDREL_BINARY_DIR).getChildFile ("e2e-shots").getChildFile (sessionName);
    shots.deleteRecursively();
    if (! shots.createDirectory())
        return ::testing::AssertionFailure() << "cannot create " << shots.getFullPathName();

    const auto data = temp.folder.getChildFile ("data");
    if (! juce::File (TANDREL_SOURCE_DIR).getChildFile ("data").copyDirectoryTo (data))
        return ::testing::AssertionFailure() << "cannot copy the sample data";
    control = std::make_unique<ControlChannel> (temp.folder.getChildFile ("control"),
                                                [this] { return run != nullptr && run->program.isRunning(); }, kStepTimeout);
    if (auto created = control->Create(); ! created)
        return created;

    run = std::make_unique<ProgramRun> (temp.folder.getChildFile ("log"), data);
    if (auto started = run->start (devices, "midi notice\n",
                                   { { "DISPLAY", server.GetName() },
                                     control->Environment() });
        ! started)
        return started;
    if (auto shown = run->waitForWindow (display.get()); ! shown)
        return shown;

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
    return run != nullptr ? run->logFile().loadFileAsString() : juce::String();
}

//==============================================================================
int Session::Run (const juce::StringArray& command, juce::String* output)
{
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

bool Session::Wheel (juce::Point<int> at, int notchesUp)
{
    return Run ({ "xdotool", "mousemove", "--sync", juce::String (at.x), juce::String (at.y), "click", "--repeat",
                  juce::String (std::abs (notchesUp)), "--delay", "30", notchesUp > 0 ? "4" : "5" }) == 0;
}

bool Session::Drag (juce::Point<int> from, juce::Point<int> to)
{
    return Run ({ "xdotool", "mousemove", "--sync", juce::String (from.x), juce::String (from.y), "mousedown", "1",
                  "mousemove", "--sync", juce::String ((from.x + to.x) / 2), juce::String ((from.y + to.y) / 2),
                  "mousemove", "--sync", juce::String (to.x), juce::String (to.y), "mouseup", "1" }) == 0;
}

bool Session::Key (const juce::String& keys)
{
    return Run ({ "xdotool", "key", "--clearmodifiers", keys }) == 0;
}

bool Session::Type (const juce::String& text)
{
    return Run ({ "xdotool", "type", "--clearmodifiers", "--delay", "20", "--", text }) == 0;
}

void Session::Shot (const juce::String& step)
{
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
    shots.getChildFile ("shots.log").appendText (line + "\n");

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
    pictures.sort (false);
    juce::StringArray command { "montage", "-label", "%t" };
    // The default font of the labels is not always installed.
    if (const juce::File font ("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"); font.existsAsFile())
        command.addArray ({ "-font", font.getFullPathName() });
    command.addArray (pictures);
    command.addArray ({ "-tile", "3x", "-geometry", "640x512+6+6", "-pointsize", "18",
                        shots.getChildFile ("contact-sheet.png").getFullPathName() });
    juce::String output;
    if (Run (command, &output) != 0)
        ADD_FAILURE() << "no contact sheet in " << shots.getFullPathName() << ": " << output;
}

int Session::Close (bool discardChanges)
{
    closed = true;
    int exitCode = -1;
    if (run->program.waitForExit (std::chrono::seconds (0), exitCode))
        return exitCode;
    const auto end = std::chrono::steady_clock::now() + kStopTimeout;
    while (timeLeft (end))
    {
        if (const auto found = findWindow (display.get(), run->program.pid, {}); found != None)
            run->window = found;
        requestClose (display.get(), run->window);
        // The framework may hold the request until its next read of the connection, so it is
        // repeated while the program neither exits nor asks about unsaved changes.
        const auto repeat = std::chrono::steady_clock::now() + kCloseRepeat;
        while (timeLeft (repeat))
        {
            if (run->program.waitForExit (std::chrono::seconds (0), exitCode))
                break;
            if (! discardChanges)
            {
                std::this_thread::sleep_for (kPollInterval);
                continue;
            }
            const auto layout = GetLayout();
            const auto* alert = layout ? layout->FindWindowTitled ("Unsaved Modifications") : nullptr;
            if (alert == nullptr)
            {
                std::this_thread::sleep_for (kPollInterval);
                continue;
            }
            // A window that has just appeared may miss its first click; the question is
            // answered again while it stays.
            Shot ("unsaved-modifications");
            for (const auto& widget : alert->widgets)
                if (widget.text == "Close without saving")
                    Click (widget.Centre());
            if (run->program.waitForExit (std::chrono::seconds (4), exitCode))
                break;
        }
        if (! run->program.isRunning())
            break;
    }
    // An exit seen by the last running check still gives its status.
    if (exitCode < 0)
        run->program.waitForExit (std::chrono::seconds (0), exitCode);
    control->Disconnect();
    return exitCode;
}

bool Session::AskToCloseUntilQuestion()
{
    const auto end = std::chrono::steady_clock::now() + kStopTimeout;
    while (timeLeft (end) && run->program.isRunning())
    {
        if (const auto found = findWindow (display.get(), run->program.pid, {}); found != None)
            run->window = found;
        requestClose (display.get(), run->window);
        const auto repeat = std::chrono::steady_clock::now() + kCloseRepeat;
        while (timeLeft (repeat) && run->program.isRunning())
        {
            const auto layout = GetLayout();
            if (layout && layout->FindWindowTitled ("Unsaved Modifications") != nullptr)
                return true;
            std::this_thread::sleep_for (kPollInterval);
        }
    }
    return false;
}

int Session::WaitForExit()
{
    int exitCode = -1;
    if (run->program.waitForExit (std::chrono::duration_cast<std::chrono::seconds> (kStopTimeout), exitCode))
    {
        closed = true;
        control->Disconnect();
    }
    return exitCode;
}

} // namespace tnv::test::e2e
