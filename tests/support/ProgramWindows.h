#pragma once

// What a program test does with the real program's windows and log: waits for a log line or a
// window, takes screenshots, and clicks and types with xdotool as a user would. Include after
// support/ProgramRun.h (GoogleTest goes before the X headers).

#include "support/ProgramRun.h"

#include <juce_graphics/juce_graphics.h>

#include <cstring>

#include <unistd.h>

namespace tnv::test
{
/** Waits until the program's log holds the text (the logger writes from a thread of its own). */
inline ::testing::AssertionResult waitForLog (const ProgramRun& run, const juce::String& text,
                                              std::chrono::milliseconds timeout = kStartTimeout)
{
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < end)
    {
        if (run.logFile().loadFileAsString().contains (text))
            return ::testing::AssertionSuccess();
        std::this_thread::sleep_for (kPollInterval);
    }
    return ::testing::AssertionFailure() << "the log never showed \"" << text << "\":\n" << run.logFile().loadFileAsString();
}

/** Waits until the program shows (or, with shown false, no longer shows) a window of that title. */
inline ::testing::AssertionResult waitForWindowTitled (Display* d, const ProgramRun& run, const std::string& title, bool shown,
                                                       Window* found = nullptr,
                                                       std::chrono::milliseconds timeout = kStartTimeout)
{
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < end)
    {
        const auto window = findWindow (d, run.program.pid, title);
        if ((window != None) == shown)
        {
            if (found != nullptr)
                *found = window;
            return ::testing::AssertionSuccess();
        }
        std::this_thread::sleep_for (kPollInterval);
    }
    return ::testing::AssertionFailure() << "the window \"" << title << "\" " << (shown ? "never showed" : "never went");
}


/** The window's pixels, or a null image. */
inline juce::Image grabWindow (Display* d, Window w)
{
    XWindowAttributes attributes {};
    if (XGetWindowAttributes (d, w, &attributes) == 0)
        return {};
    XImage* x = XGetImage (d, w, 0, 0, (unsigned) attributes.width, (unsigned) attributes.height, AllPlanes, ZPixmap);
    if (x == nullptr)
        return {};
    juce::Image image (juce::Image::RGB, x->width, x->height, false);
    {
        // One pixel access for the whole picture: a whole screen is a million pixels.
        const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::writeOnly);
        for (int y = 0; y < x->height; ++y)
            for (int px = 0; px < x->width; ++px)
                pixels.setPixelColour (px, y, juce::Colour (static_cast<juce::uint32> (XGetPixel (x, px, y)) | 0xff000000u));
    }
    XDestroyImage (x);
    return image;
}

/** True once the program has painted its window: a bare X server shows black until then. */
inline bool isPainted (const juce::Image& image)
{
    if (! image.isValid())
        return false;
    for (int y = image.getHeight() / 8; y < image.getHeight(); y += image.getHeight() / 8)
        for (int x = image.getWidth() / 8; x < image.getWidth(); x += image.getWidth() / 8)
            if (image.getPixelAt (x, y).getBrightness() > 0.05f)
                return true;
    return false;
}

inline bool samePixels (const juce::Image& a, const juce::Image& b)
{
    if (! a.isValid() || ! b.isValid() || a.getBounds() != b.getBounds())
        return false;
    const juce::Image::BitmapData pa (a, juce::Image::BitmapData::readOnly), pb (b, juce::Image::BitmapData::readOnly);
    for (int y = 0; y < a.getHeight(); ++y)
        if (std::memcmp (pa.getLinePointer (y), pb.getLinePointer (y), (size_t) (a.getWidth() * pa.pixelStride)) != 0)
            return false;
    return true;
}

/** Writes the window as a PNG into the build folder's "screenshots", once it is painted and,
    for up to two seconds more, until its pixels hold still: a window just mapped first shows
    what was on the screen before it. (Windows of other tests on the same display may keep
    changing what covers it; then the last picture is kept.) */
inline bool saveScreenshot (Display* d, Window w, const juce::String& name)
{
    juce::Image image;
    auto deadline = juce::Time::getMillisecondCounter() + 10000;
    while (! isPainted (image = grabWindow (d, w)) && juce::Time::getMillisecondCounter() < deadline)
        juce::Thread::sleep (50);
    if (! isPainted (image))
        return false;

    deadline = juce::Time::getMillisecondCounter() + 2000;
    for (auto previous = image; juce::Time::getMillisecondCounter() < deadline; previous = image)
    {
        juce::Thread::sleep (100);
        if (const auto next = grabWindow (d, w); isPainted (next))
            image = next;
        if (samePixels (image, previous))
            break;
    }

    const auto folder = juce::File (TANDREL_PROGRAM_PATH).getParentDirectory().getChildFile ("screenshots");
    folder.createDirectory();
    const auto file = folder.getChildFile (name + ".png");
    file.deleteFile();
    juce::FileOutputStream out (file);
    return out.openedOk() && juce::PNGImageFormat().writeImageToStream (image, out);
}

/** An X server of the test's own (Xvfb on a free display number), so that the mouse, the
    keyboard focus and the stacking of windows belong to one program test even when several run
    at once. Stopped with the object. */
class PrivateDisplay
{
public:
    PrivateDisplay()
    {
        int fds[2] = { -1, -1 };
        if (::pipe (fds) != 0)
            return;
        const auto fd = std::to_string (fds[1]);
        const char* argv[] = { "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x1024x24", "-nolisten", "tcp", nullptr };
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init (&actions);
        posix_spawn_file_actions_addclose (&actions, fds[0]);
        posix_spawn_file_actions_addopen (&actions, 2, "/dev/null", O_WRONLY, 0);
        const bool started = posix_spawnp (&pid, "Xvfb", &actions, nullptr, const_cast<char**> (argv), environ) == 0;
        posix_spawn_file_actions_destroy (&actions);
        ::close (fds[1]);

        // The server writes its display number once it accepts connections.
        std::string number;
        char c = 0;
        while (started && ::read (fds[0], &c, 1) == 1 && c != '\n')
            number += c;
        ::close (fds[0]);
        if (! number.empty())
            name = ":" + number;
    }

    ~PrivateDisplay()
    {
        if (pid > 0)
        {
            ::kill (pid, SIGTERM);
            int status = 0;
            ::waitpid (pid, &status, 0);
        }
    }

    PrivateDisplay (const PrivateDisplay&) = delete;
    PrivateDisplay& operator= (const PrivateDisplay&) = delete;

    /** Empty when the server did not start. */
    std::string name;

    DisplayPtr open() const { return name.empty() ? nullptr : DisplayPtr (XOpenDisplay (name.c_str())); }

private:
    pid_t pid = 0;
};

/** The X display xdotool works on: the test's own one once set, else DISPLAY. */
inline std::string& xdotoolDisplay()
{
    static std::string name;
    return name;
}

/** Runs xdotool with the arguments (each one quoted). */
inline ::testing::AssertionResult xdotool (const juce::StringArray& arguments)
{
    juce::StringArray command { "xdotool" };
    if (! xdotoolDisplay().empty())
        command = { "env", "DISPLAY=" + juce::String (xdotoolDisplay()), "xdotool" };
    for (const auto& argument : arguments)
        command.add (argument);
    juce::ChildProcess child;
    if (! child.start (command, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
        return ::testing::AssertionFailure() << "cannot start xdotool";
    const auto output = child.readAllProcessOutput();
    if (child.getExitCode() != 0)
        return ::testing::AssertionFailure() << command.joinIntoString (" ") << " failed: " << output;
    return ::testing::AssertionSuccess();
}

/** A left click at a point of the screen, as the program's control channel reports its
    components (on an X server of the test's own, without a window manager, the screen's
    coordinates are the root window's). */
inline ::testing::AssertionResult clickAt (juce::Point<int> at)
{
    return xdotool ({ "mousemove", "--sync", juce::String (at.x), juce::String (at.y), "click", "1" });
}

/** Gives the window the keyboard focus, then types the text or presses the key (xdotool's names). */
inline ::testing::AssertionResult typeInto (Window w, const juce::String& text)
{
    if (auto focused = xdotool ({ "windowfocus", "--sync", juce::String ((juce::int64) w) }); ! focused)
        return focused;
    return xdotool ({ "type", "--delay", "5", text });
}

inline ::testing::AssertionResult typeKey (Window w, const juce::String& key)
{
    if (auto focused = xdotool ({ "windowfocus", "--sync", juce::String ((juce::int64) w) }); ! focused)
        return focused;
    return xdotool ({ "key", key });
}
} // namespace tnv::test
