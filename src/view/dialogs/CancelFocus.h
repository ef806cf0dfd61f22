#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace tnv
{
/** Makes the "Cancel" button the one that takes the keyboard focus when the alert opens (the
    framework would focus its first button), so that a stray Return answers Cancel rather than
    replacing a file or discarding changes. */
void FocusCancelFirst (juce::AlertWindow& alert);
} // namespace tnv
