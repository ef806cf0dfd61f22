#include "model/Field.h"

namespace tnv
{
namespace
{
using DU = DataUtilitaries;

int ValueTypeOf (const juce::var& typeValue)
{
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
    id = DU::VarToInt (DU::GetProperty (record, "id"));
    name = DU::VarToString (DU::GetProperty (record, "name"));
    paramId = DU::VarToInt (DU::GetProperty (record, "paramId"));
    globalParamId = -1;
    valueType = ValueTypeOf (DU::GetProperty (record, "type"));
    minValue = DU::VarToInt (DU::GetProperty (record, "minValue"));
    maxValue = DU::VarToInt (DU::GetProperty (record, "maxValue"));
    list.clear();

    const auto conditionEntries = DU::GetArray (DU::GetProperty (record, "conditions"));
    conditions.assign (static_cast<size_t> (conditionEntries.size()), Condition { 0, {} });

    const juce::var global = DU::GetProperty (record, "globalParamId");
    if (! global.isVoid() && ! global.isUndefined())
        globalParamId = DU::VarToInt (global);

    switch (valueType)
    {
        case CC_NUM:  DU::GetControlChanges (list); break;
        case NOTE:    DU::GetNotes (list); break;
        case MMC:     DU::GetMMC (list); break;
        case CHANNEL: DU::GetChannel (list); break;
        default: break;
    }

    if (valueType != RANGE)
        for (const auto& entry : DU::GetArray (DU::GetProperty (record, "list")))
            list.emplace_back (DU::VarToString (DU::GetProperty (entry, "str")),
                               DU::VarToInt (DU::GetProperty (entry, "val")));

    for (int i = 0; i < conditionEntries.size(); ++i)
    {
        const juce::var& entry = conditionEntries.getReference (i);
        auto& condition = conditions[static_cast<size_t> (i)];
        condition.first = DU::VarToInt (DU::GetProperty (entry, "paramId"));
        for (const auto& v : DU::GetArray (DU::GetProperty (entry, "values")))
            condition.second.push_back (DU::VarToInt (v));
    }
}

Field Field::CreateDefault (int fieldId)
{
    Field field;
    field.id = fieldId;
    return field;
}

void Field::SetUI (const juce::var& record)
{
    bitNumber = DU::VarToInt (DU::GetProperty (record, "bitNumber"));
    imagePath = DU::VarToString (DU::GetProperty (record, "imagePath"));
    stripCount = DU::VarToInt (DU::GetProperty (record, "stripCount"));
    panelName = DU::VarToString (DU::GetProperty (record, "panelName"));

    const juce::var component = DU::GetProperty (record, "componentType");
    if (component.isString())
    {
        const juce::String type = component.toString();
        if (type == "slider")           componentType = SLIDER;
        else if (type == "noteSlider")  componentType = NOTE_SLIDER;
        else if (type == "checkbox")    componentType = CHECKBOX;
        else if (type == "bitCheckbox") componentType = BIT_CHECKBOX;
    }

    x = DU::VarToInt (DU::GetProperty (record, "x"));
    y = DU::VarToInt (DU::GetProperty (record, "y"));
    width = DU::VarToInt (DU::GetProperty (record, "width"));
    height = DU::VarToInt (DU::GetProperty (record, "height"));
}

int Field::GetDefaultValue() const
{
    if (valueType == RANGE)
        return minValue;
    return list.empty() ? 0 : list.front().second;
}
} // namespace tnv
