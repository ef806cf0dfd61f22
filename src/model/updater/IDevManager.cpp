/*
 * Picks the boot-loader driver for a firmware update by the updater's name. The base driver's
 * SendEnterUpdate does nothing, so drivers that need no enter-update message need not override it.
 */
#include "model/updater/IDevManager.h"

#include "model/updater/huaxin/HuaxinDevManager.h"
#include "model/updater/midiplus/MIDIPlusDevManager.h"
#include "model/updater/vexor/VexorDevManager.h"
#include "model/updater/worlde/WorldeDevManager.h"

#include "CLog.h"

namespace tnv
{
void IDevManager::SendEnterUpdate (IFWHelper*)
{
}

IDevManager* IDevManager::CreateDevManager (Device::FirmwareUpdaterInfos infos)
{
    const auto name = infos.name;
    // The names are compared exactly, so "Worlde" matches no driver and ends in the error log
    // below.
    if (name == "worlde")
        return new WorldeDevManager (std::move (infos));
    if (name == "midiplus")
        return new MIDIPlusDevManager (std::move (infos));
    if (name == "huaxin")
        return new HuaxinDevManager (std::move (infos));
    if (name == "vexor")
        return new VexorDevManager (std::move (infos));

    // The caller gets null here and must check for it before starting an update.
    TNV_LOG ("description", LogError, "Updater '", name, "' unknown, can't launch firmware update.");
    return nullptr;
}
} // namespace tnv
