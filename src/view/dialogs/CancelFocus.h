#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace tnv
{
/** Makes the enabled button returning result the one that takes the keyboard focus when the
    alert opens (the framework would focus its first button), so that Return presses it. Nothing
    changes when the alert has no such button. */
void FocusButtonFirst (juce::AlertWindow& alert, int result);

/** Gives the focus to the "Cancel" button (result 0), so that a stray Return answers Cancel
    rather than replacing a file or discarding changes. */
void FocusCancelFirst (juce::AlertWindow& alert);
} // namespace tnv
