/*
 * Tests the main window and its content component, each test building the controller tree on its
 * own MainControllerRig. The tests cover the start-size and placement arithmetic, the panel layout
 * at several sizes, and the resizer bar's limits. They also run Sync and Recall on simulated
 * devices, check template drag-out and which drags are held, and check the window's menu bar, size
 * limits, key mappings and look. Content components are sized before their panels are read.
 * Singletons such as Commands, Device, Editor and TemplateList are checked after the controller
 * acts. The command manager's first target is set before a command is invoked and cleared again
 * before the rig goes away.
 */
#include "controller/MainControllerRig.h"

#include "model/Commands.h"
#include "model/Device.h"
#include "model/Editor.h"
#include "model/MidiCommunication.h"
#include "model/TemplateList.h"
#include "support/ThreadedSuites.h"
#include "view/MainComponent.h"
#include "view/MainWindow.h"

#include <gtest/gtest.h>

TANDREL_THREADED_SUITE (MainComponent);
TANDREL_THREADED_SUITE (MainComponentGeometry);
TANDREL_THREADED_SUITE (MainWindow);

namespace tnv::test
{
namespace
{
using R = juce::Rectangle<int>;
} // namespace

// Only the area's size counts, not its origin: 1400 x 900 at (100, 40) gives 1050 x 675. 1280 x
// 775 gives 960 x 581, since 775 * 0.75 = 581.25 is cut down. The 1920 case shows an upper limit
// of 1245 x 740, and the 1024 and 800 wide cases a lower limit of 938 px on the width.
TEST (MainComponent, StartSizeIsThreeQuartersOfTheUserAreaWithinItsLimits)
{
    struct Case { R area; juce::Point<int> size; };
    for (const auto& c : { Case { { 0, 0, 1920, 1050 }, { 1245, 740 } },
                           Case { { 0, 0, 1280, 775 }, { 960, 581 } },
                           Case { { 0, 0, 1024, 743 }, { 938, 557 } },
                           Case { { 0, 0, 800, 600 }, { 938, 545 } },
                           Case { { 100, 40, 1400, 900 }, { 1050, 675 } } })
        EXPECT_EQ (MainComponent::ComputeStartSize (c.area), c.size) << c.area.toString();
}

// The left edge centres the width, e.g. (1920 - 1245) / 2 = 337.5 gives 337 and (1280 - 960) / 2
// gives 160. The top lies above the centred 155 and 127, at 80 and 52. In the third case 695 px
// does not fit in 600, so the top is 0 and the height becomes 600.
TEST (MainWindow, PlacementSitsAboveTheCentreAndInsideTheUserArea)
{
    struct Case { R area; int w, h; R expected; };
    for (const auto& c : { Case { { 0, 0, 1920, 1050 }, 1245, 740, { 337, 80, 1245, 740 } },
                           Case { { 0, 30, 1280, 775 }, 960, 581, { 160, 52, 960, 581 } },
                           // Too tall to be raised: the top stays at the area's top, the height is cut.
                           Case { { 0, 0, 1024, 600 }, 938, 695, { 43, 0, 938, 600 } },
                           Case { { 0, 0, 900, 700 }, 938, 557, { -19, 0, 900, 557 } } })
        EXPECT_EQ (MainWindow::ComputePlacement (c.area, c.w, c.h), c.expected) << c.area.toString();
}

/** Bounds of the panels for a content size, with and without the console. */
struct GeometryCase
{
    const char* name;
    int w, h;
    // When false, the console is hidden and consoleBounds is left empty and never compared.
    bool console;
    R deviceImage, global, itemField, consoleBounds, status, devicePanel, resizer, library;
};

// GoogleTest calls this to print a parameter, so a failing case shows its name rather than a dump
// of the struct's bytes.
void PrintTo (const GeometryCase& c, std::ostream* os) { *os << c.name; }

class MainComponentGeometry : public ::testing::TestWithParam<GeometryCase> {};

TEST_P (MainComponentGeometry, LaysThePanelsOut)
{
    const auto& c = GetParam();
    MainControllerRig rig;
    MainComponent content (*rig.controller);
    // Visibility is set before the size so the layout below runs with the case's console state;
    // resized() is then called directly to lay out at this size.
    content.GetMidiConsole().setVisible (c.console);
    content.setSize (c.w, c.h);
    content.resized();

    EXPECT_EQ (content.GetDeviceImagePanel().getBounds(), c.deviceImage);
    EXPECT_EQ (content.GetGlobalPanel().getBounds(), c.global);
    EXPECT_EQ (content.GetItemFieldPanel().getBounds(), c.itemField);
    if (c.console)
    {
        EXPECT_EQ (content.GetMidiConsole().getBounds(), c.consoleBounds);
    }
    EXPECT_EQ (content.GetStatusBar().getBounds(), c.status);
    EXPECT_EQ (content.GetDevicePanel().getBounds(), c.devicePanel);
    EXPECT_EQ (content.GetResizerBar().getBounds(), c.resizer);
    EXPECT_EQ (content.GetLibraryPanel().getBounds(), c.library);
    // The about panel covers the whole content but starts hidden.
    EXPECT_EQ (content.GetAboutPanel().getBounds(), R (0, 0, c.w, c.h));
    EXPECT_FALSE (content.GetAboutPanel().isVisible());
}

// In Narrowest, the 20 px status bar takes the bottom (720). The left column is 220 px at x 4, and
// the device image starts at 4 + 220 + 4 = 228. The global panel is 238 px at the right, so 938 -
// 4 - 238 = 696, leaving 696 - 4 - 228 = 464 for the image. The library runs from 260 down to 720
// - 6 = 714, giving 454. With the console, a 150 px strip ends at 714 and the panels above it end
// at 564 - 6 = 558.
INSTANTIATE_TEST_SUITE_P (Sizes, MainComponentGeometry,
    ::testing::Values (
        GeometryCase { "Narrowest", 938, 740, false, { 228, 6, 464, 515 }, { 696, 6, 238, 708 }, { 228, 527, 464, 187 }, {},
                       { 0, 720, 938, 20 }, { 4, 6, 220, 246 }, { 4, 252, 220, 8 }, { 4, 260, 220, 454 } },
        GeometryCase { "WidestWithConsole", 1245, 740, true, { 228, 6, 771, 359 }, { 1003, 6, 238, 552 },
                       { 228, 371, 771, 187 }, { 4, 564, 1237, 150 }, { 0, 720, 1245, 20 }, { 4, 6, 220, 246 },
                       { 4, 252, 220, 8 }, { 4, 260, 220, 298 } },
        GeometryCase { "MidSize", 960, 581, false, { 228, 6, 486, 356 }, { 718, 6, 238, 549 }, { 228, 368, 486, 187 }, {},
                       { 0, 561, 960, 20 }, { 4, 6, 220, 246 }, { 4, 252, 220, 8 }, { 4, 260, 220, 295 } },
        // Below the library's minimum the column keeps the library at 213 px.
        GeometryCase { "SmallestWithConsole", 938, 557, true, { 228, 6, 464, 176 }, { 696, 6, 238, 369 },
                       { 228, 188, 464, 187 }, { 4, 381, 930, 150 }, { 0, 537, 938, 20 }, { 4, 6, 220, 246 },
                       { 4, 252, 220, 8 }, { 4, 260, 220, 213 } }),
    [] (const auto& info) { return std::string (info.param.name); });

TEST (MainComponent, TheResizerMovesTheBorderWithinTheDevicePanelLimits)
{
    MainControllerRig rig;
    MainComponent content (*rig.controller);
    content.setSize (1245, 740);

    auto& bar = content.GetResizerBar();
    // Each pair is a drag in pixels and the device panel height it should give. Starting from 246,
    // +100 gives 346, +400 stops at 400, and -200 stops at 246, so at this size the border stays
    // between 246 and 400.
    for (auto [drag, devicePanelHeight] : { std::pair { 100, 346 }, std::pair { 400, 400 }, std::pair { -200, 246 } })
    {
        content.resized();
        const auto start = bar.getBounds().getCentre();
        const auto source = juce::Desktop::getInstance().getMainMouseSource();
        const auto time = juce::Time::getCurrentTime();
        // The press and the drag share the same mouse-down position, the bar's centre in its own
        // coordinates, so the drag distance is just the vertical offset added at 406.
        auto event = [&] (juce::Point<int> p) {
            return juce::MouseEvent (source, p.toFloat(), {}, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, &bar, &bar, time,
                                     (start - bar.getPosition()).toFloat(), time, 1, false);
        };
        bar.mouseDown (event (start - bar.getPosition()));
        bar.mouseDrag (event (start - bar.getPosition() + juce::Point<int> (0, drag)));
        EXPECT_EQ (content.GetDevicePanel().getHeight(), devicePanelHeight) << drag;
        // Whatever the border does, the library's bottom stays fixed at 740 - 32 + 6 = 714.
        EXPECT_EQ (content.GetLibraryPanel().getBottom(), 740 - 32 + 6);
    }
}

/** The whole controller tree on a simulated Quarry 8: Sync, invoked as the menu does, reads the
    working memory into a new user template named after memory 0 and the time, and ticks Sync. */
TEST (MainComponent, SyncOnReadsTheWorkingMemoryIntoATemplateNamedByTheTime)
{
    MainControllerRig rig ({}, false);
    auto plugged = rig.Plug ("Quarry8.json", 0, true);
    MainComponent content (*rig.controller);
    content.setSize (1245, 740);
    // The first device of the list loads by itself on the message loop.
    ASSERT_TRUE (rig.PumpUntil ([&] { return rig.controller->GetLastSelectedDeviceId() != 0; }));
    ASSERT_EQ (Device::GetInstance()->GetName(), "Quarry 8");
    ASSERT_TRUE (Device::GetInstance()->IsConnected());

    // juce::Time counts months from zero, so month index 2 appears as 03 in the expected template
    // name.
    rig.controller->GetPresets().SetClock ([] { return juce::Time (2014, 2, 19, 10, 20, 30); });
    auto* commands = Commands::GetInstance();
    commands->setFirstCommandTarget (rig.controller.get());
    // The info is fetched again on each call, so the tick flag reflects the controller's current
    // sync state.
    const auto syncInfo = [&] {
        juce::ApplicationCommandInfo info (kSyncCommand);
        rig.controller->getCommandInfo (kSyncCommand, info);
        return info;
    };
    EXPECT_EQ (syncInfo().flags & juce::ApplicationCommandInfo::isTicked, 0);

    // With asynchronously false the command runs before invokeDirectly returns, so the checks
    // below see its effects at once.
    ASSERT_TRUE (commands->invokeDirectly (kSyncCommand, false));

    EXPECT_TRUE (Device::GetInstance()->IsSync());
    EXPECT_NE (syncInfo().flags & juce::ApplicationCommandInfo::isTicked, 0);
    const auto name = juce::String ("Memory 0 2014_03_19 10.20.30");
    const auto file = rig.TemplateFolder().getChildFile ("Quarry 8").getChildFile (name + ".qry");
    EXPECT_TRUE (file.existsAsFile()) << file.getFullPathName();
    EXPECT_EQ (Editor::GetInstance()->GetTitle(), name);
    EXPECT_FALSE (Editor::GetInstance()->IsModified());
    auto* list = TemplateList::GetInstance();
    EXPECT_EQ (list->GetTemplate (list->GetIndex (list->GetUserTemplate (name))).GetFile(), file);
    EXPECT_TRUE (rig.dialogs->GetCalls (ScriptedDialogs::Kind::error).empty());

    // The target is cleared before ChangeSync turns sync off, so the command manager keeps no
    // pointer to the rig's controller.
    commands->setFirstCommandTarget (nullptr);
    rig.controller->ChangeSync();
    EXPECT_FALSE (Device::GetInstance()->IsSync());
}

/** A Quarry 8 cut down to its first control and given a product id of its own, named Quiet 8. */
juce::String QuietDefinition()
{
    // Only the first control is kept and the global fields are emptied. Every entry of
    // alternatives gets the same product id, so none keeps the one it had as a Quarry 8.
    auto definition = juce::JSON::parse (juce::File (TANDREL_SOURCE_DIR).getChildFile ("data/Resources/Quarry8.json"));
    auto& object = *definition.getDynamicObject();
    object.setProperty ("name", "Quiet 8");
    object.setProperty ("controls", juce::Array<juce::var> { definition["controls"][0] });
    object.setProperty ("globalFields", juce::Array<juce::var>());
    for (auto& variant : *definition["alternatives"].getArray())
        variant.getDynamicObject()->setProperty ("usbProductId", 0x0777);
    return juce::JSON::toString (definition);
}

/** A device that answers the identity request but no value request: Sync and Recall report the
    time-out, save no template and leave sync off. */
TEST (MainComponent, ADeviceThatAnswersNoRequestIsNotReportedRead)
{
    MainControllerRig rig ({ { "Quiet8.json", QuietDefinition() } }, false);
    auto plugged = rig.Plug ("Quiet8.json", 0, false);
    MainComponent content (*rig.controller);
    content.setSize (1245, 740);
    ASSERT_TRUE (rig.PumpUntil ([&] { return rig.controller->GetLastSelectedDeviceId() != 0; }));
    ASSERT_EQ (Device::GetInstance()->GetName(), "Quiet 8");
    ASSERT_TRUE (Device::GetInstance()->IsConnected());

    auto* commands = Commands::GetInstance();
    const auto userFolder = rig.TemplateFolder().getChildFile ("Quiet 8");
    // Sync and two recall commands each time out on this device. Errors are counted from before
    // each command, so each must add exactly one error dialog.
    for (const int command : { (int) kSyncCommand, (int) kRecallFromMemory, kRecallFromMemory + 3 })
    {
        SCOPED_TRACE (command);
        const auto errorsBefore = rig.dialogs->GetCalls (ScriptedDialogs::Kind::error).size();
        commands->setFirstCommandTarget (rig.controller.get());   // as the menus find it (a transfer resets it)
        ASSERT_TRUE (commands->invokeDirectly (command, false));

        const auto errors = rig.dialogs->GetCalls (ScriptedDialogs::Kind::error);
        ASSERT_EQ (errors.size(), errorsBefore + 1);
        EXPECT_EQ (errors.back().message, "The transfer has been interrupted. Please verify your device is connected.");
        EXPECT_FALSE (Device::GetInstance()->IsSync());
        // After the time-out the device is left closed.
        EXPECT_FALSE (MidiCommunication::GetInstance()->DeviceIsOpened());
        EXPECT_TRUE (userFolder.findChildFiles (juce::File::findFiles, false, "Memory *").isEmpty());
        EXPECT_FALSE (Editor::GetInstance()->GetTitle().startsWith ("Memory "));
    }
    commands->setFirstCommandTarget (nullptr);
}

/** A template row leaves the window as its file; nothing else leaves. */
TEST (MainComponent, DragOutGivesTheFileOfAnExistingTemplateOnly)
{
    MainControllerRig rig;
    MainComponent content (*rig.controller);
    rig.Choose ("Quarry 8");
    auto* list = TemplateList::GetInstance();
    list->Update();
    ASSERT_GT (list->GetNumTemplates(), 1);
    const auto first = list->GetTemplate (0).GetFile();
    const auto second = list->GetTemplate (1).GetFile();
    // Deleting the second template's file makes index 1 an entry whose file no longer exists,
    // which the FileGone case relies on.
    ASSERT_TRUE (second.deleteFile());

    auto describe = [] (const juce::var& type, const juce::var& value) {
        auto* o = new juce::DynamicObject();
        o->setProperty ("type", type);
        o->setProperty ("value", value);
        return juce::var (o);
    };
    struct Case { const char* name; juce::var description; bool drops; };
    // Only a Template type with an index naming an existing file drops. The index may be a number
    // or text that parses as one: "0" drops but "0; rm" does not.
    const Case cases[] = {
        { "Template", describe ("Template", 0), true },
        { "TemplateIdAsText", describe ("Template", "0"), true },
        { "Memory", describe ("Memory", 0), false },
        { "FileGone", describe ("Template", 1), false },
        { "OutOfRange", describe ("Template", 9999), false },
        { "Negative", describe ("Template", -1), false },
        { "NotANumber", describe ("Template", "0; rm"), false },
        { "NotAnObject", juce::var ("Template"), false },
    };
    for (const auto& c : cases)
    {
        juce::StringArray files;
        // canMove starts true so the check can see it set to false, which makes the drop a copy of
        // the file rather than a move.
        bool canMove = true;
        const juce::DragAndDropTarget::SourceDetails details (c.description, nullptr, {});
        EXPECT_EQ (content.shouldDropFilesWhenDraggedExternally (details, files, canMove), c.drops) << c.name;
        if (c.drops)
        {
            EXPECT_EQ (files, juce::StringArray (first.getFullPathName())) << c.name;
            EXPECT_FALSE (canMove) << c.name;
        }
        else
            EXPECT_TRUE (files.isEmpty()) << c.name;
    }
}

/** Over the window, a template drag from one of its panels always has a target (the window
    itself, where no list takes it), so the framework does not take it for a drag that has left
    the window; other drags are not held. */
TEST (MainComponent, HoldsOnlyTheTemplateDragsThatStartInIt)
{
    MainControllerRig rig;
    MainComponent content (*rig.controller);
    // A component outside the content's tree, used as a source the window did not start.
    juce::Component elsewhere;
    auto describe = [] (const juce::var& type) {
        auto* o = new juce::DynamicObject();
        o->setProperty ("type", type);
        o->setProperty ("value", 0);
        return juce::var (o);
    };
    struct Case { const char* name; juce::var description; juce::Component* source; bool held; };
    const Case cases[] = {
        { "TemplateFromALibraryPanel", describe ("Template"), &content.GetLibraryPanel(), true },
        { "MemoryFromTheDevicePanel", describe ("Memory"), &content.GetDevicePanel(), false },
        { "TemplateFromElsewhere", describe ("Template"), &elsewhere, false },
        { "TemplateWithoutSource", describe ("Template"), nullptr, false },
    };
    for (const auto& c : cases)
    {
        const juce::DragAndDropTarget::SourceDetails details (c.description, c.source, {});
        EXPECT_EQ (content.isInterestedInDragSource (details), c.held) << c.name;
    }
}

TEST (MainWindow, MenuBarLimitsKeysAndTheMinimumOverTheRequestedSize)
{
    MainControllerRig rig;
    {
        MainWindow window (*rig.controller, false);
        EXPECT_EQ (window.getName(), "Tandrel");
        ASSERT_NE (window.getMenuBarComponent(), nullptr);
        EXPECT_GT (window.GetMenuBarHeight(), 0);
        EXPECT_EQ (window.getMenuBarComponent()->getHeight(), window.GetMenuBarHeight());
        EXPECT_EQ (rig.communication.window, &window);
        EXPECT_EQ (window.getContentComponent(), &window.GetContent());
        EXPECT_TRUE (window.isResizable());

        auto* limits = window.getConstrainer();
        ASSERT_NE (limits, nullptr);
        EXPECT_EQ (limits->getMinimumWidth(), 938);
        // The minimum height covers the content's 695 px plus the menu bar.
        EXPECT_EQ (limits->getMinimumHeight(), 695 + window.GetMenuBarHeight());

        // A small display asks for a content of 557 px; the window's minimum wins.
        const auto requested = MainComponent::ComputeStartSize ({ 0, 0, 1024, 743 });
        EXPECT_EQ (requested, juce::Point<int> (938, 557));
        // setBoundsConstrained passes the placement through the window's constrainer, which lifts
        // the requested 557 px content to the minimum.
        window.setBoundsConstrained (MainWindow::ComputePlacement ({ 0, 0, 1024, 743 }, requested.x, requested.y));
        EXPECT_EQ (window.getHeight(), 695 + window.GetMenuBarHeight());

        // The commands' keys reach the command manager through the window.
        auto* mappings = Commands::GetInstance()->getKeyMappings();
        EXPECT_TRUE (mappings->containsMapping (kSyncCommand, juce::KeyPress ('y', juce::ModifierKeys::commandModifier, 0)));
        // While the window lives its look is the default one; after it is destroyed a
        // LookAndFeel_V4 is the default again.
        EXPECT_EQ (&juce::LookAndFeel::getDefaultLookAndFeel(), &window.getLookAndFeel());
    }
    // The window's look is no longer the default once it is gone.
    EXPECT_NE (dynamic_cast<juce::LookAndFeel_V4*> (&juce::LookAndFeel::getDefaultLookAndFeel()), nullptr);
}
} // namespace tnv::test
