#pragma once

#include <juce_core/juce_core.h>

#include <vector>

namespace tnv
{
class Field;

/** An ordered list of fields: what the user edits on every item of this type. */
class ItemType
{
public:
    ItemType() = default;
    /** Reads an "itemTypes" record's "id" (text or number, kept as text); no fields yet. */
    explicit ItemType (const juce::var& record);

    /** The item type the device model makes for an id that no record defines: no fields. */
    static ItemType CreateDefault (const juce::String& typeId);

    const juce::String& GetId() const             { return id; }
    const std::vector<Field*>& GetFields() const  { return fields; }
    void SetFields (const std::vector<Field*>& newFields) { fields = newFields; }

private:
    juce::String id;
    std::vector<Field*> fields;
};
} // namespace tnv
