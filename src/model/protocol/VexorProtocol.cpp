/*
 * Implements the Vexor protocol, which sends a whole template in one transfer; its set, request,
 * store, recall and request-all calls fail with the forbidden-action error. SetAll builds the
 * template block through BlockWriter and BuildRecord, resets the request counter and sends a start
 * frame. It then sends the block in encoded chunks. Each frame goes through sendFrame, which
 * records the acknowledgement expected for the frame's counter and waits up to kReplyTimeoutMs.
 * ProcessResponse matches incoming messages against that text under protocolLock and signals
 * responseEvent on a match.
 */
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

    // Layout of the template block. Header: version, the 15-character name and a 00 byte, then
    // the offsets of the four name tables.
    constexpr juce::uint32 kBlockVersion = 1;
    constexpr int kTemplateNameLength = 15;
    constexpr size_t kNameTableOffsetsAt = 20; ///< then 22, 24, 26: one 16-bit offset per table

    // Items are addressed as index + 256 x group + 1024 x sub-index.
    constexpr int kGroupStride = 256;
    constexpr int kSubIndexStride = 1024;
    // For example, index 5, group 1 and sub-index 3 give 5 + 256 + 3072 = 3333.
    int itemIdOf (int index, int group, int subIndex) { return index + kGroupStride * group + kSubIndexStride * subIndex; }

    // Set 1 (group 0): one record per index 0 to 54; 38 to 43 are left out (blank names).
    constexpr int kSetOneLastIndex = 54;
    constexpr int kSetOneFirstBlank = 38, kSetOneLastBlank = 43;
    constexpr juce::uint8 kSetOneCode = 0x01;

    // Set 2 (group 1): index 0 to 35; the wide indexes 24 to 29 carry eight records, the others one.
    constexpr int kSetTwoLastIndex = 35;
    constexpr int kSetTwoFirstWide = 24, kSetTwoLastWide = 29;
    constexpr int kSetTwoWideRecords = 8;
    constexpr juce::uint8 kSetTwoCode = 0x11, kSetTwoWideCode = 0x18;

    // Set 3 (group 2): index 0 to 7, five records each, the fifth flagged.
    constexpr int kSetThreeLastIndex = 7;
    constexpr int kSetThreeRecords = 5;
    constexpr juce::uint8 kSetThreeCode = 0x24;

    // Set 4 (group 3): one header (09, 36) and six records of index 0.
    constexpr juce::uint8 kSetFourIndex = 0x09, kSetFourCode = 0x36;
    constexpr int kSetFourRecords = 6;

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
        // Multi-byte values are written low byte first.
        void u16 (int value)  { u8 (value); u8 (value >> 8); }
        void u32 (juce::uint32 value)
        {
            for (int shift = 0; shift < 32; shift += 8)
                u8 ((int) (value >> shift));
        }

        // Overwrites bytes already written, so the offset must lie inside the block; it is used
        // for the header's table-offset placeholders.
        void putU16At (size_t offset, int value)
        {
            bytes[offset] = (juce::uint8) (value & 0xff);
            bytes[offset + 1] = (juce::uint8) ((value >> 8) & 0xff);
        }

        // A missing item still takes eight zero bytes, so every later record keeps its fixed
        // position; its id is kept for the warning.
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

        // addIfNotAlreadyThere avoids listing an id twice when record has already noted it as
        // missing.
        void name (int itemId)
        {
            juce::String text;
            if (auto* item = device.GetItem (itemId))
                text = item->getName();
            else
                missing.addIfNotAlreadyThere (juce::String (itemId));
            blankOr (text);
        }

        // Names are cut or padded with spaces to eight bytes, and only the low byte of each
        // character is kept.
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

    bool isBlankInTableOne (int index) { return index >= kSetOneFirstBlank && index <= kSetOneLastBlank; }
    bool isWideSetTwoGroup (int index) { return index >= kSetTwoFirstWide && index <= kSetTwoLastWide; }
    int setTwoRecords (int index) { return isWideSetTwoGroup (index) ? kSetTwoWideRecords : 1; }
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
    // Switches and pads put p4 from bit 2 up and p5 below it, so p4 = 1 and p5 = 2 give 6.
    // Encoders put p3 from bit 4 up; other types give 0.
    if (type == TYPE_SWITCH || type == TYPE_PAD)
        layout = (p (4) << 2) | p (5);
    else if (type == TYPE_PAD_SELECT)
        layout = p (5);
    else if (type == TYPE_ENC)
        layout = (p (3) << 4) | p (5);

    // p6, p7 and p8 are packed seven bits each. For example, 1, 2 and 3 give 16384 + 256 + 3 =
    // 0x4103, stored low byte first in bytes 4 to 7.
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
    // Hex characters 12 and 13 of the base are replaced by the counter, masked to 7 bits.
    return base.substring (0, 12) + toHexString (counter & 0x7f) + base.substring (14);
}

juce::String VexorProtocol::GetExpectedResponse() const
{
    // The lock is needed because sendFrame replaces the text while responses are being matched
    // against it.
    const juce::ScopedLock sl (protocolLock);
    return expectedResponse;
}

std::vector<juce::uint8> VexorProtocol::BuildTemplateBlock()
{
    BlockWriter w (*Device::GetInstance());

    // Header: version, name, then the four table offsets filled in below.
    w.u32 (kBlockVersion);
    const juce::String templateName (kTemplateName);
    for (int i = 0; i < kTemplateNameLength; ++i)
        w.u8 ((int) templateName[i]);
    w.u8 (0);
    for (int table = 0; table < 4; ++table)
        w.u16 (0);
    // 4 version bytes, 15 name bytes, one zero byte and four 2-byte offsets make 28 bytes, which
    // the assertion checks against kHeaderSize.
    jassert (w.bytes.size() == (size_t) kHeaderSize);

    // Item section.
    for (int i = 0; i <= kSetOneLastIndex; ++i)
    {
        // 55 indexes minus the six blanks leave 49 entries, each an index byte, a code byte and an
        // 8-byte record.
        if (isBlankInTableOne (i))
            continue;
        w.u8 (i);
        w.u8 (kSetOneCode);
        w.record (itemIdOf (i, 0, 0), false);
    }

    for (int i = 0; i <= kSetTwoLastIndex; ++i)
    {
        w.u8 (i);
        w.u8 (isWideSetTwoGroup (i) ? kSetTwoWideCode : kSetTwoCode);
        // Indexes 24 to 29 give code 0x18 and eight records with sub-indexes 0 to 7; the others
        // give one.
        for (int s = 0; s < setTwoRecords (i); ++s)
            w.record (itemIdOf (i, 1, s), false);
    }

    for (int i = 0; i <= kSetThreeLastIndex; ++i)
    {
        w.u8 (i);
        w.u8 (kSetThreeCode);
        for (int s = 0; s < kSetThreeRecords; ++s)
            w.record (itemIdOf (i, 2, s), s == kSetThreeRecords - 1);
    }

    w.u8 (kSetFourIndex);
    w.u8 (kSetFourCode);
    for (int s = 0; s < kSetFourRecords; ++s)
        w.record (itemIdOf (0, 3, s), false);

    // Name tables.
    w.putU16At (kNameTableOffsetsAt, (int) w.bytes.size());
    for (int i = 0; i <= kSetOneLastIndex; ++i)
    {
        // Blank indexes still take eight spaces here, so this table keeps one name per index 0 to
        // 54, unlike the records, which skip them.
        if (isBlankInTableOne (i))
            w.blankOr ({});
        else
            w.name (itemIdOf (i, 0, 0));
    }

    w.putU16At (kNameTableOffsetsAt + 2, (int) w.bytes.size());
    for (int i = 0; i <= kSetTwoLastIndex; ++i)
        for (int s = 0; s < setTwoRecords (i); ++s)
            w.name (itemIdOf (i, 1, s));

    w.putU16At (kNameTableOffsetsAt + 4, (int) w.bytes.size());
    for (int i = 0; i <= kSetThreeLastIndex; ++i)
        for (int s = 0; s < kSetThreeRecords; ++s)
            w.name (itemIdOf (i, 2, s));

    w.putU16At (kNameTableOffsetsAt + 6, (int) w.bytes.size());
    // Set four has six records but only one name, that of sub-index 0.
    w.name (itemIdOf (0, 3, 0));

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
        // The expected text is set and the flag cleared before the frame goes out, so an immediate
        // reply is matched against the right counter.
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

    // Resetting the counter gives the start frame counter 0 and the chunks 1, 2 and so on.
    SysexData::static_request_counter = 0;
    progress = 0.0;
    sendFrame (SysexData (kStartCommand, nullptr, 0, true, -1));

    const int total = (int) block.size();
    // Ceiling division: for example, 60 bytes in chunks of 25 make 3 chunks, the last one holding
    // 10. A kChunkSize above 28 would make Build refuse each encoded frame.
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
        // jmin keeps rounding in the added steps from pushing progress past 1.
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
        // Nothing counts as an acknowledgement before a frame has been sent, because
        // expectedResponse stays empty until then.
        if (expectedResponse.isEmpty() || ! Match (text, expectedResponse, true))
            return;
        acknowledged = true;
    }
    // The event is signalled outside the lock, after acknowledged is set, so the waiting check
    // sees the flag.
    responseEvent.signal();
}
} // namespace tnv
