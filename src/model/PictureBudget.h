#pragma once

#include "model/PictureFile.h"

#include <map>

namespace tnv
{
/** The pictures that one device definition shows, and the decoded pixels they may have
    together.

    Each picture is bounded on its own (PictureFile::Limits), but a definition names as many
    files as it likes: the budget bounds their sum, so that the work and the memory of showing
    a definition stay bounded. PictureFile::LoadResource takes a file's size from the bytes
    before it is read and a picture's pixels, from its header, before it is decoded, whatever
    the decoding then gives, and refuses one that would go beyond either. Nothing is done twice
    for one budget: a path asked for again gives what it gave the first time, a file (however
    its path is written, or through any of its links) is read once, and a content already
    counted (another file with the same bytes) is neither counted nor decoded again. The
    picture view makes a budget each time it shows a definition; each budget starts a showing
    of the picture cache (PictureCache).
*/
class PictureBudget
{
public:
    /** Four pictures at the one-picture limit; each sample device shows about a million
        pixels. */
    static constexpr juce::uint64 kPixels = 4 * PictureFile::kPixelLimit;

    explicit PictureBudget (juce::uint64 pixels = kPixels);

    juce::uint64 GetBudget() const { return budget; }
    juce::uint64 GetUsed() const { return used; }
    /** The picture cache's showing of this budget. */
    juce::uint64 GetShowing() const { return showing; }

    /** What a content gave: the picture, or a null image and the reason,
        which names `name`. */
    struct Outcome
    {
        juce::Image picture;
        juce::String failure;
        juce::String name;

        /** The reason, naming `otherName` where it named `name`. */
        juce::String FailureFor (const juce::String& otherName) const;
    };

    /** What the path gave when it was first asked for (a null image for a refused picture),
        or null when it has not been asked for. */
    const juce::Image* Find (const juce::String& relativePath) const;
    void Remember (const juce::String& relativePath, const juce::Image& picture);

    /** What a content of that key gave, or null. */
    const Outcome* FindContent (const juce::String& key) const;
    void RememberContent (const juce::String& key, const Outcome& outcome);

    /** Takes that many pixels from the budget when they fit; false when they do not. */
    bool TakePixels (juce::uint64 pixels);

private:
    const juce::uint64 budget;
    juce::uint64 used = 0;
    const juce::uint64 showing;
    std::map<juce::String, juce::Image> byPath;
    std::map<juce::String, Outcome> byContent;
};
} // namespace tnv
