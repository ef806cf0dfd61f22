#include "model/PictureFile.h"

#include "definition/Config.h"
#include "model/PictureBudget.h"
#include "model/PictureCache.h"
#include "model/TextFile.h"

#include "logger/CLog.h"

#include <juce_cryptography/juce_cryptography.h>

#include <png.h>

#include <cstring>
#include <new>
#include <vector>

#if ! JUCE_WINDOWS
 #include <sys/stat.h>
#endif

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

/** The header fields that the size of the image data depends on, as IHDR gives them. */
struct Header
{
    bool found = false;
    juce::uint64 width = 0, height = 0;
    juce::uint64 bitDepth = 0;
    int colourType = 0;
    bool interlaced = false;
};

Header ReadHeader (const juce::uint8* ihdr, size_t length)
{
    Header header;
    if (length != 13)
        return header;
    header.found = true;
    header.width = juce::ByteOrder::bigEndianInt (ihdr);
    header.height = juce::ByteOrder::bigEndianInt (ihdr + 4);
    header.bitDepth = ihdr[8];
    header.colourType = ihdr[9];
    header.interlaced = ihdr[12] != 0;
    return header;
}

bool HasSignature (const juce::uint8* data, size_t size)
{
    return size >= sizeof (kSignature) && std::memcmp (data, kSignature, sizeof (kSignature)) == 0;
}

/** Goes through the chunks after the signature, up to IEND, checking that every chunk lies
    whole within the data: a chunk that claims more bytes than follow it is a cut or damaged
    file, which libpng would only find out after allocating what it claims. `visit` gets each
    chunk (its length, type and contents) and returns false to stop. Returns the problem found,
    or an empty text. */
template <typename Visit>
juce::String WalkChunks (const juce::uint8* data, size_t size, Visit&& visit)
{
    for (size_t position = sizeof (kSignature); position < size;)
    {
        if (size - position < 12)
            return "the file ends inside a chunk";
        const auto* chunk = data + position;
        const auto length = juce::ByteOrder::bigEndianInt (chunk);
        const auto* type = chunk + 4;
        if (length > 0x7fffffffu || length > size - position - 12)
            return ChunkName (type) + ": chunk runs past the end of the file";
        position += length + 12;
        if (! visit (chunk, length) || std::memcmp (type, "IEND", 4) == 0)
            break;
    }
    return {};
}

/** Takes the header from an IHDR chunk when none was found yet. */
void TakeHeader (const juce::uint8* chunk, juce::uint32 length, Header& header)
{
    if (std::memcmp (chunk + 4, "IHDR", 4) == 0 && ! header.found)
        header = ReadHeader (chunk + 8, length);
}

/** Copies the signature and the chunks that shape the pixels into `kept`, and the contents of
    the image data chunks, in order, into `imageData`, checking the chunks' lengths. Data that
    does not start with the PNG signature is left to libpng to refuse. Returns the problem
    found, or an empty text. */
juce::String KeepPixelChunks (const juce::uint8* data, size_t size, juce::MemoryBlock& kept, juce::MemoryBlock& imageData,
                              Header& header)
{
    header = {};
    kept.reset();
    imageData.reset();
    if (! HasSignature (data, size))
    {
        kept.append (data, size);
        return {};
    }

    kept.append (data, sizeof (kSignature));
    return WalkChunks (data, size, [&] (const juce::uint8* chunk, juce::uint32 length)
    {
        const auto* type = chunk + 4;
        if (ShapesThePixels (type))
            kept.append (chunk, length + 12);
        if (std::memcmp (type, "IDAT", 4) == 0)
            imageData.append (chunk + 8, length);
        TakeHeader (chunk, length, header);
        return true;
    });
}

/** The header libpng is given, the first IHDR chunk, as KeepPixelChunks finds it; not found
    when the data is no PNG picture or its chunks are damaged before it. */
Header FirstHeader (const juce::uint8* data, size_t size)
{
    Header header;
    if (HasSignature (data, size))
        WalkChunks (data, size, [&] (const juce::uint8* chunk, juce::uint32 length)
        {
            TakeHeader (chunk, length, header);
            return ! header.found;
        });
    return header;
}

/** The bytes of decompressed image data that a picture with this header holds: each row of
    each interlace pass after its filter byte. */
juce::uint64 ImageDataSize (const Header& header)
{
    juce::uint64 channels = 1;
    switch (header.colourType)
    {
        case PNG_COLOR_TYPE_RGB:        channels = 3; break;
        case PNG_COLOR_TYPE_GRAY_ALPHA: channels = 2; break;
        case PNG_COLOR_TYPE_RGB_ALPHA:  channels = 4; break;
        default:                        break;
    }
    const auto bitsPerPixel = channels * header.bitDepth;
    const auto rowsOf = [bitsPerPixel] (juce::uint64 width, juce::uint64 height) -> juce::uint64
    {
        return width == 0 ? 0 : height * (1 + (width * bitsPerPixel + 7) / 8);
    };

    if (! header.interlaced)
        return rowsOf (header.width, header.height);

    // Adam7: the first column and row of each of the seven passes, and its steps across and down.
    static const juce::uint64 passes[7][4] = { { 0, 0, 8, 8 }, { 4, 0, 8, 8 }, { 0, 4, 4, 8 }, { 2, 0, 4, 4 },
                                               { 0, 2, 2, 4 }, { 1, 0, 2, 2 }, { 0, 1, 1, 2 } };
    const auto count = [] (juce::uint64 size, juce::uint64 first, juce::uint64 step)
    {
        return size > first ? (size - first + step - 1) / step : 0;
    };
    juce::uint64 size = 0;
    for (const auto& pass : passes)
        size += rowsOf (count (header.width, pass[0], pass[2]), count (header.height, pass[1], pass[3]));
    return size;
}

/** True when the compressed image data decompresses to more than `needed` bytes. libpng reads
    the image data to its end after the last row, however long it runs on: a few megabytes of
    compressed zeros would keep it busy for seconds. This stops decompressing one buffer past
    what the picture needs, so the work is bounded by its pixels and its file size. */
bool HoldsMoreThan (const juce::MemoryBlock& imageData, juce::uint64 needed)
{
    juce::GZIPDecompressorInputStream stream (new juce::MemoryInputStream (imageData, false), true,
                                              juce::GZIPDecompressorInputStream::zlibFormat);
    std::vector<char> buffer (64 * 1024);
    juce::uint64 produced = 0;
    for (;;)
    {
        const int got = stream.read (buffer.data(), (int) buffer.size());
        if (got <= 0)
            return false;
        produced += juce::uint64 (got);
        if (produced > needed)
            return true;
    }
}

juce::String NoMemory (const juce::String& name)
{
    return name + " could not be decoded: there is not enough memory for its pixels.";
}

/** The picture cache's key of a picture: the SHA-256 digest of its file's bytes. A file whose
    content changed gets another key whatever its times and size say, so it is decoded again;
    files of the same content share one decoded picture; and no file can be made to share the
    key of another content, as it could with a hash not made to resist that. */
juce::String ContentKey (const juce::MemoryBlock& data)
{
    return juce::SHA256 (data).toHexString();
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
/** Decode's work once the data is known not to be empty; allocations that fail throw. */
juce::Image DecodePixels (const void* data, size_t size, const juce::String& name, juce::String& failure,
                          const PictureFile::Limits& limits, const juce::ImageType& imageType)
{
    SimplifiedRead read;
    auto& image = read.image;

    juce::MemoryBlock chunks, imageData;
    Header header;
    if (const auto problem = KeepPixelChunks (static_cast<const juce::uint8*> (data), size, chunks, imageData, header);
        problem.isNotEmpty())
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

    // libpng has read the header it was given, which is the first IHDR chunk of the file.
    if (header.found && HoldsMoreThan (imageData, ImageDataSize (header)))
    {
        failure = NotReadable (name, "its image data runs on past its " + juce::String (image.width) + " x "
                                         + juce::String (image.height) + " pixels");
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
    juce::Image picture (transparent ? juce::Image::ARGB : juce::Image::RGB, width, height, false, imageType);
    if (! picture.isValid())
    {
        failure = NoMemory (name);
        return {};
    }
    // An image whose pixel memory could not be allocated is still an image, without pixels:
    // nothing may be written into it.
    juce::Image::BitmapData bitmap (picture, juce::Image::BitmapData::writeOnly);
    if (bitmap.data == nullptr)
    {
        failure = NoMemory (name);
        return {};
    }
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
} // namespace

juce::Image PictureFile::Decode (const void* data, size_t size, const juce::String& name, juce::String& failure,
                                 const Limits& limits)
{
    return Decode (data, size, name, failure, limits, juce::NativeImageType());
}

juce::Image PictureFile::Decode (const void* data, size_t size, const juce::String& name, juce::String& failure,
                                 const Limits& limits, const juce::ImageType& imageType)
{
    failure = {};
    if (data == nullptr || size == 0)
    {
        failure = name + " is empty.";
        return {};
    }

    try
    {
        return DecodePixels (data, size, name, failure, limits, imageType);
    }
    catch (const std::bad_alloc&)
    {
        failure = NoMemory (name);
        return {};
    }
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

namespace
{
/** What makes a file one file however its path is written: its device and inode, which its
    hard links share too (on Windows the volume and the file's index on it), or where the system
    gives no index, its resolved full path. Empty when the file cannot be looked at. */
juce::String FileIdentity (const juce::File& file)
{
   #if JUCE_WINDOWS
    const auto target = file.getLinkedTarget();
    if (const auto index = target.getFileIdentifier(); index != 0)
        return juce::String (target.getVolumeSerialNumber()) + ":" + juce::String (index);
    return target.existsAsFile() ? target.getFullPathName().toLowerCase() : juce::String();
   #else
    struct stat info {};
    if (::stat (file.getFullPathName().toRawUTF8(), &info) != 0)
        return {};
    return juce::String ((juce::uint64) info.st_dev) + ":" + juce::String ((juce::uint64) info.st_ino);
   #endif
}

/** The reason a picture is refused by one of its budget's amounts (pixels or bytes): `size`
    is what it asked for, in `unit`. */
juce::String BeyondTheBudget (const juce::String& name, const juce::String& size, const juce::String& unit,
                              juce::uint64 total, juce::uint64 used)
{
    return name + " is " + size + " " + unit + "; the pictures of a device may have " + juce::String (total) + " "
           + unit + " in all, and only " + juce::String (total - used) + " of them remain.";
}

/** The picture of bytes read for `budget`: from the budget's earlier contents, from the picture
    cache or decoded. The header's pixels are taken from the budget before the cache is asked or
    anything is decoded, and stay taken whatever the decoding gives. */
juce::Image PictureOf (const juce::MemoryBlock& data, const juce::String& name, PictureBudget& budget,
                       juce::String& failure)
{
    const auto key = ContentKey (data);
    if (const auto* known = budget.FindContent (key))
    {
        failure = known->FailureFor (name);
        return known->picture;
    }

    const PictureFile::Limits limits;
    const auto header = FirstHeader (static_cast<const juce::uint8*> (data.getData()), data.getSize());
    const auto width = header.width, height = header.height;
    PictureBudget::Outcome outcome { {}, {}, name };
    // A picture beyond the one-picture limits is left to Decode to refuse in its own words,
    // which it does from the header.
    const bool withinLimits = width <= limits.side && height <= limits.side && width * height <= limits.pixels;
    if (withinLimits && ! budget.TakePixels (width * height))
    {
        outcome.failure = BeyondTheBudget (name, juce::String (width) + " x " + juce::String (height), "pixels",
                                           budget.GetBudget(), budget.GetUsed());
    }
    else
    {
        auto& cache = PictureCache::GetInstance();
        outcome.picture = cache.Take (key, budget.GetShowing());
        if (outcome.picture.isNull())
        {
            outcome.picture = PictureFile::Decode (data.getData(), data.getSize(), name, outcome.failure, limits);
            if (outcome.picture.isValid())
                cache.Keep (key, outcome.picture, budget.GetShowing());
        }
    }
    budget.RememberContent (key, outcome);
    failure = outcome.failure;
    return outcome.picture;
}

/** LoadResource's work for a file not read yet for `budget`: its size is taken from the bytes
    budget before it is read. */
juce::Image ReadWithin (const juce::File& file, PictureBudget& budget, juce::String& failure)
{
    const PictureFile::Limits limits;
    const auto name = file.getFileName();
    // The size is taken before the reading, whatever the reading then gives; a file beyond the
    // one-file limit is left to TextFile to refuse in its own words, without reading it.
    const auto size = (juce::uint64) juce::jmax ((juce::int64) 0, file.getSize());
    if (size <= (juce::uint64) limits.bytes && ! budget.TakeBytes (size))
    {
        failure = BeyondTheBudget (name, juce::String (size), "bytes", budget.GetByteBudget(),
                                   budget.GetBytesUsed());
        return {};
    }

    juce::MemoryBlock data;
    if (const auto outcome = TextFile::ReadData (file, limits.bytes, data); outcome != TextFile::Outcome::read)
    {
        failure = TextFile::Describe (outcome, file, limits.bytes);
        return {};
    }
    // What was read counts, should the file have grown since its size was taken.
    if (const auto read = (juce::uint64) data.getSize(); read > size && ! budget.TakeBytes (read - size))
    {
        failure = BeyondTheBudget (name, juce::String (read), "bytes", budget.GetByteBudget(),
                                   budget.GetBytesUsed());
        return {};
    }
    return PictureOf (data, name, budget, failure);
}

/** LoadResource's work for a path not asked for yet: the picture, or a null image and the
    reason in `failure`. A file read already for the budget, under any name, gives what it gave
    then. */
juce::Image LoadWithin (const juce::String& relativePath, PictureBudget& budget, juce::String& failure)
{
    const auto file = kResourceDir().getChildFile (relativePath);
    if (! file.isAChildOf (kResourceDir()))
    {
        failure = relativePath + " lies outside the resource folder.";
        return {};
    }

    const auto identity = FileIdentity (file);
    if (const auto* known = identity.isEmpty() ? nullptr : budget.FindFile (identity))
    {
        failure = known->FailureFor (file.getFileName());
        return known->picture;
    }

    PictureBudget::Outcome outcome { {}, {}, file.getFileName() };
    outcome.picture = ReadWithin (file, budget, outcome.failure);
    if (identity.isNotEmpty())
        budget.RememberFile (identity, outcome);
    failure = outcome.failure;
    return outcome.picture;
}
} // namespace

juce::Image PictureFile::LoadResource (const juce::String& relativePath, PictureBudget& budget)
{
    if (relativePath.isEmpty())
        return {};
    if (const auto* known = budget.Find (relativePath))
        return *known;

    juce::String failure;
    const auto picture = LoadWithin (relativePath, budget, failure);
    if (picture.isNull())
        TNV_LOG ("description", LogError, "Picture refused: ", failure);
    budget.Remember (relativePath, picture);
    return picture;
}

juce::Image PictureFile::LoadResource (const juce::String& relativePath)
{
    PictureBudget alone;
    return LoadResource (relativePath, alone);
}
} // namespace tnv
