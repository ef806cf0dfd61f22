/*
 * Carries out the transfers shared by the per-value protocols and recognises the replies to them.
 * Set messages go out one at a time, with a short pump of the message loop after each. Request,
 * RequestAll and ConfirmTransfer all go through exchange. For each try, exchange builds the
 * expected Response, installs it under the lock, resets the event, sends, and then waits.
 * ProcessResponse runs on the input side: it matches incoming text against that pattern, collects
 * (item id, value) pairs, marks the response answered and signals the event. A Tally per transfer
 * lets concludeTransfer turn a transfer in which no request was answered into an interruption.
 */
#include "model/protocol/OrvalenProtocol.h"

#include "model/Device.h"
#include "model/Field.h"
#include "model/Item.h"
#include "model/MidiCommunication.h"
#include "model/Pacing.h"
#include "definition/Errors.h"
#include "CLog.h"

#include <algorithm>

namespace tnv
{
namespace
{
    // Milliseconds the message loop is pumped after each set message, so that the message thread
    // keeps handling events during a long transfer.
    constexpr int kPumpAfterSetMs = 2;
    // Milliseconds the message loop is pumped after each single or bulk read.
    constexpr int kPumpAfterReadMs = 1;

    // The failure used for closed ports and for transfers that got no answer at all; callers can
    // tell it apart by its kTransferInterrupted text.
    juce::Result interrupted()
    {
        return juce::Result::fail (juce::String (kTransferInterrupted));
    }

    /** The failure of a message that the MIDI communication refused on open ports: the
        subclass built a text that is no message (an id or value outside what its format can
        carry, such as a value absent from the editor). */
    juce::Result invalidMessage (const juce::String& what)
    {
        const auto text = what + " cannot be sent: its MIDI message is invalid.";
        TNV_LOG ("midi", LogError, text);
        return juce::Result::fail (text);
    }

    // Example: valueOf (5, 2) gives "The value of id 5, parameter 2", which invalidMessage then
    // extends into its full sentence.
    juce::String valueOf (int id, int paramId)
    {
        return "The value of id " + juce::String (id) + ", parameter " + juce::String (paramId);
    }
} // namespace

OrvalenProtocol::OrvalenProtocol() = default;
OrvalenProtocol::~OrvalenProtocol() = default;

juce::String OrvalenProtocol::Normalise (const juce::String& text)
{
    // Example: "F0 7D-1a" becomes "f0 7d-1a" after lowering and then "f07d1a", because the space
    // and the dash are not among the kept characters.
    return text.toLowerCase().retainCharacters ("0123456789abcdef?*");
}

OrvalenProtocol::Response OrvalenProtocol::GetResponse() const
{
    // Taking the lock means the copy is never a mix of two states while ProcessResponse is writing
    // into the response.
    const juce::ScopedLock sl (protocolLock);
    return response;
}

void OrvalenProtocol::SetResponse (Response expected)
{
    // Clearing happens before the swap, so pairs and the answered flag from an earlier try or
    // request can never carry over into this one.
    expected.replyValues.clear();
    expected.answered = false;
    const juce::ScopedLock sl (protocolLock);
    response = std::move (expected);
}

int OrvalenProtocol::AddressOf (const Item* item, const Field* field)
{
    // Example: an item with id 4 gives 4; a null item or an item with id -1 gives the field's
    // global parameter id; with both null the result is -1.
    if (item != nullptr && item->GetId() >= 0)
        return item->GetId();
    return field != nullptr ? field->GetGlobalParamId() : -1;
}

//==============================================================================
juce::Result OrvalenProtocol::Set (Item* item, Field* field)
{
    if (field == nullptr)
        return juce::Result::fail ("No field to send.");
    return Set (AddressOf (item, field), field->GetParamId());
}

juce::Result OrvalenProtocol::Set (int id, int paramId)
{
    auto* midi = MidiCommunication::GetInstance();
    // The port check comes before GetSetCommandFormat, so no message text is built when the ports
    // are closed.
    if (! midi->DeviceIsOpened())
        return interrupted();

    // The ports were open just now, on this thread: a refusal can only be the message's.
    if (! midi->SendMidiMessage (GetSetCommandFormat (id, paramId)))
        return invalidMessage (valueOf (id, paramId));
    return juce::Result::ok();
}

juce::Result OrvalenProtocol::SetItem (const Item* item)
{
    if (item == nullptr)
        return juce::Result::ok();
    return sendValues (Editor::GetInstance()->GetItemValuesIds (item));
}

juce::Result OrvalenProtocol::SetAll()
{
    return sendValues (Editor::GetInstance()->GetValueIds());
}

juce::Result OrvalenProtocol::sendValues (const std::vector<Editor::ValueId>& values)
{
    // Progress restarts at zero for every call; an empty list reports 1.0 at once, so observers
    // still see completion.
    progress = 0.0;
    if (values.empty())
    {
        progress = 1.0;
        return juce::Result::ok();
    }

    const double total = (double) values.size();
    double done = 0.0;
    for (const auto& value : values)
    {
        // The first failure ends the loop and the remaining values are not sent; for example, if
        // the third of 4 values fails, progress stays at 0.5.
        auto result = Set (value.id, value.paramId);
        if (result.failed())
            return result;

        // Example: with 4 values, progress moves through 0.25, 0.5, 0.75 and 1.0.
        progress = ++done / total;
        Pacing::Get().PumpMessageLoop (kPumpAfterSetMs);
    }
    return juce::Result::ok();
}

//==============================================================================
OrvalenProtocol::Exchange OrvalenProtocol::exchange (const std::function<juce::String (Response&)>& build)
{
    // Each try calls build again, so the pattern and positions that were advanced by an earlier
    // reply are restored before the next send.
    for (int attempt = 0; attempt < kRequestTries; ++attempt)
    {
        // The expected reply is built here, on the message thread, and only then handed to the
        // reply handler as a whole, before the event is reset and the request goes out.
        Response expected;
        const auto message = build (expected);
        SetResponse (std::move (expected));

        // A message refused while the ports are open is no message at all. On closed ports the
        // request runs its course: the identity check after the tries reports the interruption.
        responseEvent.reset();
        auto* midi = MidiCommunication::GetInstance();
        // A refusal while the ports are closed falls through to the wait, which times out; the
        // caller's connection check then reports the interruption.
        if (! midi->SendMidiMessage (message) && midi->DeviceIsOpened())
            return Exchange::notSent;

        // A try that times out moves on to the next one; only the answered flag set by
        // ProcessResponse counts as evidence.
        if (WaitForEvidence (kReplyTimeoutMs, [this] { return response.answered; }))
            return Exchange::answered;
    }
    return Exchange::unanswered;
}

juce::Result OrvalenProtocol::checkStillConnected()
{
    // The connection check separates a silent device, which leaves the transfer going, from closed
    // ports, which end it as interrupted.
    if (VerifyConnection (false))
        return juce::Result::ok();

    TNV_LOG ("midi", LogWarning, "Midi ports were closed during transfer.");
    return interrupted();
}

juce::Result OrvalenProtocol::Request (Item* item, Field* field)
{
    if (field == nullptr)
        return juce::Result::fail ("No field to read.");
    return Request (AddressOf (item, field), field->GetParamId());
}

juce::Result OrvalenProtocol::Request (int id, int paramId)
{
    // The answered flag is dropped here; a single request reports only its result.
    bool answered = false;
    return requestValue (id, paramId, answered);
}

juce::Result OrvalenProtocol::requestValue (int id, int paramId, bool& answered)
{
    // The flag is reset first, so it is false on every early return.
    answered = false;
    const auto outcome = exchange ([this, id, paramId] (Response& expected) { return GetRequestCommandFormat (id, paramId, expected); });
    if (outcome == Exchange::notSent)
        return invalidMessage ("The request of id " + juce::String (id) + ", parameter " + juce::String (paramId));

    if (outcome == Exchange::answered)
    {
        answered = true;
        bool hasValue = false;
        int value = 0;
        {
            const juce::ScopedLock sl (protocolLock);
            if (! response.replyValues.empty())
            {
                hasValue = true;
                // Only the first matching reply's value is used; any further pairs collected in
                // the same try are ignored.
                value = response.replyValues.front().second;
            }
        }

        // A matching reply without a value position ends the wait but carries nothing to store.
        if (hasValue)
            Editor::GetInstance()->SetValue (id, paramId, IsGlobal (paramId), value);
        return juce::Result::ok();
    }

    TNV_LOG ("midi", LogWarning, "Timeout on ItemID ", id, " ParamID ", paramId,
             " ! Expected response: ", GetResponse().pattern);
    // An unanswered request that still finds the ports open returns ok, so a single silent value
    // does not fail the read.
    return checkStillConnected();
}

juce::Result OrvalenProtocol::RequestAll()
{
    const auto values = Editor::GetInstance()->GetValueIds();
    const Device::Bulk bulk = Device::GetInstance()->GetBulk();
    Tally tally;

    // Progress counts values read; with no values there is nothing to divide by.
    progress = 0.0;
    const double total = (double) values.size();
    double done = 0.0;
    // The progress is clamped because bulk replies can deliver more pairs than the editor has
    // values; for example, 12 pairs against a total of 10 gives 1.0, not 1.2.
    const auto advance = [&] (double count)
    {
        done += count;
        if (total > 0.0)
            progress = juce::jmin (1.0, done / total);
    };

    if (bulk.enabled)
    {
        for (const int paramId : bulk.paramIds)
        {
            const auto outcome = exchange ([this, paramId] (Response& expected) { return GetBulkRequestCommandFormat (paramId, expected); });
            if (outcome == Exchange::notSent)
                return concludeTransfer ("read", tally, invalidMessage ("The bulk request of parameter " + juce::String (paramId)));

            // A bulk request counts once in the tally, however many pairs its reply carried.
            tally.Count (outcome == Exchange::answered);
            if (outcome == Exchange::answered)
            {
                std::vector<std::pair<int, int>> pairs;
                {
                    const juce::ScopedLock sl (protocolLock);
                    // The pairs are copied under the lock and written into the editor outside it,
                    // so ProcessResponse is not held up by editor updates.
                    pairs = response.replyValues;
                }

                const bool global = IsGlobal (paramId);
                for (const auto& [id, value] : pairs)
                    Editor::GetInstance()->SetValue (id, paramId, global, value);

                advance ((double) pairs.size());
            }
            else
            {
                TNV_LOG ("midi", LogWarning, "Timeout on bulk request, ParamID ", paramId,
                         " ! Expected response: ", GetResponse().pattern);
                // An unanswered bulk request with the ports still open lets the loop go on; its
                // values keep their editor values.
                auto result = checkStillConnected();
                if (result.failed())
                    return concludeTransfer ("read", tally, result);
            }

            Pacing::Get().PumpMessageLoop (kPumpAfterReadMs);
        }
    }

    for (const auto& value : values)
    {
        // Values of a bulk parameter are skipped even when that bulk request went unanswered.
        if (bulk.enabled && bulk.paramIds.count (value.paramId) > 0)
            continue;

        bool answered = false;
        auto result = requestValue (value.id, value.paramId, answered);
        // requestValue fails only on an invalid message or a lost connection; the tally up to that
        // point is still logged.
        if (result.failed())
            return concludeTransfer ("read", tally, result);
        tally.Count (answered);

        advance (1.0);
        Pacing::Get().PumpMessageLoop (kPumpAfterReadMs);
    }

    // Bulk replies need not count one value per value of the editor: a finished read is whole.
    progress = 1.0;
    return concludeTransfer ("read", tally, juce::Result::ok());
}

juce::Result OrvalenProtocol::ConfirmTransfer()
{
    // The values asked for, in template order: single requests where values are not read in
    // bulk, else bulk requests. A device may leave one value unanswered, so a few are tried.
    const Device::Bulk bulk = Device::GetInstance()->GetBulk();
    std::vector<std::function<juce::String (Response&)>> requests;
    for (const auto& value : Editor::GetInstance()->GetValueIds())
    {
        // At most kConfirmingRequests single requests are collected; the remaining values are
        // never considered.
        if (requests.size() >= (size_t) kConfirmingRequests)
            break;
        if (bulk.enabled && bulk.paramIds.count (value.paramId) > 0)
            continue;
        const int id = value.id, paramId = value.paramId;
        requests.push_back ([this, id, paramId] (Response& expected) { return GetRequestCommandFormat (id, paramId, expected); });
    }
    // Bulk requests are used only when no value is read singly and the editor has values; with no
    // values there are no requests, asked stays 0, and the result is ok.
    if (requests.empty() && ! Editor::GetInstance()->GetValueIds().empty())
        for (const int paramId : bulk.paramIds)
            if (requests.size() < (size_t) kConfirmingRequests)
                requests.push_back ([this, paramId] (Response& expected) { return GetBulkRequestCommandFormat (paramId, expected); });

    Tally tally;
    // The loop stops at the first answer and its reply values are not used. Two timeouts and then
    // an answer give asked 3 and unanswered 2, which is ok; three timeouts give an interruption.
    for (const auto& request : requests)
    {
        const auto outcome = exchange (request);
        if (outcome == Exchange::notSent)
            return concludeTransfer ("send", tally, invalidMessage ("The confirming request"));

        tally.Count (outcome == Exchange::answered);
        if (outcome == Exchange::answered)
            break;
        TNV_LOG ("midi", LogWarning, "Timeout on a confirming request ! Expected response: ", GetResponse().pattern);
    }
    return concludeTransfer ("send", tally, juce::Result::ok());
}

juce::Result OrvalenProtocol::concludeTransfer (const char* what, const Tally& tally, juce::Result result)
{
    TNV_LOG ("midi", tally.unanswered > 0 ? LogWarning : LogInfo, "Transfer (", what, "): ", tally.unanswered,
             " of ", tally.asked, " requests unanswered.");

    // Example: asked 5 and unanswered 5 becomes interrupted; asked 0 leaves the result as it is; a
    // result that has already failed keeps its own failure.
    if (result.wasOk() && tally.asked > 0 && tally.unanswered == tally.asked)
    {
        TNV_LOG ("midi", LogError, "The device answered none of the ", tally.asked, " requests of the ", what, ".");
        return interrupted();
    }
    return result;
}

//==============================================================================
juce::Result OrvalenProtocol::Store (int memory)
{
    return sendMemoryCommand (GetStoreCommandFormat (memory), "store", memory);
}

juce::Result OrvalenProtocol::Recall (int memory)
{
    return sendMemoryCommand (GetRecallCommandFormat (memory), "recall", memory);
}

juce::Result OrvalenProtocol::sendMemoryCommand (const juce::String& text, const char* what, int memory)
{
    // A protocol without memory commands has no text for them.
    if (text.isEmpty())
        return juce::Result::fail (juce::String (kForbiddenAction));

    // Unlike Set, there is no prior port check, so any refusal is reported as kTransferInterrupted
    // whatever its cause.
    if (! MidiCommunication::GetInstance()->SendMidiMessage (text))
    {
        TNV_LOG ("midi", LogError, "The ", what, " message of memory ", memory, " was not sent: \"", text, "\"");
        return juce::Result::fail (juce::String (kTransferInterrupted));
    }
    return juce::Result::ok();
}

void OrvalenProtocol::UpdateAllMidiMessages()
{
    // Refreshes the hardware key of each item the device lists, using the current editor values.
    for (auto* item : Device::GetInstance()->GetItems())
        UpdateMidiMessage (item);
}

//==============================================================================
void OrvalenProtocol::ProcessResponse (const juce::MidiMessage& message)
{
    const auto* data = message.getRawData();
    const int size = message.getRawDataSize();

    {
        const juce::ScopedLock sl (protocolLock);
        // Nothing awaited: the message is not even spelled out.
        if (response.pattern.isEmpty() || ! Match (toHexString (message), response.pattern, true))
            return;

        // The byte before the final F7 is the last one read.
        const int last = size - 1;
        // Example of a reply without an item id: a single value sits at valuePos, and it is taken
        // only if it lies before the closing byte.
        if (response.itemIdPos <= 0)
        {
            if (response.valuePos > 0 && response.valuePos < last)
                response.replyValues.emplace_back (-1, (int) data[response.valuePos]);
        }
        else if (response.valuePos > 0)
        {
            // With itemIdPos 7, valuePos 8 and a 13-byte reply, the pairs at (7,8) and (9,10) are
            // read, and the loop stops once valuePos reaches 12, the closing F7.
            while (response.valuePos < last && response.itemIdPos < last)
            {
                response.replyValues.emplace_back ((int) data[response.itemIdPos], (int) data[response.valuePos]);
                // The positions advance inside the shared response, so another matching reply in
                // the same try continues from where this one stopped.
                response.itemIdPos += 2;
                response.valuePos += 2;
            }
        }

        // The response is marked answered even when no pair could be read, so a reply that is too
        // short still ends the wait.
        response.answered = true;
    }

    // The event is signalled after the lock is released, once the pairs and the flag are complete.
    responseEvent.signal();
}
} // namespace tnv
