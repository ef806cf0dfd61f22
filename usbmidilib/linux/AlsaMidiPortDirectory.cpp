/*
 * Maps each framework MIDI port identifier to USB ids. ClientOfIdentifier extracts the sequencer
 * client, the card lookup gives that client's sound card, and ParseUsbId reads the card's usbid
 * file under the configured folder. The identifier listing and the card lookup can be injected;
 * when no card lookup is given, a sequencer handle is opened for the length of one listing. Within
 * a listing each card's result is cached, so ports on the same card share its USB ids.
 */
#include "linux/AlsaMidiPortDirectory.h"

#include <juce_audio_devices/juce_audio_devices.h>

#include <alsa/asoundlib.h>

#include <map>

namespace
{
// Accepts every ALSA error message and discards it.
void silentAlsaErrorHandler (const char*, int, const char*, int, const char*, ...) {}

juce::StringArray frameworkIdentifiers (bool inputs)
{
    juce::StringArray ids;
    const auto devices = inputs ? juce::MidiInput::getAvailableDevices() : juce::MidiOutput::getAvailableDevices();
    for (const auto& d : devices)
        ids.add (d.identifier);
    return ids;
}

/** Looks the card of every client up through a sequencer handle of its own, opened per call. */
class SequencerCardLookup
{
public:
    SequencerCardLookup()
    {
        AlsaMidiPortDirectory::SilenceAlsaErrors();
        // The handle serves only client info queries; if opening fails, seq stays null and every
        // lookup gives -1.
        if (snd_seq_open (&seq, "default", SND_SEQ_OPEN_OUTPUT, 0) != 0)
            seq = nullptr;
    }

    ~SequencerCardLookup()
    {
        if (seq != nullptr)
            snd_seq_close (seq);
    }

    SequencerCardLookup (const SequencerCardLookup&) = delete;
    SequencerCardLookup& operator= (const SequencerCardLookup&) = delete;

    int cardOf (int client) const
    {
        if (seq == nullptr || client < 0)
            return -1;
        snd_seq_client_info_t* info = nullptr;
        // The client info structure is allocated and freed on each call.
        if (snd_seq_client_info_malloc (&info) != 0)
            return -1;
        int card = -1;
        if (snd_seq_get_any_client_info (seq, client, info) == 0)
            card = snd_seq_client_info_get_card (info);
        snd_seq_client_info_free (info);
        return card;
    }

private:
    snd_seq_t* seq = nullptr;
};
} // namespace

AlsaMidiPortDirectory::AlsaMidiPortDirectory() : AlsaMidiPortDirectory (Lookups {}) {}

AlsaMidiPortDirectory::AlsaMidiPortDirectory (Lookups l) : lookups (std::move (l))
{
    SilenceAlsaErrors();
    if (! lookups.listIdentifiers)
        lookups.listIdentifiers = frameworkIdentifiers;
}

AlsaMidiPortDirectory::~AlsaMidiPortDirectory() = default;

void AlsaMidiPortDirectory::SilenceAlsaErrors()
{
    snd_lib_error_set_handler (&silentAlsaErrorHandler);
}

bool AlsaMidiPortDirectory::ParseUsbId (const juce::String& text, unsigned short& vendorId, unsigned short& productId)
{
    // trim removes the trailing newline that file contents carry.
    const auto trimmed = text.trim();
    const auto colon = trimmed.indexOfChar (':');
    // A result below 1 covers both a missing colon (-1) and an empty vendor part (0).
    if (colon < 1)
        return false;

    const auto vendor = trimmed.substring (0, colon);
    const auto product = trimmed.substring (colon + 1);
    const auto isHex16 = [] (const juce::String& s)
    {
        // At most four hex digits, so each value fits in 16 bits: "0582:0012" gives 0x0582 and
        // 0x0012, and "12345:1" is rejected.
        return s.isNotEmpty() && s.length() <= 4 && s.containsOnly ("0123456789abcdefABCDEF");
    };
    if (! isHex16 (vendor) || ! isHex16 (product))
        return false;

    vendorId = static_cast<unsigned short> (vendor.getHexValue32());
    productId = static_cast<unsigned short> (product.getHexValue32());
    return true;
}

int AlsaMidiPortDirectory::ClientOfIdentifier (const juce::String& identifier)
{
    const auto dash = identifier.indexOfChar ('-');
    // Rejects an identifier with no dash or with an empty client part.
    if (dash < 1)
        return -1;
    const auto client = identifier.substring (0, dash);
    const auto port = identifier.substring (dash + 1);
    // At most six digits keeps getIntValue within int; the port must be all digits, so "20-0-1" is
    // rejected.
    if (! client.containsOnly ("0123456789") || port.isEmpty() || ! port.containsOnly ("0123456789") || client.length() > 6)
        return -1;
    return client.getIntValue();
}

std::vector<IMidiPortDirectory::Port> AlsaMidiPortDirectory::list (bool inputs)
{
    const auto identifiers = lookups.listIdentifiers (inputs);

    // The sequencer is created only when no lookup was injected and there is a port to resolve.
    // The lambda captures it by reference, and it lives until list returns.
    std::unique_ptr<SequencerCardLookup> sequencer;
    auto cardOf = lookups.cardOfClient;
    if (! cardOf && ! identifiers.isEmpty())
    {
        sequencer = std::make_unique<SequencerCardLookup>();
        cardOf = [&sequencer] (int client) { return sequencer->cardOf (client); };
    }

    // For example, two ports of a client on card 1 read card1/usbid once; a card without a
    // readable usbid is cached as non-USB too.
    std::map<int, Port> cardPorts; // each card's usbid is read once per listing
    std::vector<Port> ports;
    ports.reserve (static_cast<size_t> (identifiers.size()));

    for (const auto& identifier : identifiers)
    {
        Port port;
        const int client = ClientOfIdentifier (identifier);
        const int card = client >= 0 ? cardOf (client) : -1;
        if (card >= 0)
        {
            auto found = cardPorts.find (card);
            if (found == cardPorts.end())
            {
                Port cardPort;
                const auto usbid = lookups.procAsound.getChildFile ("card" + juce::String (card)).getChildFile ("usbid");
                if (usbid.existsAsFile())
                    cardPort.isUsb = ParseUsbId (usbid.loadFileAsString(), cardPort.vendorId, cardPort.productId);
                found = cardPorts.emplace (card, cardPort).first;
            }
            // Copies the card's USB fields, and the identifier is set below; a port without a card
            // keeps a default, non-USB Port.
            port = found->second;
        }
        port.identifier = identifier.toStdString();
        ports.push_back (port);
    }
    return ports;
}

std::vector<IMidiPortDirectory::Port> AlsaMidiPortDirectory::ListInputs()  { return list (true); }
std::vector<IMidiPortDirectory::Port> AlsaMidiPortDirectory::ListOutputs() { return list (false); }
