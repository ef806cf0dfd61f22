#pragma once

#include "model/PictureFile.h"

#include <map>
#include <set>

namespace tnv
{
/** The pictures that one device definition shows, and the decoded pixels they may have
    together.

    Each picture is bounded on its own (PictureFile::Limits), but a definition names as many
    files as it likes: the budget bounds their sum, so that the work and the memory of showing
    a definition stay bounded. PictureFile::LoadResource takes a picture's pixels from the
    budget, from its header before it is decoded, and refuses one that would go beyond it. A
    path asked for again gives what it gave the first time, and a content already counted (the
    same file, or another with the same bytes) is not counted again: a picture shown by several
    editors counts once. The picture view makes a budget each time it shows a definition.
*/
class PictureBudget
{
public:
    /** Four pictures at the one-picture limit; each sample device shows about a million
        pixels. */
    static constexpr juce::uint64 kPixels = 4 * PictureFile::kPixelLimit;

    explicit PictureBudget (juce::uint64 pixels = kPixels) : budget (pixels) {}

    juce::uint64 GetBudget() const { return budget; }
    juce::uint64 GetUsed() const { return used; }

    /** What the path gave when it was first asked for (a null image for a refused picture),
        or null when it has not been asked for. */
    const juce::Image* Find (const juce::String& relativePath) const;
    void Remember (const juce::String& relativePath, const juce::Image& picture);

    /** True when a picture of that many pixels, whose content has that cache key, fits in what
        remains; a content already counted always fits. */
    bool Fits (juce::int64 key, juce::uint64 pixels) const;
    /** Takes the pixels of a picture from the budget, once per content. */
    void Count (juce::int64 key, juce::uint64 pixels);

private:
    const juce::uint64 budget;
    juce::uint64 used = 0;
    std::map<juce::String, juce::Image> byPath;
    std::set<juce::int64> counted;
};
} // namespace tnv
