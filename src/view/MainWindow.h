#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace tnv
{
class Look;

/** The program's main window. Its content creates the device catalogue and the MIDI
    communication; its close button asks the application to quit, exactly like the system's
    quit command.

    The window owns the program's look-and-feel: it is created before the content and made the
    default look, and goes only after the content is gone and the default look is reset. */
class MainWindow : public juce::DocumentWindow
{
public:
    MainWindow();
    ~MainWindow() override;

    /** Forwards to the application's systemRequestedQuit(). */
    void closeButtonPressed() override;

private:
    std::unique_ptr<Look> look;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainWindow)
};
} // namespace tnv
