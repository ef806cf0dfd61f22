/*
 * Creates a WorldeFWUpdater, which takes nothing from the update definition.
 */
#include "model/updater/worlde/WorldeDevManager.h"

#include "model/updater/worlde/WorldeFWUpdater.h"

#include "CLog.h"

namespace tnv
{
IFWUpdater* WorldeDevManager::CreateBurner()
{
    TNV_LOG ("midi", LogDebug, "Creating WorldeFWUpdater.");
    return new WorldeFWUpdater();
}
} // namespace tnv
