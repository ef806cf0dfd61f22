#pragma once

#include "view/Panel.h"
#include "view/library/TemplateGroup.h"

namespace tnv
{
/** The left lower panel of the main window: the template group, filling the panel. */
class LibraryPanel : public Panel
{
public:
    explicit LibraryPanel (juce::ActionListener* listener);
    ~LibraryPanel() override;

    TemplateGroup* GetTemplateGroup() { return &templateGroup; }

    void resized() override;

private:
    TemplateGroup templateGroup;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LibraryPanel)
};
} // namespace tnv
