/*
 * Draws the about card centred in the panel and hides the panel on any click or key press. paint
 * moves the origin so that the 300 x 400 card sits in the middle and clips to it. It then draws,
 * in order, the background, the "ABOUT" outline, an engraved rule, the icon cut to a circle, the
 * credits, the version lines and the outer outline. BuildVersionText only formats its arguments;
 * GetVersionText feeds it the version globals and the date and time at which this file was
 * compiled.
 */
#include "view/AboutPanel.h"

#include "view/Look.h"
#include "model/ImageManager.h"
#include "model/VersionUtilities.h"

namespace tnv
{
AboutPanel::AboutPanel()
    : juce::GroupComponent ({}, {}),
      icon (ImageManager::GetImage (ImageManager::MIDI_ICON))
{
    // With children not taking clicks, every click inside the panel reaches mouseDown. Keyboard
    // focus is needed for keyPressed to be called.
    setInterceptsMouseClicks (true, false);
    setWantsKeyboardFocus (true);
}

AboutPanel::~AboutPanel() = default;

void AboutPanel::mouseDown (const juce::MouseEvent&)
{
    // Hides the panel even for a click outside the card, since the handler covers the whole panel.
    setVisible (false);
}

bool AboutPanel::keyPressed (const juce::KeyPress&)
{
    setVisible (false);
    // The key is consumed, so it is not passed on to parent components.
    return true;
}

juce::String AboutPanel::BuildVersionText (const juce::String& version, const juce::String& beta, const juce::String& build,
                                           const juce::String& commit, const juce::String& date, const juce::String& time)
{
    juce::String text ("Tandrel " + version);
    // A beta of "0" counts as no beta. With version "2.1", beta "3" and build "", the result is
    // "Tandrel 2.1 BETA 3\nRevision: <commit>\nBuild date: <date> <time>\n".
    if (beta.isNotEmpty() && beta != "0")
        text << " BETA " << beta;
    text << "\n";
    if (build.isNotEmpty())
        text << "Build " << build << " ";
    text << "Revision: " << commit << "\nBuild date: " << date << " " << time << "\n";
    return text;
}

juce::String AboutPanel::GetVersionText()
{
    // __DATE__ and __TIME__ expand here, so they give the time this file was compiled.
    return BuildVersionText (VersionUtilities::sGlobalVersion, VersionUtilities::sBetaNumber, VersionUtilities::sBuildNumber,
                             VersionUtilities::sLatestCommit, __DATE__, __TIME__);
}

juce::String AboutPanel::GetCredits()
{
    return "Orvalen 2026\n"
           "\n"
           "Development\n"
           "The Tandrel team\n"
           "\n"
           "Graphic design\n"
           "The Orvalen design studio\n"
           "\n"
           "Thanks to\n"
           "Every musician who tried the early versions";
}

void AboutPanel::paint (juce::Graphics& g)
{
    auto& look = getLookAndFeel();
    const juce::Graphics::ScopedSaveState outer (g);
    // For a panel 500 wide the card starts at x = (500 - 300) * 0.5 = 100. A panel smaller than
    // the card gives a negative origin, and the card is cut at the panel's edges.
    g.setOrigin ((int) ((getWidth() - kCardWidth) * 0.5), (int) ((getHeight() - kCardHeight) * 0.5));
    g.reduceClipRegion (0, 0, kCardWidth, kCardHeight);

    g.setColour (findColour (Look::panelBackgroundColourId));
    g.fillRoundedRectangle (0.0f, 0.0f, (float) kCardWidth, (float) kCardHeight, 6.0f);

    look.drawGroupComponentOutline (g, kCardWidth, kCardHeight, "ABOUT", juce::Justification::centred, *this);

    // A dark line and, one pixel lower, a light line form an engraved rule across the card at y
    // 73.
    const auto dark = juce::Colours::black.withAlpha (0.2f);
    const auto light = juce::Colours::white.withAlpha (0.2f);
    g.setColour (dark);
    g.fillRect (2, 73, 297, 1);
    g.setColour (light);
    g.fillRect (1, 74, 297, 1);

    const juce::Rectangle<float> circle (108.0f, 31.0f, 85.0f, 85.0f);
    juce::Path ellipse;
    ellipse.addEllipse (circle);
    {
        // The saved state restores the clip after the block, so the circular clip applies only to
        // the icon.
        const juce::Graphics::ScopedSaveState clipped (g);
        g.reduceClipRegion (ellipse);
        g.setColour (juce::Colours::white);
        // The source rectangle trims 2 px from each edge of the image, and the rest is scaled into
        // the 85 x 85 bounds of the circle.
        if (icon.isValid())
            g.drawImage (icon, 108, 31, 85, 85, 2, 2, icon.getWidth() - 4, icon.getHeight() - 4, false);
    }
    // The gradient changes from dark to light between y 73 and 74, so the ring, which spans y 31
    // to 116, is dark above the rule and light below it.
    g.setGradientFill (juce::ColourGradient (dark, 0.0f, 73.0f, light, 0.0f, 74.0f, false));
    g.strokePath (ellipse, juce::PathStrokeType (1.25f));

    const juce::Font creditsFont (15.0f), versionFont (14.0f);
    // Room for three version lines, each the font height plus 2: (14 + 2) * 3 = 48.
    const int h = (int) ((versionFont.getHeight() + 2) * 3);

    g.setOpacity (1.0f);
    g.setColour (findColour (juce::GroupComponent::textColourId));
    g.setFont (creditsFont);
    // With h = 48, the credits get y 124 to 351; the limit of 1000 lines and the minimum scale of
    // 1 mean the text is never squeezed.
    g.drawFittedText (GetCredits(), 1, 124, 298, 275 - h, juce::Justification::centredTop, 1000, 1.0f);

    g.setOpacity (1.0f);
    g.setColour (findColour (Look::aboutTextColourId));
    g.setFont (versionFont);
    // The version lines fill y 351 to 399; at most 3 lines, each squeezed to no less than 0.7 of
    // its width.
    g.drawFittedText (GetVersionText(), 10, 399 - h, 280, h, juce::Justification::left, 3, 0.7f);

    // Drawn last so that the outline lies over everything else on the card.
    Look::drawRoundedRectangleOutline (g, 0.0f, 0.0f, (float) kCardWidth, (float) kCardHeight, 6.0f, 1.0f,
                                       findColour (Look::panelOutlineColourId));
}
} // namespace tnv
