// The macOS system layer of the USB MIDI device manager, and the platform's manager. Built on
// macOS only.
#include "osx/MacDeviceManager.h"
#include "libusb/LibusbBackend.h"

#include <CoreFoundation/CoreFoundation.h>
#include <CoreMIDI/CoreMIDI.h>

#include <vector>

namespace
{
// CFBundleRef points to non-const, so the bundle cast also drops the const of the opaque Object.
CFStringRef asString (IMacMidiSystem::Object o) { return static_cast<CFStringRef> (o); }
CFArrayRef asArray (IMacMidiSystem::Object o) { return static_cast<CFArrayRef> (o); }
CFURLRef asUrl (IMacMidiSystem::Object o) { return static_cast<CFURLRef> (o); }
CFBundleRef asBundle (IMacMidiSystem::Object o) { return static_cast<CFBundleRef> (const_cast<void*> (o)); }

/** CoreMIDI and CoreFoundation, one call per function. */
class MacNativeSystem : public IMacMidiSystem
{
public:
    unsigned long GetNumberOfSources() override { return MIDIGetNumberOfSources(); }
    MidiRef GetSource (unsigned long index) override { return MIDIGetSource (index); }
    unsigned long GetNumberOfDestinations() override { return MIDIGetNumberOfDestinations(); }
    MidiRef GetDestination (unsigned long index) override { return MIDIGetDestination (index); }

    // A failed lookup reports 0, which the manager takes as "no entity".
    MidiRef EndpointGetEntity (MidiRef endpoint) override
    {
        MIDIEntityRef entity = 0;
        return MIDIEndpointGetEntity (endpoint, &entity) == noErr ? entity : 0;
    }

    MidiRef EntityGetDevice (MidiRef entity) override
    {
        MIDIDeviceRef device = 0;
        return MIDIEntityGetDevice (entity, &device) == noErr ? device : 0;
    }

    Object CopyStringProperty (MidiRef object, MidiProperty property) override
    {
        CFStringRef value = nullptr;
        const auto name = property == MidiProperty::manufacturer ? kMIDIPropertyManufacturer : kMIDIPropertyModel;
        // The returned string belongs to the caller, who hands it back through Release.
        return MIDIObjectGetStringProperty (object, name, &value) == noErr ? value : nullptr;
    }

    Object CreateString (const std::string& utf8) override
    {
        // CFStringCreateWithCString returns null when the bytes are not valid UTF-8, so callers
        // check the result before releasing it.
        return CFStringCreateWithCString (kCFAllocatorDefault, utf8.c_str(), kCFStringEncodingUTF8);
    }

    bool GetUtf8 (Object string, std::string& text) override
    {
        // The buffer is sized for the worst-case UTF-8 length of the string plus the terminator,
        // so the conversion fails only for text that cannot be encoded. The std::string copy stops
        // at the first zero byte.
        const CFIndex size = CFStringGetMaximumSizeForEncoding (CFStringGetLength (asString (string)), kCFStringEncodingUTF8) + 1;
        std::vector<char> buffer (static_cast<size_t> (size), 0);
        if (! CFStringGetCString (asString (string), buffer.data(), size, kCFStringEncodingUTF8))
            return false;
        text = buffer.data();
        return true;
    }

    bool GetAscii (Object string, char* buffer, long bufferSize) override
    {
        return CFStringGetCString (asString (string), buffer, bufferSize, kCFStringEncodingASCII);
    }

    long GetArrayCount (Object array) override { return CFArrayGetCount (asArray (array)); }
    Object GetArrayItem (Object array, long index) override { return CFArrayGetValueAtIndex (asArray (array), index); }

    Object CreateFileUrl (const std::string& posixPath) override
    {
        // The path bytes are passed with their length, and true marks the URL as a directory.
        return CFURLCreateFromFileSystemRepresentation (kCFAllocatorDefault, reinterpret_cast<const UInt8*> (posixPath.c_str()),
                                                        static_cast<CFIndex> (posixPath.size()), true);
    }

    Object CreateBundle (Object url) override { return CFBundleCreate (kCFAllocatorDefault, asUrl (url)); }
    Object CopyBundleLocalizations (Object bundle) override { return CFBundleCopyBundleLocalizations (asBundle (bundle)); }
    // A null preference array makes CoreFoundation use the current user's language preferences.
    Object CopyLocalizationsForPreferences (Object localizations) override { return CFBundleCopyLocalizationsForPreferences (asArray (localizations), nullptr); }
    bool LoadExecutable (Object bundle) override { return CFBundleLoadExecutable (asBundle (bundle)); }
    void UnloadExecutable (Object bundle) override { CFBundleUnloadExecutable (asBundle (bundle)); }

    Object CopyLocalizedString (Object bundle, Object key, Object value, Object table) override
    {
        return CFBundleCopyLocalizedString (asBundle (bundle), asString (key), asString (value), asString (table));
    }

    // CFRelease must not receive null, so each caller checks an object before giving it back.
    void Release (Object object) override { CFRelease (object); }
};
} // namespace

/** The macOS manager: libusb for arrivals and removals, CoreMIDI for the ports. */
std::unique_ptr<UsbMidiDeviceManager> CreatePlatformUsbMidiDeviceManager()
{
    // The manager gets the libusb backend for hot-plug events and this system for CoreMIDI and the
    // driver bundle.
    return std::make_unique<MacDeviceManager> (std::make_unique<LibusbBackend>(), std::make_unique<MacNativeSystem>());
}
