#pragma once

namespace tnv
{
class Item;
class Field;

/** The (item, field) pair a field editor edits; a null item means a global field. */
class FieldHolder
{
public:
    FieldHolder (Item* itemToEdit, Field* fieldToEdit) : item (itemToEdit), field (fieldToEdit) {}

    Item* GetItem() const   { return item; }
    Field* GetField() const { return field; }

protected:
    Item* item;
    Field* field;
};
} // namespace tnv
