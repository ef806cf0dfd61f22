#pragma once

#include "linux/IMidiPortDirectory.h"

#include <juce_core/juce_core.h>

#include <functional>

/** The MIDI ports the framework lists on Linux, each mapped to its USB device: the port's
    identifier ("client-port" of the ALSA sequencer) gives the sequencer client, the client its
    sound card, and the card's "usbid" file, published by the kernel's USB audio driver under
    /proc/asound, the vendor and product id. Ports of other clients (software ports, cards that
    are not USB) are not USB ports.

    Each of the three lookups can be replaced (tests); the defaults use the framework, the ALSA
    sequencer and /proc/asound. ALSA's own error printer is silenced: on a machine without sound
    devices the lookups simply find nothing.
*/
class AlsaMidiPortDirectory : public IMidiPortDirectory
{
public:
    struct Lookups
    {
        /** Identifiers of the framework's MIDI inputs (true) or outputs (false), in list order. */
        std::function<juce::StringArray (bool inputs)> listIdentifiers;
        /** Sound card number of a sequencer client, -1 when it has none. */
        std::function<int (int client)> cardOfClient;
        /** The folder holding "card<N>/usbid". */
        juce::File procAsound { "/proc/asound" };
    };

    AlsaMidiPortDirectory();
    explicit AlsaMidiPortDirectory (Lookups lookups);
    ~AlsaMidiPortDirectory() override;

    std::vector<Port> ListInputs() override;
    std::vector<Port> ListOutputs() override;

    /** Reads a "usbid" text ("1234:abcd", hexadecimal); false when it is not one. */
    static bool ParseUsbId (const juce::String& text, unsigned short& vendorId, unsigned short& productId);

    /** The sequencer client of a framework port identifier ("20-0" gives 20), -1 when malformed. */
    static int ClientOfIdentifier (const juce::String& identifier);

    /** Routes ALSA's error messages nowhere (process-wide; idempotent). */
    static void SilenceAlsaErrors();

private:
    std::vector<Port> list (bool inputs);

    Lookups lookups;
};
