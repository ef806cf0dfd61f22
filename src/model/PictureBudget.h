#pragma once

#include "model/PictureFile.h"

#include <map>

namespace tnv
{
/** The pictures that one device definition shows, the decoded pixels they may have together
    and the bytes that may be read for them.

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
    /** Eight files at the one-file limit; the sample devices' pictures take 92 KB at most. */
    static constexpr juce::uint64 kBytes = 8 * (juce::uint64) PictureFile::kSizeLimit;

    explicit PictureBudget (juce::uint64 pixels = kPixels, juce::uint64 bytes = kBytes);

    juce::uint64 GetBudget() const { return budget; }
    juce::uint64 GetUsed() const { return used; }
    juce::uint64 GetByteBudget() const { return byteBudget; }
    juce::uint64 GetBytesUsed() const { return bytesUsed; }
    /** The picture cache's showing of this budget. */
    juce::uint64 GetShowing() const { return showing; }

    /** What reading a file or a content gave: the picture, or a null image and the reason,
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

    /** What the file of that identity gave when it was read, or null. */
    const Outcome* FindFile (const juce::String& identity) const;
    void RememberFile (const juce::String& identity, const Outcome& outcome);

    /** What a content of that key gave, or null. */
    const Outcome* FindContent (const juce::String& key) const;
    void RememberContent (const juce::String& key, const Outcome& outcome);

    /** Takes that many bytes from the byte budget when they fit; false when they do not. */
    bool TakeBytes (juce::uint64 bytes);
    /** Takes that many pixels from the budget when they fit; false when they do not. */
    bool TakePixels (juce::uint64 pixels);

private:
    const juce::uint64 budget, byteBudget;
    juce::uint64 used = 0, bytesUsed = 0;
    const juce::uint64 showing;
    std::map<juce::String, juce::Image> byPath;
    std::map<juce::String, Outcome> byFile, byContent;
};
} // namespace tnv
