// End-to-end session of the about panel opened from the Help menu: it takes every key while it
// is shown, so that no key reaches the controls it covers.
#include "e2e/E2eSession.h"

namespace
{
using namespace tnv::test;
using namespace tnv::test::e2e;

const Widget* AboutPanel (const Layout& layout)
{
    return layout.FindOfClass ("tnv::AboutPanel");
}

/** The entries of the open menu, joined; empty while no menu is open. */
juce::String OpenMenu (const Layout& layout)
{
    juce::StringArray texts;
    for (const auto& window : layout.windows)
        for (const auto& line : MenuLines (window))
            texts.add (line.text);
    return texts.joinIntoString ("|");
}

/** Opens the Help menu (File, Device, View, Help from the bar's left end) and chooses About. */
::testing::AssertionResult ChooseAbout (Session& session)
{
    const auto bar = [] (const Layout& l) { return l.FindOfClass ("juce::MenuBarComponent"); };
    auto done = session.ClickOn ("the File menu", bar, [] (const Widget& w) { return juce::Point<int> (w.visible.getX() + 4, w.visible.getCentreY()); });
    for (int menu = 1; done && menu <= 3; ++menu)
    {
        const auto layout = session.WaitForLayout ([] (const Layout& l) { return OpenMenu (l).isNotEmpty(); });
        if (! layout)
            return ::testing::AssertionFailure() << "no menu open before Right " << menu;
        const auto before = OpenMenu (*layout);
        done = session.KeysTo ("Right to the next menu", nullptr, "Right");
        if (done)
            done = session.Await ("Right opening the next menu", [&] (const Layout& l)
            {
                const auto open = OpenMenu (l);
                return open.isNotEmpty() && open != before;
            });
    }
    if (done)
        done = session.Await ("the Help menu", [] (const Layout& l) { return MenuEntry (l, "About Tandrel") != nullptr; });
    // Chosen with the mouse, as a user does: the click goes to the menu's own window. The
    // framework's menus ignore a click in their first quarter second, so the click is repeated
    // until the menu closes.
    const auto about = [] (const Layout& l) { return MenuEntry (l, "About Tandrel"); };
    for (int click = 0; done; ++click)
    {
        // One pixel aside on every other try: the pointer has to move for the click to be sent.
        done = session.ClickOn ("the menu entry \"About Tandrel\"", about,
                                [click] (const Widget& w) { return w.Centre().translated (click % 2, 0); });
        if (done && session.WaitForLayout ([&] (const Layout& l) { return about (l) == nullptr; }, std::chrono::seconds (1)))
            break;
        if (click == 20)
            done = ::testing::AssertionFailure() << "the menu stays open after " << click << " clicks on \"About Tandrel\"";
    }
    if (done)
        done = session.Await ("About showing the panel", [] (const Layout& l) { return AboutPanel (l) != nullptr; });
    return done;
}

/** Escape, Tab and Ctrl+N, each pressed on the panel just opened from the menu, hide it; Ctrl+N
    does not reach the template list underneath (no "New Template", no rename editor). */
TEST (E2eAboutPanel, OpenedFromTheHelpMenuItTakesEveryKey)
{
    Session session ("about-panel-keys", "Quarry 8");
    ASSERT_TRUE (session.Start());
    ASSERT_TRUE (session.Await ("the device chosen at start", [] (const Layout& l)
    {
        const auto* list = l.FindOfClass ("juce::ComboBox", "tnv::DevicePanel");
        return list != nullptr && list->text == "Quarry 8" && ! l.AllOfClass ("tnv::ControlButton").empty();
    }));
    const auto templates = session.DataFolder().getChildFile ("Templates/Quarry 8");
    const auto filesBefore = templates.findChildFiles (juce::File::findFiles, true).size();

    for (const auto* key : { "Escape", "Tab", "ctrl+n" })
    {
        SCOPED_TRACE (key);
        ASSERT_TRUE (ChooseAbout (session));
        session.Shot (juce::String ("about-before-") + key);
        ASSERT_TRUE (session.KeysTo (juce::String (key) + " on the about panel", nullptr, key));
        ASSERT_TRUE (session.Await (juce::String (key) + " hiding the about panel", [] (const Layout& l) { return AboutPanel (l) == nullptr; }));
        session.Shot (juce::String ("about-after-") + key);
    }

    const auto layout = session.GetLayout();
    ASSERT_TRUE (layout);
    EXPECT_EQ (layout->FindLabelled ("New Template"), nullptr) << layout->Describe();
    EXPECT_TRUE (layout->AllOfClass ("juce::TextEditor").empty()) << layout->Describe();
    EXPECT_EQ (templates.findChildFiles (juce::File::findFiles, true).size(), filesBefore);
    EXPECT_EQ (session.Close(), 0);
}
} // namespace
