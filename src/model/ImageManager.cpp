/*
 * Maps each StoredImage value to a PNG held in the generated binary data and decodes it through
 * JUCE's ImageCache, so repeated requests for the same bytes can come from the cache. GetImageNb
 * tells callers how many equal frames are stacked in an image, which a film-strip dial needs in
 * order to pick one frame.
 */
#include "model/ImageManager.h"

#include "TandrelBinaryData.h"

namespace tnv
{
juce::Image ImageManager::GetImage (StoredImage image)
{
    const char* data = nullptr;
    int size = 0;

    switch (image)
    {
        case MIDI_ICON:          data = TandrelBinaryData::midi_icon_png;          size = TandrelBinaryData::midi_icon_pngSize; break;
        case LOGO_ORVALEN_WHITE: data = TandrelBinaryData::logo_orvalen_white_png; size = TandrelBinaryData::logo_orvalen_white_pngSize; break;
        case ABOUT:              data = TandrelBinaryData::about_png;              size = TandrelBinaryData::about_pngSize; break;
        case ARROW_DOWN_NORMAL:  data = TandrelBinaryData::arrow_down_normal_png;  size = TandrelBinaryData::arrow_down_normal_pngSize; break;
        case ARROW_UP_NORMAL:    data = TandrelBinaryData::arrow_up_normal_png;    size = TandrelBinaryData::arrow_up_normal_pngSize; break;
        case ARROWS_SYNC:        data = TandrelBinaryData::arrows_sync_png;        size = TandrelBinaryData::arrows_sync_pngSize; break;
        case ARROW_DOWN_BLACK:   data = TandrelBinaryData::arrow_down_black_png;   size = TandrelBinaryData::arrow_down_black_pngSize; break;
        case ARROW_DOWN_LIT:     data = TandrelBinaryData::arrow_down_lit_png;     size = TandrelBinaryData::arrow_down_lit_pngSize; break;
        case ARROW_UP_BLACK:     data = TandrelBinaryData::arrow_up_black_png;     size = TandrelBinaryData::arrow_up_black_pngSize; break;
        case ARROW_UP_LIT:       data = TandrelBinaryData::arrow_up_lit_png;       size = TandrelBinaryData::arrow_up_lit_pngSize; break;
        case DIAL2:              data = TandrelBinaryData::dial2_png;              size = TandrelBinaryData::dial2_pngSize; break;
        // Any value the switch does not list, including an int cast to StoredImage, falls here and
        // gets a null image.
        default:                 break;
    }

    if (data == nullptr)
        return {};

    return juce::ImageCache::getFromMemory (data, size);
}

int ImageManager::GetImageNb (StoredImage image)
{
    // With the dial strip's 8192-pixel height, 128 frames make each frame 64 pixels tall. Every
    // other value, listed or not, counts as one frame.
    return image == DIAL2 ? 128 : 1;
}
} // namespace tnv
