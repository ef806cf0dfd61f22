#include "model/PictureFile.h"

#include "model/PictureBudget.h"

#include "definition/Config.h"
#include "support/FixturePictures.h"
#include "support/LogCapture.h"
#include "support/SpecialFiles.h"
#include "support/TempFolder.h"
#include "support/ThreadedSuites.h"

#include <gtest/gtest.h>

#include <map>

using tnv::PictureBudget;
using tnv::PictureFile;

TANDREL_THREADED_SUITE (PictureFileLog);

namespace
{
/** The picture files of tools/make_test_pictures.py. */
juce::File TestPicture (const juce::String& name)
{
    return juce::File (TANDREL_SOURCE_DIR).getChildFile ("tests/model/pictures").getChildFile (name);
}

juce::File SamplePicture (const juce::String& name)
{
    return juce::File (TANDREL_SOURCE_DIR).getChildFile ("data/Resources").getChildFile (name);
}

/** Damaged pictures, refused by the check of the chunks' lengths or by libpng (the framework's
    reader, whose error handler returns where libpng expects it to jump, crashed on them). */
const char* const kDamaged[] = {
    "half.png",                    // a sample picture, its first half
    "Tessel16_half.png",           // the same, an interrupted copy of a device picture
    "random_after_signature.png",  // random bytes after the PNG signature
    "signature_only.png",
    "not_png.png",
    "header_only.png",             // no image data at all
    "zero_width.png",
    "bad_crc_ihdr.png",
    "bad_crc_idat.png",
    "bad_adler.png",               // the image data's zlib check is wrong
    "idat_cut_short.png",          // a complete file whose image data stops half-way
    "huge_idat.png",               // chunk lengths of almost 2 GB, in a file of a few bytes
    "huge_ztxt.png",
    "huge_chunk_length.png",       // a length beyond the 31 bits PNG allows
};

/** Every pixel of a within `tolerance` of b's in each channel, alpha premultiplied as the
    images hold them (so that a step of rounding in a faint pixel stays one step). */
::testing::AssertionResult SamePixels (const juce::Image& a, const juce::Image& b, int tolerance)
{
    if (a.getFormat() != b.getFormat() || a.getBounds() != b.getBounds())
        return ::testing::AssertionFailure() << "format or size differ: " << a.getWidth() << " x " << a.getHeight()
                                             << " against " << b.getWidth() << " x " << b.getHeight();
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
        {
            const auto pa = a.getPixelAt (x, y).getPixelARGB();
            const auto pb = b.getPixelAt (x, y).getPixelARGB();
            if (std::abs (pa.getRed() - pb.getRed()) > tolerance || std::abs (pa.getGreen() - pb.getGreen()) > tolerance
                || std::abs (pa.getBlue() - pb.getBlue()) > tolerance || std::abs (pa.getAlpha() - pb.getAlpha()) > tolerance)
                return ::testing::AssertionFailure() << "pixel " << x << ", " << y << ": "
                                                     << juce::String::toHexString ((int) pa.getNativeARGB()) << " against "
                                                     << juce::String::toHexString ((int) pb.getNativeARGB());
        }
    return ::testing::AssertionSuccess();
}
} // namespace

TEST (PictureFile, RefusesDamagedPicturesWithTheReason)
{
    for (const auto* name : kDamaged)
    {
        SCOPED_TRACE (name);
        juce::String failure;
        const auto picture = PictureFile::Read (TestPicture (name), failure);
        EXPECT_TRUE (picture.isNull());
        EXPECT_TRUE (failure.startsWith (juce::String (name) + " is not a PNG picture the program can read ("))
            << failure;
    }
}

/** A chunk that claims more bytes than the file holds is refused before libpng sees it: for a
    text chunk libpng would first allocate and clear the 2 GB claimed. */
TEST (PictureFile, ChunksLongerThanTheFileAreRefusedBeforeDecoding)
{
    const struct
    {
        const char* name;
        const char* reason;
    } cases[] = {
        { "huge_ztxt.png", "zTXt: chunk runs past the end of the file" },
        { "huge_idat.png", "IDAT: chunk runs past the end of the file" },
        { "huge_chunk_length.png", "IDAT: chunk runs past the end of the file" },
        { "half.png", "IDAT: chunk runs past the end of the file" },
        { "random_after_signature.png", "[8E][B4]M[B7]: chunk runs past the end of the file" },
    };
    for (const auto& c : cases)
    {
        juce::String failure;
        EXPECT_TRUE (PictureFile::Read (TestPicture (c.name), failure).isNull()) << c.name;
        EXPECT_EQ (failure, juce::String (c.name) + " is not a PNG picture the program can read (" + c.reason + ").");
    }
}

/** Only the chunks that shape the pixels reach libpng: a colour profile it could not read is
    left out, and the picture loads. */
TEST (PictureFile, ABadColourProfileIsLeftOut)
{
    juce::String failure;
    const auto picture = PictureFile::Read (TestPicture ("bad_iccp.png"), failure);
    EXPECT_EQ (picture.getBounds(), juce::Rectangle<int> (16, 8));
    EXPECT_TRUE (failure.isEmpty()) << failure;
}

/** The dimensions are read from the header and refused before a byte of the image data is
    decoded: 12000 x 12000 took 12.8 s and 975 MB, 40000 x 40000 failed its allocation. */
TEST (PictureFile, RefusesGiantPicturesFromTheirHeader)
{
    const struct
    {
        const char* name;
        const char* failure;
    } cases[] = {
        { "giant_12000.png", "giant_12000.png is 12000 x 12000 pixels; a picture may have at most 16384 on a side and 16777216 in all." },
        { "giant_40000.png", "giant_40000.png is 40000 x 40000 pixels; a picture may have at most 16384 on a side and 16777216 in all." },
    };
    for (const auto& c : cases)
    {
        juce::String failure;
        EXPECT_TRUE (PictureFile::Read (TestPicture (c.name), failure).isNull()) << c.name;
        EXPECT_EQ (failure, c.failure);
    }
}

/** Each limit lets a picture at the limit through and refuses one pixel more (rgb8.png is
    21 x 13, 273 pixels). */
TEST (PictureFile, PixelLimitsAreInclusive)
{
    const struct
    {
        juce::uint32 side;
        juce::uint64 pixels;
        bool loads;
    } cases[] = {
        { 21, 273, true },
        { 20, 273, false },
        { 21, 272, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.side) + " on a side, " + juce::String (c.pixels) + " in all");
        PictureFile::Limits limits;
        limits.side = c.side;
        limits.pixels = c.pixels;
        juce::String failure;
        EXPECT_EQ (PictureFile::Read (TestPicture ("valid/rgb8.png"), failure, limits).isValid(), c.loads);
        EXPECT_EQ (failure.isEmpty(), c.loads) << failure;
    }
}

/** Pictures go through the same checks as definitions: regular files only, up to a size. */
TEST (PictureFile, ReadsRegularFilesUpToTheSizeLimitOnly)
{
    tnv::test::TempFolder temp;
    const auto sample = SamplePicture ("Quarry8.png");
    const auto size = sample.getSize();

    PictureFile::Limits limits;
    limits.bytes = size;
    juce::String failure;
    EXPECT_TRUE (PictureFile::Read (sample, failure, limits).isValid()) << failure;
    limits.bytes = size - 1;
    EXPECT_TRUE (PictureFile::Read (sample, failure, limits).isNull());
    EXPECT_EQ (failure, "Quarry8.png is larger than " + juce::String (size - 1)
                            + " bytes, the most a file of its kind may hold.");

    const auto missing = temp.folder.getChildFile ("missing.png");
    EXPECT_TRUE (PictureFile::Read (missing, failure).isNull());
    EXPECT_EQ (failure, "missing.png was not found.");

    const auto empty = temp.folder.getChildFile ("empty.png");
    ASSERT_TRUE (empty.create().wasOk());
    EXPECT_TRUE (PictureFile::Read (empty, failure).isNull());
    EXPECT_EQ (failure, "empty.png is empty.");

    if (! tnv::test::kHasSpecialFiles)
        return;
    // A named pipe without a writer: reading it would wait for good.
    const auto pipe = temp.folder.getChildFile ("Quarry8.png");
    ASSERT_TRUE (tnv::test::MakeNamedPipe (pipe));
    EXPECT_TRUE (PictureFile::Read (pipe, failure).isNull());
    EXPECT_EQ (failure, "Quarry8.png is not a regular file.");
}

/** The framework's reader is safe on valid pictures: ours decodes them to the same pixels.
    16-bit samples are rounded to 8 bits where the framework cuts their low byte off, and
    libpng premultiplies those with transparency at full precision: they differ by a step or
    a few. */
TEST (PictureFile, DecodesValidPicturesAsTheFrameworkDoes)
{
    auto files = TestPicture ("valid").findChildFiles (juce::File::findFiles, false, "*.png");
    files.addArray (SamplePicture ({}).findChildFiles (juce::File::findFiles, false, "*.png"));
    ASSERT_GE (files.size(), 20);

    const std::map<juce::String, int> sixteenBitTolerance {
        { "grey16.png", 1 }, { "rgb16.png", 1 }, { "grey_alpha16.png", 3 }, { "rgba16.png", 3 },
    };
    for (const auto& file : files)
    {
        SCOPED_TRACE (file.getFileName());
        const auto tolerance = sixteenBitTolerance.find (file.getFileName());
        juce::String failure;
        const auto ours = PictureFile::Read (file, failure);
        ASSERT_TRUE (ours.isValid()) << failure;
        EXPECT_TRUE (failure.isEmpty());
        EXPECT_TRUE (SamePixels (ours, juce::ImageFileFormat::loadFrom (file),
                                 tolerance == sixteenBitTolerance.end() ? 0 : tolerance->second));
    }
}

/** libpng reads the image data to its end after the last row: 8 MB of compressed zeros after a
    64 x 64 picture's 16 KB kept it inflating 8 GB for 23 s before the picture was shown. Image
    data that decompresses to one byte more than the rows need is refused, interlaced or not;
    the same pictures without that byte load (valid/rgba8_interlaced.png, 19 x 23). */
TEST (PictureFile, RefusesImageDataThatRunsOnPastTheLastRow)
{
    tnv::test::TempFolder temp;
    const struct
    {
        const char* name;
        const char* size;
    } cases[] = {
        { "endless_image_data.png", "64 x 64" },
        { "one_byte_past_the_rows.png", "19 x 23" },
        { "one_byte_past_the_rows_interlaced.png", "19 x 23" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto file = temp.folder.getChildFile (c.name);
        ASSERT_TRUE (tnv::test::PutFixturePicture (c.name, file));
        juce::String failure;
        EXPECT_TRUE (PictureFile::Read (file, failure).isNull());
        EXPECT_EQ (failure, juce::String (c.name) + " is not a PNG picture the program can read (its image data runs on past its "
                                + c.size + " pixels).");
    }
    EXPECT_EQ (temp.folder.getChildFile ("endless_image_data.png").getSize(), 8349060);

    juce::String failure;
    EXPECT_EQ (PictureFile::Read (TestPicture ("valid/rgba8_interlaced.png"), failure).getBounds(), juce::Rectangle<int> (19, 23));
}

namespace
{
/** Pixel data whose memory could not be allocated, as the framework's software image leaves
    it: an image of the size asked for, without pixels. */
class PixelsWithoutMemory : public juce::ImagePixelData
{
public:
    using ImagePixelData::ImagePixelData;

    std::unique_ptr<juce::LowLevelGraphicsContext> createLowLevelContext() override { return {}; }
    Ptr clone() override { return new PixelsWithoutMemory (pixelFormat, width, height); }
    std::unique_ptr<juce::ImageType> createType() const override;

    void initialiseBitmapData (juce::Image::BitmapData& bitmap, int, int, juce::Image::BitmapData::ReadWriteMode) override
    {
        bitmap.data = nullptr;
        bitmap.size = 0;
        bitmap.pixelFormat = pixelFormat;
        bitmap.pixelStride = pixelFormat == juce::Image::RGB ? 3 : 4;
        bitmap.lineStride = bitmap.pixelStride * width;
    }
};

struct ImagesWithoutMemory : public juce::ImageType
{
    juce::ImagePixelData::Ptr create (juce::Image::PixelFormat format, int width, int height, bool) const override
    {
        return new PixelsWithoutMemory (format, width, height);
    }
    int getTypeID() const override { return 0x7e57; }
};

std::unique_ptr<juce::ImageType> PixelsWithoutMemory::createType() const
{
    return std::make_unique<ImagesWithoutMemory>();
}
} // namespace

/** With 80 editors on a strip at the pixel limit, under a 4 GB address space, the image's
    allocation failed and the decoder wrote its pixels through the null pointer (SIGSEGV). A
    picture whose image gets no memory is refused with the reason, for every pixel format. */
TEST (PictureFile, AFailedImageAllocationIsARefusal)
{
    for (const auto* name : { "rgb8.png", "rgba8.png" })
    {
        SCOPED_TRACE (name);
        juce::MemoryBlock data;
        ASSERT_TRUE (TestPicture (juce::String ("valid/") + name).loadFileAsData (data));
        juce::String failure;
        EXPECT_TRUE (PictureFile::Decode (data.getData(), data.getSize(), name, failure, {}, ImagesWithoutMemory()).isNull());
        EXPECT_EQ (failure, juce::String (name) + " could not be decoded: there is not enough memory for its pixels.");
    }
}

TEST (PictureFileLog, RefusedResourcePicturesAreLoggedAsErrorsWithNameAndReason)
{
    tnv::test::TempFolder temp;
    const auto previous = tnv::kTNVDataDir();
    tnv::SetTNVDataDir (temp.folder);
    ASSERT_TRUE (tnv::kResourceDir().createDirectory());
    ASSERT_TRUE (TestPicture ("random_after_signature.png").copyFileTo (tnv::kResourceDir().getChildFile ("Quarry8.png")));
    ASSERT_TRUE (TestPicture ("giant_12000.png").copyFileTo (tnv::kResourceDir().getChildFile ("Quarry8_note.png")));
    ASSERT_TRUE (SamplePicture ("Tessel16.png").copyFileTo (tnv::kResourceDir().getChildFile ("Tessel16.png")));

    juce::StringArray records;
    {
        tnv::test::LogCapture capture ("description debug");
        PictureBudget budget;
        EXPECT_TRUE (PictureFile::LoadResource ("Quarry8.png", budget).isNull());
        EXPECT_TRUE (PictureFile::LoadResource ("Quarry8_note.png", budget).isNull());
        EXPECT_TRUE (PictureFile::LoadResource ("../outside.png", budget).isNull());
        EXPECT_TRUE (PictureFile::LoadResource ("Tessel16.png", budget).isValid());
        EXPECT_TRUE (PictureFile::LoadResource ({}, budget).isNull());
        records = capture.Records();
    }
    tnv::SetTNVDataDir (previous);

    const char* const expected[] = {
        "Picture refused: Quarry8.png is not a PNG picture the program can read (",
        "Picture refused: Quarry8_note.png is 12000 x 12000 pixels;",
        "Picture refused: ../outside.png lies outside the resource folder.",
    };
    ASSERT_EQ (records.size(), 3) << records.joinIntoString ("\n");
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_TRUE (records[i].contains ("| description     |"));
        EXPECT_TRUE (records[i].contains ("| error  |")) << records[i];
        EXPECT_TRUE (records[i].fromLastOccurrenceOf (" | ", false, false).startsWith (expected[i])) << records[i];
    }
}

/** A picture read again after its file changed is read as it is now, though the new content
    has the same size in bytes and the file keeps its modification time (as a copy that keeps
    times leaves it) or gets one in the same second: the image cache, keyed by the time in whole
    seconds, gave the old picture. */
TEST (PictureFile, APictureChangedOnDiskIsReadAsItIsNow)
{
    tnv::test::TempFolder temp;
    const auto previous = tnv::kTNVDataDir();
    tnv::SetTNVDataDir (temp.folder);
    ASSERT_TRUE (tnv::kResourceDir().createDirectory());
    const auto file = tnv::kResourceDir().getChildFile ("changing.png");

    const struct
    {
        juce::Colour colour;
        bool keepTime;
    } steps[] = {
        { juce::Colours::red, false },
        { juce::Colours::blue, true },
        { juce::Colours::red, false },   // at once: within the same second as a rule
        { juce::Colours::blue, true },
    };
    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.colour.toDisplayString (false));
        const auto time = file.getLastModificationTime();
        const auto size = file.getSize();
        ASSERT_TRUE (tnv::test::WriteFilledPng (file, 4, 4, step.colour));
        if (step.keepTime)
        {
            ASSERT_TRUE (file.setLastModificationTime (time));
            ASSERT_EQ (file.getLastModificationTime(), time);
            ASSERT_EQ (file.getSize(), size);
        }
        PictureBudget budget;   // a definition shown again
        const auto picture = PictureFile::LoadResource ("changing.png", budget);
        EXPECT_EQ (picture.getBounds(), juce::Rectangle<int> (4, 4));
        EXPECT_EQ (picture.getPixelAt (3, 3), step.colour);
        // A picture asked for alone, with a budget of its own, is as it is now too.
        EXPECT_EQ (PictureFile::LoadResource ("changing.png").getPixelAt (3, 3), step.colour);
    }
    tnv::SetTNVDataDir (previous);
}

/** The pictures shown with one definition share one budget of pixels (here 546, two pictures of
    21 x 13), taken from each picture's header before it is decoded: a path or a content asked
    for again counts once, a picture at the budget's end fits, and the next one is refused and
    logged with its file and the budget, even a damaged one that decoding would refuse. A
    picture beyond the one-picture limits is refused in those words. */
TEST (PictureFileLog, PicturesShownTogetherShareOneBudget)
{
    tnv::test::TempFolder temp;
    const auto previous = tnv::kTNVDataDir();
    tnv::SetTNVDataDir (temp.folder);
    ASSERT_TRUE (tnv::kResourceDir().createDirectory());
    const auto resource = [] (const char* name) { return tnv::kResourceDir().getChildFile (name); };
    ASSERT_TRUE (tnv::test::PutFixturePicture ("valid/rgb8.png", resource ("a.png")));
    ASSERT_TRUE (tnv::test::PutFixturePicture ("valid/rgb8.png", resource ("same_as_a.png")));
    ASSERT_TRUE (tnv::test::PutNumberedCopy ("valid/rgb8.png", resource ("b.png"), 1));
    ASSERT_TRUE (tnv::test::PutNumberedCopy ("valid/rgb8.png", resource ("c.png"), 2));
    ASSERT_TRUE (tnv::test::PutFixturePicture ("idat_cut_short.png", resource ("damaged.png")));
    ASSERT_TRUE (tnv::test::PutFixturePicture ("giant_12000.png", resource ("giant.png")));

    const struct
    {
        const char* path;
        bool shown;
        bool sharesA;        // a.png's pixel data
        juce::uint64 used;   // afterwards
    } steps[] = {
        { "a.png", true, true, 273 },
        { "a.png", true, true, 273 },
        { "same_as_a.png", true, true, 273 },
        { "b.png", true, false, 546 },
        { "c.png", false, false, 546 },
        { "c.png", false, false, 546 },   // refused once, logged once
        { "damaged.png", false, false, 546 },
        { "giant.png", false, false, 546 },
    };
    PictureBudget budget (546);
    juce::Image a;
    juce::StringArray records;
    {
        tnv::test::LogCapture capture ("description error");
        for (const auto& step : steps)
        {
            SCOPED_TRACE (step.path);
            const auto picture = PictureFile::LoadResource (step.path, budget);
            EXPECT_EQ (picture.isValid(), step.shown);
            EXPECT_EQ (budget.GetUsed(), step.used);
            if (a.isNull())
                a = picture;
            EXPECT_EQ (picture == a, step.sharesA);
        }
        records = capture.Records();
    }
    tnv::SetTNVDataDir (previous);

    const char* const expected[] = {
        "Picture refused: c.png is 21 x 13 pixels; the pictures of a device may have 546 pixels in all, and only 0 of them remain.",
        "Picture refused: damaged.png is 16 x 8 pixels; the pictures of a device may have 546 pixels in all, and only 0 of them remain.",
        "Picture refused: giant.png is 12000 x 12000 pixels; a picture may have at most 16384 on a side and 16777216 in all.",
    };
    ASSERT_EQ (records.size(), 3) << records.joinIntoString ("\n");
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_TRUE (records[i].contains ("| error  |")) << records[i];
        EXPECT_EQ (records[i].fromLastOccurrenceOf (" | ", false, false), expected[i]);
    }
    EXPECT_EQ (PictureBudget::kPixels, 4u * 16384u * 1024u);
}

