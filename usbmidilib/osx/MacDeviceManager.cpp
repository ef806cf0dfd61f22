/*
 * Reports arrivals and removals of declared USB vendor/product pairs and finds the CoreMIDI ports
 * of such a pair. The hot-plug watcher calls DeviceArrived and DeviceLeft on its event thread. An
 * arrival first caches the pair's USB manufacturer and product strings, then the listeners are
 * told. GetDevicePortsIndex compares the cached strings, or the driver's localized default names
 * where they are empty, with the manufacturer and model of the device that owns each CoreMIDI
 * source and destination. devicesMutex guards the string cache and the lookup, and the listener
 * lock is taken only through the base's listener helpers.
 */
#include "osx/MacDeviceManager.h"

#include "CLog.h"

#include <algorithm>

namespace
{
constexpr const char* kDefaultManufacturer = "Generic";
constexpr const char* kDefaultProduct = "USB MIDI Device";
// Appended to the preferred localization to name the strings table, so "en" gives
// "en.lproj/USBMIDILocalizable".
constexpr const char* kTableSuffix = ".lproj/USBMIDILocalizable";
constexpr long kLocalizationNameBuffer = 50; ///< at most 49 characters and the terminator
} // namespace

MacDeviceManager::MacDeviceManager (std::unique_ptr<IUsbBackend> backend, std::unique_ptr<IMacMidiSystem> midiSystem)
    : midi (std::move (midiSystem)),
      watcher (std::move (backend), *this)
{
    if (watcher.Start())
        TNV_LOG ("midi", LogNotice, "USB watcher started: ", static_cast<int> (watcher.CountPresentDevices()), " USB devices present.");
    else
        TNV_LOG ("midi", LogNotice, "USB is not available: no USB MIDI device will be detected.");
}

MacDeviceManager::~MacDeviceManager()
{
    // Stopping the watcher before the list is cleared keeps its event thread from reaching the
    // listeners during teardown.
    watcher.Stop();
    std::lock_guard<std::recursive_mutex> lock (listenersMutex);
    listeners.clear();
}

void MacDeviceManager::AddDeviceSupport (unsigned short vid, unsigned short pid)
{
    // Declare returns how many units of the pair are present now, and each unit is reported as one
    // arrival, so two plugged-in units give two notifications. The strings are read only until one
    // pass caches them.
    const int present = watcher.Declare (vid, pid);
    for (int i = 0; i < present; ++i)
    {
        AddToSeenDevicesfIfNeeded (vid, pid);
        notify (true, vid, pid);
    }
}

void MacDeviceManager::RemoveDeviceSupport (unsigned short vid, unsigned short pid)
{
    // No removal is reported, and the cached strings stay.
    watcher.Undeclare (vid, pid);
}

bool MacDeviceManager::GetSeenDevice (unsigned short vid, unsigned short pid, deviceIdf& strings) const
{
    std::lock_guard<std::mutex> lock (devicesMutex);
    auto found = seenDevices.find (key (vid, pid));
    if (found == seenDevices.end())
        return false;
    strings = found->second;
    return true;
}

void MacDeviceManager::AddToSeenDevicesfIfNeeded (unsigned short vid, unsigned short pid)
{
    {
        std::lock_guard<std::mutex> lock (devicesMutex);
        if (seenDevices.count (key (vid, pid)) != 0)
            return;
    }

    // The device is opened without the lock, so a port lookup meanwhile is not held up.
    UsbDeviceStrings strings;
    if (! watcher.ReadDeviceStrings (vid, pid, strings))
        return;

    std::lock_guard<std::mutex> lock (devicesMutex);
    // When two threads both miss the cache, each reads the strings, and emplace keeps whichever
    // entry went in first.
    seenDevices.emplace (key (vid, pid), deviceIdf { strings.manufacturer, strings.product });
}

// Looks up the default names in the driver bundle's table for the user's first preferred
// localization, with the English names as fallback. Each object obtained from a Create or Copy
// call is released on every path, in the reverse of the order it was obtained, and only names that
// are still empty are changed.
void MacDeviceManager::FillDefaultNames (std::string& manufacturer, std::string& product)
{
    bool filled = false;
    auto* url = midi->CreateFileUrl (kDriverBundlePath);
    auto* bundle = url != nullptr ? midi->CreateBundle (url) : nullptr;

    if (bundle != nullptr)
    {
        auto* all = midi->CopyBundleLocalizations (bundle);
        auto* preferred = all != nullptr ? midi->CopyLocalizationsForPreferences (all) : nullptr;

        char language[kLocalizationNameBuffer] = {};
        // This chain short-circuits. The first preferred localization is used only when the array
        // is non-empty, its name is ASCII and shorter than the buffer, and the name is not empty.
        const bool haveLanguage = preferred != nullptr && midi->GetArrayCount (preferred) > 0
                                  && midi->GetAscii (midi->GetArrayItem (preferred, 0), language, kLocalizationNameBuffer)
                                  && language[0] != 0;

        if (haveLanguage && midi->LoadExecutable (bundle))
        {
            auto* table = midi->CreateString (std::string (language) + kTableSuffix);
            // The key doubles as the value returned when the table lacks it, so a missing entry
            // yields the English text. A failed copy or a failed UTF-8 conversion also falls back
            // to that text.
            const auto localized = [&] (const char* text)
            {
                std::string result = text;
                auto* keyString = midi->CreateString (text);
                auto* value = midi->CopyLocalizedString (bundle, keyString, keyString, table);
                if (value == nullptr || ! midi->GetUtf8 (value, result))
                    result = text;
                if (value != nullptr)
                    midi->Release (value);
                if (keyString != nullptr)
                    midi->Release (keyString);
                return result;
            };

            if (product.empty())
                product = localized (kDefaultProduct);
            if (manufacturer.empty())
                manufacturer = localized (kDefaultManufacturer);
            // Both names are non-empty once the lookups ran, so the block below only covers
            // earlier failures: no bundle, no usable localization, or an executable that did not
            // load.
            filled = true;

            if (table != nullptr)
                midi->Release (table);
            midi->UnloadExecutable (bundle);
        }

        if (preferred != nullptr)
            midi->Release (preferred);
        if (all != nullptr)
            midi->Release (all);
        midi->Release (bundle);
    }
    if (url != nullptr)
        midi->Release (url);

    if (! filled)
    {
        if (product.empty())
            product = kDefaultProduct;
        if (manufacturer.empty())
            manufacturer = kDefaultManufacturer;
    }
}

std::string MacDeviceManager::ReadProperty (IMacMidiSystem::MidiRef device, IMacMidiSystem::MidiProperty property)
{
    std::string text;
    if (auto* value = midi->CopyStringProperty (device, property))
    {
        if (! midi->GetUtf8 (value, text))
            text.clear();
        midi->Release (value);
    }
    return text;
}

bool MacDeviceManager::GetEndpointDevice (IMacMidiSystem::MidiRef endpoint, std::string& manufacturer, std::string& model)
{
    const auto entity = endpoint != 0 ? midi->EndpointGetEntity (endpoint) : 0;
    const auto device = entity != 0 ? midi->EntityGetDevice (entity) : 0;
    if (device == 0)
        return false;
    manufacturer = ReadProperty (device, IMacMidiSystem::MidiProperty::manufacturer);
    model = ReadProperty (device, IMacMidiSystem::MidiProperty::model);
    return true;
}

std::vector<UsbMidiDeviceManager::midiInstancePorts> MacDeviceManager::GetDevicePortsIndex (unsigned short vid, unsigned short pid)
{
    std::vector<midiInstancePorts> pairs;
    if (midi == nullptr)
        return pairs;

    // The device lock is held through the whole CoreMIDI walk, so cache writes in
    // AddToSeenDevicesfIfNeeded wait until it is done.
    std::lock_guard<std::mutex> lock (devicesMutex);
    std::string wantedManufacturer, wantedProduct;
    auto seen = seenDevices.find (key (vid, pid));
    if (seen != seenDevices.end())
    {
        wantedManufacturer = seen->second.manufacturer;
        wantedProduct = seen->second.product;
    }
    // Only an empty name is replaced. A pair cached with a manufacturer but no product keeps that
    // manufacturer and gets the localized default product, and a pair never seen gets both
    // defaults.
    if (wantedManufacturer.empty() || wantedProduct.empty())
        FillDefaultNames (wantedManufacturer, wantedProduct);

    const auto matches = [&] (IMacMidiSystem::MidiRef endpoint)
    {
        std::string manufacturer, model;
        return GetEndpointDevice (endpoint, manufacturer, model) && manufacturer == wantedManufacturer && model == wantedProduct;
    };

    const auto sources = midi->GetNumberOfSources();
    for (unsigned long i = 0; i < sources; ++i)
        if (matches (midi->GetSource (i)))
            pairs.push_back ({ static_cast<int> (i), -1, {}, {} });

    const auto destinations = midi->GetNumberOfDestinations();
    for (unsigned long j = 0; j < destinations; ++j)
    {
        if (! matches (midi->GetDestination (j)))
            continue;
        // Matching destinations are placed by the base's AssignOutput among the entries built from
        // the sources.
        AssignOutput (pairs, static_cast<int> (j));
    }
    return pairs;
}

void MacDeviceManager::AddListener (Listener* listener)
{
    AddListenerLocked (listener, listenersMutex);
}

void MacDeviceManager::RemoveListener (Listener* listener)
{
    RemoveListenerLocked (listener, listenersMutex);
}

void MacDeviceManager::DeviceArrived (unsigned short vid, unsigned short pid)
{
    // The watcher calls this after the USB library's event handling has returned, so the device
    // may be opened here.
    AddToSeenDevicesfIfNeeded (vid, pid);
    // Listeners are told even when the strings could not be read; GetDevicePortsIndex then looks
    // the pair up under the default names.
    notify (true, vid, pid);
}

void MacDeviceManager::DeviceLeft (unsigned short vid, unsigned short pid)
{
    notify (false, vid, pid); // the cached strings stay
}

void MacDeviceManager::notify (bool arrived, unsigned short vid, unsigned short pid)
{
    CallListenersLocked (arrived, vid, pid, listenersMutex);
}
