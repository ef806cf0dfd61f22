#pragma once

// The picture files of tools/make_test_pictures.py (tests/model/pictures/).
#include <juce_graphics/juce_graphics.h>

#include <vector>

#include <zlib.h>

namespace tnv::test
{
/** The fixture picture of that name (a path inside tests/model/pictures). */
inline juce::File FixturePicture (const juce::String& name)
{
    return juce::File (TANDREL_SOURCE_DIR).getChildFile ("tests/model/pictures").getChildFile (name);
}

/** Puts the fixture picture of that name at `target`, replacing what is there. A picture too
    large for the repository is kept gzip-compressed as name.gz and is expanded here. */
inline bool PutFixturePicture (const juce::String& name, const juce::File& target)
{
    target.deleteFile();
    const auto compressed = FixturePicture (name + ".gz");
    if (! compressed.existsAsFile())
        return FixturePicture (name).copyFileTo (target);

    juce::GZIPDecompressorInputStream in (new juce::FileInputStream (compressed), true,
                                          juce::GZIPDecompressorInputStream::gzipFormat);
    juce::FileOutputStream out (target);
    if (! out.openedOk())
        return false;
    const auto written = out.writeFromInputStream (in, -1);
    out.flush();
    return written > 0 && out.getStatus().wasOk();
}

/** Writes one PNG chunk of that type (4 letters) and data, with its length and check. */
inline void WriteChunk (juce::OutputStream& out, const char* type, const void* data, size_t size)
{
    juce::MemoryOutputStream typeAndData;
    typeAndData.write (type, 4);
    if (size > 0)
        typeAndData.write (data, size);
    out.writeIntBigEndian ((int) size);
    out.write (typeAndData.getData(), typeAndData.getDataSize());
    out.writeIntBigEndian ((int) crc32 (0, static_cast<const Bytef*> (typeAndData.getData()), (uInt) typeAndData.getDataSize()));
}

/** Puts a copy of the fixture picture of that name at `target` that differs from it, and from
    the copies of other numbers, in a text chunk after the header only: the same pixels in
    another file. */
inline bool PutNumberedCopy (const juce::String& name, const juce::File& target, int number)
{
    juce::MemoryBlock picture;
    if (! PutFixturePicture (name, target) || ! target.loadFileAsData (picture) || picture.getSize() < 33)
        return false;

    juce::MemoryOutputStream text, chunk;
    text << "Comment" << (char) 0 << "copy " << number;
    WriteChunk (chunk, "tEXt", text.getData(), text.getDataSize());
    // After the signature (8 bytes) and the header chunk (25).
    picture.insert (chunk.getData(), chunk.getDataSize(), 33);
    return target.replaceWithData (picture.getData(), picture.getSize());
}

/** Writes an RGB picture of one colour whose image data is stored without compression, so that
    pictures of the same size take the same bytes whatever their colour. */
inline bool WriteFilledPng (const juce::File& target, int width, int height, juce::Colour colour)
{
    juce::MemoryOutputStream rows;
    for (int y = 0; y < height; ++y)
    {
        rows.writeByte (0);   // no filter
        for (int x = 0; x < width; ++x)
            rows << (char) colour.getRed() << (char) colour.getGreen() << (char) colour.getBlue();
    }
    std::vector<Bytef> imageData (compressBound ((uLong) rows.getDataSize()));
    auto imageSize = (uLongf) imageData.size();
    if (compress2 (imageData.data(), &imageSize, static_cast<const Bytef*> (rows.getData()), (uLong) rows.getDataSize(), 0) != Z_OK)
        return false;

    juce::MemoryOutputStream header, png;
    header.writeIntBigEndian (width);
    header.writeIntBigEndian (height);
    header << (char) 8 << (char) 2 << (char) 0 << (char) 0 << (char) 0;   // 8 bits, RGB, not interlaced
    png.write ("\x89PNG\r\n\x1a\n", 8);
    WriteChunk (png, "IHDR", header.getData(), header.getDataSize());
    WriteChunk (png, "IDAT", imageData.data(), imageSize);
    WriteChunk (png, "IEND", nullptr, 0);
    return target.replaceWithData (png.getData(), png.getDataSize());
}

/** Writes the bytes into the file as it is, truncated, so that the file and its hard links stay
    one file (a replacement through a new file, as juce::File::replaceWithData makes, would not). */
inline bool RewriteInPlace (const juce::File& file, const juce::MemoryBlock& bytes)
{
    juce::FileOutputStream out (file);
    if (! out.openedOk() || ! out.setPosition (0) || out.truncate().failed())
        return false;
    const bool written = out.write (bytes.getData(), bytes.getSize());
    out.flush();
    return written && out.getStatus().wasOk();
}

/** Two pictures of 4 x 4 pixels, one red and one blue, of the same size in bytes and with equal
    64-bit FNV-1a hashes: each is WriteFilledPng's picture followed by eight bytes, which decoding
    does not look at (nothing after the end chunk is), found by a collision search on the two.
    `scratch` is a file to write them through. */
inline bool MakeFnvCollidingPictures (const juce::File& scratch, juce::MemoryBlock& red, juce::MemoryBlock& blue)
{
    const auto make = [&scratch] (juce::Colour colour, juce::uint64 tail, juce::MemoryBlock& bytes)
    {
        if (! WriteFilledPng (scratch, 4, 4, colour) || ! scratch.loadFileAsData (bytes))
            return false;
        for (int i = 0; i < 8; ++i)
        {
            const auto byte = (juce::uint8) (tail >> (8 * i));
            bytes.append (&byte, 1);
        }
        return true;
    };
    const bool made = make (juce::Colours::red, 0xf24ac6a09647e013ull, red) && make (juce::Colours::blue, 0xaa98e28dd49a7706ull, blue);
    return scratch.deleteFile() && made;
}

/** Writes a grey picture whose header gives width x height pixels but whose image data holds
    only `rows` rows, with a text chunk that differs for each `number`: decoding allocates the
    whole picture and fails for want of data. */
inline bool WriteShortPicture (const juce::File& target, int width, int height, int rows, int number)
{
    const std::vector<Bytef> data ((size_t) rows * (size_t) (width + 1), 0);   // each row: no filter, black
    std::vector<Bytef> imageData (compressBound ((uLong) data.size()));
    auto imageSize = (uLongf) imageData.size();
    if (compress2 (imageData.data(), &imageSize, data.data(), (uLong) data.size(), 9) != Z_OK)
        return false;

    juce::MemoryOutputStream header, text, png;
    header.writeIntBigEndian (width);
    header.writeIntBigEndian (height);
    header << (char) 8 << (char) 0 << (char) 0 << (char) 0 << (char) 0;   // 8 bits, grey, not interlaced
    text << "Comment" << (char) 0 << "picture " << number;
    png.write ("\x89PNG\r\n\x1a\n", 8);
    WriteChunk (png, "IHDR", header.getData(), header.getDataSize());
    WriteChunk (png, "tEXt", text.getData(), text.getDataSize());
    WriteChunk (png, "IDAT", imageData.data(), imageSize);
    WriteChunk (png, "IEND", nullptr, 0);
    return target.replaceWithData (png.getData(), png.getDataSize());
}
} // namespace tnv::test
