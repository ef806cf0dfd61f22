#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace tnv
{
/** The program's look-and-feel: a dark scheme with a blue accent.

    The main window owns one instance and makes it the default look, so every component of the
    program draws with it. All colours are set once in the constructor; views look them up through
    the framework's colour ids and the program's own ids below. The static routines draw the
    highlight gradient, the rounded outlines and the relief outline for views that paint
    themselves. Message thread only. */
class Look : public juce::LookAndFeel_V2
{
public:
    /** The program's own colour ids. */
    enum ColourIds
    {
        highlightTopColourId            = 0x2000010,
        highlightBottomColourId         = 0x2000020,
        highlightLineColourId           = 0x2000030,

        menuBarBackgroundColourId       = 0x2000110,
        menuBarTextColourId             = 0x2000120,
        menuBarHighlightedTextColourId  = 0x2000130,

        popupMenuOutlineColourId        = 0x2000210,
        popupMenuTickedTextColourId     = 0x2000220,

        progressBarTextColourId         = 0x2000410,
        aboutTextColourId               = 0x2000520,

        panelBackgroundColourId         = 0x2001010,
        panelOutlineColourId            = 0x2001020,
        navigatorBackgroundColourId     = 0x2001110,
        navigatorFrameColourId          = 0x2001120,
        statusBarBackgroundColourId     = 0x2001210,
        libraryListBackgroundColourId   = 0x2001310,

        controlSelectedFillColourId     = 0x2001410,
        controlSelectedOutlineColourId  = 0x2001420,
        controlHoverFillColourId        = 0x2001430,
        controlHoverOutlineColourId     = 0x2001440,

        consoleBackgroundColourId       = 0x2001510,
        consoleSelectionColourId        = 0x2001511,
        consoleSelectionEdgeColourId    = 0x2001513,
        consoleNoteOnColourId           = 0x2001520,
        consoleNoteOffColourId          = 0x2001530,
        consoleControlChangeColourId    = 0x2001540,
        consolePitchBendColourId        = 0x2001550,
        consoleAftertouchColourId       = 0x2001560,
        consoleChannelPressureColourId  = 0x2001570,
        consoleMmcColourId              = 0x2001580,
        consoleSysexColourId            = 0x2001590,

        logoTabColourId                 = 0x2001610,
        mainBackgroundColourId          = 0x2002010,
        itemTabColourId                 = 0x2003010
    };

    /** Every one of the ids above, in the order of their values. */
    static juce::Array<int> GetAllColourIds();

    /** Window flags of alert windows with and without a close button. */
    static constexpr int alertFlagsWithCloseButton    = juce::ComponentPeer::windowAppearsOnTaskbar
                                                      | juce::ComponentPeer::windowHasTitleBar
                                                      | juce::ComponentPeer::windowHasCloseButton
                                                      | juce::ComponentPeer::windowHasDropShadow;
    static constexpr int alertFlagsWithoutCloseButton = juce::ComponentPeer::windowAppearsOnTaskbar
                                                      | juce::ComponentPeer::windowHasTitleBar
                                                      | juce::ComponentPeer::windowHasDropShadow;

    Look();
    ~Look() override;

    /** Whether alert windows created from now on get a close button (true after construction). */
    void SetAlertWindowCloseButton (bool hasCloseButton);

    //==============================================================================
    /** Fills (x, y, width, height) with a vertical gradient from top to bottom (its points do not
        move with y) and draws a one-pixel line in the line colour along the bottom row. */
    static void drawHighlightGradient (juce::Graphics& g, int x, int y, int width, int height,
                                       const juce::Colour& top, const juce::Colour& bottom,
                                       const juce::Colour& line);

    /** A rounded outline drawn wholly inside the given area. */
    static void drawRoundedRectangleOutline (juce::Graphics& g, juce::Rectangle<float> area,
                                             float cornerSize, float lineThickness, juce::Colour colour);
    static void drawRoundedRectangleOutline (juce::Graphics& g, float x, float y, float width, float height,
                                             float cornerSize, float lineThickness, juce::Colour colour);

    /** A one-pixel rounded outline with a three-dimensional look: raised, the first colour runs
        along the top and right edges and the second along the bottom and left; sunken, the two
        swap and a shadow falls inwards from the top and right edges. */
    static void drawRoundedRectReliefOutline (juce::Graphics& g, float x, float y, float width, float height,
                                              float cornerSize, const juce::Colour& first,
                                              const juce::Colour& second, bool sunken);

    //==============================================================================
    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                               bool isMouseOverButton, bool isButtonDown) override;
    void drawButtonText (juce::Graphics&, juce::TextButton&, bool isMouseOverButton, bool isButtonDown) override;

    void drawAlertBox (juce::Graphics&, juce::AlertWindow&, const juce::Rectangle<int>& textArea,
                       juce::TextLayout&) override;
    int getAlertBoxWindowFlags() override;

    void drawProgressBar (juce::Graphics&, juce::ProgressBar&, int width, int height, double progress,
                          const juce::String& textToShow) override;

    bool areScrollbarButtonsVisible() override;
    void drawScrollbar (juce::Graphics&, juce::ScrollBar&, int x, int y, int width, int height,
                        bool isScrollbarVertical, int thumbStartPosition, int thumbSize,
                        bool isMouseOver, bool isMouseDown) override;
    int getDefaultScrollbarWidth() override;

    void drawPopupMenuBackground (juce::Graphics&, int width, int height) override;
    void drawPopupMenuItem (juce::Graphics&, const juce::Rectangle<int>& area,
                            bool isSeparator, bool isActive, bool isHighlighted, bool isTicked, bool hasSubMenu,
                            const juce::String& text, const juce::String& shortcutKeyText,
                            const juce::Drawable* icon, const juce::Colour* textColour) override;
    juce::Font getPopupMenuFont() override;

    void drawMenuBarBackground (juce::Graphics&, int width, int height, bool isMouseOverBar,
                                juce::MenuBarComponent&) override;
    void drawMenuBarItem (juce::Graphics&, int width, int height, int itemIndex, const juce::String& itemText,
                          bool isMouseOverItem, bool isMenuOpen, bool isMouseOverBar,
                          juce::MenuBarComponent&) override;

    void drawComboBox (juce::Graphics&, int width, int height, bool isButtonDown,
                       int buttonX, int buttonY, int buttonW, int buttonH, juce::ComboBox&) override;
    juce::Font getComboBoxFont (juce::ComboBox&) override;
    juce::Label* createComboBoxTextBox (juce::ComboBox&) override;

    juce::Label* createSliderTextBox (juce::Slider&) override;

    void drawStretchableLayoutResizerBar (juce::Graphics&, int width, int height, bool isVerticalBar,
                                          bool isMouseOver, bool isMouseDragging) override;

    void drawGroupComponentOutline (juce::Graphics&, int width, int height, const juce::String& text,
                                    const juce::Justification&, juce::GroupComponent&) override;

    int getTabButtonSpaceAroundImage() override;
    int getTabButtonOverlap (int tabDepth) override;
    int getTabButtonBestWidth (juce::TabBarButton&, int tabDepth) override;
    void drawTabButtonText (juce::TabBarButton&, juce::Graphics&, bool isMouseOver, bool isMouseDown) override;
    void drawTabAreaBehindFrontButton (juce::TabbedButtonBar&, juce::Graphics&, int width, int height) override;
    void createTabButtonShape (juce::TabBarButton&, juce::Path&, bool isMouseOver, bool isMouseDown) override;
    void fillTabButtonShape (juce::TabBarButton&, juce::Graphics&, const juce::Path&,
                             bool isMouseOver, bool isMouseDown) override;

    void drawImageButton (juce::Graphics&, juce::Image*, int imageX, int imageY, int imageW, int imageH,
                          const juce::Colour& overlayColour, float imageOpacity, juce::ImageButton&) override;

    //==============================================================================
    /** Paints the background of one library row: the highlight gradient for a selected row, the
        same in hue-rotated colours for the row under a drag, nothing for any other row. Colours
        are looked up through the list, so colours set on the list itself win. */
    virtual void drawListBoxItem (juce::Graphics& g, int width, int height, bool isSelected,
                                  bool isDropTarget, juce::Component& list);

private:
    bool alertWindowCloseButton = true;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Look)
};

//==============================================================================
/** The text box of a field slider: rounded, with a sunken relief outline, and deaf to the mouse
    wheel so that wheeling over it neither changes the value nor scrolls a surrounding view. */
class FieldSliderLabel : public juce::Label
{
public:
    FieldSliderLabel (const juce::String& name, const juce::String& text);

    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
    void paint (juce::Graphics&) override;

protected:
    juce::TextEditor* createEditorComponent() override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FieldSliderLabel)
};

/** The in-place editor of a field slider's text box: rounded, with an outline that shows focus. */
class FieldSliderTextEditor : public juce::TextEditor
{
public:
    explicit FieldSliderTextEditor (const juce::String& name);

    void paint (juce::Graphics&) override;
    void paintOverChildren (juce::Graphics&) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FieldSliderTextEditor)
};
} // namespace tnv
