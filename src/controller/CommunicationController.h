#pragma once

#include "controller/Transfers.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace tnv
{
class DevicePanel;
class MidiConsole;
class StatusBar;

/** Runs the whole-configuration transfers between the editor and the device (store into memory
    n, recall memory n), shows every MIDI message sent or received (activity lights and a console
    line), and owns the console commands 20 to 29. The last target of the command chain.
    Message thread only. */
class CommunicationController : public juce::MessageListener,
                                public juce::ApplicationCommandTarget,
                                public Transfers,
                                private juce::Timer
{
public:
    /** Extra height the window takes while the console is shown, and its floor. */
    static constexpr int kConsoleHeight = 156;
    static constexpr int kMinimumWindowHeight = 545;

    CommunicationController();
    ~CommunicationController() override;

    void SetView (juce::Component* mainComponent, StatusBar* statusBar, DevicePanel* devicePanel, MidiConsole* console);
    void SetMainWindow (juce::DocumentWindow* window);

    /** Reads the device's configuration into the editor, first recalling memory n into the
        working memory when n > 0. Shows its errors. */
    juce::Result Recall (int n) override;

    /** Sends the editor's values to the device and, for n > 0, stores them into memory n.
        Shows its errors; the result tells the caller whether it worked. */
    juce::Result Store (int n) override;

    /** Enables or disables every child of the main content component; the status bar stays
        enabled. Enabling gives the keyboard focus back to the component that had it before. */
    void SetComponentsEnabled (bool enabled);

    void ClearConsole();
    void ToggleConsole();

    /** What carries out a console command in the order of the user's actions (the main
        controller); unset, the commands run at once. */
    void SetCommandOrder (std::function<void (std::function<void()>)> order);

    /** The progress value the status bar shows during a transfer (owned here, copied from the
        protocol while the transfer runs). */
    double GetShownProgress() const { return shownProgress; }

    void handleMessage (const juce::Message& message) override;

    juce::ApplicationCommandTarget* getNextCommandTarget() override;
    void getAllCommands (juce::Array<juce::CommandID>& commands) override;
    void getCommandInfo (juce::CommandID commandID, juce::ApplicationCommandInfo& result) override;
    bool perform (const InvocationInfo& info) override;

private:
    /** Opens the ports (unless in sync), runs the transfer with the user interface disabled and
        a progress bar, closes them again; the caller's step reports its own success text. */
    juce::Result RunTransfer (int n, bool recall);
    void timerCallback() override;
    void FinishProgress();
    /** Gives the keyboard focus back to the component that had it before the transfer. */
    void RestoreFocus();
    void RunConsoleCommand (juce::CommandID id);

    std::function<void (std::function<void()>)> commandOrder;
    juce::DocumentWindow* mainWindow = nullptr;
    juce::Component* mainComponent = nullptr;
    StatusBar* statusBar = nullptr;
    DevicePanel* devicePanel = nullptr;
    MidiConsole* console = nullptr;

    bool componentsDisabled = false;
    juce::Component::SafePointer<juce::Component> focusBeforeTransfer;

    double shownProgress = 0.0;
    const double* protocolProgress = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CommunicationController)
};

} // namespace tnv
