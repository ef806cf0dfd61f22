/*
 * Builds the main window's content and wires it to the controller. The constructor builds every
 * panel, wraps the device panel and the firmware dialogs in small adapters, and hands each
 * sub-controller the views it drives. It then sizes the content, lays it out and adds the
 * children. The destructor first withdraws every view from the controllers, then deletes the
 * panels. The drag handlers accept only template drags that start inside this component, and turn
 * a template id into that template's file path when the drag leaves the window.
 */
#include "view/MainComponent.h"

#include "controller/MainController.h"
#include "model/DevicesInfo.h"
#include "model/MidiCommunication.h"
#include "model/TemplateList.h"
#include "model/updater/IDevManager.h"
#include "model/updater/UpdaterRunner.h"
#include "view/FirmwareUpgradeWindow.h"
#include "view/DevicePanel.h"
#include "view/Look.h"
#include "view/console/MidiConsole.h"
#include "view/library/ILibraryListBox.h"
#include "view/ViewUtilitaries.h"

namespace tnv
{
namespace
{
/** The device panel as the main controller sees it: the selector, silently, and the firmware line. */
class DevicePanelList : public DeviceListView
{
public:
    // Each call forwards to the panel held by reference. The two selection calls pass true as the
    // panel's second argument.
    explicit DevicePanelList (DevicePanel& p) : panel (p) {}
    void Initialize() override                          { panel.Initialize(); }
    void SelectDevice (const juce::String& name) override { panel.SelectDevice (name, true); }
    void SelectDeviceId (int id) override               { panel.SetSelectedId (id, true); }
    int GetSelectedId() const override                  { return panel.GetSelectedId(); }
    void UpdateDeviceList() override                    { panel.UpdateDeviceList(); }
    void UpdateFirmwareRevLabel() override              { panel.UpdateFirmwareRevLabel(); }

private:
    DevicePanel& panel;
};

/** The firmware upgrade window and the update run, as the main controller calls them. */
class FirmwareRun : public FirmwareLink
{
public:
    // The modal scope lives for as long as the modal loop, and the window's loop result is
    // returned unchanged.
    int ShowUpgradeWindow (const juce::String& deviceName, bool canUpgrade, bool deviceAnswered) override
    {
        const Dialogs::ModalScope modal;
        FirmwareUpgradeWindow window (deviceName, canUpgrade, deviceAnswered);
        return window.runModalLoop();
    }

    // Returns false only when no driver can be made for the given infos. Once a driver exists it
    // returns true, whatever the updater run reports.
    bool Burn (const Device::FirmwareUpdaterInfos& infos) override
    {
        std::unique_ptr<IDevManager> driver (IDevManager::CreateDevManager (infos));
        if (driver == nullptr)
            return false;

        // Alert windows of the run have no close button: each of them must be answered.
        auto* look = dynamic_cast<Look*> (&juce::LookAndFeel::getDefaultLookAndFeel());
        // If the default look has been replaced by one that is not a Look, the run goes ahead with
        // the close-button setting left as it is.
        if (look != nullptr)
            look->SetAlertWindowCloseButton (false);
        UpdaterRunner::Burn (driver.get(), juce::File());
        if (look != nullptr)
            look->SetAlertWindowCloseButton (true);
        return true;
    }
};

// Geometry of the left column shared by the device panel, the resizer bar and the library panel.
constexpr int kColumnX = 4, kColumnY = 6, kColumnWidth = 220;
constexpr int kStatusBarHeight = 20;
} // namespace

// Every panel is built in step 1, before anything else, because resized() at the end of step 7
// dereferences all of them.
MainComponent::MainComponent (MainController& controller)
    : mainController (controller)
{
    setName ("Main Component");

    // 1. The panels.
    auto& presets = mainController.GetPresets();
    auto& communication = mainController.GetCommunication();
    devicePanel = std::make_unique<DevicePanel> (&mainController, &presets);
    deviceList = std::make_unique<DevicePanelList> (*devicePanel);
    libraryPanel = std::make_unique<LibraryPanel> (&presets);
    // Bar for item 1 of the layout. False makes it a horizontal bar, dragged up and down between
    // the two panels above and below it.
    resizerBar = std::make_unique<juce::StretchableLayoutResizerBar> (&layout, 1, false);
    auto& fields = mainController.GetFields();
    auto& navigation = mainController.GetNavigation();
    deviceImagePanel = std::make_unique<DeviceImagePanel> (&navigation, &fields, &fields, &fields);
    globalPanel = std::make_unique<GlobalPanel> (&fields, deviceImagePanel->GetDeviceImageComponent());
    itemFieldPanel = std::make_unique<ItemFieldPanel> (&fields);
    statusBar = std::make_unique<StatusBar>();
    midiConsole = std::make_unique<MidiConsole>();
    aboutPanel = std::make_unique<AboutPanel>();
    firmwareRun = std::make_unique<FirmwareRun>();

    // 2., 3. The catalogue scans the definitions; the MIDI communication brings the USB manager.
    DevicesInfo::GetInstance()->addChangeListener (&mainController);
    MidiCommunication::GetInstance()->AddMessageListener (&communication);

    // 4. The controllers get their views.
    mainController.SetView (deviceList.get(), aboutPanel.get());
    mainController.SetFirmwareLink (firmwareRun.get());
    presets.SetMemoryGroup (devicePanel->GetMemoryGroup());
    presets.SetTemplateGroup (libraryPanel->GetTemplateGroup());
    communication.SetView (this, statusBar.get(), devicePanel.get(), midiConsole.get());
    fields.SetView (globalPanel->GetGlobalFieldGroup(), itemFieldPanel.get(), deviceImagePanel.get());
    navigation.SetView (deviceImagePanel->GetDeviceImageComponent());

    // 5. Size.
    const auto size = ComputeStartSize (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() != nullptr
                                            ? juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->userArea
                                            : juce::Rectangle<int> (1280, 1024));
    setSize (size.x, size.y);

    // 6. The console starts hidden.
    midiConsole->setVisible (false);

    // 7. The left column.
    devicePanel->setBounds (kColumnX, kColumnY, kColumnWidth, 246);
    // Item 0 is the device panel, from 246 to 400 pixels and preferring 246. Item 1 is the fixed
    // 8-pixel bar. Item 2 takes at least 213 pixels, and its negative sizes ask for the whole
    // remaining proportion.
    layout.setItemLayout (0, 246, 400, 246);
    resizerBar->setBounds (0, 252, kColumnWidth, 8);
    layout.setItemLayout (1, 8, 8, 8);
    // 266 is the bar's top of 252, plus its 8 pixels, plus a 6-pixel gap. resized() replaces these
    // bounds right away.
    libraryPanel->setBounds (kColumnX, 266, kColumnWidth, getHeight() - 292);
    layout.setItemLayout (2, 213, -1.0, -1.0);
    resized();

    // 8. Children.
    for (auto* c : std::initializer_list<juce::Component*> { devicePanel.get(), resizerBar.get(), libraryPanel.get(),
                                                             globalPanel.get(), deviceImagePanel.get(),
                                                             itemFieldPanel.get(), statusBar.get() })
        addAndMakeVisible (c);
    // Added hidden; the console and the about panel show only when asked.
    addChildComponent (*midiConsole);
    addChildComponent (*aboutPanel);

    // 9. The first device loads once the message loop runs; a data folder without any device
    // definition is reported then, once the window shows.
    devicePanel->Initialize();
    // The SafePointer turns the deferred check into a no-op if this component is deleted before
    // the message loop reaches it.
    juce::MessageManager::callAsync ([safe = juce::Component::SafePointer<MainComponent> (this)]
    {
        if (safe != nullptr)
            safe->mainController.CheckDeviceDefinitions();
    });
}

// The children go last added first, then the layout manager.
MainComponent::~MainComponent()
{
    // The controller keeps no pointer to a view that goes.
    mainController.SetView (nullptr, nullptr);
    // Every link is cleared before any panel is deleted, so no controller call can reach a view
    // that is being destroyed.
    mainController.SetFirmwareLink (nullptr);
    mainController.GetPresets().SetMemoryGroup (nullptr);
    mainController.GetPresets().SetTemplateGroup (nullptr);
    mainController.GetCommunication().SetView (nullptr, nullptr, nullptr, nullptr);
    mainController.GetFields().SetView (nullptr, nullptr, nullptr);
    mainController.GetNavigation().SetView (nullptr);
    DevicesInfo::GetInstance()->removeChangeListener (&mainController);

    aboutPanel.reset();
    midiConsole.reset();
    statusBar.reset();
    itemFieldPanel.reset();
    deviceImagePanel.reset();
    globalPanel.reset();
    libraryPanel.reset();
    resizerBar.reset();
    devicePanel.reset();
    deviceList.reset();
}

// For example, a 1920 by 1080 area gives 1440 by 810, clamped to 1245 by 740. A 1024 by 768 area
// gives 768 by 576, which is raised to a width of 938.
juce::Point<int> MainComponent::ComputeStartSize (juce::Rectangle<int> userArea)
{
    return { juce::jlimit (kMinWidth, kMaxWidth, userArea.getWidth() * 3 / 4),
             juce::jlimit (kMinHeight, kMaxHeight, userArea.getHeight() * 3 / 4) };
}

void MainComponent::lookAndFeelChanged()
{
    // The null check covers calls made before this panel is built or after it has been reset.
    if (deviceImagePanel != nullptr)
        deviceImagePanel->setColour (Look::panelBackgroundColourId,
                                     getLookAndFeel().findColour (juce::ComboBox::backgroundColourId));
    repaint();
}

void MainComponent::paint (juce::Graphics& g)
{
    g.fillAll (findColour (Look::mainBackgroundColourId));
}

void MainComponent::resized()
{
    const int w = getWidth(), h = getHeight();
    // While the console shows, 156 pixels are taken from every column's height.
    const int console = midiConsole != nullptr && midiConsole->isVisible() ? kConsoleSpace : 0;

    juce::Component* column[] = { devicePanel.get(), resizerBar.get(), libraryPanel.get() };
    // Stacks the column vertically and stretches each item to the column's 220-pixel width.
    layout.layOutComponents (column, 3, kColumnX, kColumnY, kColumnWidth, h - 32 - console, true, true);

    // The centre starts at x = 228, which is the 4 + 220 + 4 pixels of the left column and its
    // gaps. Its width leaves a 4-pixel gap to the global panel at w - 242. The item panel then
    // ends at h - 26, 6 pixels above the status bar, or 156 pixels higher when the console fills
    // that space.
    deviceImagePanel->setBounds (228, 6, w - 474, h - 225 - console);
    globalPanel->setBounds (w - 242, 6, 238, h - 32 - console);
    itemFieldPanel->setBounds (228, deviceImagePanel->getBottom() + 6, deviceImagePanel->getWidth(), 187);
    if (console != 0)
        midiConsole->setBounds (4, itemFieldPanel->getBottom() + 6, w - 8, kConsoleHeight);
    statusBar->setBounds (0, h - kStatusBarHeight, w, kStatusBarHeight);
    // The about panel overlays the whole content.
    aboutPanel->setBounds (0, 0, w, h);
}

bool MainComponent::shouldDropFilesWhenDraggedExternally (const juce::DragAndDropTarget::SourceDetails& details,
                                                         juce::StringArray& files, bool& canMoveFiles)
{
    const auto& description = details.description;
    if (! description.isObject() || description["type"].toString() != TEMPLATE_DRAG_TYPE)
        return false;

    // The id, as the list names the pressed template now (the rows may have changed since the
    // press), must be a whole number naming a template whose file is still there: a template
    // gone since the drag began gives nothing to drop.
    const auto text = ILibraryListBox::GetCurrentDragValue (details).trim();
    // Accepts digits with at most a leading minus: "12" and "-3" pass, while "1-2" and "12a" are
    // rejected.
    if (text.isEmpty() || ! text.containsOnly ("-0123456789") || text.lastIndexOfChar ('-') > 0)
        return false;
    const auto templ = TemplateList::GetInstance()->GetTemplate (text.getIntValue());
    if (! templ.Exists())
        return false;

    files.add (templ.GetFile().getFullPathName());
    // False asks the system to copy the template file rather than move it.
    canMoveFiles = false;
    return true;
}

bool MainComponent::isInterestedInDragSource (const juce::DragAndDropTarget::SourceDetails& details)
{
    auto* source = details.sourceComponent.get();
    // isParentOf limits interest to drags that began in one of this component's descendants.
    return source != nullptr && isParentOf (source) && details.description.isObject()
           && details.description["type"].toString() == TEMPLATE_DRAG_TYPE;
}

// Intentionally empty: accepting the drag is what matters here, and the lists handle their own
// drops.
void MainComponent::itemDropped (const juce::DragAndDropTarget::SourceDetails&)
{
}
} // namespace tnv
