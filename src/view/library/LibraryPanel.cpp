/*
 * Builds the library panel around a template group that receives the listener and fills the whole
 * panel.
 */
#include "view/library/LibraryPanel.h"

namespace tnv
{
LibraryPanel::LibraryPanel (juce::ActionListener* listener)
    : Panel (Panel::plainBorder, "LibraryPanel"), templateGroup (listener)
{
    resized();
    addAndMakeVisible (templateGroup);
}

LibraryPanel::~LibraryPanel() = default;

void LibraryPanel::resized()
{
    templateGroup.setBounds (0, 0, getWidth(), getHeight());
}
} // namespace tnv
