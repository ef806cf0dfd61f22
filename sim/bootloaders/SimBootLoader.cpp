/*
 * Holds the part shared by every simulated boot loader. HandleMessage passes messages to
 * HandleWhileRunning until the loader is active, then to the subclass's HandleInBootLoader under
 * lock. That handler fills the state (image, complete, units, malformed) that the getters read
 * back. Enter and restart move the device between product ids through the service, outside the
 * lock, and a completed image schedules restart through the device when the loader restarts by
 * itself. TakeFault numbers answers from entry and applies the script, and AddBootLoader picks and
 * configures a subclass from the device's definition.
 */
#include "sim/bootloaders/SimBootLoader.h"

#include "sim/SimulatedMidiService.h"
#include "sim/bootloaders/SimHuaxinBootLoader.h"
#include "sim/bootloaders/SimMidiPlusBootLoader.h"
#include "sim/bootloaders/SimVexorBootLoader.h"
#include "sim/bootloaders/SimWorldeBootLoader.h"

#include "CLog.h"
#include "model/DataUtilitaries.h"

namespace tnv::sim
{
SimBootLoader::SimBootLoader (std::weak_ptr<SimulatedMidiService> svc, std::uint16_t bootPid)
    : service (std::move (svc)), bootProductId (bootPid)
{
}

void SimBootLoader::SetScript (const Script& newScript)
{
    const std::lock_guard<std::mutex> sl (lock);
    script = newScript;
}

void SimBootLoader::SetRestartsByItself (bool restarts)
{
    const std::lock_guard<std::mutex> sl (lock);
    restartsByItself = restarts;
}

bool SimBootLoader::RestartsByItself() const
{
    const std::lock_guard<std::mutex> sl (lock);
    return restartsByItself;
}

bool SimBootLoader::SaysItRestartsByItself (const juce::String& postUpdateMessage)
{
    // This is a case-insensitive substring test, so an empty message or one without the phrase
    // gives false.
    return postUpdateMessage.containsIgnoreCase ("restarts by itself");
}

void SimBootLoader::Enter (SimulatedDevice& device)
{
    {
        // The whole transfer state is reset before the replug, so entering a second time starts
        // over with answers counted from 0.
        const std::lock_guard<std::mutex> sl (lock);
        active = true;
        answers = 0;
        image.clear();
        complete = false;
        units = 0;
        ResetTransfer();
    }

    // The device is matched by address among the service's known devices to obtain the shared
    // pointer the service keeps. If the service is gone, only the state reset above takes effect.
    if (auto svc = service.lock())
        for (const auto& known : svc->GetKnownDevices())
            if (known.get() == &device)
            {
                if (device.IsPluggedIn())
                    svc->Replug (known, bootProductId);
                else
                    svc->PlugInUnder (known, bootProductId);
            }
}

void SimBootLoader::restart (SimulatedDevice& device)
{
    {
        const std::lock_guard<std::mutex> sl (lock);
        // A loader that has already left, for example after PoweredUp cleared active, does not
        // replug the device a second time.
        if (! active)
            return;
        active = false;
        ResetTransfer();
    }

    if (auto svc = service.lock())
        for (const auto& plugged : svc->GetDevices())
            if (plugged.get() == &device)
                svc->Replug (plugged, device.GetNormalProductId());
    TNV_LOG ("midi", LogNotice, "Simulated ", device.GetName(), " restarted after its update");
}

void SimBootLoader::PoweredUp (SimulatedDevice&)
{
    const std::lock_guard<std::mutex> sl (lock);
    active = false;
    ResetTransfer();
}

void SimBootLoader::AddState (const SimulatedDevice&, juce::DynamicObject& state) const
{
    state.setProperty ("bootLoaderRunning", IsActive());
}

bool SimBootLoader::IsActive() const
{
    const std::lock_guard<std::mutex> sl (lock);
    return active;
}

bool SimBootLoader::IsComplete() const
{
    const std::lock_guard<std::mutex> sl (lock);
    return complete;
}

std::vector<std::uint8_t> SimBootLoader::GetImage() const
{
    const std::lock_guard<std::mutex> sl (lock);
    return image;
}

int SimBootLoader::GetAnswerCount() const
{
    const std::lock_guard<std::mutex> sl (lock);
    return answers;
}

int SimBootLoader::GetMalformedCount() const
{
    const std::lock_guard<std::mutex> sl (lock);
    return malformed;
}

int SimBootLoader::GetUnitCount() const
{
    const std::lock_guard<std::mutex> sl (lock);
    return units;
}

bool SimBootLoader::HandleMessage (SimulatedDevice& device, const juce::MidiMessage& message, int portPair)
{
    bool isActive = false;
    {
        const std::lock_guard<std::mutex> sl (lock);
        // active is read and the lock released before HandleWhileRunning, because a running
        // handler may call Enter, which takes the lock itself.
        isActive = active;
    }
    if (! isActive)
        return HandleWhileRunning (device, message);

    const std::lock_guard<std::mutex> sl (lock);
    // Comparing with the state before the call means the log and the restart happen only on the
    // message that completes the image, not on any later message.
    const bool wasComplete = complete;
    HandleInBootLoader (device, message, portPair);
    if (complete && ! wasComplete)
    {
        TNV_LOG ("midi", LogNotice, "Simulated boot loader of ", device.GetName(), ": firmware image of ",
                 (int) image.size(), " bytes received, FNV-1a ", juce::String::toHexString ((juce::int64) ImageHash (image)));

        // The restart comes after the last answer has reached the host (answers go out with
        // the script's delay; an action with the same delay runs after them).
        if (restartsByItself)
            device.RunLater ([weak = weak_from_this(), &device]
            {
                // The weak pointer makes the delayed action do nothing if the boot loader was
                // destroyed in the meantime.
                if (auto self = weak.lock())
                    self->restart (device);
            }, script.delayMs);
    }
    // While active, the loader claims every message, so later behaviours never see one.
    return true;
}

std::uint64_t SimBootLoader::ImageHash (const std::vector<std::uint8_t>& bytes)
{
    return DataUtilitaries::Fnv1a64 (bytes.data(), bytes.size());
}

SimBootLoader::Fault SimBootLoader::TakeFault (int& value)
{
    // The index is the count before this answer. With after 2 and times 1, only index 2 is faulty;
    // with times -1, indexes 2, 3 and on are faulty; with times 0, none are.
    const int index = answers++;
    value = script.value;
    const bool faulty = script.fault != Fault::none && index >= script.after
                        && (script.times < 0 || index < script.after + script.times);
    return faulty ? script.fault : Fault::none;
}

void SimBootLoader::Answer (SimulatedDevice& device, const juce::MidiMessage& message, int portPair) const
{
    device.SendToHost (message, portPair, script.delayMs);
}

std::shared_ptr<SimBootLoader> AddBootLoader (const std::shared_ptr<SimulatedMidiService>& service, SimulatedDevice& device)
{
    const auto& definition = device.GetDefinition();
    // The updater of the variant the device is, else of the first variant that has one.
    juce::var updater;
    if (const auto* variants = definition["alternatives"].getArray())
    {
        // The loop does not stop at a match, so the last variant with this product id wins, even
        // when that variant has no firmwareUpdater.
        for (const auto& variant : *variants)
            if ((int) variant["usbProductId"] == (int) device.GetProductId())
                updater = variant["firmwareUpdater"];
        // This fills in only when no updater object was found above, so the first variant with an
        // updater object is the fallback.
        for (const auto& variant : *variants)
            if (variant["firmwareUpdater"].isObject() && ! updater.isObject())
                updater = variant["firmwareUpdater"];
    }

    const auto name = updater["name"].toString();
    const auto ids = updater["updaterUsbProductId"];
    // The id is either the first element of an array or the value itself, kept to 16 bits; a
    // missing id gives 0.
    const auto bootPid = (std::uint16_t) ((int) (ids.isArray() && ids.size() > 0 ? ids[0] : ids) & 0xffff);

    std::shared_ptr<SimBootLoader> bootLoader;
    if (name == "huaxin")
        bootLoader = std::make_shared<SimHuaxinBootLoader> (service, bootPid);
    else if (name == "worlde")
        bootLoader = std::make_shared<SimWorldeBootLoader> (service, bootPid);
    else if (name == "vexor")
        bootLoader = std::make_shared<SimVexorBootLoader> (service, bootPid, definition);
    else if (name == "midiplus")
    {
        std::vector<std::uint8_t> key;
        // Each productKey entry is kept to its low 8 bits.
        if (const auto* bytes = updater["extraParameters"]["productKey"].getArray())
            for (const auto& b : *bytes)
                key.push_back ((std::uint8_t) ((int) b & 0xff));
        bootLoader = std::make_shared<SimMidiPlusBootLoader> (service, bootPid, std::move (key));
    }
    // An empty or unrecognised name gives no boot loader and leaves the device's behaviours
    // untouched.
    if (bootLoader == nullptr)
        return nullptr;
    bootLoader->SetRestartsByItself (SimBootLoader::SaysItRestartsByItself (updater["postUpdateMessage"].toString()));

    // The boot loader sees every message first, so it must come before the other behaviours.
    device.InsertBehaviour (bootLoader);
    return bootLoader;
}

juce::MidiMessage SimNoteOn (int channel, int note, int velocity)
{
    // Note and velocity are kept to 7 bits, so a scripted answer value of 200 goes out as velocity
    // 72. The channel is passed on unchanged.
    return juce::MidiMessage::noteOn (channel, note & 0x7f, (juce::uint8) (velocity & 0x7f));
}
} // namespace tnv::sim
