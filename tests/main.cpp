#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdlib>

#if JUCE_LINUX
 #include <X11/Xlib.h>
#endif

namespace
{
#if JUCE_LINUX
/** A bare X server lacks the window manager's atoms; JUCE installs its own forgiving error
    handler only inside a running application, so the test binary installs one of its own. */
int ignoreXErrors (Display*, XErrorEvent*) { return 0; }
#endif

void setEnvironmentVariable (const char* name, const juce::String& value)
{
   #if JUCE_WINDOWS
    _putenv_s (name, value.toRawUTF8());
   #else
    setenv (name, value.toRawUTF8(), 1);
   #endif
}
} // namespace

int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);

    // Tests never touch the user's own folders.
    auto scratch = juce::File::createTempFile ("tandrel-tests");
    scratch.createDirectory();
    setEnvironmentVariable ("TANDREL_DATA_DIR", scratch.getChildFile ("data").getFullPathName());
    setEnvironmentVariable ("TANDREL_LOG_DIR", scratch.getChildFile ("log").getFullPathName());

   #if JUCE_LINUX
    XSetErrorHandler (ignoreXErrors);
   #endif
    juce::ScopedJuceInitialiser_GUI gui;

    const int result = RUN_ALL_TESTS();
    scratch.deleteRecursively();
    return result;
}
