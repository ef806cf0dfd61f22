/*
 * Checks the firmware upgrade panel and window, and the about panel, by building them against a
 * device definition loaded by a SimProtocolRig and reading back their labels, button states,
 * bounds, modal results and painted pixels. The first three tests share one rule: holding the
 * ctrl+alt chord enables Upgrade whatever the device allows, and a click made under the chord
 * returns 6 instead of 5. The modal tests drive the window as a user would: modifiers are set on
 * the global currentModifiers, clicks and keys are sent, and the asynchronous modal callback is
 * awaited with PumpUntil. Screenshots are written only when an environment variable names a
 * folder.
 */
#include "view/AboutPanel.h"
#include "view/FirmwareUpgradeWindow.h"
#include "view/Look.h"

#include "support/PaintProbe.h"
#include "support/ScopedLook.h"
#include "support/SimProtocolRig.h"
#include "support/ThreadedSuites.h"

#include <gtest/gtest.h>

TANDREL_THREADED_SUITE (FirmwareUpgradeWindow);

namespace
{
using tnv::AboutPanel;
using tnv::FirmwareUpgradeWindow;
using tnv::test::SimProtocolRig;
using UpgradePanel = FirmwareUpgradeWindow::FirmwareUpgradePanel;

// The panel's notice is compared to this text exactly, so its wording must match the panel's.
const juce::String cannot ("This device can't be upgraded with this software.");

// Edits the loaded definition so that it offers no updater: "firmwareUpdater" is removed from each
// object in the "alternatives" array, and entries that are not objects are left as they are. The
// definition must hold an "alternatives" array.
void withoutUpdaters (juce::DynamicObject& d)
{
    for (auto& variant : *d.getProperty ("alternatives").getArray())
        if (auto* object = variant.getDynamicObject())
            object->removeProperty ("firmwareUpdater");
}

// Does nothing unless TANDREL_SCREENSHOTS is set, so ordinary runs write no files.
void saveScreenshot (const juce::Image& image, const char* name)
{
    if (const char* dir = std::getenv ("TANDREL_SCREENSHOTS"))
    {
        const auto file = juce::File (dir).getChildFile (name);
        // A juce::FileOutputStream opened on an existing file appends to it, so the old screenshot
        // is deleted first.
        file.deleteFile();
        juce::FileOutputStream out (file);
        juce::PNGImageFormat().writeImageToStream (image, out);
    }
}

// commandModifier is Ctrl on Windows and Linux and Cmd on macOS. ctrlOnly is half of the chord and
// must not count as the chord.
const auto ctrlAlt = juce::ModifierKeys (juce::ModifierKeys::commandModifier | juce::ModifierKeys::altModifier);
const auto ctrlOnly = juce::ModifierKeys (juce::ModifierKeys::commandModifier);

TEST (FirmwareUpgradeWindow, TextsAndUpgradeButtonFollowTheDeviceAndItsUpdaters)
{
    tnv::test::ScopedLook look;
    // The first three fields are inputs and the rest are expectations. By the table, the revision
    // is shown only when the device answered, Upgrade is enabled only when the device can be
    // upgraded, and the notice appears when it cannot be upgraded and either the device answered
    // or the definition has no updater.
    struct Case { bool definitionHasUpdater, canUpgrade, answered; bool revisionShown; juce::String notice; bool enabled; };
    const std::vector<Case> cases {
        { true, true, true, true, "", true },
        { true, false, true, true, cannot, false },
        { true, true, false, false, "", true },
        { true, false, false, false, "", false },
        { false, false, false, false, cannot, false },
        { false, false, true, true, cannot, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.definitionHasUpdater ? "updater " : "none ") + (c.canUpgrade ? "can " : "cannot ") + (c.answered ? "answered" : "silent"));
        // The device is opened once so that the protocol learns its firmware revision, and is then
        // closed. The panel is built afterwards, so it reads only what the protocol kept.
        SimProtocolRig rig ("Quarry8.json", c.definitionHasUpdater ? SimProtocolRig::DefinitionEdit() : withoutUpdaters);
        ASSERT_TRUE (rig.Open().wasOk());
        rig.midi->CloseDevice();

        // An empty name makes the panel show the definition's device name, "Quarry 8".
        UpgradePanel panel ("", c.canUpgrade, c.answered);
        EXPECT_EQ (panel.GetDeviceNameLabel().getText(), "Quarry 8");
        EXPECT_EQ (panel.GetRevisionLabel().getText(),
                   c.revisionShown ? "Your firmware revision: " + rig.Protocol()->GetFirmwareRevision() : juce::String ("Could not get firmware revision."));
        EXPECT_EQ (panel.GetNoticeLabel().getText(), c.notice);
        EXPECT_EQ (panel.GetUpgradeButton().isEnabled(), c.enabled);
        EXPECT_TRUE (panel.GetCancelButton().isEnabled());

        // The chord enables Upgrade; letting it go restores the state it had.
        panel.modifierKeysChanged (ctrlAlt);
        EXPECT_TRUE (panel.GetUpgradeButton().isEnabled());
        // Each release, whether partial or full, must put back the state that the case started
        // with, not leave Upgrade enabled.
        panel.modifierKeysChanged (ctrlOnly);
        EXPECT_EQ (panel.GetUpgradeButton().isEnabled(), c.enabled);
        panel.modifierKeysChanged ({});
        EXPECT_EQ (panel.GetUpgradeButton().isEnabled(), c.enabled);
    }

    // This rig is never opened, so there is no revision to show.
    SimProtocolRig rig ("Quarry8.json");
    UpgradePanel named ("Quarry 8 Studio", true, false);
    EXPECT_EQ (named.GetDeviceNameLabel().getText(), "Quarry 8 Studio");
    EXPECT_EQ (named.GetRevisionLabel().getText(), "Could not get firmware revision.");
    // The expected bounds add up to a 300 px wide layout with 8 px margins: 8 + 138 + 8 + 138 + 8
    // = 300, and the notice is 300 - 16 = 284 wide.
    EXPECT_EQ (named.GetUpgradeButton().getBounds(), juce::Rectangle<int> (8, 86, 138, 26));
    EXPECT_EQ (named.GetCancelButton().getBounds(), juce::Rectangle<int> (154, 86, 138, 26));
    EXPECT_EQ (named.GetNoticeLabel().getBounds(), juce::Rectangle<int> (8, 57, 284, 20));

    named.setSize (300, 120);
    saveScreenshot (tnv::test::PaintComponent (named), "firmware_upgrade_panel.png");
}

TEST (FirmwareUpgradeWindow, ModalLoopResults)
{
    tnv::test::ScopedLook look;
    SimProtocolRig rig ("Quarry8.json");
    // currentModifiers is global state, so it is restored after each case and cannot leak into
    // later cases or tests.
    const auto saved = juce::ModifierKeys::currentModifiers;

    struct Case { const char* what; juce::ModifierKeys modifiers; bool cancel; bool escape; int result; };
    // Upgrade returns 5, or 6 under the full chord, and ctrl alone is not enough. Cancel and
    // Escape return 0 even under the chord.
    const std::vector<Case> cases {
        { "upgrade", {}, false, false, 5 },
        { "upgrade with ctrl", ctrlOnly, false, false, 5 },
        { "upgrade with ctrl and alt", ctrlAlt, false, false, 6 },
        { "cancel with ctrl and alt", ctrlAlt, true, false, 0 },
        { "escape", {}, false, true, 0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // The device cannot be upgraded here, but buttonClicked is called directly, so the
        // disabled state does not block the click.
        FirmwareUpgradeWindow window ("", false, false);
        EXPECT_EQ (window.getName(), "Firmware Upgrade");
        EXPECT_EQ (window.getContentComponent()->getName(), "About Device Panel");
        window.setVisible (true);

        int result = -1;
        // The callback runs asynchronously after the modal state ends, which is why PumpUntil
        // waits for it below.
        window.enterModalState (false, juce::ModalCallbackFunction::create ([&] (int r) { result = r; }));
        auto& panel = window.GetPanel();
        // The global modifiers and the panel's notification are both set, so the click sees the
        // chord whichever of the two the panel reads.
        juce::ModifierKeys::currentModifiers = c.modifiers;
        panel.modifierKeysChanged (c.modifiers);
        if (c.escape)
            window.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey));
        else
            panel.buttonClicked (c.cancel ? &panel.GetCancelButton() : &panel.GetUpgradeButton());
        juce::ModifierKeys::currentModifiers = saved;

        EXPECT_TRUE (SimProtocolRig::PumpUntil ([&] { return result >= 0; }, 5000));
        EXPECT_EQ (result, c.result);
    }

    // ResultFor traced: 5 with ctrl+alt gives 6, 5 with alt alone stays 5, and 0 (cancel) stays 0
    // under the chord.
    EXPECT_EQ (UpgradePanel::ResultFor (5, ctrlAlt), 6);
    EXPECT_EQ (UpgradePanel::ResultFor (5, juce::ModifierKeys (juce::ModifierKeys::altModifier)), 5);
    EXPECT_EQ (UpgradePanel::ResultFor (0, ctrlAlt), 0);
}

/** The force-mode chord pressed or let go while the keyboard focus was elsewhere reaches the
    window only with the pointer: the events a window system delivers, handed to the window's
    peer with the modifiers it reports. */
TEST (FirmwareUpgradeWindow, ChordHeldWhileThePointerComesInOrPressesTakesEffect)
{
    tnv::test::ScopedLook look;
    SimProtocolRig rig ("Quarry8.json");
    const auto saved = juce::ModifierKeys::currentModifiers;
    const auto left = juce::ModifierKeys::leftButtonModifier;

    struct Case
    {
        const char* what;
        bool canUpgrade;
        bool chordBefore;         ///< the chord was held when the window last heard the keys
        juce::ModifierKeys enter; ///< held as the pointer comes onto Upgrade from outside
        bool enabledAfterEnter;
        juce::ModifierKeys press; ///< held as Upgrade is pressed and released
        int result;               ///< -1: the press does nothing
    };
    const std::vector<Case> cases {
        { "chord pressed elsewhere, held onto Upgrade", false, false, ctrlAlt, true, ctrlAlt, 6 },
        { "chord let go elsewhere", false, true, {}, false, {}, -1 },
        { "chord pressed elsewhere after coming in", false, false, {}, false, ctrlAlt, 6 },
        { "upgradeable device, chord let go elsewhere", true, true, {}, true, {}, 5 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        FirmwareUpgradeWindow window ("", c.canUpgrade, false);
        window.setVisible (true);
        // Mouse events are fed through the peer, as a window system would deliver them, so that
        // the enter and press handling runs with the modifiers that come with each event.
        auto* peer = window.getPeer();
        ASSERT_NE (peer, nullptr);
        auto& panel = window.GetPanel();
        auto& upgrade = panel.GetUpgradeButton();

        int result = -1;
        window.enterModalState (false, juce::ModalCallbackFunction::create ([&] (int r) { result = r; }));
        // This sets what the window last heard from the keyboard before the pointer arrives.
        panel.modifierKeysChanged (c.chordBefore ? ctrlAlt : juce::ModifierKeys());
        EXPECT_EQ (upgrade.isEnabled(), c.chordBefore || c.canUpgrade);

        // Puts mods into the global modifiers and into the event itself, so both sources agree for
        // each event.
        const auto send = [&] (juce::Point<float> at, juce::ModifierKeys mods)
        {
            juce::ModifierKeys::currentModifiers = mods;
            peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at, mods, juce::MouseInputSource::defaultPressure,
                                    juce::MouseInputSource::defaultOrientation, juce::Time::currentTimeMillis());
        };
        // Peer events take positions in the window's coordinates, so Upgrade's centre is converted
        // into them.
        const auto onUpgrade = window.getLocalPoint (&upgrade, upgrade.getLocalBounds().getCentre()).toFloat();
        // The first event at (-50, -50) lies outside the window, so the next one is an entry onto
        // Upgrade rather than a move within it.
        send ({ -50.0f, -50.0f }, c.enter);
        send (onUpgrade, c.enter);
        EXPECT_EQ (upgrade.isEnabled(), c.enabledAfterEnter);

        // Pressed without moving: the press itself brings the modifiers.
        send (onUpgrade, c.press.withFlags (left));
        // The release repeats the press without the left-button flag.
        send (onUpgrade, c.press);
        juce::ModifierKeys::currentModifiers = saved;

        // A click that acts ends the modal state at once (its callback comes later).
        EXPECT_EQ (window.isCurrentlyModal(), c.result < 0);
        // When the click did nothing, the window is closed with -2 so that the callback still
        // fires. -2 is distinct from the initial -1, which lets PumpUntil end.
        if (c.result < 0)
            window.exitModalState (-2);
        EXPECT_TRUE (SimProtocolRig::PumpUntil ([&] { return result != -1; }, 5000));
        EXPECT_EQ (result, c.result < 0 ? -2 : c.result);
        // The pointer leaves with no modifiers, so no hover or chord state carries into the next
        // window.
        send ({ -50.0f, -50.0f }, {});
        juce::ModifierKeys::currentModifiers = saved;
    }
}

TEST (AboutPanel, VersionText)
{
    // By the cases, a beta of "0" or "" adds nothing and any other value appends " BETA n". A
    // non-empty build inserts "Build n " before "Revision".
    struct Case { const char* beta; const char* build; const char* text; };
    const std::vector<Case> cases {
        { "0", "", "Tandrel 1.1.0\nRevision: abc123\nBuild date: Dec 14 2026 21:00:00\n" },
        { "", "", "Tandrel 1.1.0\nRevision: abc123\nBuild date: Dec 14 2026 21:00:00\n" },
        { "3", "", "Tandrel 1.1.0 BETA 3\nRevision: abc123\nBuild date: Dec 14 2026 21:00:00\n" },
        { "0", "42", "Tandrel 1.1.0\nBuild 42 Revision: abc123\nBuild date: Dec 14 2026 21:00:00\n" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (AboutPanel::BuildVersionText ("1.1.0", c.beta, c.build, "abc123", "Dec 14 2026", "21:00:00"), juce::String (c.text));
    // Only the prefix is checked for the real build, since the real version, revision and date
    // differ from build to build.
    EXPECT_TRUE (AboutPanel::GetVersionText().startsWith ("Tandrel "));
}

TEST (AboutPanel, PaintsACentredCardAndHidesOnClickOrKey)
{
    tnv::test::ScopedLook look;
    AboutPanel panel;
    panel.setBounds (0, 0, 500, 600);
    panel.setVisible (true);

    const auto image = tnv::test::PaintComponent (panel);
    saveScreenshot (image, "about_panel.png");

    // Nothing outside the card (origin at 100, 100), the card's background inside it.
    EXPECT_EQ (image.getPixelAt (50, 50).getAlpha(), 0);
    EXPECT_EQ (image.getPixelAt (450, 550).getAlpha(), 0);
    EXPECT_EQ (image.getPixelAt (99, 300).getAlpha(), 0);
    EXPECT_TRUE (tnv::test::Near (image.getPixelAt (100 + 20, 100 + 100), look->findColour (tnv::Look::panelBackgroundColourId), 8));
    // Something is drawn in the icon's circle and in the version lines.
    EXPECT_FALSE (tnv::test::Near (image.getPixelAt (100 + 150, 100 + 73), look->findColour (tnv::Look::panelBackgroundColourId), 2));

    const juce::MouseEvent click (juce::Desktop::getInstance().getMainMouseSource(), juce::Point<float> (10.0f, 10.0f), juce::ModifierKeys(), 1.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                                  &panel, &panel, juce::Time::getCurrentTime(), juce::Point<float> (10.0f, 10.0f), juce::Time::getCurrentTime(), 1, false);
    // A click at (10, 10) lies outside the card, yet it still hides the panel.
    panel.mouseDown (click);
    EXPECT_FALSE (panel.isVisible());

    panel.setVisible (true);
    // Any key is consumed (keyPressed returns true) and hides the panel.
    EXPECT_TRUE (panel.keyPressed (juce::KeyPress ('a')));
    EXPECT_FALSE (panel.isVisible());
}
} // namespace
