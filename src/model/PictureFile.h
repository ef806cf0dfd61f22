#pragma once

#include <juce_graphics/juce_graphics.h>

namespace tnv
{
class PictureBudget;

/** Reads the pictures of the resource folder: device pictures and the film strips of the
    on-picture editors, PNG files all.

    A picture is a file from outside like a definition: it is read through TextFile's checks
    (regular files only, a size limit), its chunks must each lie whole within the file, its
    pixel dimensions are checked from the header before anything is decoded, and it is decoded
    here with libpng's simplified reading interface, which reports every libpng error as a
    failure. Only the chunks the pixels depend on reach libpng. A picture that fails any of these is refused:
    the result is a null image and the reason, which names the file.
*/
class PictureFile
{
public:
    /** Limits far above the sample pictures (37 KB at most; 1000 x 600 and 64 x 4096). */
    static constexpr juce::int64 kSizeLimit = 8 * 1024 * 1024;
    static constexpr juce::uint32 kSideLimit = 16384;
    static constexpr juce::uint64 kPixelLimit = 16 * 1024 * 1024;

    struct Limits
    {
        juce::int64 bytes = kSizeLimit;     ///< file size
        juce::uint32 side = kSideLimit;     ///< width and height each
        juce::uint64 pixels = kPixelLimit;  ///< width times height
    };

    /** The decoded picture, or a null image with the reason in `failure`. An image with
        transparency (an alpha channel or a transparent colour) becomes an ARGB image, any
        other an RGB image. */
    static juce::Image Read (const juce::File& file, juce::String& failure, const Limits& limits);
    static juce::Image Read (const juce::File& file, juce::String& failure);

    /** Decodes PNG bytes; `name` is the file name the failure text gives. Image data that
        decompresses to more than the picture's pixels need is refused, and so is a picture
        whose memory cannot be allocated. */
    static juce::Image Decode (const void* data, size_t size, const juce::String& name, juce::String& failure,
                               const Limits& limits);
    /** The same, with the decoded image made by `imageType`. */
    static juce::Image Decode (const void* data, size_t size, const juce::String& name, juce::String& failure,
                               const Limits& limits, const juce::ImageType& imageType);

    /** A picture of the resource folder by its path relative to that folder, taken from the
        budget of the pictures shown with it; a refused picture is logged at level error in
        category "description" and gives a null image, as does an empty path, one that leads
        out of the folder, a file whose size would go beyond what remains of the budget's bytes
        (taken before it is read), and a picture whose pixels (read from its header, before it
        is decoded) would go beyond what remains of its pixels; pixels taken stay taken when
        the decoding fails. A file is read once for a budget however its path is written, and
        a content is decoded once: the callers share the image, which the picture cache
        (PictureCache) holds under a digest of the file's bytes, so that a file changed on disk
        is decoded again whatever its times and size. */
    static juce::Image LoadResource (const juce::String& relativePath, PictureBudget& budget);
    /** The same for a picture shown alone, with a budget of its own. */
    static juce::Image LoadResource (const juce::String& relativePath);
};
} // namespace tnv
