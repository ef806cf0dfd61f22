/*
 * Holds the edited template's integer values in a string-keyed map, with a title and a modified
 * flag, all touched only on the message thread. CreateValueMap fills the map with each field's
 * default and records the field's limits in a parallel ranges map. SetEditorContent then loads a
 * template over those values and clamps them to the recorded limits. Reads and writes turn (id,
 * parameter, global) into a key with BuildKey, and SplitKey reverses it. SetValue only updates
 * keys already in the map, and its first real change sets the modified flag and broadcasts.
 */
#include "model/Editor.h"
#include "CThreadCheck.h"

#include "CProcessInstance.h"

#include "model/Field.h"
#include "model/Item.h"
#include "model/ItemType.h"
#include "model/TemplateList.h"
#include "CLog.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <cstring>

namespace tnv
{
// Returns the Editor instance that CProcessInstance keeps.
Editor* Editor::GetInstance()
{
    TANDREL_ASSERT_MESSAGE_THREAD();
    return CProcessInstance<Editor>::Get();
}

void Editor::DeleteInstance()
{
    TANDREL_ASSERT_MESSAGE_THREAD();
    CProcessInstance<Editor>::Delete();
}

Editor::~Editor() = default;

namespace
{
/** The lowest and highest value a field allows; false when the field gives no limits
    (a list field without entries). */
bool FieldLimits (const Field& field, std::pair<int, int>& limits)
{
    // minmax orders the bounds, so a record with minValue 10 and maxValue 2 still gives limits
    // 2..10.
    if (field.GetValueType() == Field::RANGE)
    {
        limits = std::minmax (field.GetMinValue(), field.GetMaxValue());
        return true;
    }

    // Other kinds take the span of their entries' values: entries valued 3, 0 and 7 give 0..7.
    const auto& list = field.GetList();

    // With no entries the key gets no range, and clamping leaves its value alone.
    if (list.empty())
        return false;

    limits = { list.front().second, list.front().second };

    for (const auto& entry : list)
    {
        limits.first = std::min (limits.first, entry.second);
        limits.second = std::max (limits.second, entry.second);
    }

    return true;
}
} // namespace

void Editor::CreateValueMap (const ItemTable& items, const GlobalFieldGroups& globalGroups)
{
    TANDREL_ASSERT_MESSAGE_THREAD();
    // Both maps are rebuilt from scratch, so keys of an earlier definition do not survive.
    values.clear();
    ranges.clear();

    // When two fields spell the same key, the later one wins. The erase stops a range recorded for
    // the earlier field from clamping a field that has no limits.
    const auto store = [this] (const juce::String& key, const Field& field)
    {
        values[key] = field.GetDefaultValue();

        std::pair<int, int> limits;

        if (FieldLimits (field, limits))
            ranges[key] = limits;
        else
            ranges.erase (key);
    };

    for (const auto& [itemId, item] : items)
    {
        const auto* type = item.GetItemType();

        // An item without a type contributes no values.
        if (type == nullptr)
            continue;

        for (const auto* field : type->GetFields())
            if (field != nullptr)
                store (BuildKey (item.GetId(), field->GetParamId(), false), *field);
    }

    // Global values are keyed by the field's global parameter id, not by any item.
    for (const auto& group : globalGroups)
        for (const auto* field : group.second)
            if (field != nullptr)
                store (BuildKey (field->GetGlobalParamId(), field->GetParamId(), true), *field);

    // New defaults replace any edits, so a set flag is cleared and announced; an already clear
    // flag sends nothing.
    if (modified)
    {
        modified = false;
        sendChangeMessage();
    }
}

int Editor::ClampToFieldRanges()
{
    TANDREL_ASSERT_MESSAGE_THREAD();
    int changed = 0;

    // Both maps are in key order: one walk through each instead of a search per value.
    auto range = ranges.begin();

    for (auto& [key, value] : values)
    {
        // Skips ranges whose keys are smaller than the current value key; they belong to keys
        // absent from the value map.
        while (range != ranges.end() && range->first < key)
            ++range;

        // Once the ranges run out, no later key can have one.
        if (range == ranges.end())
            break;

        // The key has no recorded range: its value is kept whatever it is.
        if (key < range->first)
            continue;

        // For example, range 0..127 and value 200 give 127, which is logged and counted.
        const auto clamped = std::clamp (value, range->second.first, range->second.second);

        if (clamped != value)
        {
            TNV_LOG ("preset", LogWarning, "Value ", key, " = ", value, " is outside ", range->second.first, "..",
                     range->second.second, ", set to ", clamped, ".");
            value = clamped;
            ++changed;
        }
    }

    return changed;
}

juce::Result Editor::SetEditorContent (Template templ, bool silent)
{
    TANDREL_ASSERT_MESSAGE_THREAD();
    // A template that does not exist is replaced by the list's first template.
    if (! templ.Exists())
        templ = TemplateList::GetInstance()->GetTemplate (0);

    // The title changes before loading and is restored if the load fails.
    const auto previousTitle = title;
    title = templ.GetName();

    const auto result = templ.Load (values);

    if (result.failed())
    {
        // The values were left untouched: keep showing (and saving) what was there.
        title = previousTitle;
        return result;
    }

    // Values corrected here are not counted as edits: the modified flag is cleared right after.
    ClampToFieldRanges();
    modified = false;

    // Silent loads still clear the flag; they only skip the broadcast.
    if (! silent)
        sendChangeMessage();

    return result;
}

int Editor::GetValue (const Item* item, const Field* field) const
{
    TANDREL_ASSERT_MESSAGE_THREAD();
    // A null field reads as -1, the same as a missing key; a null item selects the global value.
    if (field == nullptr)
        return -1;

    if (item != nullptr)
        return GetValue (item->GetId(), field->GetParamId(), false);

    return GetValue (field->GetGlobalParamId(), field->GetParamId(), true);
}

int Editor::GetValue (int id, int paramId, bool global) const
{
    TANDREL_ASSERT_MESSAGE_THREAD();
    const auto found = values.find (BuildKey (id, paramId, global));
    // A stored -1 cannot be told apart from an absent key.
    return found != values.end() ? found->second : -1;
}

void Editor::SetValue (const Item* item, const Field* field, int value)
{
    TANDREL_ASSERT_MESSAGE_THREAD();
    if (field == nullptr)
        return;

    if (item != nullptr)
        SetValue (item->GetId(), field->GetParamId(), false, value);
    else
        SetValue (field->GetGlobalParamId(), field->GetParamId(), true, value);
}

void Editor::SetValue (int id, int paramId, bool global, int value)
{
    TANDREL_ASSERT_MESSAGE_THREAD();
    const auto found = values.find (BuildKey (id, paramId, global));

    // Unknown keys are ignored, so writes never add keys.
    if (found == values.end())
        return;

    // Only the first real change while the flag is clear broadcasts; writing the same value, or
    // later changes, send nothing.
    if (found->second != value && ! modified)
    {
        modified = true;
        sendChangeMessage();
    }

    found->second = value;
}

void Editor::GetItemValues (int id, int* valuesOut, int count) const
{
    TANDREL_ASSERT_MESSAGE_THREAD();
    // Every slot starts at -1, so a parameter without a key stays -1; valuesOut must hold count
    // slots.
    std::fill (valuesOut, valuesOut + count, -1);

    // The item's keys are the ones that begin with "<id>_", next to each other in the map.
    char prefix[16];
    // The last byte is kept free for the '_': id 12 gives "12_", length 3.
    char* const prefixEnd = std::to_chars (prefix, prefix + sizeof (prefix) - 1, id).ptr;
    *prefixEnd = '_';
    const auto prefixLength = (size_t) (prefixEnd + 1 - prefix);

    // All keys sharing the prefix sit together from lower_bound onward, and the loop stops at the
    // first one that does not share it.
    for (auto it = values.lower_bound (juce::String (prefix, prefixLength)); it != values.end(); ++it)
    {
        const char* const key = it->first.toRawUTF8();

        if (std::strncmp (key, prefix, prefixLength) != 0)
            break;

        // Only a parameter spelled as BuildKey spells it is the key GetValue would look up.
        const char* const digits = key + prefixLength;
        const char* const end = digits + std::strlen (digits);
        int paramId = -1;
        const auto parsed = std::from_chars (digits, end, paramId);

        // Skips keys whose rest is not a whole number in 0..count-1, such as "12_7x", "12_-1" or a
        // parameter at or above count.
        if (parsed.ec != std::errc() || parsed.ptr != end || paramId < 0 || paramId >= count)
            continue;

        char spelled[16];
        // "12_007" parses as 7 but has three digits where BuildKey writes one. Without this check
        // it would overwrite the value of "12_7".
        if (std::to_chars (spelled, spelled + sizeof (spelled), paramId).ptr - spelled != end - digits)
            continue;

        valuesOut[paramId] = it->second;
    }
}

std::vector<Editor::ValueId> Editor::GetValueIds() const
{
    TANDREL_ASSERT_MESSAGE_THREAD();
    std::vector<ValueId> ids;
    ids.reserve (values.size());

    for (const auto& entry : values)
        ids.push_back (SplitKey (entry.first));

    return ids;
}

std::vector<Editor::ValueId> Editor::GetItemValuesIds (const Item* item) const
{
    TANDREL_ASSERT_MESSAGE_THREAD();
    std::vector<ValueId> ids;

    if (item == nullptr)
        return ids;

    // The '_' keeps item 1 from matching item 10's keys: "10_1" does not start with "1_".
    const auto prefix = juce::String (item->GetId()) + "_";

    for (auto it = values.lower_bound (prefix); it != values.end() && it->first.startsWith (prefix); ++it)
        ids.push_back (SplitKey (it->first));

    return ids;
}

void Editor::ChangeTitle (const juce::String& newTitle)
{
    TANDREL_ASSERT_MESSAGE_THREAD();
    title = newTitle;
    // Broadcasts even when the title is unchanged.
    sendChangeMessage();
}

void Editor::SetModified (bool value, bool silent)
{
    TANDREL_ASSERT_MESSAGE_THREAD();
    if (modified == value)
        return;

    modified = value;

    if (! silent)
        sendChangeMessage();
}

// For example, (3, 12, true) gives "global_3_12" and (-4, 0, false) gives "-4_0".
juce::String Editor::BuildKey (int id, int paramId, bool global)
{
    // Spelled into a buffer first, so that a key costs one allocation: keys are built for every
    // value read or written.
    char buffer[48];
    char* const limit = buffer + sizeof (buffer);
    char* end = buffer;

    if (global)
    {
        static constexpr char prefix[] = "global_";
        std::memcpy (end, prefix, sizeof (prefix) - 1);
        end += sizeof (prefix) - 1;
    }

    // Both numbers fit (eleven characters at the most each); the checks only spell that out.
    end = std::to_chars (end, limit, id).ptr;
    if (end < limit)
        *end++ = '_';
    end = std::to_chars (end, limit, paramId).ptr;
    return juce::String (buffer, (size_t) (end - buffer));
}

// "global_3_12" gives global, id 3, parameter 12, and "5_7" gives id 5, parameter 7. Parts that
// are not found keep ValueId's defaults of 0 and false.
Editor::ValueId Editor::SplitKey (const juce::String& key)
{
    // Read in place: "_" is never part of a longer UTF-8 sequence, and each number is read as a
    // whole key part would be (std::atoi stops at the "_" that ends the part).
    ValueId result;
    const char* const text = key.toRawUTF8();
    const char* const first = std::strchr (text, '_');

    // A key without '_' yields only an id; paramId stays 0.
    if (first == nullptr)
    {
        result.id = std::atoi (text);
        return result;
    }

    static constexpr char globalHead[] = "global";
    constexpr auto globalLength = sizeof (globalHead) - 1;

    // Only a head of exactly "global" counts, so "globalx_1" goes to the item branch and reads id
    // 0.
    if ((size_t) (first - text) == globalLength && std::strncmp (text, globalHead, globalLength) == 0)
    {
        result.global = true;
        const char* const rest = first + 1;
        result.id = std::atoi (rest);

        // "global_3" with no second '_' keeps paramId 0.
        if (const char* const second = std::strchr (rest, '_'))
            result.paramId = std::atoi (second + 1);

        return result;
    }

    // atoi stops at the '_', so text reads only the item id.
    result.id = std::atoi (text);
    result.paramId = std::atoi (first + 1);
    return result;
}
} // namespace tnv
