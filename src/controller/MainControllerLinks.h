#pragma once

#include "model/Device.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace tnv
{
/** The few calls the main controller makes into the preset controller. The quit request goes
    through the same entry. */
class PresetLink
{
public:
    virtual ~PresetLink() = default;

    /** Asks about unsaved changes when the edited template is modified. True when the caller may
        go on (nothing modified, saved, or changes dropped); false on Cancel and also when the
        save failed, so that nothing replaces the edited template. */
    virtual bool CheckModifiedAndShowAlert (bool closing, bool quitting) = 0;

    /** Reads the memory into a new user template; true on success. */
    virtual bool CreateNewTemplateAndRecall (int memory) = 0;

    /** Rebuilds the template and memory lists for the loaded device. */
    virtual void SetViewContent() = 0;

    /** Refreshes the memory group after a connection change. */
    virtual void UpdateMemoryState() = 0;

    /** The next command target after the main controller. */
    virtual juce::ApplicationCommandTarget* GetCommandTarget() = 0;
};

/** The field controller, as far as the main controller needs it. */
class FieldLink
{
public:
    virtual ~FieldLink() = default;

    /** Sends the edits still queued for the device before its ports close. */
    virtual void SyncAllRemainingItems() = 0;

    /** Rebuilds the global parameter editors for the loaded device. */
    virtual void SetGlobalFieldContent() = 0;

    /** Refreshes every field editor from the editor values. */
    virtual void UpdateViewContent() = 0;
};

/** The navigation controller, as far as the main controller needs it. */
class NavigationLink
{
public:
    virtual ~NavigationLink() = default;

    /** Rebuilds the device picture for the loaded device. */
    virtual void SetViewContent() = 0;

    /** Listens to the protocol object for controls moved on the hardware. */
    virtual juce::ChangeListener* GetProtocolListener() = 0;
};

/** The communication controller, as far as the main controller needs it. */
class CommunicationLink
{
public:
    virtual ~CommunicationLink() = default;

    virtual void ClearConsole() = 0;
    virtual void SetMainWindow (juce::DocumentWindow* window) = 0;
};

/** The device panel's list of devices and firmware revision label. */
class DeviceListView
{
public:
    virtual ~DeviceListView() = default;

    /** Fills the list and selects its first entry with an asynchronous change notification. */
    virtual void Initialize() = 0;

    /** Selects the entry with this text without a change notification. */
    virtual void SelectDevice (const juce::String& name) = 0;

    /** Selects the entry with this id (none for 0) without a change notification. */
    virtual void SelectDeviceId (int id) = 0;

    /** Id of the selected entry, 0 for none. */
    virtual int GetSelectedId() const = 0;

    /** Rebuilds the list after a connection change, keeping the selection. */
    virtual void UpdateDeviceList() = 0;

    /** Shows the firmware revision the device reported, or that it did not answer. */
    virtual void UpdateFirmwareRevLabel() = 0;
};

/** The firmware upgrade window and the update run. */
class FirmwareLink
{
public:
    /** Results of the upgrade window. */
    enum { kCancel = 0, kUpgrade = 5, kForceMode = 6 };

    virtual ~FirmwareLink() = default;

    /** Shows the upgrade window modally; returns kCancel, kUpgrade or kForceMode. */
    virtual int ShowUpgradeWindow (const juce::String& deviceName, bool canUpgrade, bool deviceAnswered) = 0;

    /** Makes a driver from infos and runs the update (the run asks for the file). False when no
        driver could be made for infos. */
    virtual bool Burn (const Device::FirmwareUpdaterInfos& infos) = 0;
};

} // namespace tnv
