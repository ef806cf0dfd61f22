#pragma once

#include "model/updater/IDevManager.h"

namespace tnv
{
/** Driver of the Worlde boot loader: the user starts it by hand, no enter-update message. */
class WorldeDevManager : public IDevManager
{
public:
    using IDevManager::IDevManager;
    IFWUpdater* CreateBurner() override;
};
} // namespace tnv
