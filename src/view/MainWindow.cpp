#include "view/MainWindow.h"

#include "model/DevicesInfo.h"
#include "model/ImageManager.h"
#include "model/MidiCommunication.h"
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
        g.fillAll (getLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId));
    }
};
} // namespace

MainWindow::MainWindow()
    : juce::DocumentWindow (WINDOW_TITLE,
                            juce::Desktop::getInstance().getDefaultLookAndFeel()
                                .findColour (juce::ResizableWindow::backgroundColourId),
                            juce::DocumentWindow::allButtons)
{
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
    clearContentComponent();
}

void MainWindow::closeButtonPressed()
{
    if (auto* app = juce::JUCEApplicationBase::getInstance())
        app->systemRequestedQuit();
}
} // namespace tnv
