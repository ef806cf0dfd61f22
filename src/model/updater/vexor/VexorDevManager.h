#pragma once

#include "model/updater/IDevManager.h"

namespace tnv
{
/** Driver of the Vexor boot loader: the enter-update frame (command 0) goes to the running
    device; the updater checks the file's first line against "extraParameters"."updateFileFirstLine". */
class VexorDevManager : public IDevManager
{
public:
    using IDevManager::IDevManager;

    IFWUpdater* CreateBurner() override;
    void SendEnterUpdate (IFWHelper* fwHelper) override;
};
} // namespace tnv
