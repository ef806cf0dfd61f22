#pragma once

#include "view/editors/FieldHolder.h"
#include "view/editors/ImageSlider.h"

namespace tnv
{
/** A film-strip slider that edits one field of one item (or a global field). */
class FieldSlider : public ImageSlider,
                    public FieldHolder
{
public:
    /** A rotary slider on the given strip, margin 0; note mode shows a 34 x 24 text box. */
    FieldSlider (Item* item, Field* field, juce::Image strip, int frameCount, bool noteMode);
    /** A rotary slider on a stored strip, margin 8, text box 44 x 28 (the dial of the cells). */
    FieldSlider (Item* item, Field* field, ImageManager::StoredImage strip);

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FieldSlider)
};
} // namespace tnv
