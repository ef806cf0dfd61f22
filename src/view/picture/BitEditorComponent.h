#pragma once

#include "view/editors/FieldHolder.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

namespace tnv
{
/** A row of toggle buttons editing the bits of one value: bit n belongs to the n-th button
    (bit positions taken modulo 32). A button whose name starts with "dis_" is disabled. */
class BitEditorComponent : public juce::Component,
                           public FieldHolder,
                           public juce::Button::Listener
{
public:
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void valueChanged (BitEditorComponent* editor) = 0;
    };

    /** One button per name; names are split at white space, quoted names kept together. */
    BitEditorComponent (Item* item, Field* field, const juce::String& buttonNames);
    ~BitEditorComponent() override;

    void AddListener (Listener* listener);
    void RemoveListener (Listener* listener);

    int GetBitValue() const { return bitValue; }
    /** Stores the value and switches each button on exactly when its bit is set, silently. */
    void SetBitValue (int value);

    int GetNumBitButtons() const { return (int) buttons.size(); }
    juce::Button* GetBitButton (int index) const;

    void resized() override;
    void buttonClicked (juce::Button*) override;

    static bool IsBitSet (int value, int bit);
    static int WithBit (int value, int bit, bool on);

private:
    juce::Colour textColour { 42, 42, 42 };
    juce::Colour backColour { 224, 224, 224 };
    juce::Colour textOnColour { 84, 84, 84 };
    juce::Colour backOnColour { 155, 200, 224 };
    int bitValue = 0;
    juce::Array<Listener*> bitListeners;
    std::vector<juce::Button*> buttons;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BitEditorComponent)
};
} // namespace tnv
