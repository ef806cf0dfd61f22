#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace tnv
{
/** The bar at the bottom of the main window: a message at the left, the copyright notice at the
    right and, during transfers, a progress bar between them that goes a given time after the
    transfer. Message thread only. */
class StatusBar : public juce::Component,
                  private juce::Timer
{
public:
    StatusBar();
    ~StatusBar() override;

    /** Sets the message and lays the bar out again. */
    void SetText (const juce::String& text);
    juce::String GetText() const { return messageLabel->getText(); }

    /** Replaces any progress bar by a new one that reads `progress` (0 to 1) while it is shown;
        the caller keeps the value alive until the bar has gone. */
    void ShowProgressBar (double& progress, bool showPercentage);
    void ShowProgressBar (double& progress, bool showPercentage, const juce::String& text);

    /** Removes the progress bar `milliseconds` from now (restarting a pending removal). */
    void HideProgressBarIn (int milliseconds);

    juce::ProgressBar* GetProgressBar() const { return progressBar.get(); }

    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    void timerCallback() override;

    std::unique_ptr<juce::ProgressBar> progressBar;
    std::unique_ptr<juce::Label> messageLabel;
    std::unique_ptr<juce::Label> copyrightLabel;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StatusBar)
};

} // namespace tnv
