/*
 * Builds Field values from parsed definition and layout records through JsonReader's lenient
 * accessors, so missing or mistyped members read as 0 or empty text. The record constructor reads
 * the value kind before anything else, because the kind decides whether a built-in list comes from
 * DataUtilitaries and whether the record's own list entries are read. SetUI is applied later to
 * the same field with the on-picture editor members. GetDefaultValue derives a new value map's
 * starting value from the kind, bounds and list.
 */
#include "model/Field.h"
#include "model/JsonReader.h"

namespace tnv
{
namespace
{
using DU = DataUtilitaries;
using JR = JsonReader;

int ValueTypeOf (const juce::var& typeValue)
{
    // A missing or non-text "type", like any unrecognised text, reads as LIST.
    if (! typeValue.isString())
        return Field::LIST;

    const juce::String type = typeValue.toString();
    if (type == "RANGE")   return Field::RANGE;
    if (type == "CC_NUM")  return Field::CC_NUM;
    if (type == "NOTE")    return Field::NOTE;
    if (type == "MMC")     return Field::MMC;
    if (type == "CHANNEL") return Field::CHANNEL;
    return Field::LIST;
}
} // namespace

Field::Field() = default;

Field::Field (const juce::var& record)
{
    id = JR::VarToInt (JR::GetProperty (record, "id"));
    name = JR::VarToString (JR::GetProperty (record, "name"));
    paramId = JR::VarToInt (JR::GetProperty (record, "paramId"));
    globalParamId = -1;
    valueType = ValueTypeOf (JR::GetProperty (record, "type"));
    minValue = JR::VarToInt (JR::GetProperty (record, "minValue"));
    maxValue = JR::VarToInt (JR::GetProperty (record, "maxValue"));
    list.clear();

    const auto conditionEntries = JR::GetArray (JR::GetProperty (record, "conditions"));
    conditions.assign (static_cast<size_t> (conditionEntries.size()), Condition { 0, {} });

    // An absent or null member leaves -1, which marks the field as not global.
    const juce::var global = JR::GetProperty (record, "globalParamId");
    if (! global.isVoid() && ! global.isUndefined())
        globalParamId = JR::VarToInt (global);

    switch (valueType)
    {
        // These kinds start from a built-in list; any "list" entries of the record are appended
        // after it.
        case CC_NUM:  DU::GetControlChanges (list); break;
        case NOTE:    DU::GetNotes (list); break;
        case MMC:     DU::GetMMC (list); break;
        case CHANNEL: DU::GetChannel (list); break;
        default: break;
    }

    // RANGE ignores "list"; every other kind, LIST included, appends the record's entries in
    // order, so the first entry decides the default when no built-in list precedes it.
    if (valueType != RANGE)
        for (const auto& entry : JR::GetArray (JR::GetProperty (record, "list")))
            list.emplace_back (JR::VarToString (JR::GetProperty (entry, "str")),
                               JR::VarToInt (JR::GetProperty (entry, "val")));

    for (int i = 0; i < conditionEntries.size(); ++i)
    {
        const juce::var& entry = conditionEntries.getReference (i);
        auto& condition = conditions[static_cast<size_t> (i)];
        condition.first = JR::VarToInt (JR::GetProperty (entry, "paramId"));
        // A condition whose "values" is missing or not an array keeps no accepted values.
        for (const auto& v : JR::GetArray (JR::GetProperty (entry, "values")))
            condition.second.push_back (JR::VarToInt (v));
    }
}

Field Field::CreateDefault (int fieldId)
{
    // Only the id is set; everything else keeps the default constructor's values.
    Field field;
    field.id = fieldId;
    return field;
}

void Field::SetUI (const juce::var& record)
{
    // A missing member reads as 0, so bitNumber becomes 0 rather than staying -1.
    bitNumber = JR::VarToInt (JR::GetProperty (record, "bitNumber"));
    imagePath = JR::VarToString (JR::GetProperty (record, "imagePath"));
    stripCount = JR::VarToInt (JR::GetProperty (record, "stripCount"));
    panelName = JR::VarToString (JR::GetProperty (record, "panelName"));

    const juce::var component = JR::GetProperty (record, "componentType");
    // A missing, non-text or unknown componentType leaves the previous value, which is NONE for a
    // new field.
    if (component.isString())
    {
        const juce::String type = component.toString();
        if (type == "slider")           componentType = SLIDER;
        else if (type == "noteSlider")  componentType = NOTE_SLIDER;
        else if (type == "checkbox")    componentType = CHECKBOX;
        else if (type == "bitCheckbox") componentType = BIT_CHECKBOX;
    }

    x = JR::VarToInt (JR::GetProperty (record, "x"));
    y = JR::VarToInt (JR::GetProperty (record, "y"));
    width = JR::VarToInt (JR::GetProperty (record, "width"));
    height = JR::VarToInt (JR::GetProperty (record, "height"));
}

int Field::GetDefaultValue() const
{
    // The minimum is used as written, even when maxValue is smaller.
    if (valueType == RANGE)
        return minValue;
    // For example, a list whose first entry has value 64 defaults to 64.
    return list.empty() ? 0 : list.front().second;
}
} // namespace tnv
