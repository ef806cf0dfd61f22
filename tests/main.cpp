#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <X11/Xlib.h>

namespace
{
/** A bare X server lacks the window manager's atoms; JUCE installs its own forgiving error
    handler only inside a running application, so the test binary installs one of its own. */
int ignoreXErrors (Display*, XErrorEvent*) { return 0; }
} // namespace

int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);

    // Tests never touch the user's own folders.
    auto scratch = juce::File::createTempFile ("tandrel-tests");
    scratch.createDirectory();
    setenv ("TANDREL_DATA_DIR", scratch.getChildFile ("data").getFullPathName().toRawUTF8(), 1);
    setenv ("TANDREL_LOG_DIR", scratch.getChildFile ("log").getFullPathName().toRawUTF8(), 1);

    XSetErrorHandler (ignoreXErrors);
    juce::ScopedJuceInitialiser_GUI gui;

    const int result = RUN_ALL_TESTS();
    scratch.deleteRecursively();
    return result;
}
