#pragma once

#include "model/DataUtilitaries.h"

#include <juce_core/juce_core.h>

#include <utility>
#include <vector>

namespace tnv
{
/** One editable parameter of an item type or of the device's global parameters.

    Built from a "fields" record of a device definition; the device's layout file then adds
    the on-picture editor members with SetUI(). A plain copyable value owned by the device
    model.
*/
class Field
{
public:
    /** Value kinds ("type" of the record). */
    enum ValueType
    {
        RANGE   = 0,
        LIST    = 1,
        CC_NUM  = 2,
        NOTE    = 3,
        MMC     = 4,
        CHANNEL = 5
    };

    /** Kinds of on-picture editor ("componentType" of the layout record). */
    enum ComponentType
    {
        NONE         = 0,
        SLIDER       = 1,
        NOTE_SLIDER  = 2,
        CHECKBOX     = 3,
        BIT_CHECKBOX = 4
    };

    /** A visibility condition: (parameter id, accepted values). */
    using Condition = std::pair<int, std::vector<int>>;
    using Conditions = std::vector<Condition>;
    using ValueList = NameValueList;

    /** A field with no record: empty texts, no list, no conditions, value kind LIST, global
        parameter id -1, bit number -1. */
    Field();
    /** Reads a "fields" record. */
    explicit Field (const juce::var& record);

    /** The field the device model makes for an id that no record defines. */
    static Field CreateDefault (int id);

    /** Applies one "uiparameditors" record (on-picture editor). */
    void SetUI (const juce::var& record);

    int GetId() const                          { return id; }
    juce::String GetName() const               { return name; }
    int GetParamId() const                     { return paramId; }
    int GetGlobalParamId() const               { return globalParamId; }
    int GetValueType() const                   { return valueType; }
    int GetMinValue() const                    { return minValue; }
    int GetMaxValue() const                    { return maxValue; }
    const juce::String& GetImagePath() const   { return imagePath; }
    int GetStripCount() const                  { return stripCount; }
    juce::String GetUIName() const             { return panelName; }
    int GetComponentType() const               { return componentType; }
    int GetBitNumber() const                   { return bitNumber; }
    int GetX() const                           { return x; }
    int GetY() const                           { return y; }
    int GetWidth() const                       { return width; }
    int GetHeight() const                      { return height; }
    const ValueList& GetList() const           { return list; }
    const Conditions& GetConditions() const    { return conditions; }

    /** The value a freshly loaded definition gives this field: the minimum for RANGE, else the
        value of the first list entry, or 0 when the list is empty. */
    int GetDefaultValue() const;

    /** True when all conditions hold for the given lookup of values by parameter id (a value
        that is not stored reads as -1). A condition without accepted values never holds. */
    template <typename ValueOfParam>
    bool ConditionsHold (ValueOfParam&& valueOf) const
    {
        for (const auto& condition : conditions)
        {
            const int current = valueOf (condition.first);
            bool accepted = false;
            for (int v : condition.second)
                if (v == current)
                    accepted = true;
            if (! accepted)
                return false;
        }
        return true;
    }

private:
    int id = 0;
    juce::String name;
    int paramId = 0;
    int globalParamId = -1;
    int valueType = LIST;
    int minValue = 0;
    int maxValue = 0;
    ValueList list;
    Conditions conditions;
    int x = 0, y = 0, width = 0, height = 0;
    juce::String imagePath;
    int stripCount = 0;
    juce::String panelName;
    int componentType = NONE;
    int bitNumber = -1;
};

/** One group of global fields: (group name, fields in order). */
using FieldGroup = std::pair<juce::String, std::vector<Field*>>;
/** The global field groups of a definition, in file order. */
using GlobalFieldGroups = std::vector<FieldGroup>;
} // namespace tnv
