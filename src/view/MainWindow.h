#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace tnv
{
class Look;
class MainController;
class MainComponent;

/** The program's one window: title, menu bar inside the window, keyboard shortcuts of the
    commands, size limits and icon. Its close button is a quit request, exactly like the
    system's quit command.

    The window owns the program's look-and-feel: it is created before the content and made the
    default look, and goes only after the content is gone and the default look is reset. */
class MainWindow : public juce::DocumentWindow
{
public:
    /** Minimum window size (the menu bar's height is added to the height). */
    static constexpr int kMinWidth = 938, kMinHeight = 695;

    /** Builds the window and shows it; onDesktop false keeps it off the desktop (tests). */
    explicit MainWindow (MainController& controller, bool onDesktop = true);
    ~MainWindow() override;

    /** Forwards to the application's systemRequestedQuit(). */
    void closeButtonPressed() override;

    /** When the keyboard focus comes into the window (itself or a component of it) while the
        about panel shows, e.g. back from a menu chosen with the mouse, the panel takes it, so
        that no key reaches the controls it covers. */
    void focusOfChildComponentChanged (FocusChangeType cause) override;

    /** Where a window of that size goes in a display's user area: centred 150 px taller, then
        kept inside the area (so it sits 75 px above the centre when there is room). */
    static juce::Rectangle<int> ComputePlacement (juce::Rectangle<int> userArea, int width, int height);

    MainComponent& GetContent() const { return *content; }
    int GetMenuBarHeight() const { return menuBarHeight; }

private:
    MainComponent* content = nullptr;
    std::unique_ptr<Look> look;
    int menuBarHeight = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainWindow)
};
} // namespace tnv
