#pragma once

#include <cstdint>
#include <string>

/** CoreMIDI and CoreFoundation as the macOS USB MIDI device manager uses them: the MIDI
    endpoints with their owning devices, and the localized strings of a driver bundle.

    The real system (MacNativeSystem.cpp, built on macOS only) makes one system call per function;
    tests use a fake. Object references are opaque: a CoreFoundation object is a non-null Object;
    every Object returned by a Create or Copy function belongs to the caller, who gives it back
    with Release. Objects returned by Get functions are borrowed. A MIDI object is a non-zero
    MidiRef.
*/
class IMacMidiSystem
{
public:
    using Object = const void*;
    using MidiRef = std::uint32_t;

    /** The string properties of a MIDI device that the manager reads. */
    enum class MidiProperty { manufacturer, model };

    virtual ~IMacMidiSystem() = default;

    //==============================================================================
    // CoreMIDI
    virtual unsigned long GetNumberOfSources() = 0;
    virtual MidiRef GetSource (unsigned long index) = 0;
    virtual unsigned long GetNumberOfDestinations() = 0;
    virtual MidiRef GetDestination (unsigned long index) = 0;

    /** The entity of an endpoint, 0 when it has none. */
    virtual MidiRef EndpointGetEntity (MidiRef endpoint) = 0;

    /** The device of an entity, 0 when it has none. */
    virtual MidiRef EntityGetDevice (MidiRef entity) = 0;

    /** A copy of a string property of a MIDI object; null when it cannot be read. */
    virtual Object CopyStringProperty (MidiRef object, MidiProperty property) = 0;

    //==============================================================================
    // CoreFoundation strings and arrays
    virtual Object CreateString (const std::string& utf8) = 0;

    /** A string's text in UTF-8; false when it cannot be converted. */
    virtual bool GetUtf8 (Object string, std::string& text) = 0;

    /** A string's text in ASCII into a buffer of bufferSize bytes (terminator included); false
        when it does not fit or cannot be converted. */
    virtual bool GetAscii (Object string, char* buffer, long bufferSize) = 0;

    virtual long GetArrayCount (Object array) = 0;

    /** A borrowed element of an array. */
    virtual Object GetArrayItem (Object array, long index) = 0;

    //==============================================================================
    // CoreFoundation bundles
    /** A file URL from a POSIX path (a directory path). */
    virtual Object CreateFileUrl (const std::string& posixPath) = 0;

    /** The bundle at a URL; null when there is none. */
    virtual Object CreateBundle (Object url) = 0;

    /** Every localization the bundle holds (an array of strings). */
    virtual Object CopyBundleLocalizations (Object bundle) = 0;

    /** The localizations of the given array ordered by the user's language preferences. */
    virtual Object CopyLocalizationsForPreferences (Object localizations) = 0;

    virtual bool LoadExecutable (Object bundle) = 0;
    virtual void UnloadExecutable (Object bundle) = 0;

    /** The bundle's localized string for key in table; value when the table has none. */
    virtual Object CopyLocalizedString (Object bundle, Object key, Object value, Object table) = 0;

    /** Gives back an object obtained from a Create or Copy function. */
    virtual void Release (Object object) = 0;
};
