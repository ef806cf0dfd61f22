#include "model/PictureFile.h"

#include "definition/Config.h"
#include "model/TextFile.h"

#include "logger/CLog.h"

#include <png.h>

#include <cstring>
#include <vector>

namespace tnv
{
namespace
{
juce::String NotReadable (const juce::String& name, const juce::String& reason)
{
    return name + " is not a PNG picture the program can read (" + reason + ").";
}

const unsigned char kSignature[] = { 0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n' };

/** The chunks the pixels depend on; libpng never sees the others. Text and colour profile
    chunks are compressed and libpng would inflate them whole (a small file can ask for
    gigabytes), yet nothing of them is shown. */
bool ShapesThePixels (const juce::uint8* type)
{
    static const char* const kept[] = { "IHDR", "PLTE", "tRNS", "gAMA", "sRGB", "cHRM", "IDAT", "IEND" };
    for (const auto* name : kept)
        if (std::memcmp (type, name, 4) == 0)
            return true;
    return false;
}

/** A chunk type as libpng names it in its messages: letters as they are, other bytes as [XX]. */
juce::String ChunkName (const juce::uint8* type)
{
    juce::String name;
    for (int i = 0; i < 4; ++i)
        name << (juce::CharacterFunctions::isLetter ((char) type[i]) ? juce::String::charToString ((char) type[i])
                                                                      : "[" + juce::String::toHexString (type[i]).toUpperCase() + "]");
    return name;
}

/** Copies the signature and the chunks that shape the pixels into `kept`, checking that every
    chunk lies whole within the data: a chunk that claims more bytes than follow it is a cut or
    damaged file, which libpng would only find out after allocating what it claims. Data that
    does not start with the PNG signature is left to libpng to refuse. Returns the problem
    found, or an empty text. */
juce::String KeepPixelChunks (const juce::uint8* data, size_t size, juce::MemoryBlock& kept)
{
    kept.reset();
    if (size < sizeof (kSignature) || std::memcmp (data, kSignature, sizeof (kSignature)) != 0)
    {
        kept.append (data, size);
        return {};
    }

    kept.append (data, sizeof (kSignature));
    for (size_t position = sizeof (kSignature); position < size;)
    {
        if (size - position < 12)
            return "the file ends inside a chunk";
        const auto* chunk = data + position;
        const auto length = juce::ByteOrder::bigEndianInt (chunk);
        const auto* type = chunk + 4;
        if (length > 0x7fffffffu || length > size - position - 12)
            return ChunkName (type) + ": chunk runs past the end of the file";
        if (ShapesThePixels (type))
            kept.append (chunk, length + 12);
        position += length + 12;
        if (std::memcmp (type, "IEND", 4) == 0)
            break;
    }
    return {};
}

/** Frees libpng's state of a simplified read however the reading ends. */
struct SimplifiedRead
{
    SimplifiedRead()
    {
        image.version = PNG_IMAGE_VERSION;
    }

    ~SimplifiedRead() { png_image_free (&image); }

    SimplifiedRead (const SimplifiedRead&) = delete;
    SimplifiedRead& operator= (const SimplifiedRead&) = delete;

    juce::String Failure (const juce::String& name) const
    {
        return NotReadable (name, image.message);
    }

    png_image image {};
};
} // namespace

juce::Image PictureFile::Decode (const void* data, size_t size, const juce::String& name, juce::String& failure,
                                 const Limits& limits)
{
    failure = {};
    SimplifiedRead read;
    auto& image = read.image;

    if (data == nullptr || size == 0)
    {
        failure = name + " is empty.";
        return {};
    }

    juce::MemoryBlock chunks;
    if (const auto problem = KeepPixelChunks (static_cast<const juce::uint8*> (data), size, chunks); problem.isNotEmpty())
    {
        failure = NotReadable (name, problem);
        return {};
    }

    if (png_image_begin_read_from_memory (&image, chunks.getData(), chunks.getSize()) == 0)
    {
        failure = read.Failure (name);
        return {};
    }

    if (image.width > limits.side || image.height > limits.side
        || juce::uint64 (image.width) * image.height > limits.pixels)
    {
        failure = name + " is " + juce::String (image.width) + " x " + juce::String (image.height)
                  + " pixels; a picture may have at most " + juce::String (limits.side) + " on a side and "
                  + juce::String (limits.pixels) + " in all.";
        return {};
    }

    const bool transparent = (image.format & PNG_FORMAT_FLAG_ALPHA) != 0;
    image.format = PNG_FORMAT_RGBA;
    // Sixteen-bit samples are taken as sRGB-encoded, as eight-bit ones are; libpng would
    // otherwise read them as linear light and brighten them.
    image.flags |= PNG_IMAGE_FLAG_16BIT_sRGB;
    std::vector<png_byte> pixels (PNG_IMAGE_SIZE (image));

    if (png_image_finish_read (&image, nullptr, pixels.data(), 0, nullptr) == 0)
    {
        failure = read.Failure (name);
        return {};
    }

    const int width = (int) image.width;
    const int height = (int) image.height;
    juce::Image picture (transparent ? juce::Image::ARGB : juce::Image::RGB, width, height, false);
    juce::Image::BitmapData bitmap (picture, juce::Image::BitmapData::writeOnly);
    const auto* source = pixels.data();

    for (int y = 0; y < height; ++y)
    {
        for (int x = 0; x < width; ++x, source += 4)
        {
            auto* target = bitmap.getPixelPointer (x, y);
            if (transparent)
            {
                auto* pixel = reinterpret_cast<juce::PixelARGB*> (target);
                pixel->setARGB (source[3], source[0], source[1], source[2]);
                pixel->premultiply();
            }
            else
            {
                reinterpret_cast<juce::PixelRGB*> (target)->setARGB (255, source[0], source[1], source[2]);
            }
        }
    }

    return picture;
}

juce::Image PictureFile::Read (const juce::File& file, juce::String& failure, const Limits& limits)
{
    juce::MemoryBlock data;
    const auto outcome = TextFile::ReadData (file, limits.bytes, data);
    if (outcome != TextFile::Outcome::read)
    {
        failure = TextFile::Describe (outcome, file, limits.bytes);
        return {};
    }
    return Decode (data.getData(), data.getSize(), file.getFileName(), failure, limits);
}

juce::Image PictureFile::Read (const juce::File& file, juce::String& failure)
{
    return Read (file, failure, Limits());
}

juce::Image PictureFile::LoadResource (const juce::String& relativePath)
{
    if (relativePath.isEmpty())
        return {};

    const auto file = kResourceDir().getChildFile (relativePath);
    juce::String failure;
    juce::Image picture;
    if (file.isAChildOf (kResourceDir()))
        picture = Read (file, failure);
    else
        failure = relativePath + " lies outside the resource folder.";

    if (picture.isNull())
        TNV_LOG ("description", LogError, "Picture refused: ", failure);
    return picture;
}
} // namespace tnv
