#pragma once

#include "view/editors/CustomListener.h"
#include "view/editors/FieldComponent.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

namespace tnv
{
/** The group "GLOBAL PARAMETERS": one cell per global field of the loaded device, in rows 224
    pixels wide, each named group under a heading. */
class GlobalFieldGroup : public juce::GroupComponent
{
public:
    /** The group name that keeps a group's fields off this panel. */
    static constexpr const char* kHiddenGroupName = "DONT_SHOW_IN_PANEL";

    explicit GlobalFieldGroup (CustomListener* listener);
    ~GlobalFieldGroup() override;

    /** Rebuilds every cell from the device model's global field groups. */
    void SetContent();
    /** Re-evaluates visibility, shows the current values and re-flows the rows. */
    void UpdateContent();

    juce::Viewport* GetViewport() const                  { return viewport.get(); }
    const std::vector<FieldComponent*>& GetCells() const { return cells; }

    void resized() override;

private:
    std::unique_ptr<juce::Viewport> viewport;
    std::vector<FieldComponent*> cells;
    CustomListener* listener;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GlobalFieldGroup)
};
} // namespace tnv
