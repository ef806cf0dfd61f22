#pragma once

#include "model/updater/IFWHelper.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

namespace tnv
{
/** A boot-loader protocol writing one firmware file into a device.

    The update run reads the chosen file once, creates one updater per burn, hands it the bytes
    read (SetImage) and checks them with it (CheckFirmware) before anything reaches the device;
    its worker thread then calls Init, Burn and Term on the same updater and deletes it, so the
    burn writes the bytes that were checked. HandleMidiMessage is called on the MIDI input
    thread with every message the boot loader sends while the burn runs. */
class IFWUpdater
{
public:
    virtual ~IFWUpdater() = default;

    virtual void Init (IFWHelper* fwHelper) = 0;
    virtual void Term() = 0;
    virtual bool SetFile (juce::File file) = 0;
    /** Burns these bytes, held in memory, as if they were the file's (until the next SetFile).
        They are read where they are, not copied: they must stay as they are until then. */
    virtual void SetImage (const void* data, size_t size) = 0;
    /** Checks the whole firmware set by SetFile or SetImage the way Burn does, sending nothing:
        a file the burn would refuse is refused here with the same result, before the device is
        asked to enter its boot loader. */
    virtual juce::Result CheckFirmware() { return juce::Result::ok(); }
    /** Writes the file; every outcome is a result whose failure text the run shows. */
    virtual juce::Result Burn() = 0;
    virtual void HandleMidiMessage (const juce::MidiMessage& message) = 0;
};
} // namespace tnv
