#include "view/MainWindow.h"

#include "model/DevicesInfo.h"
#include "model/ImageManager.h"
#include "model/MidiCommunication.h"
#include "view/Look.h"
#include "view/ViewUtilitaries.h"

namespace tnv
{
namespace
{
/** The window's content until the panels exist: a plain background. Building it creates the
    device catalogue (which scans the device definitions) and the MIDI communication (which
    declares every supported USB id to the USB MIDI device manager). */
class MainContent : public juce::Component
{
public:
    MainContent()
    {
        setName ("Main Content");
        DevicesInfo::GetInstance();
        MidiCommunication::GetInstance();
        setSize (1200, 800);
    }

    void paint (juce::Graphics& g) override
    {
        g.fillAll (findColour (Look::mainBackgroundColourId));
    }
};
} // namespace

MainWindow::MainWindow()
    : juce::DocumentWindow (WINDOW_TITLE, juce::Colours::black, juce::DocumentWindow::allButtons)
{
    // The look comes first: every component of the content draws with it from the start.
    look = std::make_unique<Look>();
    juce::LookAndFeel::setDefaultLookAndFeel (look.get());
    setLookAndFeel (look.get());
    setBackgroundColour (look->findColour (juce::ResizableWindow::backgroundColourId));

    setUsingNativeTitleBar (false);
    setIcon (ImageManager::GetImage (ImageManager::MIDI_ICON));
    setContentOwned (new MainContent(), true);
    setResizable (true, true);
    setResizeLimits (800, 500, 10000, 10000);
    centreWithSize (getWidth(), getHeight());
    setVisible (true);
}

MainWindow::~MainWindow()
{
    // Nothing may still use the look when it is deleted: the content goes first, then the
    // default look and this window's own look are reset.
    clearContentComponent();
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
    setLookAndFeel (nullptr);
    look.reset();
}

void MainWindow::closeButtonPressed()
{
    if (auto* app = juce::JUCEApplicationBase::getInstance())
        app->systemRequestedQuit();
}
} // namespace tnv
