#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace tnv
{
/** Asks before an export replaces an existing file: "Overwrite" returns 4, "Cancel" (or Escape) 0. */
class OverwriteWindow : public juce::AlertWindow
{
public:
    static constexpr int overwriteResult = 4;

    explicit OverwriteWindow (const juce::String& fileName);
    ~OverwriteWindow() override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OverwriteWindow)
};
} // namespace tnv
