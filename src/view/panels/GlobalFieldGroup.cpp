/*
 * Builds and lays out the global parameter cells of the device singleton inside a scrolling group.
 * SetContent deletes the old cells and makes a FieldComponent per field, adding a heading cell
 * before each named group. UpdateContent places the cells list that SetContent kept, so it has
 * nothing to place until SetContent has run. Both calls place the cells with a width of 224 and no
 * fixed height.
 */
#include "view/panels/GlobalFieldGroup.h"

#include "model/Device.h"
#include "view/panels/SmartComponent.h"

namespace tnv
{
GlobalFieldGroup::GlobalFieldGroup (CustomListener* fieldListener)
    : juce::GroupComponent ("GlobalFieldGroup", "GLOBAL PARAMETERS"),
      viewport (std::make_unique<juce::Viewport>()),
      listener (fieldListener)
{
    // The viewport owns this SmartComponent (second argument true), and its destructor deletes
    // every cell.
    viewport->setViewedComponent (new SmartComponent(), true);
    resized();
    addAndMakeVisible (viewport.get());
}

GlobalFieldGroup::~GlobalFieldGroup() = default;

void GlobalFieldGroup::SetContent()
{
    auto* content = viewport->getViewedComponent();
    // The cells are raw children of the content, so they are deleted here and the list is cleared
    // so that it never points at freed cells.
    content->deleteAllChildren();
    cells.clear();

    for (const auto& group : Device::GetInstance()->GetGlobalFields())
    {
        const auto& name = group.first;
        // A hidden group adds neither a heading nor any cell.
        if (name == kHiddenGroupName)
            continue;
        // An unnamed group's fields follow the previous cells with no heading of their own.
        if (name.isNotEmpty())
        {
            auto* heading = new FieldComponent (name);
            content->addAndMakeVisible (heading);
            cells.push_back (heading);
        }
        for (auto* field : group.second)
        {
            auto* cell = new FieldComponent (nullptr, field);
            cells.push_back (cell);
            cell->AddListener (listener);
            content->addAndMakeVisible (cell);
        }
    }

    FieldComponent::Place (content, 224, -1, cells);
}

void GlobalFieldGroup::UpdateContent()
{
    FieldComponent::Place (viewport->getViewedComponent(), 224, -1, cells);
}

void GlobalFieldGroup::resized()
{
    viewport->setBounds (2, 31, getWidth() - 4, getHeight() - 33);
}
} // namespace tnv
