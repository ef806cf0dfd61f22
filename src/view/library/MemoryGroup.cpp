/*
 * Lays out the memory list above its Store and Recall buttons, and keeps the group enabled only
 * while the device is connected. The list receives the buttons when it is built and rebinds them
 * to its selection itself. The group attaches the listener to the list and detaches it again when
 * the group is destroyed.
 */
#include "view/library/MemoryGroup.h"

#include "model/Device.h"
#include "model/ImageManager.h"
#include "view/ViewUtilitaries.h"

namespace tnv
{
MemoryGroup::MemoryGroup (juce::ActionListener* actionListener)
    : juce::GroupComponent ("MemoryGroup", "Memories"),
      listener (actionListener),
      storeButton (STORE_BUTTON_NAME, STORE_TOOLTIP),
      recallButton (RECALL_BUTTON_NAME, RECALL_TOOLTIP),
      memoryListBox (&storeButton, &recallButton)
{
    memoryListBox.setMultipleSelectionEnabled (false);
    // This is the list's own addActionListener rather than the broadcaster's, so the list's
    // messages arrive through SendAction in the order the user acted.
    if (listener != nullptr)
        memoryListBox.addActionListener (listener);

    lookAndFeelChanged();
    resized();

    addAndMakeVisible (memoryListBox);
    addAndMakeVisible (storeButton);
    addAndMakeVisible (recallButton);
}

MemoryGroup::~MemoryGroup()
{
    if (listener != nullptr)
        memoryListBox.removeActionListener (listener);
}

void MemoryGroup::SetContent()
{
    memoryListBox.updateContent();
    setEnabled (Device::GetInstance()->IsConnected());
    resized();
}

void MemoryGroup::UpdateContent()
{
    setEnabled (Device::GetInstance()->IsConnected());
}

void MemoryGroup::lookAndFeelChanged()
{
    const auto none = juce::Colours::transparentBlack;

    // Only the normal state gets an image; the last image state is tinted with the button's
    // on-text colour.
    storeButton.setImages (false, true, true,
                           ImageManager::GetImage (ImageManager::ARROW_UP_NORMAL), 1.0f, none,
                           {}, 1.0f, none,
                           {}, 1.0f, storeButton.findColour (juce::TextButton::textColourOnId), 0.0f);
    recallButton.setImages (false, true, true,
                            ImageManager::GetImage (ImageManager::ARROW_DOWN_NORMAL), 1.0f, none,
                            {}, 1.0f, none,
                            {}, 1.0f, recallButton.findColour (juce::TextButton::textColourOnId), 0.0f);
}

void MemoryGroup::resized()
{
    // The list takes whatever height remains after 65 pixels for the heading and the buttons, kept
    // between 88 and 242. A 200-pixel group gives a list 135 tall, and a 100-pixel group still
    // gives 88.
    const int h = juce::jlimit (88, 242, getHeight() - 65);
    memoryListBox.setBounds (8, 31, getWidth() - 16, h);
    // The two buttons sit 4 pixels below the list and 8 pixels apart from each other.
    storeButton.setBounds (8, h + 35, 98, 26);
    recallButton.setBounds (114, h + 35, 98, 26);
}
} // namespace tnv
