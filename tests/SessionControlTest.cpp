// The control channel's `layout` answer: what stands between a click and a component.
#include "SessionControl.h"

#include "support/PumpUntil.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

namespace
{
/** A window with an enabled button, a disabled one, and one that a panel lies over. */
struct LayoutProbeWindow : juce::Component
{
    LayoutProbeWindow()
    {
        enabled.setName ("enabled");
        disabled.setName ("disabled");
        covered.setName ("covered");
        disabled.setEnabled (false);
        for (auto* button : { &enabled, &disabled, &covered })
            addAndMakeVisible (*button);
        addAndMakeVisible (cover);
        enabled.setBounds (10, 10, 80, 30);
        disabled.setBounds (10, 50, 80, 30);
        covered.setBounds (10, 90, 80, 30);
        cover.setBounds (0, 85, 100, 40);
        setBounds (50, 50, 200, 150);
        addToDesktop (0);
        setVisible (true);
    }

    juce::TextButton enabled, disabled, covered;
    juce::Component cover;
};

/** The entry of the component with that name in the layout answer, or a void var. */
juce::var Entry (const juce::var& layout, const juce::String& name)
{
    if (const auto* windows = layout["windows"].getArray())
        for (const auto& window : *windows)
            if (const auto* components = window["components"].getArray())
                for (const auto& component : *components)
                    if (component["name"].toString() == name)
                        return component;
    return {};
}

TEST (SessionControlLayout, TellsWhetherAComponentCanTakeAClick)
{
    LayoutProbeWindow window;
    ASSERT_TRUE (tnv::test::PumpUntil ([&] { return window.isShowing(); }));

    auto layout = tnv::SessionControl::DescribeLayout();
    const auto enabled = Entry (layout, "enabled");
    ASSERT_TRUE (enabled.isObject());
    EXPECT_TRUE ((bool) enabled["enabled"]);
    EXPECT_TRUE ((bool) enabled["reachable"]);
    EXPECT_FALSE ((bool) enabled["blocked"]);
    EXPECT_FALSE ((bool) Entry (layout, "disabled")["enabled"]);
    EXPECT_FALSE ((bool) Entry (layout, "covered")["reachable"]) << "a panel lies over it";
    EXPECT_NE ((juce::int64) layout["windows"][0]["native"], 0) << "no X window id";

    // A modal component elsewhere holds every other window's components back.
    juce::Component modal;
    modal.setBounds (300, 300, 50, 50);
    modal.addToDesktop (0);
    modal.enterModalState (false);
    layout = tnv::SessionControl::DescribeLayout();
    EXPECT_TRUE ((bool) Entry (layout, "enabled")["blocked"]);
    modal.exitModalState (0);
}
} // namespace
