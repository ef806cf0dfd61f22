#pragma once

// The real program as a child process: its start, its main window on the X server, a colour
// count of that window, close requests. Used by the program tests and the start-up benchmark.



#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

namespace tnv::test
{
/** Generous limits for a loaded CI machine; nothing here measures speed. */
inline constexpr auto kStartTimeout = std::chrono::seconds (60);
inline constexpr auto kStopTimeout = std::chrono::seconds (60);
inline constexpr auto kCloseRepeat = std::chrono::seconds (2);
inline constexpr auto kPollInterval = std::chrono::milliseconds (50);
inline constexpr auto kConnectTimeout = std::chrono::seconds (10);

struct DisplayCloser
{
    void operator() (Display* d) const { XCloseDisplay (d); }
};
using DisplayPtr = std::unique_ptr<Display, DisplayCloser>;

/** Connects to the named display. A bare X server resets itself whenever its last client
    goes and refuses connections meanwhile, so a refused connection is tried again for a while. */
inline DisplayPtr openDisplay (const char* name)
{
    if (name == nullptr || *name == 0)
        return nullptr;
    const auto end = std::chrono::steady_clock::now() + kConnectTimeout;
    for (;;)
    {
        if (auto* d = XOpenDisplay (name))
            return DisplayPtr (d);
        if (std::chrono::steady_clock::now() >= end)
            return nullptr;
        std::this_thread::sleep_for (kPollInterval);
    }
}

/** Whether an X server answers on that display now (one try). */
inline bool displayAnswers (const char* name)
{
    return DisplayPtr (XOpenDisplay (name)) != nullptr;
}

/** Connects to the display of DISPLAY. */
inline DisplayPtr openDisplay()
{
    return openDisplay (std::getenv ("DISPLAY"));
}

/** The child process, killed if the test leaves early. */
class Program
{
public:
    Program() = default;
    Program (const Program&) = delete;
    Program& operator= (const Program&) = delete;

    ~Program()
    {
        if (pid > 0 && ! exited)
        {
            ::kill (pid, SIGKILL);
            int status = 0;
            ::waitpid (pid, &status, 0);
        }
    }

    /** Starts the program with standard output and standard error in `outputFile`, or standard
        error in `errorFile` when that is given. */
    bool start (const std::string& path, const std::vector<std::string>& environment, const std::string& outputFile,
                const std::string& errorFile = {})
    {
        std::vector<char*> env;
        for (const auto& e : environment)
            env.push_back (const_cast<char*> (e.c_str()));
        env.push_back (nullptr);
        char* argv[] = { const_cast<char*> (path.c_str()), nullptr };

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init (&actions);
        posix_spawn_file_actions_addopen (&actions, 1, outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (errorFile.empty())
            posix_spawn_file_actions_adddup2 (&actions, 1, 2);
        else
            posix_spawn_file_actions_addopen (&actions, 2, errorFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int rc = posix_spawn (&pid, path.c_str(), &actions, nullptr, argv, env.data());
        posix_spawn_file_actions_destroy (&actions);
        return rc == 0;
    }

    /** Waits for the exit (looks at least once); false on time-out. */
    bool waitForExit (std::chrono::seconds timeout, int& exitCode)
    {
        const auto end = std::chrono::steady_clock::now() + timeout;
        for (;;)
        {
            if (! isRunning())
            {
                exitCode = exitStatus;
                return true;
            }
            if (std::chrono::steady_clock::now() >= end)
                return false;
            std::this_thread::sleep_for (kPollInterval);
        }
    }

    /** Whether the process still runs; collects its exit code when it has ended. */
    bool isRunning()
    {
        int status = 0;
        if (! exited && ::waitpid (pid, &status, WNOHANG) == pid)
        {
            exited = true;
            exitStatus = WIFEXITED (status) ? WEXITSTATUS (status) : 128 + WTERMSIG (status);
        }
        return ! exited;
    }

    pid_t pid = 0;

private:
    bool exited = false;
    int exitStatus = -1;
};

inline std::string windowName (Display* d, Window w)
{
    XTextProperty text {};
    std::string name;
    if (XGetWMName (d, w, &text) != 0 && text.value != nullptr)
    {
        name.assign (reinterpret_cast<const char*> (text.value), text.nitems);
        XFree (text.value);
    }
    return name;
}

inline long windowPid (Display* d, Window w)
{
    const Atom pidAtom = XInternAtom (d, "_NET_WM_PID", True);
    if (pidAtom == None)
        return -1;
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    long pid = -1;
    if (XGetWindowProperty (d, w, pidAtom, 0, 1, False, XA_CARDINAL, &type, &format, &count, &after, &data) == Success
        && data != nullptr)
    {
        if (type == XA_CARDINAL && format == 32 && count == 1)
            pid = static_cast<long> (*reinterpret_cast<unsigned long*> (data));
        XFree (data);
    }
    return pid;
}

/** The mapped top-level window of that process with that title (the main window's for an
    empty title), or None. */
/** True for the main window's title: the program's name, alone or followed by " - " and the
    edited template's title. */
inline bool isMainWindowTitle (const std::string& name)
{
    return name == "Tandrel" || name.rfind ("Tandrel - ", 0) == 0;
}

inline Window findWindow (Display* d, pid_t pid, const std::string& title)
{
    Window root = DefaultRootWindow (d), parent = None, *children = nullptr;
    unsigned int count = 0;
    Window found = None;
    if (XQueryTree (d, root, &root, &parent, &children, &count) == 0)
        return None;
    for (unsigned int n = 0; n < count && found == None; ++n)
    {
        XWindowAttributes attributes {};
        if (XGetWindowAttributes (d, children[n], &attributes) == 0 || attributes.map_state != IsViewable)
            continue;
        const auto name = windowName (d, children[n]);
        if ((title.empty() ? isMainWindowTitle (name) : name == title) && windowPid (d, children[n]) == pid)
            found = children[n];
    }
    if (children != nullptr)
        XFree (children);
    return found;
}

/** Takes a screenshot of the window and counts its distinct colours (a blank window has one). */
inline size_t distinctColours (Display* d, Window w)
{
    XWindowAttributes attributes {};
    if (XGetWindowAttributes (d, w, &attributes) == 0)
        return 0;
    XImage* image = XGetImage (d, w, 0, 0, (unsigned) attributes.width, (unsigned) attributes.height, AllPlanes, ZPixmap);
    if (image == nullptr)
        return 0;
    std::set<unsigned long> colours;
    for (int y = 0; y < image->height && colours.size() < 16; y += 3)
        for (int x = 0; x < image->width && colours.size() < 16; x += 3)
            colours.insert (XGetPixel (image, x, y));
    XDestroyImage (image);
    return colours.size();
}

/** Sends the window manager's close request (WM_DELETE_WINDOW), as a close button would. */
inline void requestClose (Display* d, Window w)
{
    XEvent event {};
    event.xclient.type = ClientMessage;
    event.xclient.window = w;
    event.xclient.message_type = XInternAtom (d, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long> (XInternAtom (d, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent (d, w, False, NoEventMask, &event);
    XFlush (d);
}

inline std::vector<std::string> environmentWith (const std::vector<std::pair<std::string, std::string>>& overrides)
{
    std::vector<std::string> result;
    for (char** e = environ; *e != nullptr; ++e)
    {
        const std::string entry (*e);
        bool replaced = false;
        for (const auto& o : overrides)
            replaced = replaced || entry.rfind (o.first + "=", 0) == 0;
        if (! replaced)
            result.push_back (entry);
    }
    for (const auto& o : overrides)
        result.push_back (o.first + "=" + o.second);
    return result;
}

} // namespace tnv::test
