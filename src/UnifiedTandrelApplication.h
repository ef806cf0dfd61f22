#pragma once

#include "controller/MainController.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace tnv
{
class MainWindow;
#if JUCE_LINUX
class QueuedInputDispatcher;
#endif
class SessionControl;

/** The application object: holds the controller tree, starts the logger, the tooltip window
    and the main window, turns every quit request into the unsaved-changes question (or refuses
    it while a firmware burn runs), and deletes the process-wide objects in a fixed order at the
    end. It heads the command chain but is never registered with the command manager. */
class UnifiedTandrelApplication : public juce::JUCEApplication
{
public:
    /** Shown instead of quitting while a firmware burn runs. */
    static constexpr const char* kBurnRunningTitle = "Firmware Update Running";
    static constexpr const char* kBurnRunningMessage = "A firmware update is running. Tandrel can be closed once it has finished.";

    UnifiedTandrelApplication();
    ~UnifiedTandrelApplication() override;

    const juce::String getApplicationName() override;
    const juce::String getApplicationVersion() override;
    bool moreThanOneInstanceAllowed() override;
    void initialise (const juce::String& commandLine) override;
    void shutdown() override;
    void anotherInstanceStarted (const juce::String& commandLine) override;
    void systemRequestedQuit() override;
    juce::ApplicationCommandTarget* getNextCommandTarget() override;

    /** The main window, or null outside initialise ... shutdown. */
    MainWindow* GetMainWindow() const { return mainWindow.get(); }

    MainController& GetMainController() { return mainController; }

private:
    /** At shutdown: closes every window of the program but the main window and the tooltip
        window (menus, modal boxes left open), before those two go. */
    void closeOtherWindows();

    std::unique_ptr<MainWindow> mainWindow;
    std::unique_ptr<juce::TooltipWindow> tooltipWindow;
    std::unique_ptr<SessionControl> sessionControl;
#if JUCE_LINUX
    std::unique_ptr<QueuedInputDispatcher> inputDispatcher;
#endif
    MainController mainController;
    /** True while a quit request asks about unsaved changes: a close request that arrives
        meanwhile (the window manager's close button works during modal dialogs) is ignored
        rather than stacking a second question. */
    bool askingToQuit = false;

    JUCE_DECLARE_NON_COPYABLE (UnifiedTandrelApplication)
};

/** The framework's application factory. */
juce::JUCEApplicationBase* juce_CreateApplication();
} // namespace tnv
