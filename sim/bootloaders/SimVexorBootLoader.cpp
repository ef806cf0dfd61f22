/*
 * Simulates the Vexor update protocol. HandleWhileRunning enters the boot loader on a 10-byte
 * Vexor frame whose byte 8 is zero. HandleInBootLoader checks each later frame, records its
 * counter and command, applies it to the transfer and acknowledges it. started and nextCounter
 * keep the order: the start frame opens a transfer, and chunks and the end frame are stored only
 * when their counter follows the last stored frame's. TakeFault lets a script silence, replace or
 * corrupt each acknowledgement.
 */
#include "sim/bootloaders/SimVexorBootLoader.h"

namespace tnv::sim
{
SimVexorBootLoader::SimVexorBootLoader (std::weak_ptr<SimulatedMidiService> svc, std::uint16_t bootPid, const juce::var& definition)
    : SimBootLoader (std::move (svc), bootPid),
      ids (SysexData::Ids::FromHex (definition["manufacturerId"].toString(), definition["productId"].toString()))
{
}

std::vector<int> SimVexorBootLoader::GetCounters() const
{
    const std::lock_guard<std::mutex> sl (lock);
    return counters;
}

std::vector<int> SimVexorBootLoader::GetCommands() const
{
    const std::lock_guard<std::mutex> sl (lock);
    return commands;
}

void SimVexorBootLoader::ResetTransfer()
{
    started = false;
    nextCounter = 0;
    counters.clear();
    commands.clear();
}

bool SimVexorBootLoader::HandleWhileRunning (SimulatedDevice& device, const juce::MidiMessage& message)
{
    const auto* d = message.getRawData();
    if (! SysexData::IsVexorSysex (message, ids) || message.getRawDataSize() != 10 || d[8] != 0x00)
        return false;
    Enter (device);
    return true;
}

void SimVexorBootLoader::acknowledge (SimulatedDevice& device, int counter, int status, Fault fault, int portPair)
{
    // The wrongCounter fault answers with the previous counter modulo 128: 5 becomes 4, 0 becomes
    // 127.
    if (fault == Fault::wrongCounter)
        counter = (counter + 127) % 128;
    const auto byte = (juce::uint8) status;
    SysexData ack (ids, 0x04, &byte, 1, true, counter);
    std::vector<juce::uint8> bytes (ack.bytes, ack.bytes + ack.length);
    if (fault == Fault::badChecksum)
        bytes[9] ^= 0x01;
    if (fault == Fault::oversize)
        bytes.insert (bytes.end() - 1, (size_t) SysexData::kCapacity, 0);
    Answer (device, juce::MidiMessage (bytes.data(), (int) bytes.size()), portPair);
}

void SimVexorBootLoader::HandleInBootLoader (SimulatedDevice& device, const juce::MidiMessage& message, int portPair)
{
    if (! SysexData::IsVexorSysex (message, ids))
    {
        ++malformed;
        return;
    }
    const SysexData frame (message.getRawData(), message.getRawDataSize());
    // A frame needs at least 10 bytes, 0x01 at byte 5 and F7 as its last byte.
    if (frame.length < 10 || frame.bytes[5] != 0x01 || frame.bytes[frame.length - 1] != 0xf7)
    {
        ++malformed;
        return;
    }

    const int counter = frame.GetCounter();
    const int command = frame.GetCommand();
    // Counter and command are recorded before the command is checked, so an unknown command still
    // appears in both lists while also counting as malformed.
    counters.push_back (counter);
    commands.push_back (command);

    int status = 0;
    bool store = false;
    juce::uint8 decoded[SysexData::kMaxEncodedPayload] = {};
    int n = frame.GetPayloadLength();
    if (command == 0x01)
        store = true;
    else if (command == 0x03)
    {
        // A chunk is usable only inside an open transfer, with the expected counter, a payload of
        // 1 to kMaxEncodedPayload bytes and DecodeData returning 0.
        const bool valid = started && counter == nextCounter && n >= 1 && n <= SysexData::kMaxEncodedPayload
                           && frame.DecodeData (decoded, n, SysexData::kHeaderLength, frame.length - 11, (int) sizeof (decoded)) == 0;
        store = valid;
        status = valid ? 0 : 0xfe;
    }
    else if (command == 0x02)
        store = started && counter == nextCounter;
    else
    {
        ++malformed;
        return;
    }

    int value = 0;
    // One fault is taken per well-formed frame of a known command.
    const auto fault = TakeFault (value);
    if (fault == Fault::silence)
        return;
    // These faults answer with the scripted value or FE and leave the transfer untouched.
    if (fault == Fault::answer || fault == Fault::refuse)
    {
        acknowledge (device, counter, fault == Fault::answer ? value : 0xfe, Fault::none, portPair);
        return;
    }

    // Any corrupting fault also leaves the state unchanged, so a resent frame with the same
    // counter is still the one expected.
    if (store && fault == Fault::none)
    {
        if (command == 0x01)
        {
            started = true;
            image.clear();
            units = 0;
        }
        else if (command == 0x03)
        {
            image.insert (image.end(), decoded, decoded + n);
            ++units;
        }
        else
        {
            complete = true;
            started = false;
        }
        // The counter wraps: after 127 the next expected counter is 0.
        nextCounter = (counter + 1) % 128;
    }
    acknowledge (device, counter, status, fault, portPair);
}
} // namespace tnv::sim
