#include "UsbMidiDeviceManager.h"

#include <algorithm>

/** Creates the platform's manager; defined by the platform layer (usbmidilib/linux here). */
std::unique_ptr<UsbMidiDeviceManager> CreatePlatformUsbMidiDeviceManager();

namespace
{
std::unique_ptr<UsbMidiDeviceManager>& instanceStorage()
{
    static std::unique_ptr<UsbMidiDeviceManager> instance;
    return instance;
}

UsbMidiDeviceManager::Factory& factoryStorage()
{
    static UsbMidiDeviceManager::Factory factory;
    return factory;
}
} // namespace

UsbMidiDeviceManager::~UsbMidiDeviceManager()
{
    listeners.clear();
}

void UsbMidiDeviceManager::AddDeviceSupport (unsigned short vid, unsigned short pid)
{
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

UsbMidiDeviceManager* UsbMidiDeviceManager::GetInstance()
{
    auto& instance = instanceStorage();
    if (instance == nullptr)
    {
        auto& factory = factoryStorage();
        instance = factory ? factory() : CreatePlatformUsbMidiDeviceManager();
    }
    return instance.get();
}

void UsbMidiDeviceManager::DeleteInstance()
{
    // The pointer is cleared before the object goes, so nothing reaches a half-deleted manager.
    auto doomed = std::move (instanceStorage());
    doomed.reset();
}

bool UsbMidiDeviceManager::HasInstance()
{
    return instanceStorage() != nullptr;
}

void UsbMidiDeviceManager::SetInstance (std::unique_ptr<UsbMidiDeviceManager> newInstance)
{
    DeleteInstance();
    instanceStorage() = std::move (newInstance);
}

void UsbMidiDeviceManager::SetFactory (Factory factory)
{
    factoryStorage() = std::move (factory);
}
