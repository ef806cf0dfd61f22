#pragma once

#include "view/editors/FieldHolder.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace tnv
{
/** The on-picture checkbox of a global field, and each bit button of a bit editor. */
class FieldButton : public juce::TextButton,
                    public FieldHolder
{
public:
    FieldButton (Item* item, Field* field) : FieldHolder (item, field) {}

    /** Applies the four text and background colours, off and on. */
    void SetColours (juce::Colour text, juce::Colour back, juce::Colour textOn, juce::Colour backOn)
    {
        setColour (juce::TextButton::textColourOffId, text);
        setColour (juce::TextButton::buttonColourId, back);
        setColour (juce::TextButton::textColourOnId, textOn);
        setColour (juce::TextButton::buttonOnColourId, backOn);
    }

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FieldButton)
};
} // namespace tnv
