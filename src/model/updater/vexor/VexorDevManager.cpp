/*
 * Creates the Vexor updater with the first-line text the update definition expects, and sends the
 * running device the enter-update frame: command 0 with no payload.
 */
#include "model/updater/vexor/VexorDevManager.h"

#include "model/updater/vexor/VexorFWUpdater.h"
#include "model/protocol/SysexData.h"

#include "CLog.h"

namespace tnv
{
IFWUpdater* VexorDevManager::CreateBurner()
{
    return new VexorFWUpdater (updaterInfos.extraParameters["updateFileFirstLine"].toString());
}

void VexorDevManager::SendEnterUpdate (IFWHelper* fwHelper)
{
    // The shared request counter is set back to 0 before the frame is built.
    SysexData::static_request_counter = 0;
    const SysexData frame (0x00, nullptr, 0, false, -1);
    TNV_LOG ("midi", LogDebug, "<-- Sending firmware update msg to HW");
    // A frame that came out empty is not sent.
    if (fwHelper != nullptr && frame.length > 0)
        fwHelper->SendMidiMessage (juce::MidiMessage (frame.bytes, frame.length));
}
} // namespace tnv
