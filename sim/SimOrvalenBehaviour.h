#pragma once

#include "sim/SimulatedDevice.h"

#include <map>
#include <mutex>
#include <set>
#include <utility>
#include <vector>

namespace tnv::sim
{
/** The value store shared by the simulated per-value protocol devices: a working value map
    keyed by (id, parameter id), the bulk-read settings of the definition, values that are
    never answered (to simulate a device that skips a value) and counters for tests.

    Messages are handled on the device thread; the accessors may be called from any thread. */
class SimOrvalenBehaviour : public SimulatedBehaviour
{
public:
    using Key = std::pair<int, int>;
    using ValueMap = std::map<Key, int>;

    /** Reads the manufacturer id, product id and "bulkOperation" of a definition. The working
        map starts empty (see DefaultValues for the values of a device as it leaves the
        factory). */
    explicit SimOrvalenBehaviour (const juce::var& definition);

    /** The value a freshly loaded definition gives every field of every item and of the global
        parameters, as the device model makes them: the minimum of a range, else the first
        value of its list (0 without one); a field id without record gives 0. */
    static ValueMap DefaultValues (const juce::var& definition);

    /** A value of the working map; -1 when absent. */
    int GetValue (int id, int paramId) const;
    void SetValue (int id, int paramId, int value);
    ValueMap GetValues() const;
    void SetValues (const ValueMap& values);

    /** Requests (single or bulk) for this value are received but never answered, and bulk
        replies leave it out. */
    void SetSilentValue (int id, int paramId, bool silent);

    /** The next `count` single requests are received but not answered. */
    void SetIgnoredRequests (int count);

    /** Number of set messages handled so far. */
    int GetSetCount() const;
    /** Number of single and bulk requests received so far. */
    int GetRequestCount() const;
    int GetBulkRequestCount() const;

    /** "values": the working map under the editor's value keys ("id_param", or
        "global_id_param" for a global parameter), and the set and request counters. */
    void AddState (const SimulatedDevice& device, juce::DynamicObject& state) const override;

    /** The value key of (id, parameter id) as the editor writes it. */
    juce::String ValueKey (int id, int paramId) const;
    /** A value map as a JSON object under the editor's value keys. */
    juce::var ValuesAsVar (const ValueMap& map) const;

protected:
    /** True when values of that parameter id are global values. */
    virtual bool IsGlobalParam (int paramId) const = 0;

    /** The definition's ids as bytes: "manufacturerId" then "productId", two hex digits each. */
    std::vector<juce::uint8> manufacturer;
    std::vector<juce::uint8> product;
    bool bulkEnabled = false;
    std::set<int> bulkParamIds;
    int bulkItemId = 0;

    /** True when `data` holds `bytes` from `offset` on. */
    static bool HasBytesAt (const juce::uint8* data, int size, int offset, const std::vector<juce::uint8>& bytes);
    static std::vector<juce::uint8> HexBytes (const juce::String& text);

    bool IsBulkRequest (int paramId, int itemId) const;
    /** The (id, value) pairs of every known, answered value of one parameter, by id. */
    std::vector<std::pair<int, int>> BulkPairs (int paramId) const;
    /** The value to answer with: nothing for a silent value or an ignored request, 0 for an
        unknown value. Called with the lock held. */
    bool ValueToAnswer (int id, int paramId, int& value);
    /** Counts a value or bulk request and builds its reply body: the (id, value) pairs of a bulk
        request, or the item id (when `withId`) and the value; false when it goes unanswered. */
    bool BuildReplyBody (int paramId, int id, bool withId, std::vector<juce::uint8>& body);

    mutable std::mutex lock;
    ValueMap values;
    std::set<Key> silentValues;
    int ignoredRequests = 0;
    int setCount = 0;
    int requestCount = 0;
    int bulkRequestCount = 0;
};

/** Creates the protocol behaviour named by a definition's "protocol" ("orvalen_v1",
    "orvalen_v2", "vexor"); null for any other. */
std::shared_ptr<SimulatedBehaviour> CreateProtocolBehaviour (const juce::var& definition);

/** Adds the behaviour of the device's own definition to it; false when the definition names
    no known protocol. */
bool AddProtocolBehaviour (SimulatedDevice& device);

} // namespace tnv::sim
