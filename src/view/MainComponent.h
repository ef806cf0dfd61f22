#pragma once

#include "controller/MainControllerLinks.h"
#include "view/AboutPanel.h"
#include "view/DevicePanel.h"
#include "view/StatusBar.h"
#include "view/console/MidiConsole.h"
#include "view/library/LibraryPanel.h"
#include "view/panels/GlobalPanel.h"
#include "view/panels/ItemFieldPanel.h"
#include "view/picture/DeviceImagePanel.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace tnv
{
class MainController;

/** The content of the main window: builds every panel, hands each the controller that listens
    to it, creates the device catalogue and the MIDI communication, wires the controllers to the
    views and lays the panels out in fixed pixel geometry. A template row dragged out of the
    window leaves it as a copy of the template's file.

    The component is also the drop target of last resort for template drags: while the pointer
    is anywhere over the window the framework sees a target under it, so it asks about an
    outside file drag only once the pointer has really left the window. (Without that target it
    asks at the first move: its drag image, a window of its own under the pointer, hides the
    main window from its test of whether the pointer is over the program.) A template dropped
    there does nothing.

    Panels that are not built yet keep their place as empty components, so the geometry is the
    final one. */
class MainComponent : public juce::Component,
                      public juce::DragAndDropContainer,
                      public juce::DragAndDropTarget
{
public:
    /** Width and height limits of the content at start. */
    static constexpr int kMinWidth = 938, kMaxWidth = 1245, kMinHeight = 545, kMaxHeight = 740;
    /** Height of the MIDI console and its gap, added below the item field panel while shown. */
    static constexpr int kConsoleHeight = 150, kConsoleSpace = 156;

    explicit MainComponent (MainController& controller);
    ~MainComponent() override;

    /** The content size for a display's user area: 3/4 of it, within the limits. */
    static juce::Point<int> ComputeStartSize (juce::Rectangle<int> userArea);

    void lookAndFeelChanged() override;
    void paint (juce::Graphics& g) override;
    void resized() override;

    /** A template row leaves the window as its file (copied, never moved); nothing else does. */
    bool shouldDropFilesWhenDraggedExternally (const juce::DragAndDropTarget::SourceDetails& details,
                                               juce::StringArray& files, bool& canMoveFiles) override;

    /** A template row dragged from one of this window's lists, wherever it is over the window. */
    bool isInterestedInDragSource (const juce::DragAndDropTarget::SourceDetails& details) override;
    /** Nothing: only the lists act on what is dropped on them. */
    void itemDropped (const juce::DragAndDropTarget::SourceDetails& details) override;

    /** The panels, for the controllers' wiring and for tests. */
    DevicePanel& GetDevicePanel() const           { return *devicePanel; }
    juce::Component& GetLibraryPanel() const      { return *libraryPanel; }
    juce::Component& GetResizerBar() const        { return *resizerBar; }
    juce::Component& GetDeviceImagePanel() const  { return *deviceImagePanel; }
    juce::Component& GetGlobalPanel() const       { return *globalPanel; }
    juce::Component& GetItemFieldPanel() const    { return *itemFieldPanel; }
    juce::Component& GetStatusBar() const         { return *statusBar; }
    juce::Component& GetMidiConsole() const       { return *midiConsole; }
    juce::Component& GetAboutPanel() const        { return *aboutPanel; }

private:
    MainController& mainController;

    std::unique_ptr<DevicePanel> devicePanel;
    std::unique_ptr<DeviceListView> deviceList;
    std::unique_ptr<LibraryPanel> libraryPanel;
    juce::StretchableLayoutManager layout;
    std::unique_ptr<juce::StretchableLayoutResizerBar> resizerBar;
    std::unique_ptr<DeviceImagePanel> deviceImagePanel;
    std::unique_ptr<GlobalPanel> globalPanel;
    std::unique_ptr<ItemFieldPanel> itemFieldPanel;
    std::unique_ptr<StatusBar> statusBar;
    std::unique_ptr<MidiConsole> midiConsole;
    std::unique_ptr<AboutPanel> aboutPanel;
    std::unique_ptr<FirmwareLink> firmwareRun;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainComponent)
};
} // namespace tnv
