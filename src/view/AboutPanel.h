#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace tnv
{
/** Overlay of the main window drawing a 300 x 400 card with the program's icon, the credits and
    the version lines, centred in the panel. Any click or key press hides it. */
class AboutPanel : public juce::GroupComponent
{
public:
    static constexpr int kCardWidth = 300;
    static constexpr int kCardHeight = 400;

    AboutPanel();
    ~AboutPanel() override;

    void mouseDown (const juce::MouseEvent& event) override;
    void paint (juce::Graphics& g) override;
    bool keyPressed (const juce::KeyPress& key) override;

    /** "Tandrel <version>[ BETA <beta>]\n[Build <build> ]Revision: <commit>\nBuild date: <date> <time>\n":
        the beta part only for a beta number that is neither empty nor "0", the build part only
        for a build number that is not empty. */
    static juce::String BuildVersionText (const juce::String& version, const juce::String& beta, const juce::String& build,
                                          const juce::String& commit, const juce::String& date, const juce::String& time);

    /** The version text of this program, built on the compiler's date and time of this build. */
    static juce::String GetVersionText();

    /** The credits drawn above the version lines. */
    static juce::String GetCredits();

private:
    juce::Image icon;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AboutPanel)
};
} // namespace tnv
