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
} // namespace tnv::test
