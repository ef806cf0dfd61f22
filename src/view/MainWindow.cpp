#include "view/MainWindow.h"

#include "controller/MainController.h"
#include "model/Commands.h"
#include "model/ImageManager.h"
#include "view/Look.h"
#include "view/MainComponent.h"
#include "view/ViewUtilitaries.h"

namespace tnv
{
namespace
{
/** The window is first centred this much taller, which raises it by half of it. */
constexpr int kRaise = 150;
} // namespace

MainWindow::MainWindow (MainController& controller, bool onDesktop)
    : juce::DocumentWindow (WINDOW_TITLE, juce::Colours::lightgrey, juce::DocumentWindow::allButtons, false)
{
    // The native window is made once, at the end, with its final style: a window re-created
    // after it was mapped would briefly show twice and lose events sent to the first one.
    // The look comes first: every component of the content draws with it from the start.
    look = std::make_unique<Look>();
    juce::LookAndFeel::setDefaultLookAndFeel (look.get());
    setLookAndFeel (look.get());
    setBackgroundColour (look->findColour (juce::ResizableWindow::backgroundColourId));

    content = new MainComponent (controller);
    setContentOwned (content, true);

    setMenuBar (Commands::GetInstance()->GetMenuBarModel());
    if (auto* bar = getMenuBarComponent())
        menuBarHeight = bar->getHeight();

    addKeyListener (Commands::GetInstance()->getKeyMappings());
    controller.SetMainWindow (this);
    setUsingNativeTitleBar (true);

    const auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay();
    const auto userArea = display != nullptr ? display->userArea : juce::Rectangle<int> (getWidth(), getHeight());
    setBounds (ComputePlacement (userArea, getWidth(), getHeight()));

    setResizable (true, false);
    setResizeLimits (kMinWidth, kMinHeight + menuBarHeight, std::numeric_limits<int>::max(),
                     std::numeric_limits<int>::max());
    if (onDesktop)
        addToDesktop();
    setIcon (ImageManager::GetImage (ImageManager::MIDI_ICON));
    setVisible (true);
}

MainWindow::~MainWindow()
{
    // The menus go first. Nothing may still use the look when it is deleted: the content goes,
    // then the default look and this window's own look are reset.
    setMenuBar (nullptr);
    removeKeyListener (Commands::GetInstance()->getKeyMappings());
    // The focus changes that the content's deletion brings must not reach it any more.
    content = nullptr;
    clearContentComponent();
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
    setLookAndFeel (nullptr);
    look.reset();
}

juce::Rectangle<int> MainWindow::ComputePlacement (juce::Rectangle<int> userArea, int width, int height)
{
    const auto centred = userArea.withSizeKeepingCentre (width, height + kRaise);
    return { centred.getX(),
             juce::jmax (userArea.getY(), centred.getY()),
             juce::jmin (userArea.getWidth(), width),
             juce::jmin (userArea.getHeight(), height) };
}

void MainWindow::focusOfChildComponentChanged (FocusChangeType cause)
{
    juce::DocumentWindow::focusOfChildComponentChanged (cause);

    // Coming back, the focus returns to whatever had it when the window lost it (before a menu,
    // say): while the panel shows, that is the panel.
    if (content == nullptr || ! hasKeyboardFocus (true))
        return;
    auto& about = content->GetAboutPanel();
    if (about.isVisible() && ! about.hasKeyboardFocus (false))
        about.grabKeyboardFocus();
}

void MainWindow::closeButtonPressed()
{
    if (auto* app = juce::JUCEApplicationBase::getInstance())
        app->systemRequestedQuit();
}
} // namespace tnv
