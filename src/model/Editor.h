#pragma once

#include "model/Template.h"

#include <juce_core/juce_core.h>
#include <juce_events/juce_events.h>

#include <map>
#include <utility>
#include <vector>

namespace tnv
{
class Item;
class Field;

/** The values of the template being edited: one integer per (item, parameter) and per (global
    parameter, parameter) of the loaded device definition, with the template's title and a
    modified flag. Process-wide; message thread only. Broadcasts a change when the modified
    flag becomes set by an edit, on ChangeTitle, on a successful template load and when a
    definition load clears a set flag.

    Value keys: "<item id>_<parameter id>" for item values and
    "global_<global parameter id>_<parameter id>" for global values (decimal, minus sign for
    negatives). The map is ordered by code point, so 10_1 < 1_1 < 1_10 < 1_2 < global_...
*/
class Editor : public juce::ChangeBroadcaster
{
public:
    /** The identity of one value: what its key spells. */
    struct ValueId
    {
        int id = 0;       ///< item id, or global parameter id
        int paramId = 0;  ///< parameter id
        bool global = false;

        bool operator== (const ValueId& o) const { return id == o.id && paramId == o.paramId && global == o.global; }
        bool operator!= (const ValueId& o) const { return ! operator== (o); }
    };

    using ValueMap = Template::ValueMap;
    /** The device model's item table, by item id. */
    using ItemTable = std::map<int, Item>;
    /** The device model's global field groups: (group name, fields) in definition order. */
    using GlobalFieldGroups = std::vector<std::pair<juce::String, std::vector<Field*>>>;

    static Editor* GetInstance();
    static void DeleteInstance();

    Editor() = default;
    ~Editor() override;

    /** Rebuilds the map with the default value of every field of every item and global group.
        Also records each key's valid range, which loaded values are clamped to. */
    void CreateValueMap (const ItemTable& items, const GlobalFieldGroups& globalGroups);

    /** Loads a template's values (the list's first template when its file is gone). On success
        the title becomes the template's name and the modified flag is cleared; on failure the
        title, the flag and every value stay as they were. Loaded values outside their field's
        range are clamped and logged. */
    juce::Result SetEditorContent (Template templ, bool silent);

    /** Value of the field on the item, or of the global field when item is null; -1 if absent. */
    int GetValue (const Item* item, const Field* field) const;
    int GetValue (int id, int paramId, bool global) const;

    /** Writes a value whose key exists (others are ignored); the first change after a load
        sets the modified flag and broadcasts. */
    void SetValue (const Item* item, const Field* field, int value);
    void SetValue (int id, int paramId, bool global, int value);

    /** The values of the item's parameters 0 to count - 1, each as GetValue (id, paramId, false)
        gives it (-1 when absent), found in one walk of the item's keys instead of a search each. */
    void GetItemValues (int id, int* valuesOut, int count) const;

    /** Every value in map order (item values, then global values). */
    std::vector<ValueId> GetValueIds() const;
    /** The values of one item, in map order (parameter 10 before parameter 2). */
    std::vector<ValueId> GetItemValuesIds (const Item* item) const;

    ValueMap& GetValueMap() { return values; }
    const ValueMap& GetValueMap() const { return values; }

    const juce::String& GetTitle() const { return title; }
    /** Stores the title and always broadcasts a change. */
    void ChangeTitle (const juce::String& newTitle);

    bool IsModified() const { return modified; }
    /** Does nothing when the flag already has this value; otherwise stores it and broadcasts
        unless silent. */
    void SetModified (bool value, bool silent = false);

    static juce::String BuildKey (int id, int paramId, bool global);
    static ValueId SplitKey (const juce::String& key);

    /** Clamps every value to the range its field allows; returns how many were changed. */
    int ClampToFieldRanges();

private:
    juce::String title;
    bool modified = false;
    ValueMap values;
    /** Per key, the lowest and highest value its field allows (keys without known limits absent). */
    std::map<juce::String, std::pair<int, int>> ranges;

    JUCE_DECLARE_NON_COPYABLE (Editor)
};
} // namespace tnv
