#pragma once

#include <juce_core/juce_core.h>

#include <map>

namespace tnv
{
class ItemType;
class Control;

/** One instance of an item type on a control. */
class Item
{
public:
    /** Empty name, no item type, no control, run-time id -1. */
    Item() = default;
    /** Reads an item record ("id", "name") and takes the next run-time id. */
    explicit Item (const juce::var& record);

    /** Run-time id, unique within one loaded definition (0 to number of items - 1). */
    int GetUUId() const                    { return uuid; }
    /** The item's id in the definition (first number of its value keys). */
    int GetId() const                      { return id; }
    const juce::String& getName() const    { return name; }
    ItemType* GetItemType() const          { return itemType; }
    void SetItemType (ItemType* type)      { itemType = type; }
    Control* GetControl() const            { return control; }
    void SetControl (Control* owner)       { control = owner; }

    /** The next item built from a record gets run-time id 0. */
    static void ResetUUIdGenerator();

private:
    static int uuidGenerator;

    int uuid = -1;
    int id = 0;
    juce::String name;
    ItemType* itemType = nullptr;
    Control* control = nullptr;
};

/** The device model's items by definition id, ascending. */
using ItemTable = std::map<int, Item>;
} // namespace tnv
