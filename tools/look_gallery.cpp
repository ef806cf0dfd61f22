// Paints every kind of widget and dialog with the program's look into PNG files, one per kind, in
// the folder given on the command line, for looking at the look as a whole:
//   look_gallery <folder>
// Alert windows need an X display (run it under xvfb-run on a machine without one).

#include "view/Look.h"
#include "view/Panel.h"
#include "view/SeparatorBar.h"
#include "view/TextImageButton.h"
#include "view/ViewUtilitaries.h"
#include "view/dialogs/ErrorWindow.h"
#include "view/dialogs/ModificationAlertWindow.h"
#include "view/dialogs/OverwriteWindow.h"

#include "model/ImageManager.h"

#include <X11/Xlib.h>

#include <iostream>

namespace
{
using tnv::Look;

// Set once in main, resolved against the working directory, before any sheet is drawn; save()
// writes every PNG into it.
juce::File folder;

/** A bare X server lacks the window manager's atoms; JUCE installs its own forgiving error
    handler only inside a running application. */
int ignoreXErrors (Display*, XErrorEvent*) { return 0; }

void save (const juce::Image& image, const juce::String& name)
{
    // The old file is deleted first because juce::FileOutputStream opens an existing file at its
    // end and would append the new PNG to the old bytes.
    auto file = folder.getChildFile (name + ".png");
    file.deleteFile();
    juce::FileOutputStream out (file);
    juce::PNGImageFormat().writeImageToStream (image, out);
    // Each written path is printed on its own line, so a caller can collect the outputs.
    std::cout << file.getFullPathName() << "\n";
}

/** A sheet in the window background colour on which items are painted side by side. */
class Sheet
{
public:
    // The image starts cleared to transparent and is then filled with the look's window
    // background, so captions and items are seen against the colour a real window would show.
    Sheet (Look& l, int w, int h) : look (l), image (juce::Image::ARGB, w, h, true), g (image)
    {
        g.fillAll (look.findColour (juce::ResizableWindow::backgroundColourId));
    }

    /** Paints the component at (x, y) with a caption under it. */
    void Place (juce::Component& c, int x, int y, const juce::String& caption = {})
    {
        {
            // The saved state is restored at the end of the block, so the origin and clip set for
            // this item do not carry over to the caption or to the next item.
            juce::Graphics::ScopedSaveState state (g);
            g.setOrigin ({ x, y });
            // Clipping to the component's bounds keeps anything it paints outside itself from
            // spilling onto its neighbours on the sheet.
            g.reduceClipRegion (c.getLocalBounds());
            // Passing true ignores the component's alpha level, so the component is painted at
            // full opacity.
            c.paintEntireComponent (g, true);
        }
        // The caption goes 2 px below the item and is centred on the item's width.
        Caption (caption, x, y + c.getHeight() + 2, c.getWidth());
    }

    // Paints with a look method directly instead of through a component. The origin is at (x, y)
    // and the clip is w by h, so the callback draws from (0, 0).
    void Draw (int x, int y, int w, int h, const std::function<void (juce::Graphics&)>& paint, const juce::String& caption = {})
    {
        {
            juce::Graphics::ScopedSaveState state (g);
            g.setOrigin ({ x, y });
            g.reduceClipRegion (0, 0, w, h);
            paint (g);
        }
        Caption (caption, x, y + h + 2, w);
    }

    void Caption (const juce::String& text, int x, int y, int w)
    {
        // An empty caption draws nothing, so callers can pass "" for items that need no label.
        if (text.isEmpty())
            return;

        g.setColour (juce::Colours::white.withAlpha (0.6f));
        g.setFont (11.0f);
        // The text box reaches 10 px past each side of the item, so a caption wider than a narrow
        // item still fits. For an item at x = 400 that is 10 wide, the box runs from 390 to 420. A
        // caption too long even for that is cut with an ellipsis.
        g.drawText (text, x - 10, y, w + 20, 12, juce::Justification::centredTop, true);
    }

    juce::Image& Image() { return image; }

private:
    Look& look;
    juce::Image image;
    // g must stay declared after image: members are built in declaration order, and the Graphics
    // context is built on the image.
    juce::Graphics g;
};

void buttons (Look& look)
{
    // Six state variants 104 apart fill the first row. The last one starts at 10 + 5 × 104 = 530
    // and ends at 620, inside the 640 width.
    Sheet sheet (look, 640, 200);

    struct Variant { const char* caption; bool toggled, over, down, enabled, focus; };
    const Variant variants[] = {
        { "normal", false, false, false, true, false }, { "over", false, true, false, true, false },
        { "down", false, true, true, true, false },     { "toggled", true, false, false, true, false },
        { "toggled + down", true, true, true, true, false }, { "disabled", false, false, false, false, false },
    };

    int x = 10;
    for (const auto& v : variants)
    {
        juce::TextButton b ("Save As...");
        b.setSize (90, 26);
        b.setToggleState (v.toggled, juce::dontSendNotification);
        b.setEnabled (v.enabled);
        // The state is forced without any mouse, and down wins over over. That is why the "down"
        // rows also set over: they match a real press under the pointer.
        b.setState (v.down ? juce::Button::buttonDown : v.over ? juce::Button::buttonOver : juce::Button::buttonNormal);
        sheet.Place (b, x, 10, v.caption);
        x += 104;
    }

    // Text-image buttons as the device panel and the memory group use them.
    const auto sync = tnv::ImageManager::GetImage (tnv::ImageManager::ARROWS_SYNC);
    const auto up = tnv::ImageManager::GetImage (tnv::ImageManager::ARROW_UP_NORMAL);
    const auto down = tnv::ImageManager::GetImage (tnv::ImageManager::ARROW_DOWN_NORMAL);

    struct ImageVariant { const char* name; juce::Image image; bool toggled; bool enabled; };
    // Sync is shown both off and toggled. The last entry passes an empty image, to show the button
    // with text only.
    const ImageVariant imageVariants[] = {
        { "Sync", sync, false, true }, { "Sync", sync, true, true },
        { tnv::STORE_BUTTON_NAME, down, false, true }, { tnv::RECALL_BUTTON_NAME, up, false, false },
        { "No image", {}, false, true },
    };

    x = 10;
    for (const auto& v : imageVariants)
    {
        tnv::TextImageButton b (v.name, {});
        b.setSize (110, 30);
        // The same image is given for all three image slots. Only the middle slot gets a
        // translucent white colour.
        b.setImages (false, true, true, v.image, 1.0f, {}, v.image, 1.0f, juce::Colours::white.withAlpha (0.2f),
                     v.image, 1.0f, {});
        b.setToggleState (v.toggled, juce::dontSendNotification);
        b.setEnabled (v.enabled);
        // Toggled takes precedence over disabled in the caption. An enabled, untoggled button gets
        // "", which Caption skips.
        sheet.Place (b, x, 70, juce::String (v.toggled ? "toggled" : v.enabled ? "" : "disabled"));
        x += 124;
    }

    juce::ToggleButton toggle ("Toggle");
    toggle.setSize (100, 24);
    toggle.setToggleState (true, juce::dontSendNotification);
    sheet.Place (toggle, 10, 130, "toggle button");

    // The URL is never opened; the button is only painted.
    juce::HyperlinkButton link ("Hyperlink", juce::URL ("https://example.invalid"));
    link.setSize (100, 24);
    sheet.Place (link, 130, 130, "hyperlink");

    save (sheet.Image(), "buttons");
}

void inputs (Look& look)
{
    Sheet sheet (look, 640, 200);

    juce::ComboBox combo;
    combo.addItem ("Channel 1", 1);
    // dontSendNotification sets the shown item without calling any listeners. There are none here
    // anyway.
    combo.setSelectedId (1, juce::dontSendNotification);
    combo.setSize (140, 24);
    sheet.Place (combo, 10, 10, "combo box");

    juce::ComboBox disabledCombo;
    disabledCombo.addItem ("Channel 2", 1);
    disabledCombo.setSelectedId (1, juce::dontSendNotification);
    disabledCombo.setEnabled (false);
    disabledCombo.setSize (140, 24);
    sheet.Place (disabledCombo, 170, 10, "disabled combo box");

    juce::Slider slider (juce::Slider::LinearHorizontal, juce::Slider::TextBoxRight);
    slider.setRange (0, 127, 1);
    slider.setValue (64, juce::dontSendNotification);
    slider.setSize (200, 24);
    // The slider ends at 330 + 200 = 530, which leaves room for the 70-wide rotary at 550 to 620.
    sheet.Place (slider, 330, 10, "slider with text box");

    juce::Slider rotary (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::TextBoxBelow);
    rotary.setRange (0, 127, 1);
    rotary.setValue (100, juce::dontSendNotification);
    // At 80 tall, the rotary's caption lands at y = 92. It stays clear of the second row, whose
    // items all end left of x = 550.
    rotary.setSize (70, 80);
    sheet.Place (rotary, 550, 10, "rotary");

    juce::Label label ("label", "Label text");
    label.setSize (120, 24);
    sheet.Place (label, 10, 70, "label");

    juce::TextEditor editor;
    editor.setText ("Text editor");
    editor.setSize (140, 24);
    sheet.Place (editor, 170, 70, "text editor");

    juce::GroupComponent group ("group", "TEMPLATES");
    group.setSize (200, 80);
    sheet.Place (group, 330, 70, "group title");

    save (sheet.Image(), "inputs");
}

void bars (Look& look)
{
    Sheet sheet (look, 640, 260);

    int y = 10;
    double value = 0.0;
    // The bar is bound to value, which stays 0. Each progress below is handed straight to
    // drawProgressBar, so the bar's own value never sets what is drawn.
    juce::ProgressBar bar (value);
    // The list includes -0.1 and 1.5, outside 0 to 1, to show how the look draws out-of-range
    // progress. Only 0.35 gets a text.
    for (double progress : { -0.1, 0.0, 0.01, 0.35, 1.0, 1.5 })
    {
        bar.setSize (300, 20);
        sheet.Draw (10, y, 300, 20, [&] (juce::Graphics& g) {
            look.drawProgressBar (g, bar, 300, 20, progress, progress == 0.35 ? "Sending 35%" : "");
        });
        sheet.Caption (juce::String (progress), 320, y + 4, 40);
        // The six rows sit at y = 10, 38, …, 150, so the last one ends at 170.
        y += 28;
    }

    juce::ScrollBar vertical (true);
    // The thumb starts 30 px down the 160 px track and is 50 px long. Neither mouse-over nor
    // mouse-down is set.
    sheet.Draw (400, 10, 10, 160, [&] (juce::Graphics& g) { look.drawScrollbar (g, vertical, 0, 0, 10, 160, true, 30, 50, false, false); },
                "scroll");
    juce::ScrollBar horizontal (false);
    sheet.Draw (430, 10, 180, 16, [&] (juce::Graphics& g) { look.drawScrollbar (g, horizontal, 0, 0, 180, 16, false, 40, 60, false, false); },
                "horizontal scroll bar (16)");

    for (int width : { 9, 10, 60, 200 })
    {
        // The y offset grows with the width. The 60-wide bar goes to y = 90 and the 200-wide one
        // to y = 160, ending at 168, just above the caption at 170.
        sheet.Draw (430, 60 + width / 2, width, 8, [&] (juce::Graphics& g) {
            look.drawStretchableLayoutResizerBar (g, width, 8, false, false, false);
        });
    }
    sheet.Caption ("resizer bars 9, 10, 60, 200", 430, 170, 180);

    save (sheet.Image(), "bars");
}

void menus (Look& look)
{
    Sheet sheet (look, 640, 260);

    juce::MenuBarComponent menuBar;
    menuBar.setSize (300, 24);
    sheet.Draw (10, 10, 300, 24, [&] (juce::Graphics& g) {
        look.drawMenuBarBackground (g, 300, 24, false, menuBar);
        int x = 0;
        // Each item is 70 wide and drawn at its own origin, so the three items cover 210 of the
        // bar's 300 px. Only "Edit" is drawn as open.
        for (auto [text, open] : { std::pair<const char*, bool> { "File", false }, { "Edit", true }, { "Device", false } })
        {
            juce::Graphics::ScopedSaveState state (g);
            g.setOrigin ({ x, 0 });
            look.drawMenuBarItem (g, 70, 24, 0, text, false, open, true, menuBar);
            x += 70;
        }
    }, "menu bar (Edit open)");

    const int width = 260;
    const int itemHeight = 24;
    // Seven 24 px items plus 1 px above and below give 170 px. That is why y starts at 1 below.
    sheet.Draw (10, 60, width, itemHeight * 7 + 2, [&] (juce::Graphics& g) {
        look.drawPopupMenuBackground (g, width, itemHeight * 7 + 2);

        struct Item { const char* text; const char* shortcut; bool separator, active, highlighted, ticked, subMenu; };
        const Item items[] = {
            { "Sync", "Ctrl+Y", false, true, false, true, false },
            { "Load", "Ctrl+L", false, true, true, false, false },
            { "", "", true, true, false, false, false },
            { "Firmware Upgrade...", "", false, false, false, false, false },
            { "Show Sysex", "", false, true, false, true, false },
            { "Devices", "", false, true, false, false, true },
            { "Inactive ticked", "", false, false, false, true, true },
        };

        int y = 1;
        for (const auto& item : items)
        {
            // No icon and no text colour are passed. The look's own colours are shown.
            look.drawPopupMenuItem (g, { 0, y, width, itemHeight }, item.separator, item.active, item.highlighted, item.ticked,
                                    item.subMenu, item.text, item.shortcut, nullptr, nullptr);
            y += itemHeight;
        }
    }, "popup menu");

    // A bare component is passed wherever drawListBoxItem asks for the list.
    juce::Component list;
    sheet.Draw (300, 60, 220, 100, [&] (juce::Graphics& g) {
        g.fillAll (look.findColour (Look::libraryListBackgroundColourId));
        struct Row { const char* text; bool selected, dropTarget; };
        const Row rows[] = { { "Factory 1", false, false }, { "Selected", true, false }, { "Drop target", false, true },
                             { "Both", true, true }, { "Plain", false, false } };
        int y = 0;
        for (const auto& row : rows)
        {
            juce::Graphics::ScopedSaveState state (g);
            g.setOrigin ({ 0, y });
            look.drawListBoxItem (g, 220, 20, row.selected, row.dropTarget, list);
            g.setColour (look.findColour (juce::ListBox::textColourId));
            // Rows that are selected or drop targets get white text. The others use the list's
            // text colour.
            if (row.selected || row.dropTarget)
                g.setColour (juce::Colours::white);
            g.setFont (14.0f);
            g.drawText (row.text, 6, 0, 210, 20, juce::Justification::centredLeft);
            // Five rows of 20 px exactly fill the 100 px area.
            y += 20;
        }
    }, "library rows");

    save (sheet.Image(), "menus_and_lists");
}

void tabs (Look& look)
{
    Sheet sheet (look, 640, 200);

    juce::TabbedComponent tabbed (juce::TabbedButtonBar::TabsAtTop);
    const auto tabColour = look.findColour (Look::itemTabColourId);
    // Passing true hands each new empty component to the tabbed component, which deletes it when
    // no longer needed.
    tabbed.addTab ("Button 1", tabColour, new juce::Component(), true);
    tabbed.addTab ("Knob 2", tabColour, new juce::Component(), true);
    tabbed.addTab ("Fader", tabColour, new juce::Component(), true);
    tabbed.setTabBarDepth (24);
    tabbed.setSize (300, 150);
    // Selects "Knob 2" without sending a change message, so the look's selected and unselected
    // tabs both appear.
    tabbed.setCurrentTabIndex (1, false);
    sheet.Place (tabbed, 10, 10, "tabs at the top");

    juce::TabbedComponent left (juce::TabbedButtonBar::TabsAtLeft);
    left.addTab ("One", tabColour, new juce::Component(), true);
    left.addTab ("Two", tabColour, new juce::Component(), true);
    left.setTabBarDepth (24);
    left.setSize (200, 150);
    sheet.Place (left, 340, 10, "tabs at the left");

    save (sheet.Image(), "tabs");
}

void panels (Look& look)
{
    Sheet sheet (look, 640, 220);

    tnv::Panel plain (tnv::Panel::plainBorder, "plain");
    plain.setSize (280, 180);
    auto* separator = new tnv::SeparatorBar (false);
    // Children are placed in the panel's own coordinates. Place() paints them together with the
    // panel through paintEntireComponent.
    separator->setBounds (10, 60, 260, 10);
    plain.addAndMakeVisible (separator);
    auto* sync = new tnv::TextImageButton ("Sync", tnv::STORE_TOOLTIP);
    sync->setImages (false, true, true, tnv::ImageManager::GetImage (tnv::ImageManager::ARROWS_SYNC), 1.0f, {},
                     {}, 1.0f, {}, {}, 1.0f, {});
    sync->setBounds (10, 20, 100, 30);
    plain.addAndMakeVisible (sync);
    sheet.Place (plain, 10, 10, "plain panel with separator and text-image button");

    tnv::Panel sunken (tnv::Panel::sunkenBorder, "sunken");
    sunken.setSize (300, 180);
    sheet.Place (sunken, 320, 10, "sunken panel");

    save (sheet.Image(), "panels");
}

void relief (Look& look)
{
    Sheet sheet (look, 640, 120);
    int x = 10;
    // The list runs from a normal 80 × 40 shape down to a 10 × 10 and a 1 × 1 shape with a corner
    // of 6. The last entry has a 0.2 corner. Each is drawn both raised and sunken, or sunken only.
    for (auto [w, h, corner, sunken] : { std::tuple<float, float, float, bool> { 80, 40, 6, false }, { 80, 40, 6, true },
                                         { 10, 10, 6, false }, { 10, 10, 6, true }, { 1, 1, 6, true }, { 40, 40, 0.2f, true } })
    {
        // Each cell is 100 × 60 and the shape sits 5 px in. Steps of 104 put the sixth cell at 530
        // to 630.
        sheet.Draw (x, 10, 100, 60, [&] (juce::Graphics& g) {
            Look::drawRoundedRectReliefOutline (g, 5, 5, w, h, corner, juce::Colours::white, juce::Colours::black, sunken);
        }, juce::String (w) + "x" + juce::String (h) + (sunken ? " sunken" : " raised"));
        x += 104;
    }
    save (sheet.Image(), "relief");
}

void dialog (juce::AlertWindow& alert, const juce::String& name)
{
    // The window is made visible before the snapshot; this is the step that needs an X display.
    // Each window is destroyed at the end of its block in dialogs().
    alert.setVisible (true);
    save (alert.createComponentSnapshot (alert.getLocalBounds(), true, 1.0f), name);
}

void dialogs()
{
    {
        tnv::ErrorWindow error ("Template save failed.", "The template could not be written to the disk.");
        dialog (error, "dialog_error");
    }
    {
        tnv::OverwriteWindow overwrite ("a.abc");
        dialog (overwrite, "dialog_overwrite");
    }
    {
        tnv::ModificationAlertWindow modification (false, true);
        dialog (modification, "dialog_unsaved_closing_no_save");
    }
    {
        tnv::ModificationAlertWindow modification (true, false);
        dialog (modification, "dialog_unsaved");
    }
    {
        // progress is declared before the window, so it outlives the progress bar that reads it:
        // locals are destroyed in reverse order.
        double progress = 0.4;
        juce::AlertWindow window ("Firmware Update", "Sending block 12", juce::MessageBoxIconType::NoIcon);
        window.addProgressBarComponent (progress);
        window.addButton ("Cancel", 0);
        dialog (window, "dialog_progress");
    }
}
} // namespace

int main (int argc, char** argv)
{
    if (argc < 2)
    {
        std::cerr << "usage: look_gallery <folder>\n";
        // A missing folder argument exits with 2, unlike the 1 used for a folder that cannot be
        // created.
        return 2;
    }

    // The handler is set before the GUI initialiser, so it is in place before any X call made
    // during start-up.
    XSetErrorHandler (ignoreXErrors);
    juce::ScopedJuceInitialiser_GUI gui;
    folder = juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]);

    // juce::File::createDirectory also succeeds when the folder already exists, so a rerun
    // overwrites files in place.
    if (! folder.createDirectory())
    {
        std::cerr << "cannot create " << argv[1] << "\n";
        return 1;
    }

    auto look = std::make_unique<Look>();
    // Making the look the default lets components built without an explicit look, including the
    // dialogs, paint with it.
    juce::LookAndFeel::setDefaultLookAndFeel (look.get());

    buttons (*look);
    inputs (*look);
    bars (*look);
    menus (*look);
    tabs (*look);
    panels (*look);
    relief (*look);
    dialogs();

    // The default is cleared before the look is destroyed, so the framework never holds a pointer
    // to a deleted look.
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
    look.reset();
    return 0;
}
