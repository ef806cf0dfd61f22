/*
 * Stands in for CoreMIDI and CoreFoundation behind IMacMidiSystem, so tests can script endpoints,
 * device strings and a driver bundle without the platform. MIDI references are plain numbers that
 * encode the list, the index and the level (endpoint, entity or device). Moving from one level to
 * the next is therefore arithmetic, and a device reference leads back to its endpoint's strings.
 * CoreFoundation objects are Obj records kept in the shared State and handed out as their
 * addresses. Release only marks a record, so after a run the test reads liveObjects, badReleases
 * and the load and unload counts.
 */
#pragma once

#include "osx/IMacMidiSystem.h"

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace tnv::test
{
/** CoreMIDI and CoreFoundation as a scripted table: MIDI sources and destinations with their
    owning devices' manufacturer and model, and the driver bundle with its localizations and
    localized strings. Every object handed out is tracked, so a test sees objects never given back,
    given back twice, or never owned, and executables left loaded. The state is shared, so the
    test keeps it after handing the system to the manager. */
class FakeMacMidiSystem : public IMacMidiSystem
{
public:
    /** One endpoint: without an entity or a device it has no owner; a property left empty
        (nullopt) cannot be read. */
    struct Endpoint
    {
        bool hasEntity = true;
        bool hasDevice = true;
        std::optional<std::string> manufacturer;
        std::optional<std::string> model;
    };

    // Builds an endpoint with an entity and a device whose manufacturer and model can both be
    // read.
    static Endpoint Owned (const std::string& manufacturer, const std::string& model) { return { true, true, manufacturer, model }; }
    static Endpoint WithoutDevice() { return { true, false, std::nullopt, std::nullopt }; }
    // Clears hasDevice too, so the endpoint fails at the first step (no entity) rather than the
    // second.
    static Endpoint WithoutEntity() { return { false, false, std::nullopt, std::nullopt }; }

    // Shared between the test and the fake: the test fills the tables before or during a run and
    // reads the counters and objects afterwards.
    struct State
    {
        // Guards the tables and records below. The fake's methods take it before touching them,
        // while State's own helpers do not take it.
        std::mutex mutex;
        std::vector<Endpoint> sources, destinations;

        bool bundleExists = true;
        bool executableLoads = true;
        std::string bundlePath;                      ///< the path the bundle must be asked at (empty: any)
        std::vector<std::string> localizations;      ///< the bundle's, in the user's order
        std::map<std::pair<std::string, std::string>, std::string> localized; ///< (table, key) -> text

        // What happened.
        std::vector<std::string> tablesAsked;
        // loads counts only successful LoadExecutable calls and unloads counts every
        // UnloadExecutable call, so a test can compare the two.
        int loads = 0, unloads = 0;
        // Counts bundles that CreateBundle actually returned, not refused requests.
        int bundlesCreated = 0;
        int badReleases = 0;                         ///< given back twice, or never owned
        // Lists each owned object not yet released as "kind text", for example "url /some/path";
        // unowned array items never appear. It does not lock, so call it when no other thread is
        // using the fake.
        std::vector<std::string> liveObjects() const
        {
            std::vector<std::string> live;
            for (const auto& o : objects)
                if (o->owned && ! o->released)
                    live.push_back (o->kind + " " + o->text);
            return live;
        }

        // The record behind an Object handle: the handle is this record's address.
        struct Obj
        {
            std::string kind;
            std::string text;                         ///< a string's text, a URL's path
            std::vector<const Obj*> items;            ///< an array's strings (borrowed by the caller)
            // False for array items, which the caller only borrows; releasing one counts as a bad
            // release.
            bool owned = true;
            // Release only sets this flag and keeps the record, so a second Release of the same
            // handle is still recognized.
            bool released = false;
        };
        // Records are never removed, and unique_ptr keeps each address fixed as the vector grows,
        // so handles stay comparable for the State's lifetime.
        std::vector<std::unique_ptr<Obj>> objects;

        // Appends a record and returns its address as the handle; the caller must hold the mutex.
        const Obj* make (const std::string& kind, const std::string& text, bool owned = true)
        {
            objects.push_back (std::make_unique<Obj>());
            objects.back()->kind = kind;
            objects.back()->text = text;
            objects.back()->owned = owned;
            return objects.back().get();
        }

        // Searches linearly by address. A handle this State never made yields nullptr, which
        // callers treat as an unknown object; released records are still found.
        const Obj* find (Object o) const
        {
            for (const auto& p : objects)
                if (p.get() == o)
                    return p.get();
            return nullptr;
        }
    };

    // The State is shared, so the test's pointer stays valid after the fake is handed to the code
    // under test.
    explicit FakeMacMidiSystem (std::shared_ptr<State> s) : state (std::move (s)) {}

    unsigned long GetNumberOfSources() override { return count (false); }
    unsigned long GetNumberOfDestinations() override { return count (true); }
    // An index past the end of the list yields reference 0, which the navigation methods treat as
    // no endpoint.
    MidiRef GetSource (unsigned long index) override { return endpointRef (false, index); }
    MidiRef GetDestination (unsigned long index) override { return endpointRef (true, index); }

    // MIDI references: endpoint (kind, index) -> 1000 * kind + index + 1; its entity + 100000;
    // its device + 200000.
    MidiRef EndpointGetEntity (MidiRef endpoint) override
    {
        // For example, destination index 2 is 1003, its entity is 101003 and that entity's device
        // is 201003. An unknown endpoint, or one without an entity, gives 0.
        auto* e = endpointOf (endpoint);
        return e != nullptr && e->hasEntity ? endpoint + 100000 : 0;
    }

    MidiRef EntityGetDevice (MidiRef entity) override
    {
        // Only references above 100000 are taken as entities. The device adds another 100000, so
        // the result is the endpoint reference plus 200000.
        auto* e = entity > 100000 ? endpointOf (entity - 100000) : nullptr;
        return e != nullptr && e->hasDevice ? entity + 100000 : 0;
    }

    Object CopyStringProperty (MidiRef object, MidiProperty property) override
    {
        std::lock_guard<std::mutex> lock (state->mutex);
        // Only device references (above 200000) carry strings; an endpoint or entity reference
        // gets nullptr.
        auto* e = object > 200000 ? endpointOfLocked (object - 200000) : nullptr;
        if (e == nullptr)
            return nullptr;
        // Any property other than manufacturer reads the model.
        const auto& value = property == MidiProperty::manufacturer ? e->manufacturer : e->model;
        // A readable value comes back as a new owned string that the caller must Release; a
        // nullopt property gives nullptr.
        return value ? state->make ("string", *value) : nullptr;
    }

    Object CreateString (const std::string& utf8) override
    {
        std::lock_guard<std::mutex> lock (state->mutex);
        return state->make ("string", utf8);
    }

    bool GetUtf8 (Object string, std::string& text) override
    {
        std::lock_guard<std::mutex> lock (state->mutex);
        auto* o = state->find (string);
        if (o == nullptr || o->kind != "string")
            return false;
        text = o->text;
        return true;
    }

    bool GetAscii (Object string, char* buffer, long bufferSize) override
    {
        std::lock_guard<std::mutex> lock (state->mutex);
        auto* o = state->find (string);
        // The text plus its terminator must fit: "abc" needs a bufferSize of 4, so a bufferSize of
        // 3 fails.
        if (o == nullptr || o->kind != "string" || static_cast<long> (o->text.size()) + 1 > bufferSize)
            return false;
        // Any byte above 127 fails the whole read and nothing is copied.
        for (auto c : o->text)
            if (static_cast<unsigned char> (c) > 127)
                return false;
        std::copy (o->text.begin(), o->text.end(), buffer);
        buffer[o->text.size()] = 0;
        return true;
    }

    long GetArrayCount (Object array) override
    {
        std::lock_guard<std::mutex> lock (state->mutex);
        auto* o = state->find (array);
        // An unknown handle counts as an empty array; a string record has no items, so it also
        // reads as 0.
        return o != nullptr ? static_cast<long> (o->items.size()) : 0;
    }

    Object GetArrayItem (Object array, long index) override
    {
        std::lock_guard<std::mutex> lock (state->mutex);
        auto* o = state->find (array);
        // Items are borrowed, so the caller must not Release them; an out-of-range index gives
        // nullptr.
        return o != nullptr && index >= 0 && index < static_cast<long> (o->items.size()) ? o->items[static_cast<size_t> (index)] : nullptr;
    }

    Object CreateFileUrl (const std::string& posixPath) override
    {
        std::lock_guard<std::mutex> lock (state->mutex);
        return state->make ("url", posixPath);
    }

    Object CreateBundle (Object url) override
    {
        std::lock_guard<std::mutex> lock (state->mutex);
        auto* u = state->find (url);
        // Refused when the test marked the bundle missing, when the URL handle is unknown, or when
        // bundlePath is set and differs from the URL's path.
        if (! state->bundleExists || u == nullptr || (! state->bundlePath.empty() && u->text != state->bundlePath))
            return nullptr;
        ++state->bundlesCreated;
        return state->make ("bundle", u->text);
    }

    Object CopyBundleLocalizations (Object bundle) override
    {
        std::lock_guard<std::mutex> lock (state->mutex);
        // Builds a new owned array whose strings are unowned items, in the order the test listed
        // them.
        return makeArray (state->localizations);
    }

    Object CopyLocalizationsForPreferences (Object localizations) override
    {
        std::lock_guard<std::mutex> lock (state->mutex);
        auto* o = state->find (localizations);
        // The result is a new owned array even for an unknown input, in which case it stays empty.
        auto* copy = state->make ("array", "preferred");
        if (o != nullptr)
            const_cast<State::Obj*> (copy)->items = o->items;
        return copy;
    }

    bool LoadExecutable (Object) override
    {
        std::lock_guard<std::mutex> lock (state->mutex);
        // A failed load leaves loads unchanged, so only successful loads are counted.
        if (! state->executableLoads)
            return false;
        ++state->loads;
        return true;
    }

    void UnloadExecutable (Object) override
    {
        std::lock_guard<std::mutex> lock (state->mutex);
        ++state->unloads;
    }

    // The bundle must be a known handle, but lookups use the State's localized table rather than
    // anything in the bundle.
    Object CopyLocalizedString (Object bundle, Object key, Object value, Object table) override
    {
        std::lock_guard<std::mutex> lock (state->mutex);
        auto* t = state->find (table);
        auto* k = state->find (key);
        auto* v = state->find (value);
        if (t == nullptr || k == nullptr || v == nullptr || state->find (bundle) == nullptr)
            return nullptr;
        // The table is recorded before the lookup, so it is listed even when its key has no entry.
        state->tablesAsked.push_back (t->text);
        auto found = state->localized.find ({ t->text, k->text });
        // A missing (table, key) pair falls back to the value string's text; either way a new
        // owned string comes back.
        return state->make ("string", found != state->localized.end() ? found->second : v->text);
    }

    void Release (Object object) override
    {
        std::lock_guard<std::mutex> lock (state->mutex);
        auto* o = const_cast<State::Obj*> (state->find (object));
        // Unknown handles, borrowed items and repeated releases all count as bad releases and
        // leave every record unchanged.
        if (o == nullptr || ! o->owned || o->released)
            ++state->badReleases;
        else
            o->released = true;
    }

private:
    unsigned long count (bool destinations)
    {
        std::lock_guard<std::mutex> lock (state->mutex);
        return (destinations ? state->destinations : state->sources).size();
    }

    MidiRef endpointRef (bool destination, unsigned long index)
    {
        std::lock_guard<std::mutex> lock (state->mutex);
        const auto& list = destination ? state->destinations : state->sources;
        // Destinations are offset by 1000, so source index 0 is 1 and destination index 0 is 1001;
        // 0 is kept for no endpoint.
        return index < list.size() ? static_cast<MidiRef> ((destination ? 1000 : 0) + index + 1) : 0;
    }

    const Endpoint* endpointOf (MidiRef ref)
    {
        std::lock_guard<std::mutex> lock (state->mutex);
        return endpointOfLocked (ref);
    }

    // Reverses endpointRef; the caller holds the mutex.
    const Endpoint* endpointOfLocked (MidiRef ref) const
    {
        if (ref == 0)
            return nullptr;
        // References above 1000 are destinations: 1003 becomes destination index 2, and 5 becomes
        // source index 4.
        const bool destination = ref > 1000;
        const auto index = static_cast<size_t> (ref - (destination ? 1000 : 0) - 1);
        const auto& list = destination ? state->destinations : state->sources;
        // An index past the end of the chosen list gives nullptr.
        return index < list.size() ? &list[index] : nullptr;
    }

    // The caller holds the mutex.
    Object makeArray (const std::vector<std::string>& texts)
    {
        auto* array = const_cast<State::Obj*> (state->make ("array", "localizations"));
        for (const auto& t : texts)
            array->items.push_back (state->make ("string", t, false));
        return array;
    }

    std::shared_ptr<State> state;
};
} // namespace tnv::test
