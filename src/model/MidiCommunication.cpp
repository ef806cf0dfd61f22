/*
 * Holds the one MIDI link to the loaded device: at most one input and one output, opened from the
 * port pairs that the USB manager reports for the device's vendor and product ids. OpenDevice
 * keeps the first pair whose device the protocol verifies and whose firmware fits.
 * OpenDeviceForBurn keeps the first pair that opens for any given product id and sets burn mode,
 * which stops console copies. Outgoing messages are copied to listeners, sent and then paced.
 * Incoming SysEx other than machine control goes straight to the protocol, and everything else is
 * batched under a lock and handed over by the timer after a quiet delay.
 */
#include "model/MidiCommunication.h"

#include <cmath>

#include "model/Device.h"
#include "model/DevicesInfo.h"
#include "model/protocol/IProtocol.h"
#include "model/Pacing.h"

#include "CLog.h"
#include "CSeam.h"
#include "UsbMidiDeviceManager.h"
#include "definition/Errors.h"

namespace tnv
{
namespace
{
    using ProtocolSourceSeam = CSeam<MidiCommunication::ProtocolSource>;
} // namespace

//==============================================================================
MidiCommunication* MidiCommunication::GetInstance()
{
    return CProcessInstance<MidiCommunication>::Get();
}

void MidiCommunication::DeleteInstance()
{
    CProcessInstance<MidiCommunication>::Delete();
}

bool MidiCommunication::HasInstance()
{
    return CProcessInstance<MidiCommunication>::Exists();
}

void MidiCommunication::SetProtocolSource (ProtocolSource source)
{
    // An empty source uninstalls the seam, and currentProtocol then falls back to the device's
    // protocol.
    ProtocolSourceSeam::Install (source ? std::make_unique<ProtocolSource> (std::move (source)) : nullptr);
}

IProtocol* MidiCommunication::currentProtocol()
{
    // An installed source wins even when it returns null.
    if (auto* source = ProtocolSourceSeam::Installed())
        return (*source)();
    return Device::GetInstance()->GetProtocol();
}

MidiCommunication::MidiCommunication()
{
    auto* catalogue = DevicesInfo::GetInstance();
    auto* usb = UsbMidiDeviceManager::GetInstance();
    // The listener is added before support is declared, so devices reported while declaring reach
    // the catalogue.
    usb->AddListener (catalogue);

    // The entries are never resized after the scan; copy the ids first all the same, since
    // declaring reports present devices back into the catalogue.
    std::vector<std::pair<std::uint16_t, std::vector<std::uint16_t>>> declared;
    for (const auto& info : catalogue->GetSupportedDevices())
    {
        auto ids = info.usbProductIds;
        // Updater product ids are declared too, so a device running its updater is also found.
        ids.insert (ids.end(), info.updaterUsbProductIds.begin(), info.updaterUsbProductIds.end());
        declared.emplace_back (info.usbVendorId, std::move (ids));
    }

    for (const auto& [vid, pids] : declared)
        for (auto pid : pids)
            usb->AddDeviceSupport (vid, pid);
}

MidiCommunication::~MidiCommunication()
{
    // The timer stops first, so no batch is handed over while the ports are being released.
    stopTimer();
    closePorts();
}

//==============================================================================
void MidiCommunication::closePorts()
{
    midiInput.reset();
    midiOutput.reset();
    // Closing clears the lost flag, so the next pair opened is judged afresh.
    deviceLost = false;
}

std::vector<UsbMidiDeviceManager::midiInstancePorts> MidiCommunication::portPairsOf (unsigned short vid, unsigned short pid)
{
    auto pairs = UsbMidiDeviceManager::GetInstance()->GetDevicePortsIndex (vid, pid);

    // A manager that reports indexes only: the identifiers at those indexes are taken at once,
    // so a port that comes or goes while the pairs are being tried shifts nothing.
    juce::StringArray inputs, outputs;
    bool listed = false;
    for (auto& pair : pairs)
    {
        // The port lists are fetched only when a pair lacks an identifier but has an index, and
        // then only once for all pairs.
        const bool unnamed = (pair.inputIdentifier.empty() && pair.inputIndex >= 0)
                          || (pair.outputIdentifier.empty() && pair.outputIndex >= 0);
        if (! unnamed)
            continue;
        if (! listed)
        {
            inputs = MidiPortBackend::Get().GetInputIdentifiers();
            outputs = MidiPortBackend::Get().GetOutputIdentifiers();
            listed = true;
        }
        if (pair.inputIdentifier.empty() && juce::isPositiveAndBelow (pair.inputIndex, inputs.size()))
            pair.inputIdentifier = inputs[pair.inputIndex].toStdString();
        if (pair.outputIdentifier.empty() && juce::isPositiveAndBelow (pair.outputIndex, outputs.size()))
            pair.outputIdentifier = outputs[pair.outputIndex].toStdString();
    }
    return pairs;
}

void MidiCommunication::openPair (const UsbMidiDeviceManager::midiInstancePorts& pair, juce::MidiInputCallback* callback)
{
    auto& backend = MidiPortBackend::Get();

    // The port held before is let go first, so at most one input and one output are held
    // and no two inputs ever feed the same callback.
    deviceLost = false;
    midiInput.reset();
    midiInput = backend.OpenInput (juce::String (pair.inputIdentifier), callback);

    midiOutput.reset();
    midiOutput = backend.OpenOutput (juce::String (pair.outputIdentifier));
}

juce::String MidiCommunication::describePair (const UsbMidiDeviceManager::midiInstancePorts& pair) const
{
    // The opened port's own name is preferred; the identifier stands in when that port did not
    // open.
    return (midiInput != nullptr ? midiInput->GetName() : juce::String (pair.inputIdentifier)) + ","
         + (midiOutput != nullptr ? midiOutput->GetName() : juce::String (pair.outputIdentifier));
}

juce::Result MidiCommunication::OpenDevice (bool acceptUpdateOnlyIds, bool openUnverified)
{
    auto* device = Device::GetInstance();
    if (! device->IsConnected())
        return juce::Result::fail (kDeviceNotConnected);

    closePorts();
    burnMode = false;

    auto* protocol = currentProtocol();
    if (protocol == nullptr)
    {
        // Nothing can check or talk to a device whose definition names no known protocol.
        TNV_LOG ("midi", LogWarning, "No protocol for device ", device->GetName(), ": not opened");
        return juce::Result::fail (kOpenDeviceFailed);
    }

    const auto pairs = portPairsOf ((unsigned short) device->GetUsbVendorId(), (unsigned short) device->GetUsbProductId());
    bool somePairOpened = false;

    for (const auto& pair : pairs)
    {
        // Passing this as the callback routes input to handleIncomingMidiMessage. openPair
        // releases the previous pair's ports first.
        openPair (pair, this);
        if (! DeviceIsOpened())
            continue;

        TNV_LOG ("midi", LogInfo, "Ports (", describePair (pair), ") opened");
        // Input starts before the check, so the device's answers reach the protocol while it
        // verifies.
        midiInput->Start();
        somePairOpened = true;

        if (protocol->VerifyConnection (acceptUpdateOnlyIds)
            && device->IsCompatible (protocol->GetFirmwareRevision()))
            return juce::Result::ok();
    }

    // The second pass keeps the first pair that opens at all, with no identity or firmware check.
    if (openUnverified)
    {
        for (const auto& pair : pairs)
        {
            openPair (pair, this);
            if (DeviceIsOpened())
            {
                midiInput->Start();
                TNV_LOG ("midi", LogInfo, "Ports (", describePair (pair), ") opened without identity check");
                return juce::Result::ok();
            }
        }
    }

    closePorts();
    burnMode = false;

    // No pair opened gives kOpenDeviceFailed. Ports that opened but never verified give the
    // device's bad-inquiry text, or kBadConnection when that text is empty.
    if (! somePairOpened)
        return juce::Result::fail (kOpenDeviceFailed);

    const auto& badInquiry = device->GetBadInquiryMessage();
    return juce::Result::fail (badInquiry.isNotEmpty() ? badInquiry : juce::String (kBadConnection));
}

juce::Result MidiCommunication::OpenDeviceForBurn (int vid, std::vector<int> pids, juce::MidiInputCallback* callback)
{
    closePorts();
    burnMode = false;

    auto& backend = MidiPortBackend::Get();
    const auto inputNames = backend.GetInputNames();
    const auto outputNames = backend.GetOutputNames();

    TNV_LOG ("midi", LogInfo, "OpenDeviceForBurn");
    TNV_LOG ("midi", LogDebug, "Midi Input ports:", inputNames.joinIntoString (", "));
    TNV_LOG ("midi", LogDebug, "Midi Output ports:", outputNames.joinIntoString (", "));

    // Product ids are tried in the given order, and within each, pairs in the manager's order. The
    // first pair that opens wins, with no protocol check.
    for (auto pid : pids)
    {
        for (const auto& pair : portPairsOf ((unsigned short) vid, (unsigned short) pid))
        {
            openPair (pair, callback);
            const auto names = describePair (pair);
            TNV_LOG ("midi", LogDebug, "Trying to open ports (", names, ")");

            if (DeviceIsOpened())
            {
                TNV_LOG ("midi", LogInfo, "Ports (", names, ") opened");
                // Burn mode stops console copies of traffic in both directions until the ports are
                // closed.
                burnMode = true;
                midiInput->Start();
                return juce::Result::ok();
            }

            TNV_LOG ("midi", LogDebug, "Ports opening failed.");
        }
    }

    return juce::Result::fail (kOpenDeviceFailed);
}

void MidiCommunication::CloseDevice()
{
    closePorts();
    burnMode = false;
}

bool MidiCommunication::DeviceIsOpened() const
{
    // Both ports are needed, and a lost device counts as closed even while its ports are still
    // held.
    return ! deviceLost && midiInput != nullptr && midiOutput != nullptr;
}

void MidiCommunication::SetDeviceLost()
{
    // Only a held port is marked lost, so a link that is already closed stays as it is.
    if (midiInput != nullptr || midiOutput != nullptr)
    {
        TNV_LOG ("midi", LogInfo, "Device left during a transfer: nothing more is sent");
        deviceLost = true;
    }
}

//==============================================================================
bool MidiCommunication::SendMidiMessage (const juce::MidiMessage& message)
{
    if (! DeviceIsOpened())
        return false;

    // The copy goes first: a quick device answers before SendNow returns, and the console
    // must list the request above its answer.
    if (! burnMode)
        sendMessageNotification (message, false);
    midiOutput->SendNow (message);
    // Each send is followed by the pacing pause, so consecutive messages never reach the device
    // back to back.
    Pacing::Get().PauseAfterSend();
    return true;
}

bool MidiCommunication::SendMidiMessage (const unsigned char* data, int size)
{
    // Bad input is rejected and logged even when no device is open.
    if (data == nullptr || size <= 0)
    {
        TNV_LOG ("midi", LogWarning, "Dropped an empty MIDI message");
        return false;
    }
    if (! DeviceIsOpened())
        return false;

    return SendMidiMessage (juce::MidiMessage (data, size, 0.0));
}

bool MidiCommunication::SendMidiMessage (const juce::String& hexText)
{
    const int length = hexText.length();
    if (length == 0 || length % 2 != 0)
    {
        TNV_LOG ("midi", LogWarning, "Dropped a hex message of odd or zero length: \"", hexText, "\"");
        return false;
    }
    if (! DeviceIsOpened())
        return false;

    std::vector<unsigned char> bytes ((size_t) (length / 2));
    // Each two characters make one byte: "F07E" gives 0xF0, 0x7E.
    for (int i = 0; i < length; i += 2)
        bytes[(size_t) (i / 2)] = (unsigned char) (hexText.substring (i, i + 2).getHexValue32() & 0xff);

    return SendMidiMessage (bytes.data(), (int) bytes.size());
}

void MidiCommunication::sendMessageNotification (const juce::MidiMessage& message, bool incoming)
{
    const std::lock_guard<std::mutex> sl (notificationLock);
    // Each listener gets its own posted copy, handled later on the message thread rather than on
    // the sender's thread.
    for (auto* listener : messageListeners)
        listener->postMessage (new MidiComMessage (message, incoming));
}

void MidiCommunication::AddMessageListener (juce::MessageListener* listener)
{
    if (listener != nullptr)
        messageListeners.push_back (listener);
}

//==============================================================================
bool MidiCommunication::IsMachineControl (const juce::MidiMessage& message)
{
    const int size = message.getRawDataSize();
    // Bytes up to index 3 are read. Universal real-time SysEx (F0 7F) with sub-id 06 is machine
    // control: F0 7F 7F 06 02 F7 (6 bytes) is true.
    if (size <= 5)
        return false;

    const auto* data = message.getRawData();
    return data[0] == 0xf0 && data[1] == 0x7f && data[3] == 0x06;
}

void MidiCommunication::handleIncomingMidiMessage (juce::MidiInput*, const juce::MidiMessage& message)
{
    if (! burnMode)
        sendMessageNotification (message, true);

    auto* protocol = currentProtocol();
    if (protocol == nullptr)
        return;

    const int size = message.getRawDataSize();
    // SysEx answers go to the protocol at once on the calling MIDI thread, with no batching.
    if (size > 0 && message.getRawData()[0] == 0xf0 && ! IsMachineControl (message))
    {
        protocol->HandleResponse (message);
        return;
    }

    const juce::ScopedWriteLock sl (pendingLock);
    pendingMessages.push_back (message);
    lastPendingMs = juce::Time::getMillisecondCounterHiRes();
    // Each message restarts the countdown, so a burst is handed over as one batch once the line
    // goes quiet.
    startTimer (kBatchDelayMs);
}

void MidiCommunication::timerCallback()
{
    const juce::ScopedWriteLock sl (pendingLock);
    stopTimer();

    // A restart of a running timer may leave its first countdown in place: hand the batch over
    // only once the whole delay has passed since its last message, else wait for the rest.
    const auto sinceLast = juce::Time::getMillisecondCounterHiRes() - lastPendingMs;
    if (! pendingMessages.empty() && sinceLast < kBatchDelayMs)
    {
        // With a delay of 50 ms and 30.4 ms since the last message, the wait is ceil(19.6) = 20
        // ms, and never less than 1 ms.
        startTimer (juce::jmax (1, (int) std::ceil (kBatchDelayMs - sinceLast)));
        return;
    }

    if (auto* protocol = currentProtocol())
        protocol->ProcessMidiMessages (pendingMessages);
    // The batch is cleared even when there is no protocol, so old messages never reach a later
    // one.
    pendingMessages.clear();
}

} // namespace tnv
