#pragma once

#include <string>
#include <vector>

/** The MIDI ports of the system with the USB device each belongs to, in the order of the
    framework's MIDI input and output lists (the real one is AlsaMidiPortDirectory; tests fake
    it). */
class IMidiPortDirectory
{
public:
    /** One MIDI port: the USB ids of its device, when it has one, and the port's identifier
        in the framework's list. */
    struct Port
    {
        bool isUsb = false;
        unsigned short vendorId = 0;
        unsigned short productId = 0;
        std::string identifier;
    };

    virtual ~IMidiPortDirectory() = default;

    /** One entry per juce::MidiInput::getAvailableDevices() entry, same order. */
    virtual std::vector<Port> ListInputs() = 0;

    /** One entry per juce::MidiOutput::getAvailableDevices() entry, same order. */
    virtual std::vector<Port> ListOutputs() = 0;
};
