/*
 * Huaxin boot-loader driver; each CreateBurner logs and returns a caller-owned HuaxinFWUpdater.
 */
#include "model/updater/huaxin/HuaxinDevManager.h"

#include "model/updater/huaxin/HuaxinFWUpdater.h"

#include "CLog.h"

namespace tnv
{
IFWUpdater* HuaxinDevManager::CreateBurner()
{
    TNV_LOG ("midi", LogDebug, "Creating HuaxinFWUpdater.");
    return new HuaxinFWUpdater();
}
} // namespace tnv
