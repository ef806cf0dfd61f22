#pragma once

#include <juce_core/juce_core.h>

#include <vector>

namespace tnv
{
class Item;
class Shape;

/** A clickable region of the device picture with its outline and its items. */
class Control
{
public:
    /** Empty id, no items, placement 0, no shape, run-time id -1 (a control that only a
        layout entry names). */
    Control() = default;
    /** Reads a "controls" record's "id" and takes the next run-time id. */
    explicit Control (const juce::var& record);

    /** Run-time id, unique within one loaded definition; -1 for a control without record. */
    int GetUUId() const                              { return uuid; }
    const juce::String& GetId() const                { return id; }
    int GetX() const                                 { return x; }
    int GetY() const                                 { return y; }
    int GetWidth() const                             { return width; }
    int GetHeight() const                            { return height; }
    Shape* GetShape() const                          { return shape; }
    const std::vector<Item*>& GetItems() const       { return items; }

    /** Reads the placement ("x", "y", "width", "height") of a "uicontrols" record. */
    void SetUI (const juce::var& record);
    void SetShape (Shape* newShape)                  { shape = newShape; }
    /** Replaces the item list and makes this control the control of every listed item. */
    void SetItems (const std::vector<Item*>& newItems);

    /** The next control built from a record gets run-time id 0. */
    static void ResetUUIdGenerator();

    /** Sets the id of a control made without record (the device model's links by id). */
    void SetId (const juce::String& newId)           { id = newId; }

private:
    static int uuidGenerator;

    int uuid = -1;
    juce::String id;
    int x = 0, y = 0, width = 0, height = 0;
    Shape* shape = nullptr;
    std::vector<Item*> items;
};
} // namespace tnv
