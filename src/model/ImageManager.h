#pragma once

#include <juce_graphics/juce_graphics.h>

namespace tnv
{
/** Hands out the images compiled into the program: icon, logo, memory and MIDI activity
    arrows, the sync button's arrows and the film strip of the dial editor. */
class ImageManager
{
public:
    /** The embedded images; the values are fixed. Its underlying type is int, so that any
        int converts to it: the lookups answer values outside the enumeration too. */
    enum StoredImage : int
    {
        MIDI_ICON = 0,          ///< 128 x 128, window and about icon
        LOGO_ORVALEN_WHITE,     ///< 62 x 27, logo tab of the device picture
        ABOUT,                  ///< 640 x 400, RGB
        ARROW_DOWN_NORMAL,      ///< 11 x 18, Recall button
        ARROW_UP_NORMAL,        ///< 11 x 18, Store button
        ARROWS_SYNC,            ///< 16 x 16, Sync button
        ARROW_DOWN_BLACK,       ///< 11 x 15, MIDI-in light off
        ARROW_DOWN_LIT,         ///< 11 x 15, MIDI-in light on
        ARROW_UP_BLACK,         ///< 11 x 15, MIDI-out light off
        ARROW_UP_LIT,           ///< 11 x 15, MIDI-out light on
        DIAL2                   ///< 64 x 8192, 128 dial frames of 64 x 64, top to bottom
    };

    /** The image decoded through the image cache; a null image for a value outside the enumeration. */
    static juce::Image GetImage (StoredImage image);

    /** Number of frames stacked in the image: 128 for the dial strip, 1 for every other value. */
    static int GetImageNb (StoredImage image);
};
} // namespace tnv
