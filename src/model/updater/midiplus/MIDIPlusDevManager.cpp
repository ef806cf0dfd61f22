/*
 * Turns the update definition's product key into bytes and uses it twice: framed as SysEx, it asks
 * a running device into its boot loader, and its bytes go to the updater this driver creates. The
 * updater gets only a pointer into this driver's vector, not a copy.
 */
#include "model/updater/midiplus/MIDIPlusDevManager.h"

#include "model/updater/midiplus/MIDIPlusFWUpdater.h"

#include "CLog.h"

namespace tnv
{
MIDIPlusDevManager::MIDIPlusDevManager (Device::FirmwareUpdaterInfos infos)
    : IDevManager (std::move (infos))
{
    // A missing or non-array "productKey" leaves the key empty; each element keeps only its low 8
    // bits, so 0x1F3 becomes 0xF3.
    if (const auto* key = updaterInfos.extraParameters["productKey"].getArray())
        for (const auto& element : *key)
            productKey.push_back ((unsigned char) ((int) element & 0xff));
}

IFWUpdater* MIDIPlusDevManager::CreateBurner()
{
    TNV_LOG ("midi", LogDebug, "Creating MIDIPlusFWUpdater.");
    return new MIDIPlusFWUpdater (productKey.data(), (int) productKey.size());
}

juce::MidiMessage MIDIPlusDevManager::BuildHello (const unsigned char* key, int size)
{
    return juce::MidiMessage::createSysExMessage (key, juce::jmax (0, size));
}

void MIDIPlusDevManager::SendEnterUpdate (IFWHelper* fwHelper)
{
    if (fwHelper != nullptr)
        fwHelper->SendMidiMessage (BuildHello (productKey.data(), (int) productKey.size()));
}
} // namespace tnv
