// The about panel opened by the About command the way a menu chosen with the mouse sends it:
// the panel takes every key while it shows. A real window on the X server of the test run.
#if defined(__linux__)

#include "controller/MainControllerRig.h"

#include "model/Commands.h"
#include "model/Device.h"
#include "support/ThreadedSuites.h"
#include "support/XSettle.h"
#include "view/MainComponent.h"
#include "view/MainWindow.h"

#include <gtest/gtest.h>

#include <memory>
#include <typeinfo>

TANDREL_THREADED_SUITE (AboutPanelFocus);

namespace tnv::test
{
namespace
{
juce::String FocusedName()
{
    auto* focused = juce::Component::getCurrentlyFocusedComponent();
    return focused == nullptr ? juce::String ("nothing") : juce::String (typeid (*focused).name()) + " \"" + focused->getName() + "\"";
}

/** Before each key: a click on a menu entry gives the menu's own window the system's focus
    (the framework brings a clicked window to the front with the focus), the menu closes and
    sends its command asynchronously. Escape, Tab and Ctrl+N, as the window system hands them to
    the window, each hide the panel, and Ctrl+N creates no template under it. */
TEST (AboutPanelFocus, ChosenFromAMenuWithTheMouseThePanelTakesEveryKey)
{
    if (! juce::Desktop::getInstance().getDisplays().getPrimaryDisplay())
        GTEST_SKIP() << "No X display; run under xvfb-run -a";
    MainControllerRig rig ({}, false);
    MainWindow window (*rig.controller);
    // The first device of the list loads by itself on the message loop.
    ASSERT_TRUE (PumpUntilXSettled ([&] { return rig.controller->GetLastSelectedDeviceId() != 0; }));
    auto& about = window.GetContent().GetAboutPanel();
    auto* commands = Commands::GetInstance();
    commands->setFirstCommandTarget (rig.controller.get());

    window.toFront (true);
    ASSERT_TRUE (PumpUntilXSettled ([&] { return window.getPeer() != nullptr && window.getPeer()->isFocused()
                                                 && window.hasKeyboardFocus (true); })) << FocusedName();
    const auto userTemplates = rig.TemplateFolder().getChildFile (Device::GetInstance()->GetName());
    const auto filesBefore = userTemplates.findChildFiles (juce::File::findFiles, false).size();

    const juce::KeyPress keys[] = { juce::KeyPress (juce::KeyPress::escapeKey), juce::KeyPress (juce::KeyPress::tabKey),
                                    juce::KeyPress ('n', juce::ModifierKeys::commandModifier, 'n') };
    for (const auto& key : keys)
    {
        SCOPED_TRACE (key.getTextDescription());
        auto menu = std::make_unique<juce::Component>();
        menu->setBounds (window.getX() + 40, window.getY() + 40, 120, 60);
        menu->addToDesktop (juce::ComponentPeer::windowIsTemporary);
        menu->setVisible (true);
        menu->getPeer()->toFront (true);
        ASSERT_TRUE (PumpUntilXSettled ([&] { return ! window.hasKeyboardFocus (true); })) << FocusedName();

        // As a menu's end: the command is sent, then the menu's window goes.
        juce::ApplicationCommandTarget::InvocationInfo info (kAboutCommand);
        info.invocationMethod = juce::ApplicationCommandTarget::InvocationInfo::fromMenu;
        ASSERT_TRUE (commands->invoke (info, true));
        menu.reset();

        // Shown, and the window's focus back with every focus event handled.
        ASSERT_TRUE (PumpUntilXSettled ([&] { return about.isVisible() && window.getPeer()->isFocused()
                                                     && window.hasKeyboardFocus (true); })) << FocusedName();
        EXPECT_TRUE (about.hasKeyboardFocus (false)) << FocusedName();

        window.getPeer()->handleKeyPress (key);
        EXPECT_TRUE (PumpUntilXSettled ([&] { return ! about.isVisible(); })) << "the key left the panel up";
        if (HasFailure())
            break;
    }

    EXPECT_EQ (userTemplates.findChildFiles (juce::File::findFiles, false).size(), filesBefore);
    commands->setFirstCommandTarget (nullptr);
}
} // namespace
} // namespace tnv::test

#endif
