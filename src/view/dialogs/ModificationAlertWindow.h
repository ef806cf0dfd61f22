#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace tnv
{
/** Asks what to do with unsaved template changes: "Save" returns 1 (shown but disabled when the
    template cannot be saved), the continue button 3 ("Close without saving" when the program is
    closing, else "Continue without saving"), "Cancel" (or Escape) 0. */
class ModificationAlertWindow : public juce::AlertWindow
{
public:
    static constexpr int saveResult = 1;
    static constexpr int continueResult = 3;

    ModificationAlertWindow (bool canSave, bool closing);
    ~ModificationAlertWindow() override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ModificationAlertWindow)
};
} // namespace tnv
