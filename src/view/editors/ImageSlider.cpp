/*
 * Paints a slider as one frame of a vertical film strip chosen from its value. The frame is scaled
 * to keep its aspect and centred in the area left by the margin and the text box. In note mode the
 * text box shows note names through NoteText and reads typed ones through NoteValue; otherwise the
 * framework's number text is used.
 */
#include "view/editors/ImageSlider.h"

#include <cmath>

namespace tnv
{
ImageSlider::ImageSlider (juce::Image strip, int frames, SliderStyle style, TextEntryBoxPosition textBox,
                          int marginPixels, bool notes)
    : juce::Slider (style, textBox),
      image (std::move (strip)),
      frameCount (frames),
      margin (marginPixels),
      noteMode (notes)
{
}

ImageSlider::ImageSlider (ImageManager::StoredImage strip, SliderStyle style, TextEntryBoxPosition textBox,
                          int marginPixels, bool notes)
    : ImageSlider (ImageManager::GetImage (strip), ImageManager::GetImageNb (strip), style, textBox,
                   marginPixels, notes)
{
}

void ImageSlider::SetFieldRange (int minimum, int maximum, double interval)
{
    // A range of 5..5 becomes 5..6 with the slider disabled, and paint then shows frame 0.
    emptyRange = maximum <= minimum;
    setEnabled (! emptyRange);
    if (emptyRange)
        setRange (minimum, minimum + 1.0, interval);
    else
        setRange (minimum, maximum, interval);
}

int ImageSlider::FrameIndex (double value, double minimum, double maximum, int frames)
{
    frames = juce::jmax (1, frames);
    if (! (maximum > minimum))
        return 0;
    // A tiny allowance keeps exact values such as the maximum from landing one frame low.
    const double position = (value - minimum) * (frames - 1) / (maximum - minimum);
    // On 0..100 with 8 frames, value 50 gives 3.5 and so frame 3, and value 100 gives frame 7.
    return juce::jlimit (0, frames - 1, (int) std::floor (position + 1.0e-9));
}

void ImageSlider::paint (juce::Graphics& g)
{
    if (! image.isValid())
        return;

    const int frames = juce::jmax (1, frameCount);
    // The frames are stacked top to bottom, and the integer division drops any leftover pixel
    // rows.
    const int frameHeight = image.getHeight() / frames;
    const int imageWidth = image.getWidth();
    if (frameHeight <= 0 || imageWidth <= 0)
        return;

    const int index = emptyRange ? 0 : FrameIndex (getValue(), getMinimum(), getMaximum(), frames);

    int x = margin, y = margin;
    int w = getWidth() - 2 * margin;
    const auto textBox = getTextBoxPosition();
    const bool textBoxTakesHeight = textBox == TextBoxBelow || textBox == TextBoxAbove;
    int h = getHeight() - 2 * margin - (textBoxTakesHeight ? getTextBoxHeight() : 0);
    if (w <= 0 || h <= 0)
        return;

    // Compare w / h with imageWidth / frameHeight without rounding.
    const auto areaRatio = (juce::int64) w * frameHeight;
    const auto frameRatio = (juce::int64) imageWidth * h;
    // A 96 x 72 area with a 64 x 64 frame gives 6144 > 4608, so the frame is drawn 72 wide at x +
    // 12.
    if (areaRatio > frameRatio)
    {
        const int drawnWidth = (int) ((juce::int64) h * imageWidth / frameHeight);
        x += (w - drawnWidth) / 2;
        w = drawnWidth;
    }
    else if (areaRatio < frameRatio)
    {
        const int drawnHeight = (int) ((juce::int64) w * frameHeight / imageWidth);
        y += (h - drawnHeight) / 2;
        h = drawnHeight;
    }

    g.setOpacity (1.0f);
    g.drawImage (image, x, y, w, h, 0, index * frameHeight, imageWidth, frameHeight, false);
}

juce::String ImageSlider::NoteText (int n)
{
    static const char* const names[] = { "C", "Db", "D", "Eb", "E", "F", "F#", "G", "Ab", "A", "Bb", "B" };
    // 60 gives pitch 0 and octave 3, hence "C3"; 61 gives "Db3".
    const int pitch = n % 12;
    const juce::String octave (n / 12 - 2);
    return pitch < 0 ? octave : juce::String (names[pitch]) + octave;
}

int ImageSlider::NoteValue (const juce::String& typed)
{
    const auto text = typed.trim().toUpperCase();
    if (text.isEmpty())
        return 0;

    static const int pitches[] = { 9, 11, 0, 2, 4, 5, 7 };   // A to G
    const auto first = text[0];
    if (first < 'A' || first > 'G')
    {
        const int k = text.getIntValue();
        // Plain numbers below 25 count from 60, so "10" means 70 and "30" stays 30.
        return k >= 25 ? k : k + 60;
    }

    int pitch = pitches[first - 'A'];
    int consumed = 1;
    if (text.length() > 1 && (text[1] == '#' || text[1] == 'B'))
    {
        // Because the text is upper-cased, a B after the letter is read as a flat: "BB" is B flat.
        pitch += text[1] == '#' ? 1 : -1;
        consumed = 2;
    }
    if (text.length() == consumed)
        return pitch + 60;
    // "Bb2" gives 11 - 1 + 12 * 2 + 24 = 58; a letter alone sits in octave 3 (60 + pitch).
    return pitch + 12 * text.substring (consumed).getIntValue() + 24;
}

double ImageSlider::getValueFromText (const juce::String& text)
{
    return noteMode ? NoteValue (text) : juce::Slider::getValueFromText (text);
}

juce::String ImageSlider::getTextFromValue (double value)
{
    return noteMode ? NoteText ((int) value) : juce::Slider::getTextFromValue (value);
}
} // namespace tnv
