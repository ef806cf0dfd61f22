/*
 * Places the picture view inside the panel's 2-px sunken border and a logo button centred on the
 * top edge. The button has no images of its own: paintOverChildren draws the tab and the logo over
 * it, dimming the logo while the pointer is over the button.
 */
#include "view/picture/DeviceImagePanel.h"

#include "model/Commands.h"
#include "model/ImageManager.h"
#include "view/Look.h"
#include "view/picture/DeviceImageComponent.h"

namespace tnv
{
DeviceImagePanel::DeviceImagePanel (juce::Button::Listener* controls, juce::Button::Listener* fieldButtons,
                                    juce::Slider::Listener* sliders, BitEditorComponent::Listener* bitEditors)
    : Panel (sunkenBorder, "Device Image Panel"),
      deviceImageComponent (new DeviceImageComponent (controls, fieldButtons, sliders, bitEditors)),
      logo (ImageManager::GetImage (ImageManager::LOGO_ORVALEN_WHITE)),
      logoButton (new juce::ImageButton())
{
    logoCommand.SetCommand (kAboutCommand);
    // Lays out the children before they are added; logoButton already exists here, because it is
    // declared, and so built, before logoCommand.
    resized();
    addAndMakeVisible (deviceImageComponent);
    addAndMakeVisible (logoButton);
}

DeviceImagePanel::~DeviceImagePanel() = default;

float DeviceImagePanel::LogoWidth() const
{
    // Scales the logo to 22 px high: a 300×100 logo gives 66 px, and an empty logo gives 0.
    return logo.getHeight() > 0 ? (float) logo.getWidth() * 22.0f / (float) logo.getHeight() : 0.0f;
}

void DeviceImagePanel::resized()
{
    deviceImageComponent->setBounds (2, 2, getWidth() - 4, getHeight() - 4);
    const int tabWidth = (int) LogoWidth() + 40;
    logoButton->setBounds ((getWidth() - tabWidth) / 2, 0, tabWidth, 25);
}

void DeviceImagePanel::paintOverChildren (juce::Graphics& g)
{
    Panel::paintOverChildren (g);

    const float lw = LogoWidth();
    const float w = (float) getWidth();
    // With w = 800 and lw = 66, x0 is 339: the tab is 122 px wide at the top and runs from 347 to
    // 453 at the bottom, which is exactly the button's bounds, with the logo 20 px in from each
    // side.
    const float x0 = (w - lw - 40.0f - 16.0f) * 0.5f;

    juce::Path tab;
    tab.startNewSubPath (x0, 0.0f);
    tab.lineTo (x0 + 8.0f, 25.0f);
    tab.lineTo (w - x0 - 8.0f, 25.0f);
    tab.lineTo (w - x0, 0.0f);
    tab = tab.createPathWithRoundedCorners (3.0f);

    g.setColour (findColour (Look::logoTabColourId));
    g.fillPath (tab);

    if (logo.isValid())
    {
        g.setOpacity (logoButton->isOver() ? 0.7f : 1.0f);
        g.drawImage (logo, juce::Rectangle<float> ((float) (int) (x0 + 28.0f), 0.0f, (float) (int) lw, 22.0f));
    }

    g.setColour (findColour (Look::panelOutlineColourId));
    g.strokePath (tab, juce::PathStrokeType (1.0f));
}
} // namespace tnv
