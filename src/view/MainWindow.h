#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace tnv
{
/** The program's main window. Its content creates the device catalogue and the MIDI
    communication; its close button asks the application to quit, exactly like the system's
    quit command. */
class MainWindow : public juce::DocumentWindow
{
public:
    MainWindow();
    ~MainWindow() override;

    /** Forwards to the application's systemRequestedQuit(). */
    void closeButtonPressed() override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainWindow)
};
} // namespace tnv
