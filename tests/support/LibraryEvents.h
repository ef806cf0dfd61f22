#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace tnv::test
{
/** Collects the action messages a list sends. */
struct ActionCollector : juce::ActionListener
{
    void actionListenerCallback (const juce::String& message) override { messages.add (message); }
    juce::StringArray messages;
};

/** A left-button mouse event at a point of the component. */
inline juce::MouseEvent LeftMouseEvent (juce::Component& target, juce::Point<int> local, int clicks)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), local.toFloat(),
                             juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier), 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                             &target, &target, now, local.toFloat(), now, clicks, false);
}

/** The component the mouse reaches at the centre of a row of the list. */
inline juce::Component* ComponentAtRow (juce::ListBox& list, int row)
{
    return list.getComponentAt (list.getRowPosition (row, true).getCentre());
}

/** A click (press and release) at the centre of a row, delivered as the mouse would: to the
    deepest component there that takes clicks. */
inline void ClickRow (juce::ListBox& list, int row)
{
    const auto centre = list.getRowPosition (row, true).getCentre();
    if (auto* target = list.getComponentAt (centre))
    {
        const auto e = LeftMouseEvent (*target, target->getLocalPoint (&list, centre), 1);
        target->mouseDown (e);
        target->mouseUp (e);
    }
}

/** A click (press and release) at the centre of a button, delivered to it as the mouse would:
    the button acts on the release, within this call. */
inline void ClickButton (juce::Button& button)
{
    const auto e = LeftMouseEvent (button, button.getLocalBounds().getCentre(), 1);
    juce::Component& target = button;   // as the mouse reaches it
    target.mouseDown (e);
    target.mouseUp (e);
}

/** A double click at the centre of a row: click, second press and release, double click. */
inline void DoubleClickRow (juce::ListBox& list, int row)
{
    ClickRow (list, row);
    const auto centre = list.getRowPosition (row, true).getCentre();
    if (auto* target = list.getComponentAt (centre))
    {
        const auto e = LeftMouseEvent (*target, target->getLocalPoint (&list, centre), 2);
        target->mouseDown (e);
        target->mouseUp (e);
        target->mouseDoubleClick (e);
    }
}
} // namespace tnv::test
