#pragma once

#include "model/Device.h"
#include "model/updater/IFWUpdater.h"

#include <vector>

namespace tnv
{
/** A boot-loader driver: knows the boot loader's USB ids, the firmware file-name pattern, the
    texts shown to the user, how to ask the running device to enter its boot loader and which
    updater writes the firmware. Chosen by the updater's name through CreateDevManager. */
class IDevManager
{
public:
    explicit IDevManager (Device::FirmwareUpdaterInfos infos) : updaterInfos (std::move (infos)) {}
    virtual ~IDevManager() = default;

    /** A new updater, owned by the caller. */
    virtual IFWUpdater* CreateBurner() = 0;

    /** Asks the running device to enter its boot loader; nothing by default. */
    virtual void SendEnterUpdate (IFWHelper* fwHelper);

    virtual juce::String GetFWFilePattern()        { return updaterInfos.firmwareFilePattern; }
    virtual int GetUpdaterUsbVendorId()            { return updaterInfos.updaterUsbVendorId; }
    virtual std::vector<int> GetUpdaterUsbProductId() { return updaterInfos.updaterUsbProductIds; }
    virtual juce::String GetUserRebootMessage()    { return updaterInfos.userRebootMessage; }
    virtual juce::String GetPostUpdateMessage()    { return updaterInfos.postUpdateMessage; }

    /** A new driver for the updater named in infos ("worlde", "midiplus", "huaxin" or "vexor",
        case-sensitive), owned by the caller; null (logged) for any other name. */
    static IDevManager* CreateDevManager (Device::FirmwareUpdaterInfos infos);

protected:
    Device::FirmwareUpdaterInfos updaterInfos;

    JUCE_DECLARE_NON_COPYABLE (IDevManager)
};
} // namespace tnv
