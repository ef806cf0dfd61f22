// The real program on the simulated MIDI service: its main window loads the first device,
// switches sync on from the command's key, and is captured for a look at the whole window.
#include "support/ProgramRun.h"

#include <juce_graphics/juce_graphics.h>

#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <gtest/gtest.h>

namespace tnv::test
{
namespace
{
/** Waits until the program's log holds the text (the logger writes from a thread of its own). */
::testing::AssertionResult waitForLog (const ProgramRun& run, const juce::String& text,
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

/** Presses a key with Control on the focused window, as a keyboard does. */
void pressControlKey (Display* d, Window w, KeySym key)
{
    XRaiseWindow (d, w);
    XSetInputFocus (d, w, RevertToParent, CurrentTime);
    const auto control = XKeysymToKeycode (d, XK_Control_L);
    const auto code = XKeysymToKeycode (d, key);
    XTestFakeKeyEvent (d, control, True, CurrentTime);
    XTestFakeKeyEvent (d, code, True, CurrentTime);
    XTestFakeKeyEvent (d, code, False, CurrentTime);
    XTestFakeKeyEvent (d, control, False, CurrentTime);
    XFlush (d);
}

/** The window's pixels, or a null image. */
juce::Image grabWindow (Display* d, Window w)
{
    XWindowAttributes attributes {};
    if (XGetWindowAttributes (d, w, &attributes) == 0)
        return {};
    XImage* x = XGetImage (d, w, 0, 0, (unsigned) attributes.width, (unsigned) attributes.height, AllPlanes, ZPixmap);
    if (x == nullptr)
        return {};
    juce::Image image (juce::Image::RGB, x->width, x->height, false);
    for (int y = 0; y < x->height; ++y)
        for (int px = 0; px < x->width; ++px)
            image.setPixelAt (px, y, juce::Colour (static_cast<juce::uint32> (XGetPixel (x, px, y)) | 0xff000000u));
    XDestroyImage (x);
    return image;
}

/** True once the program has painted its window: a bare X server shows black until then. */
bool isPainted (const juce::Image& image)
{
    if (! image.isValid())
        return false;
    for (int y = image.getHeight() / 8; y < image.getHeight(); y += image.getHeight() / 8)
        for (int x = image.getWidth() / 8; x < image.getWidth(); x += image.getWidth() / 8)
            if (image.getPixelAt (x, y).getBrightness() > 0.05f)
                return true;
    return false;
}

/** Writes the window as a PNG next to the program (the build folder), once it is painted. */
bool saveScreenshot (Display* d, Window w, const juce::String& name)
{
    juce::Image image;
    const auto deadline = juce::Time::getMillisecondCounter() + 10000;
    while (! isPainted (image = grabWindow (d, w)) && juce::Time::getMillisecondCounter() < deadline)
        juce::Thread::sleep (50);
    if (! isPainted (image))
        return false;

    const auto folder = juce::File (TANDREL_PROGRAM_PATH).getParentDirectory().getChildFile ("screenshots");
    folder.createDirectory();
    const auto file = folder.getChildFile (name + ".png");
    file.deleteFile();
    juce::FileOutputStream out (file);
    return out.openedOk() && juce::PNGImageFormat().writeImageToStream (image, out);
}

class MainWindowProgramTest : public ::testing::Test, protected ProgramTestBase {};
} // namespace

TEST_F (MainWindowProgramTest, LoadsTheFirstDeviceSyncsFromTheKeyAndQuits)
{
    display = openDisplay();
    REQUIRE_DISPLAY (display.get());
    ASSERT_TRUE (prepare());

    ProgramRun run (temp.folder.getChildFile ("log"), data());
    ASSERT_TRUE (run.start ("*", "description info\nmidi notice\n"));
    ASSERT_TRUE (run.waitForWindow (display.get()));
    EXPECT_TRUE (isMainWindowTitle (windowName (display.get(), run.window)));

    // The first connected device loads by itself once the program runs.
    ASSERT_TRUE (waitForLog (run, "loaded: Quarry 8"));

    // Sync's key, the command modifier being Control here. Other test programs on the same
    // display may take the keyboard focus for a moment: the key is pressed again until it lands.
    bool synchronised = false;
    for (int attempt = 0; attempt < 5 && ! synchronised; ++attempt)
    {
        pressControlKey (display.get(), run.window, XK_y);
        synchronised = waitForLog (run, "Quarry 8 synchronised.", std::chrono::milliseconds (3000));
    }
    EXPECT_TRUE (synchronised) << run.logFile().loadFileAsString();
    EXPECT_TRUE (saveScreenshot (display.get(), run.window, "main_window_in_sync"));

    EXPECT_EQ (run.closeAndWait (display.get()), 0) << run.output().loadFileAsString();
    expectStartAndStopLogged (run);
}
} // namespace tnv::test

namespace tnv::test
{
/** One run per sample device, plugged in alone so that it loads first; the whole window is
    written to the build folder's "screenshots" for a look. */
class MainWindowScreenshot : public ::testing::TestWithParam<const char*>, protected ProgramTestBase {};

TEST_P (MainWindowScreenshot, ShowsTheDevice)
{
    display = openDisplay();
    REQUIRE_DISPLAY (display.get());
    ASSERT_TRUE (prepare());

    ProgramRun run (temp.folder.getChildFile ("log"), data());
    ASSERT_TRUE (run.start (GetParam(), "description info\n"));
    ASSERT_TRUE (run.waitForWindow (display.get()));
    ASSERT_TRUE (waitForLog (run, juce::String ("loaded: ") + GetParam()));
    EXPECT_TRUE (saveScreenshot (display.get(), run.window, juce::String ("main_window_") + GetParam()));
    EXPECT_EQ (run.closeAndWait (display.get()), 0) << run.output().loadFileAsString();
}

INSTANTIATE_TEST_SUITE_P (SampleDevices, MainWindowScreenshot, ::testing::Values ("Quarry 8", "Tessel 16", "Vexor Grid"),
                          [] (const auto& info) { return juce::String (info.param).removeCharacters (" ").toStdString(); });
} // namespace tnv::test
