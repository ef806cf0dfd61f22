/*
 * Simulates an Orvalen-style device's parameter store for tests, keyed by (item or global id,
 * paramId) and guarded by one mutex. The constructor reads the manufacturer and product bytes and
 * optional bulk settings from a definition. DefaultValues builds a starting value map from the
 * same definition. BuildReplyBody turns a request into reply bytes through the lock-free helpers
 * IsBulkRequest, BulkPairs and ValueToAnswer, which rely on the caller holding the lock.
 * CreateProtocolBehaviour chooses the concrete subclass from the definition's "protocol" string.
 */
#include "sim/SimOrvalenBehaviour.h"

#include "sim/SimOrvalenV1Behaviour.h"
#include "sim/SimOrvalenV2Behaviour.h"
#include "sim/SimVexorBehaviour.h"

#include "model/Field.h"

namespace tnv::sim
{
// Bulk handling stays off unless "bulkOperation" is an object; a missing or non-array
// "bulkParamIds" leaves the id set empty, so no request counts as bulk.
SimOrvalenBehaviour::SimOrvalenBehaviour (const juce::var& definition)
    : manufacturer (HexBytes (definition["manufacturerId"].toString())),
      product (HexBytes (definition["productId"].toString()))
{
    const auto& bulk = definition["bulkOperation"];
    if (bulk.isObject())
    {
        bulkEnabled = true;
        if (const auto* ids = bulk["bulkParamIds"].getArray())
            for (const auto& id : *ids)
                bulkParamIds.insert ((int) id);
        bulkItemId = (int) bulk["bulkItemId"];
    }
}

// Every item of a control gets one default per field listed by its item type; an item whose type
// is unknown contributes nothing, because typeFields[] yields an empty array.
SimOrvalenBehaviour::ValueMap SimOrvalenBehaviour::DefaultValues (const juce::var& definition)
{
    std::map<int, Field> fields;
    if (const auto* records = definition["fields"].getArray())
        for (const auto& record : *records)
            fields.emplace ((int) record["id"], Field (record));
    // Ids absent from "fields" get Field::CreateDefault, and emplace never replaces an existing
    // record. The returned reference stays valid because std::map never relocates its nodes.
    const auto fieldOf = [&fields] (const juce::var& id) -> const Field& {
        return fields.emplace ((int) id, Field::CreateDefault ((int) id)).first->second;
    };

    std::map<juce::String, juce::Array<juce::var>> typeFields;
    if (const auto* types = definition["itemTypes"].getArray())
        for (const auto& type : *types)
            if (const auto* ids = type["fields"].getArray())
                typeFields[type["id"].toString()] = *ids;

    ValueMap defaults;
    if (const auto* controls = definition["controls"].getArray())
        for (const auto& control : *controls)
            if (const auto* items = control["items"].getArray())
                for (const auto& item : *items)
                    for (const auto& fieldId : typeFields[item["type"].toString()])
                    {
                        const auto& field = fieldOf (fieldId);
                        // If two items share an id and paramId, the later one's default overwrites
                        // the earlier.
                        defaults[{ (int) item["id"], field.GetParamId() }] = field.GetDefaultValue();
                    }

    if (const auto* entries = definition["globalFields"].getArray())
        for (const auto& entry : *entries)
        {
            const auto* group = entry["fields"].getArray();
            // An entry without a "fields" array counts as a single field id, so both [7] and
            // [{"fields":[7,8]}] are accepted.
            for (const auto& fieldId : group != nullptr ? *group : juce::Array<juce::var> { entry })
            {
                const auto& field = fieldOf (fieldId);
                defaults[{ field.GetGlobalParamId(), field.GetParamId() }] = field.GetDefaultValue();
            }
        }
    return defaults;
}

// Non-hex characters are dropped before pairing, so "F0 7E" gives {0xF0, 0x7E}; a trailing odd
// digit is ignored, so "abc" gives {0xAB}.
std::vector<juce::uint8> SimOrvalenBehaviour::HexBytes (const juce::String& text)
{
    const auto digits = text.toLowerCase().retainCharacters ("0123456789abcdef");
    std::vector<juce::uint8> bytes;
    for (int i = 0; i + 1 < digits.length(); i += 2)
        bytes.push_back ((juce::uint8) digits.substring (i, i + 2).getHexValue32());
    return bytes;
}

bool SimOrvalenBehaviour::HasBytesAt (const juce::uint8* data, int size, int offset, const std::vector<juce::uint8>& bytes)
{
    // Rejects a negative offset or a pattern that would run past size; an empty pattern matches at
    // any offset from 0 to size.
    if (offset < 0 || offset + (int) bytes.size() > size)
        return false;
    for (size_t i = 0; i < bytes.size(); ++i)
        if (data[(size_t) offset + i] != bytes[i])
            return false;
    return true;
}

// Returns -1 when the pair has never been stored, unlike ValueToAnswer, which answers 0.
int SimOrvalenBehaviour::GetValue (int id, int paramId) const
{
    const std::lock_guard<std::mutex> sl (lock);
    const auto it = values.find ({ id, paramId });
    return it == values.end() ? -1 : it->second;
}

void SimOrvalenBehaviour::SetValue (int id, int paramId, int value)
{
    const std::lock_guard<std::mutex> sl (lock);
    values[{ id, paramId }] = value;
}

SimOrvalenBehaviour::ValueMap SimOrvalenBehaviour::GetValues() const
{
    const std::lock_guard<std::mutex> sl (lock);
    return values;
}

void SimOrvalenBehaviour::SetValues (const ValueMap& newValues)
{
    const std::lock_guard<std::mutex> sl (lock);
    values = newValues;
}

void SimOrvalenBehaviour::SetSilentValue (int id, int paramId, bool silent)
{
    const std::lock_guard<std::mutex> sl (lock);
    if (silent)
        silentValues.insert ({ id, paramId });
    else
        silentValues.erase ({ id, paramId });
}

void SimOrvalenBehaviour::SetIgnoredRequests (int count)
{
    const std::lock_guard<std::mutex> sl (lock);
    ignoredRequests = count;
}

int SimOrvalenBehaviour::GetSetCount() const
{
    const std::lock_guard<std::mutex> sl (lock);
    return setCount;
}

int SimOrvalenBehaviour::GetRequestCount() const
{
    const std::lock_guard<std::mutex> sl (lock);
    return requestCount;
}

int SimOrvalenBehaviour::GetBulkRequestCount() const
{
    const std::lock_guard<std::mutex> sl (lock);
    return bulkRequestCount;
}

// Id 3 with paramId 5 gives "3_5", or "global_3_5" when IsGlobalParam(5) holds.
juce::String SimOrvalenBehaviour::ValueKey (int id, int paramId) const
{
    return (IsGlobalParam (paramId) ? "global_" : "") + juce::String (id) + "_" + juce::String (paramId);
}

// release() hands ownership of the object to the returned var.
juce::var SimOrvalenBehaviour::ValuesAsVar (const ValueMap& map) const
{
    auto object = std::make_unique<juce::DynamicObject>();
    for (const auto& [key, value] : map)
        object->setProperty (ValueKey (key.first, key.second), value);
    return juce::var (object.release());
}

// All four fields are read under one lock, so the snapshot is consistent.
void SimOrvalenBehaviour::AddState (const SimulatedDevice&, juce::DynamicObject& state) const
{
    const std::lock_guard<std::mutex> sl (lock);
    state.setProperty ("values", ValuesAsVar (values));
    state.setProperty ("setMessages", setCount);
    state.setProperty ("requests", requestCount);
    state.setProperty ("bulkRequests", bulkRequestCount);
}

bool SimOrvalenBehaviour::IsBulkRequest (int paramId, int itemId) const
{
    return bulkEnabled && itemId == bulkItemId && bulkParamIds.count (paramId) > 0;
}

// Caller must hold lock. Collects every stored item with this paramId, in ascending item-id order,
// skipping silent ones.
std::vector<std::pair<int, int>> SimOrvalenBehaviour::BulkPairs (int paramId) const
{
    std::vector<std::pair<int, int>> pairs;
    for (const auto& [key, value] : values)
        if (key.second == paramId && silentValues.count (key) == 0)
            pairs.emplace_back (key.first, value);
    return pairs;
}

// Caller must hold lock. A silent pair returns false before the ignore counter is checked, so
// silent requests do not use up ignored ones.
bool SimOrvalenBehaviour::ValueToAnswer (int id, int paramId, int& value)
{
    if (silentValues.count ({ id, paramId }) > 0)
        return false;
    if (ignoredRequests > 0)
    {
        --ignoredRequests;
        return false;
    }
    const auto it = values.find ({ id, paramId });
    value = it == values.end() ? 0 : it->second;
    return true;
}

// Bulk requests count only in bulkRequestCount and succeed even when no pairs exist, giving an
// empty body. Every byte is cast to uint8, keeping the low 8 bits, so a value of 300 becomes 44.
bool SimOrvalenBehaviour::BuildReplyBody (int paramId, int id, bool withId, std::vector<juce::uint8>& body)
{
    const std::lock_guard<std::mutex> sl (lock);
    if (IsBulkRequest (paramId, id))
    {
        ++bulkRequestCount;
        for (const auto& [itemId, value] : BulkPairs (paramId))
        {
            body.push_back ((juce::uint8) itemId);
            body.push_back ((juce::uint8) value);
        }
        return true;
    }

    // Counted before the silent and ignore checks, so unanswered requests are still included in
    // requestCount.
    ++requestCount;
    int value = 0;
    if (! ValueToAnswer (id, paramId, value))
        return false;
    if (withId)
        body.push_back ((juce::uint8) id);
    body.push_back ((juce::uint8) value);
    return true;
}

//==============================================================================
std::shared_ptr<SimulatedBehaviour> CreateProtocolBehaviour (const juce::var& definition)
{
    const auto protocol = definition["protocol"].toString();
    if (protocol == "orvalen_v1")
        return std::make_shared<SimOrvalenV1Behaviour> (definition);
    if (protocol == "orvalen_v2")
        return std::make_shared<SimOrvalenV2Behaviour> (definition);
    if (protocol == "vexor")
        return std::make_shared<SimVexorBehaviour> (definition);
    // An unknown or missing protocol yields no behaviour.
    return nullptr;
}

// On false, the device is left unchanged.
bool AddProtocolBehaviour (SimulatedDevice& device)
{
    auto behaviour = CreateProtocolBehaviour (device.GetDefinition());
    if (behaviour == nullptr)
        return false;
    device.AddBehaviour (std::move (behaviour));
    return true;
}

} // namespace tnv::sim
