/*
 * Keeps the process-wide manager and the helpers its implementations share. The static accessors
 * keep one instance in a process-instance holder. GetInstance hands that holder a creator that
 * uses the installed factory, else the platform's manager; SetFactory only changes what a later
 * creation uses. The base class's virtual operations forward to that instance and do nothing when
 * it is null or is this object. Implementations keep the listener list under their own recursive
 * mutex, which they pass into the Locked helpers.
 */
#include "UsbMidiDeviceManager.h"

#include "CProcessInstance.h"
#include "CSeam.h"

#include <algorithm>

/** Creates the platform's manager; defined by the platform layer (usbmidilib/linux here). */
std::unique_ptr<UsbMidiDeviceManager> CreatePlatformUsbMidiDeviceManager();

namespace
{
using Instance = CProcessInstance<UsbMidiDeviceManager>;
using FactorySeam = CSeam<UsbMidiDeviceManager::Factory>;
} // namespace

UsbMidiDeviceManager::~UsbMidiDeviceManager()
{
    listeners.clear();
}

void UsbMidiDeviceManager::AddDeviceSupport (unsigned short vid, unsigned short pid)
{
    // GetInstance may create the instance here, if none exists yet.
    auto* instance = GetInstance();
    if (instance != nullptr && instance != this)
        instance->AddDeviceSupport (vid, pid);
}

void UsbMidiDeviceManager::RemoveDeviceSupport (unsigned short vid, unsigned short pid)
{
    auto* instance = GetInstance();
    if (instance != nullptr && instance != this)
        instance->RemoveDeviceSupport (vid, pid);
}

std::vector<UsbMidiDeviceManager::midiInstancePorts> UsbMidiDeviceManager::GetDevicePortsIndex (unsigned short vid, unsigned short pid)
{
    auto* instance = GetInstance();
    if (instance != nullptr && instance != this)
        return instance->GetDevicePortsIndex (vid, pid);
    return {};
}

void UsbMidiDeviceManager::AddListener (Listener* listener)
{
    // The null check comes before GetInstance, so a null listener never causes the instance to be
    // created.
    if (listener == nullptr)
        return;
    auto* instance = GetInstance();
    if (instance != nullptr && instance != this)
        instance->AddListener (listener);
}

void UsbMidiDeviceManager::RemoveListener (Listener* listener)
{
    if (listener == nullptr)
        return;
    auto* instance = GetInstance();
    if (instance != nullptr && instance != this)
        instance->RemoveListener (listener);
}

void UsbMidiDeviceManager::AddListenerLocked (Listener* listener, std::recursive_mutex& lock)
{
    if (listener == nullptr)
        return;
    std::lock_guard<std::recursive_mutex> guard (lock);
    listeners.push_back (listener);
}

void UsbMidiDeviceManager::RemoveListenerLocked (Listener* listener, std::recursive_mutex& lock)
{
    if (listener == nullptr)
        return;
    std::lock_guard<std::recursive_mutex> guard (lock);
    listeners.erase (std::remove (listeners.begin(), listeners.end(), listener), listeners.end());
}

void UsbMidiDeviceManager::CallListenersLocked (bool arrived, unsigned short vid, unsigned short pid, std::recursive_mutex& lock)
{
    std::lock_guard<std::recursive_mutex> guard (lock);
    // The size is read again on each pass, so a listener appended from a callback is also called
    // in this same pass.
    for (size_t i = 0; i < listeners.size(); ++i)
    {
        auto* listener = listeners[i];
        if (arrived)
            listener->ConnectedDevice (vid, pid);
        else
            listener->RemovedDevice (vid, pid);
    }
}

void UsbMidiDeviceManager::AssignOutput (std::vector<midiInstancePorts>& pairs, int outputIndex,
                                         const std::string& outputIdentifier)
{
    // With pairs whose outputs are {2, -1, -1}, output 5 goes to the second pair. When no pair is
    // free, the output is dropped.
    auto free = std::find_if (pairs.begin(), pairs.end(), [] (const midiInstancePorts& p) { return p.outputIndex < 0; });
    if (free != pairs.end())
    {
        free->outputIndex = outputIndex;
        free->outputIdentifier = outputIdentifier;
    }
}

UsbMidiDeviceManager* UsbMidiDeviceManager::GetInstance()
{
    return Instance::Get ([] {
        auto* factory = FactorySeam::Installed();
        return factory != nullptr ? (*factory)() : CreatePlatformUsbMidiDeviceManager();
    });
}

void UsbMidiDeviceManager::DeleteInstance()
{
    Instance::Delete();
}

bool UsbMidiDeviceManager::HasInstance()
{
    return Instance::Exists();
}

void UsbMidiDeviceManager::SetInstance (std::unique_ptr<UsbMidiDeviceManager> newInstance)
{
    Instance::Replace (std::move (newInstance));
}

void UsbMidiDeviceManager::SetFactory (Factory factory)
{
    // An empty function installs null, so GetInstance falls back to the platform's manager.
    FactorySeam::Install (factory ? std::make_unique<Factory> (std::move (factory)) : nullptr);
}
