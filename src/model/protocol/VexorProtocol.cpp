#include "model/protocol/VexorProtocol.h"

#include "model/Device.h"
#include "model/Editor.h"
#include "model/Item.h"
#include "model/ItemType.h"
#include "model/MidiCommunication.h"
#include "model/Pacing.h"
#include "model/protocol/SysexData.h"
#include "definition/Errors.h"
#include "CLog.h"

namespace tnv
{
namespace
{
    constexpr juce::uint8 kStartCommand = 0x07;
    constexpr juce::uint8 kChunkCommand = 0x08;
    constexpr juce::uint8 kLastChunkCommand = 0x09;
    constexpr int kPumpAfterChunkMs = 1;
    constexpr int kNameLength = 8;
    const char* const kTemplateName = " New Template  ";

    juce::Result forbidden()
    {
        return juce::Result::fail (juce::String (kForbiddenAction));
    }

    /** Writes the template block: records and names of the fixed item layout. */
    class BlockWriter
    {
    public:
        explicit BlockWriter (Device& d) : device (d) {}

        void u8 (int value)   { bytes.push_back ((juce::uint8) (value & 0xff)); }
        void u16 (int value)  { u8 (value); u8 (value >> 8); }
        void u32 (juce::uint32 value)
        {
            for (int shift = 0; shift < 32; shift += 8)
                u8 ((int) (value >> shift));
        }

        void putU16At (size_t offset, int value)
        {
            bytes[offset] = (juce::uint8) (value & 0xff);
            bytes[offset + 1] = (juce::uint8) ((value >> 8) & 0xff);
        }

        void record (int itemId, bool flag)
        {
            auto* item = device.GetItem (itemId);
            if (item == nullptr)
            {
                missing.add (juce::String (itemId));
                for (int i = 0; i < 8; ++i)
                    u8 (0);
                return;
            }

            const auto bytesOfRecord = VexorProtocol::BuildRecord (*item, flag);
            bytes.insert (bytes.end(), bytesOfRecord.begin(), bytesOfRecord.end());
        }

        void name (int itemId)
        {
            juce::String text;
            if (auto* item = device.GetItem (itemId))
                text = item->getName();
            else
                missing.addIfNotAlreadyThere (juce::String (itemId));
            blankOr (text);
        }

        void blankOr (const juce::String& text)
        {
            for (int i = 0; i < kNameLength; ++i)
                u8 (i < text.length() ? (int) (text[i] & 0xff) : 0x20);
        }

        std::vector<juce::uint8> bytes;
        juce::StringArray missing;

    private:
        Device& device;
    };

    bool isBlankInTableOne (int index) { return index >= 38 && index <= 43; }
    bool isWideSetTwoGroup (int index) { return index >= 24 && index <= 29; }
} // namespace

VexorProtocol::VexorProtocol() = default;
VexorProtocol::~VexorProtocol() = default;

juce::Result VexorProtocol::Set (Item*, Field*)          { return forbidden(); }
juce::Result VexorProtocol::SetItem (const Item*)        { return forbidden(); }
juce::Result VexorProtocol::Request (Item*, Field*)      { return forbidden(); }
juce::Result VexorProtocol::Store (int)                  { return forbidden(); }
juce::Result VexorProtocol::Recall (int)                 { return forbidden(); }
juce::Result VexorProtocol::RequestAll()                 { return forbidden(); }

std::array<juce::uint8, 8> VexorProtocol::BuildRecord (const Item& item, bool flag)
{
    const auto* editor = Editor::GetInstance();
    const int itemId = item.GetId();

    // Absent values count as 0 rather than spilling all-ones into their neighbours.
    const auto p = [editor, itemId] (int paramId) { return juce::jmax (0, editor->GetValue (itemId, paramId, false)); };

    juce::String type;
    if (auto* itemType = item.GetItemType())
        type = itemType->GetId();

    int layout = 0;
    if (type == TYPE_SWITCH || type == TYPE_PAD)
        layout = (p (4) << 2) | p (5);
    else if (type == TYPE_PAD_SELECT)
        layout = p (5);
    else if (type == TYPE_ENC)
        layout = (p (3) << 4) | p (5);

    const auto wide = ((juce::uint32) p (6) << 14) | ((juce::uint32) p (7) << 7) | (juce::uint32) p (8);
    return { { (juce::uint8) (flag ? 1 : 0),
               (juce::uint8) (((p (1) << 4) | p (2)) & 0xff),
               (juce::uint8) (layout & 0xff),
               0,
               (juce::uint8) (wide & 0xff),
               (juce::uint8) ((wide >> 8) & 0xff),
               (juce::uint8) ((wide >> 16) & 0xff),
               (juce::uint8) ((wide >> 24) & 0xff) } };
}

juce::String VexorProtocol::ExpectedAcknowledgement (int counter)
{
    const juce::String base (kResponseBaseFormat);
    return base.substring (0, 12) + toHexString (counter & 0x7f) + base.substring (14);
}

juce::String VexorProtocol::GetExpectedResponse() const
{
    const juce::ScopedLock sl (protocolLock);
    return expectedResponse;
}

std::vector<juce::uint8> VexorProtocol::BuildTemplateBlock()
{
    BlockWriter w (*Device::GetInstance());

    // Header: version, name, then the four table offsets filled in below.
    w.u32 (1);
    const juce::String templateName (kTemplateName);
    for (int i = 0; i < 15; ++i)
        w.u8 ((int) templateName[i]);
    w.u8 (0);
    for (int i = 0; i < 4; ++i)
        w.u16 (0);

    // Item section.
    for (int i = 0; i <= 54; ++i)
    {
        if (isBlankInTableOne (i))
            continue;
        w.u8 (i);
        w.u8 (0x01);
        w.record (i, false);
    }

    for (int i = 0; i <= 35; ++i)
    {
        const bool wide = isWideSetTwoGroup (i);
        w.u8 (i);
        w.u8 (wide ? 0x18 : 0x11);
        for (int s = 0; s < (wide ? 8 : 1); ++s)
            w.record (i + 256 + 1024 * s, false);
    }

    for (int i = 0; i <= 7; ++i)
    {
        w.u8 (i);
        w.u8 (0x24);
        for (int s = 0; s <= 4; ++s)
            w.record (i + 512 + 1024 * s, s == 4);
    }

    w.u8 (0x09);
    w.u8 (0x36);
    for (int s = 0; s <= 5; ++s)
        w.record (768 + 1024 * s, false);

    // Name tables.
    w.putU16At (20, (int) w.bytes.size());
    for (int i = 0; i <= 54; ++i)
    {
        if (isBlankInTableOne (i))
            w.blankOr ({});
        else
            w.name (i);
    }

    w.putU16At (22, (int) w.bytes.size());
    for (int i = 0; i <= 35; ++i)
        for (int s = 0; s < (isWideSetTwoGroup (i) ? 8 : 1); ++s)
            w.name (i + 256 + 1024 * s);

    w.putU16At (24, (int) w.bytes.size());
    for (int i = 0; i <= 7; ++i)
        for (int s = 0; s <= 4; ++s)
            w.name (i + 512 + 1024 * s);

    w.putU16At (26, (int) w.bytes.size());
    w.name (768);

    if (! w.missing.isEmpty())
        TNV_LOG ("midi", LogWarning, "Template block: ", w.missing.size(),
                 " item(s) missing from the definition, sent as blank records: ", w.missing.joinIntoString (", "));

    return std::move (w.bytes);
}

//==============================================================================
void VexorProtocol::sendFrame (const SysexData& frame)
{
    {
        const juce::ScopedLock sl (protocolLock);
        expectedResponse = ExpectedAcknowledgement (frame.GetCounter());
        acknowledged = false;
    }

    responseEvent.reset();
    MidiCommunication::GetInstance()->SendMidiMessage (frame.bytes, frame.length);
    WaitForEvidence (kReplyTimeoutMs, [this] { return acknowledged; });
}

juce::Result VexorProtocol::SetAll()
{
    const auto block = BuildTemplateBlock();
    auto* midi = MidiCommunication::GetInstance();

    SysexData::static_request_counter = 0;
    progress = 0.0;
    sendFrame (SysexData (kStartCommand, nullptr, 0, true, -1));

    const int total = (int) block.size();
    const int chunks = (total + kChunkSize - 1) / kChunkSize;
    if (chunks == 0)
    {
        progress = 1.0;
        return juce::Result::ok();
    }

    const double step = 1.0 / (double) chunks;
    for (int j = 0; j < chunks; ++j)
    {
        const bool last = j == chunks - 1;
        const int offset = kChunkSize * j;
        const int size = juce::jmin (kChunkSize, total - offset);

        // Every chunk, the last one included, is checked: a transfer on closed ports never
        // reports success.
        if (! midi->DeviceIsOpened())
            return juce::Result::fail (juce::String (kTransferInterrupted));

        sendFrame (SysexData (last ? kLastChunkCommand : kChunkCommand, block.data() + offset,
                              (juce::uint8) size, true, -1));
        progress = juce::jmin (1.0, progress + step);
        Pacing::Get().PumpMessageLoop (kPumpAfterChunkMs);
    }

    return juce::Result::ok();
}

void VexorProtocol::ProcessResponse (const juce::MidiMessage& message)
{
    const auto text = toHexString (message);
    {
        const juce::ScopedLock sl (protocolLock);
        if (expectedResponse.isEmpty() || ! Match (text, expectedResponse, true))
            return;
        acknowledged = true;
    }
    responseEvent.signal();
}
} // namespace tnv
