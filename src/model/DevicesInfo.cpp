/*
 * Builds the device catalogue from the resource folder's definition files and keeps the connection
 * state of its entries. The constructor scans once. Each regular .json file is read in name order,
 * checked by ReadEntry and turned by makeInfo into an Info holding its name, scan id and USB ids,
 * each masked to 16 bits. After the scan, only setConnection writes: it changes the connection
 * fields of the first entry matching a vendor and product id under the lock, then broadcasts.
 */
#include "model/DevicesInfo.h"
#include "CThreadCheck.h"

#include "CProcessInstance.h"

#include "model/Device.h"
#include "model/JsonReader.h"
#include "model/TextFile.h"
#include "CLog.h"

#include <cmath>

#include "definition/Config.h"

#include <algorithm>

namespace tnv
{
namespace
{
// Keeps the id lists free of repeats: a value already present is not added again, so two
// alternatives with the same product id give one list element.
void addOnce (std::vector<std::uint16_t>& list, std::uint16_t value)
{
    if (std::find (list.begin(), list.end(), value) == list.end())
        list.push_back (value);
}

// Reduces a JSON number to its low 16 bits: for example, 70000 gives 70000 & 0xFFFF = 4464, and
// 3.7 gives 3.
std::uint16_t low16 (const juce::var& v)
{
    // A fraction is truncated; one beyond the 64-bit range (or not a number) counts as 0.
    if (v.isDouble())
    {
        const auto d = static_cast<double> (v);
        // The negated test also catches NaN, which compares false with anything. The 9.0e18 bound
        // stays below the int64 limit, so the cast after it cannot overflow.
        if (! (std::abs (d) < 9.0e18))
            return 0;
        return static_cast<std::uint16_t> (static_cast<juce::int64> (d) & 0xFFFF);
    }
    return static_cast<std::uint16_t> (static_cast<juce::int64> (v) & 0xFFFF);
}

bool isInteger (const juce::var& v)
{
    return v.isInt() || v.isInt64();
}

DevicesInfo::Info makeInfo (const juce::var& definition, int id, const juce::String& fileName)
{
    DevicesInfo::Info info;
    info.name = definition.getProperty ("name", {}).toString();
    info.id = id;
    // A missing usbVendorId reads as 0.
    info.usbVendorId = low16 (definition.getProperty ("usbVendorId", 0));
    info.fileName = fileName;

    if (const auto* alternatives = definition.getProperty ("alternatives", {}).getArray())
    {
        for (const auto& alternative : *alternatives)
        {
            // Each alternative contributes its product id, or 0 when it has none. An entry without
            // an alternatives array keeps an empty list, and setConnection can never match it.
            addOnce (info.usbProductIds, low16 (alternative.getProperty ("usbProductId", 0)));

            // updaterUsbProductId may be a single integer or an array of them. When
            // firmwareUpdater is missing, getProperty yields a void var, which is neither, so
            // nothing is added.
            const auto updaterIds = alternative.getProperty ("firmwareUpdater", {}).getProperty ("updaterUsbProductId", {});
            if (isInteger (updaterIds))
            {
                addOnce (info.updaterUsbProductIds, low16 (updaterIds));
            }
            else if (const auto* array = updaterIds.getArray())
            {
                // Elements that are not int or int64 (a fraction, text, an object) are skipped one
                // by one rather than rejecting the entry.
                for (const auto& v : *array)
                    if (isInteger (v))
                        addOnce (info.updaterUsbProductIds, low16 (v));
            }
        }
    }
    return info;
}
} // namespace

// Delegates so that the default catalogue and a catalogue of a given folder go through the same
// scan.
DevicesInfo::DevicesInfo() : DevicesInfo (kResourceDir()) {}

DevicesInfo::DevicesInfo (const juce::File& resourceFolder)
{
    scan (resourceFolder);
}

DevicesInfo::~DevicesInfo()
{
    // Detaches every listener before the entries and the lock are destroyed.
    removeAllChangeListeners();
}

DevicesInfo* DevicesInfo::GetInstance()
{
    TANDREL_ASSERT_MESSAGE_THREAD();
    return CProcessInstance<DevicesInfo>::Get();
}

void DevicesInfo::DeleteInstance()
{
    TANDREL_ASSERT_MESSAGE_THREAD();
    CProcessInstance<DevicesInfo>::Delete();
}

bool DevicesInfo::HasInstance()
{
    return CProcessInstance<DevicesInfo>::Exists();
}

void DevicesInfo::scan (const juce::File& folder)
{
    // Regular files only: a named pipe or a device would block the scan or never end.
    auto files = folder.findChildFiles (juce::File::findFiles, false, "*.json");
    files.removeIf ([] (const juce::File& file) { return ! TextFile::IsRegular (file); });

    // Folder listings come in no particular order on Linux; name order gives every machine the
    // same device ids.
    std::sort (files.begin(), files.end(),
               [] (const juce::File& a, const juce::File& b) { return a.getFileName() < b.getFileName(); });

    // The id is i + 1 in the sorted list, counted before failures are dropped, so a rejected file
    // leaves a gap. With a.json, a bad b.json and c.json, the ids are 1 and 3.
    for (int i = 0; i < files.size(); ++i)
    {
        const auto& file = files.getReference (i);
        Info info;
        juce::String text;
        // Reading is capped at kDefinitionLimit. Any outcome other than read becomes a failure
        // carrying TextFile's description, handled exactly like a parse error.
        const auto read = TextFile::Read (file, TextFile::kDefinitionLimit, text);
        const auto parsed = read == TextFile::Outcome::read
                                ? ReadEntry (text, i + 1, file.getFileName(), info)
                                : juce::Result::fail (TextFile::Describe (read, file, TextFile::kDefinitionLimit));
        if (parsed.failed())
        {
            // The device leaves the list: its reason goes to the log file as well as to the
            // framework's log (standard output).
            juce::Logger::writeToLog (file.getFileName() + ": " + parsed.getErrorMessage());
            TNV_LOG ("description", LogError, file.getFileName(), ": ", parsed.getErrorMessage());
            continue;
        }
        devices.push_back (std::move (info));
    }
}

juce::Result DevicesInfo::ReadEntry (const juce::String& text, int id, const juce::String& fileName, Info& entry)
{
    juce::var definition;
    // A parse failure is returned unchanged, so the scan logs JsonReader's own message after the
    // file name.
    const auto parsed = JsonReader::Parse (text, definition);
    if (parsed.failed())
        return parsed;

    // A definition the device model refuses is not listed at all.
    const auto memories = Device::CheckNumMemories (JsonReader::GetProperty (definition, "memories"));
    if (memories.failed())
        return memories;

    entry = makeInfo (definition, id, fileName);
    return juce::Result::ok();
}

std::vector<std::pair<juce::String, int>> DevicesInfo::GetConnected() const
{
    std::vector<std::pair<juce::String, int>> result;
    // The lock is held for the whole walk, so the result is one consistent snapshot against
    // setConnection's writes.
    std::lock_guard<std::mutex> lock (connectionLock);
    for (const auto& info : devices)
        if (info.connected)
            result.emplace_back (info.name, info.id);
    return result;
}

std::vector<std::pair<juce::String, int>> DevicesInfo::GetDisconnected() const
{
    std::vector<std::pair<juce::String, int>> result;
    std::lock_guard<std::mutex> lock (connectionLock);
    for (const auto& info : devices)
        if (! info.connected)
            result.emplace_back (info.name, info.id);
    return result;
}

DevicesInfo::Info* DevicesInfo::GetInfo (const juce::String& name)
{
    for (auto& info : devices)
        if (info.name == name) // juce::String comparison is case-sensitive
            return &info;
    return nullptr;
}

DevicesInfo::ConnectionState DevicesInfo::GetConnectionState (const Info& info) const
{
    std::lock_guard<std::mutex> lock (connectionLock);
    return { info.connected, info.connectedProductId };
}

void DevicesInfo::ConnectedDevice (unsigned short vid, unsigned short pid)
{
    setConnection (vid, pid, true);
}

void DevicesInfo::RemovedDevice (unsigned short vid, unsigned short pid)
{
    setConnection (vid, pid, false);
}

void DevicesInfo::setConnection (unsigned short vid, unsigned short pid, bool connected)
{
    // Searches only the alternatives' product ids: the updater ids are not consulted here, so a
    // pid found only among them matches nothing.
    for (auto& info : devices)
    {
        if (info.usbVendorId != vid
            || std::find (info.usbProductIds.begin(), info.usbProductIds.end(), pid) == info.usbProductIds.end())
            continue;

        {
            // Only the two connection fields are written under the lock; sendChangeMessage is
            // called after the lock is released.
            std::lock_guard<std::mutex> lock (connectionLock);
            info.connected = connected;
            // On removal the product id returns to 0xFFFF, the value an entry holds before any
            // connection.
            info.connectedProductId = connected ? pid : 0xFFFF;
        }
        sendChangeMessage();
        // Stops at the first match, so a later entry with the same vendor and product id is never
        // updated. When nothing matches, nothing changes and no change message is sent.
        return;
    }
}
} // namespace tnv
