/*
 * Edits one int bit by bit through a row of toggle FieldButtons, where button n stores n in its
 * "bit" property. SetBitValue pushes a value into the buttons without notifications. A click folds
 * the clicked button's state into the stored value and then tells each listener. IsBitSet and
 * WithBit mask an unsigned copy, so bit 31 and negative values work like any other bit.
 */
#include "view/picture/BitEditorComponent.h"

#include "view/picture/FieldButton.h"

namespace tnv
{
namespace
{
juce::uint32 BitMask (int bit)
{
    // Any bit index is wrapped into 0..31, negatives too (33 gives 1, -1 gives 31), so the shift
    // is always defined.
    return juce::uint32 (1) << (juce::uint32) (((bit % 32) + 32) % 32);
}
} // namespace

bool BitEditorComponent::IsBitSet (int value, int bit)
{
    return ((juce::uint32) value & BitMask (bit)) != 0;
}

int BitEditorComponent::WithBit (int value, int bit, bool on)
{
    // For example, value 5 with bit 1 on gives 7, and value 5 with bit 0 off gives 4.
    const auto bits = on ? ((juce::uint32) value | BitMask (bit)) : ((juce::uint32) value & ~BitMask (bit));
    return (int) bits;
}

BitEditorComponent::BitEditorComponent (Item* itemToEdit, Field* fieldToEdit, const juce::String& buttonNames)
    : FieldHolder (itemToEdit, fieldToEdit)
{
    juce::StringArray tokens;
    // Splits at white space and keeps quoted names whole with their quotes. The quotes come off at
    // unquote below.
    tokens.addTokens (buttonNames, true);
    tokens.removeEmptyStrings();

    for (int n = 0; n < tokens.size(); ++n)
    {
        auto token = tokens[n].unquoted();
        auto* button = new FieldButton (itemToEdit, fieldToEdit);
        if (token.startsWith ("dis_"))
        {
            token = token.substring (4);
            button->setEnabled (false);
        }
        // The bit is the position among non-empty names, so a disabled button still uses up its
        // bit.
        button->getProperties().set ("bit", n);
        button->setButtonText (token);
        button->SetColours (textColour, backColour, textOnColour, backOnColour);
        button->setClickingTogglesState (true);
        button->addListener (this);
        addAndMakeVisible (button);
        buttons.push_back (button);
    }
}

BitEditorComponent::~BitEditorComponent()
{
    // The buttons are children, and they are deleted here.
    deleteAllChildren();
}

void BitEditorComponent::AddListener (Listener* listener)
{
    if (listener != nullptr)
        bitListeners.addIfNotAlreadyThere (listener);
}

void BitEditorComponent::RemoveListener (Listener* listener)
{
    bitListeners.removeFirstMatchingValue (listener);
}

juce::Button* BitEditorComponent::GetBitButton (int index) const
{
    return juce::isPositiveAndBelow (index, (int) buttons.size()) ? buttons[(size_t) index] : nullptr;
}

void BitEditorComponent::SetBitValue (int value)
{
    bitValue = value;
    for (size_t n = 0; n < buttons.size(); ++n)
        buttons[n]->setToggleState (IsBitSet (value, (int) n), juce::dontSendNotification);
}

void BitEditorComponent::resized()
{
    const int count = (int) buttons.size();
    if (count == 0)
        return;
    // Integer division: 100 pixels over 3 buttons gives 33 each and leaves 1 pixel free on the
    // right.
    const int w = getWidth() / count;
    for (int i = 0; i < count; ++i)
        buttons[(size_t) i]->setBounds (i * w, 0, w, getHeight());
}

void BitEditorComponent::buttonClicked (juce::Button* button)
{
    // A button without the property is ignored.
    const int bit = button->getProperties().getWithDefault ("bit", -1);
    if (bit < 0)
        return;
    bitValue = WithBit (bitValue, bit, button->getToggleState());
    // Walks a copy, so a listener that adds or removes listeners during the callback cannot upset
    // the loop.
    const auto listeners = bitListeners;
    for (auto* listener : listeners)
        listener->valueChanged (this);
}
} // namespace tnv
