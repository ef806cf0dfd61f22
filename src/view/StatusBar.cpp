#include "view/StatusBar.h"
#include "CThreadCheck.h"

#include "view/Look.h"
#include "view/ViewUtilitaries.h"

namespace tnv
{
namespace
{
    // Width the label needs for its whole text in its look's label font, rounded up, plus the
    // label's left and right border.
    int textWidth (const juce::Label& label)
    {
        const auto font = label.getLookAndFeel().getLabelFont (const_cast<juce::Label&> (label));
        return juce::roundToInt (std::ceil (font.getStringWidthFloat (label.getText())))
               + label.getBorderSize().getLeftAndRight();
    }
} // namespace

StatusBar::StatusBar()
    : messageLabel (std::make_unique<juce::Label> ("Status Bar Label")),
      copyrightLabel (std::make_unique<juce::Label> (juce::String(), juce::String (COPYRIGHT)))
{
    TANDREL_ASSERT_MESSAGE_THREAD();
    addAndMakeVisible (*messageLabel);
    addAndMakeVisible (*copyrightLabel);
}

StatusBar::~StatusBar()
{
    TANDREL_ASSERT_MESSAGE_THREAD();
    stopTimer();
    removeAllChildren();
}

void StatusBar::SetText (const juce::String& text)
{
    TANDREL_ASSERT_MESSAGE_THREAD();
    messageLabel->setText (text, juce::sendNotification);
    // The message label's width follows its text, so the bar is laid out again.
    resized();
}

void StatusBar::ShowProgressBar (double& progress, bool showPercentage)
{
    TANDREL_ASSERT_MESSAGE_THREAD();
    ShowProgressBar (progress, showPercentage, {});
}

void StatusBar::ShowProgressBar (double& progress, bool showPercentage, const juce::String& text)
{
    TANDREL_ASSERT_MESSAGE_THREAD();
    if (progressBar != nullptr)
    {
        // A pending removal would otherwise fire later and delete the new bar.
        stopTimer();
        removeChildComponent (progressBar.get());
        progressBar.reset();
    }

    progressBar = std::make_unique<juce::ProgressBar> (progress);
    progressBar->setPercentageDisplay (showPercentage);
    if (! showPercentage)
        progressBar->setTextToDisplay (text);
    addAndMakeVisible (*progressBar);
    resized();
}

void StatusBar::HideProgressBarIn (int milliseconds)
{
    TANDREL_ASSERT_MESSAGE_THREAD();
    repaint();
    startTimer (milliseconds);
}

void StatusBar::timerCallback()
{
    // One-shot: the timer stops itself before removing the bar; with no bar present it does
    // nothing else.
    stopTimer();
    if (progressBar != nullptr)
    {
        removeChildComponent (progressBar.get());
        progressBar.reset();
    }
}

void StatusBar::paint (juce::Graphics& g)
{
    g.setColour (findColour (Look::statusBarBackgroundColourId));
    g.fillRoundedRectangle (getLocalBounds().toFloat(), 6.0f);
}

void StatusBar::resized()
{
    const int width = getWidth();
    const int height = getHeight();

    const int messageWidth = textWidth (*messageLabel);
    messageLabel->setBounds (0, 0, messageWidth, height);

    const int copyrightWidth = textWidth (*copyrightLabel);
    copyrightLabel->setBounds (width - copyrightWidth, 0, copyrightWidth, height);

    if (progressBar != nullptr)
        progressBar->setBounds (messageWidth, 1, width - messageWidth - copyrightWidth - 1, height - 2);
}

} // namespace tnv
