#pragma once

#include "model/updater/IDevManager.h"

#include <vector>

namespace tnv
{
/** Driver of the MIDIPlus boot loader. The product key ("extraParameters"."productKey", one
    byte per array element, low 8 bits) framed as F0, key, F7 asks the running device to enter
    its boot loader and is the boot loader's handshake; the updater refers to the key bytes, so
    the driver outlives it. */
class MIDIPlusDevManager : public IDevManager
{
public:
    explicit MIDIPlusDevManager (Device::FirmwareUpdaterInfos infos);

    IFWUpdater* CreateBurner() override;
    void SendEnterUpdate (IFWHelper* fwHelper) override;

    const std::vector<unsigned char>& GetProductKey() const { return productKey; }

    /** F0, the key bytes, F7. */
    static juce::MidiMessage BuildHello (const unsigned char* key, int size);

private:
    std::vector<unsigned char> productKey;
};
} // namespace tnv
