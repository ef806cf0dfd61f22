#pragma once

#include "model/ImageManager.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace tnv
{
/** A slider that paints one frame of a vertical film strip for its value, with an optional
    text mode that shows and reads note names (60 is "C3"). */
class ImageSlider : public juce::Slider
{
public:
    ImageSlider (juce::Image strip, int frameCount, SliderStyle style, TextEntryBoxPosition textBox,
                 int margin, bool noteMode);
    ImageSlider (ImageManager::StoredImage strip, SliderStyle style, TextEntryBoxPosition textBox,
                 int margin, bool noteMode);

    void paint (juce::Graphics&) override;
    double getValueFromText (const juce::String& text) override;
    juce::String getTextFromValue (double value) override;

    /** Sets the range; an empty or inverted range keeps the minimum as the only value the slider
        can take and disables the slider, since the framework needs a range of some extent. */
    void SetFieldRange (int minimum, int maximum, double interval);

    /** The frame of a strip of the given number of frames that shows the value. */
    static int FrameIndex (double value, double minimum, double maximum, int frameCount);
    /** Note name and octave of a note number: 60 is "C3", 0 is "C-2". */
    static juce::String NoteText (int note);
    /** The note number a typed text means ("c#" 61, "Bb2" 58, "10" 70, "30" 30). */
    static int NoteValue (const juce::String& text);

    int GetFrameCount() const          { return frameCount; }
    const juce::Image& GetStrip() const { return image; }

private:
    juce::Image image;
    int frameCount;
    int margin;
    bool noteMode;
    /** The range the field asked for when it had to be widened for the framework. */
    bool emptyRange = false;
    double emptyRangeValue = 0.0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ImageSlider)
};
} // namespace tnv
