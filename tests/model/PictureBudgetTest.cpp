#include "model/PictureBudget.h"

#include "definition/Config.h"
#include "model/DataUtilitaries.h"
#include "model/PictureFile.h"
#include "support/FixturePictures.h"
#include "support/LogCapture.h"
#include "support/TempFolder.h"
#include "support/ThreadedSuites.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

using tnv::PictureBudget;
using tnv::PictureFile;

namespace
{
/** A resource folder of its own for each test. */
class PictureBudgetFiles : public ::testing::Test
{
protected:
    void SetUp() override
    {
        previous = tnv::kTNVDataDir();
        tnv::SetTNVDataDir (temp.folder);
        ASSERT_TRUE (tnv::kResourceDir().createDirectory());
    }

    void TearDown() override { tnv::SetTNVDataDir (previous); }

    static juce::File Resource (const juce::String& name) { return tnv::kResourceDir().getChildFile (name); }

    /** The refusal texts the log holds. */
    static juce::StringArray Refusals (const juce::StringArray& records)
    {
        juce::StringArray texts;
        for (const auto& record : records)
            texts.add (record.fromLastOccurrenceOf (" | ", false, false));
        return texts;
    }

    tnv::test::TempFolder temp;
    juce::File previous;
};

/** Suites whose tests read the log: the logger runs a thread. */
class PictureBudgetLog : public PictureBudgetFiles {};
TANDREL_THREADED_SUITE (PictureBudgetLog);
} // namespace

/** Distinct damaged pictures of 16 x 8 pixels whose decoding fails only after their pixels were
    allocated: each was decoded in full, refused and left the budget untouched, so that a
    definition naming thousands had them all decoded (0.8 s each at 16384 x 1024). A picture's
    pixels, as its header gives them, are taken from the budget before it is decoded: once the
    budget is spent, the rest are refused without being decoded, with the budget's words. */
TEST_F (PictureBudgetLog, APictureIsChargedBeforeItIsDecodedWhateverTheDecodingGives)
{
    for (const auto* damaged : { "bad_crc_idat.png",      // the image data's check is wrong
                                 "idat_cut_short.png" })  // the image data stops half-way
    {
        SCOPED_TRACE (damaged);
        constexpr int kFiles = 5;
        for (int i = 0; i < kFiles; ++i)
            ASSERT_TRUE (tnv::test::PutNumberedCopy (damaged, Resource ("d" + juce::String (i) + ".png"), i));

        PictureBudget budget (3 * 16 * 8);
        juce::StringArray refusals;
        {
            tnv::test::LogCapture capture ("description error");
            for (int i = 0; i < kFiles; ++i)
            {
                EXPECT_TRUE (PictureFile::LoadResource ("d" + juce::String (i) + ".png", budget).isNull());
                EXPECT_EQ (budget.GetUsed(), (juce::uint64) juce::jmin (i + 1, 3) * 16 * 8);
            }
            refusals = Refusals (capture.Records());
        }
        ASSERT_EQ (refusals.size(), kFiles) << refusals.joinIntoString ("\n");
        for (int i = 0; i < 3; ++i)
            EXPECT_TRUE (refusals[i].startsWith ("Picture refused: d" + juce::String (i)
                                                 + ".png is not a PNG picture the program can read (")) << refusals[i];
        for (int i = 3; i < kFiles; ++i)
            EXPECT_EQ (refusals[i], "Picture refused: d" + juce::String (i) + ".png is 16 x 8 pixels; the pictures of a "
                                    "device may have 384 pixels in all, and only 0 of them remain.");
    }
}

/** One file named by many editors, through other spellings of its path and through hard
    links: each name was read (and a damaged picture decoded) again. A file is read once for
    the pictures shown together, whatever its name: rewritten in place after the first reading,
    it still gives what that reading gave under every name, a damaged picture as well as a
    valid one, and it is read as it is now for the next definition shown. */
TEST_F (PictureBudgetLog, OneFileIsReadOnceForThePicturesShownTogetherHoweverItIsNamed)
{
    ASSERT_TRUE (Resource ("sub").createDirectory());
    juce::MemoryBlock damaged, red, blue;
    ASSERT_TRUE (tnv::test::FixturePicture ("bad_crc_idat.png").loadFileAsData (damaged));
    ASSERT_TRUE (tnv::test::WriteFilledPng (Resource ("red.png"), 4, 4, juce::Colours::red));
    ASSERT_TRUE (tnv::test::WriteFilledPng (Resource ("blue.png"), 4, 4, juce::Colours::blue));
    ASSERT_TRUE (Resource ("red.png").loadFileAsData (red));
    ASSERT_TRUE (Resource ("blue.png").loadFileAsData (blue));

    const struct
    {
        const char* name;
        const juce::MemoryBlock& first;
        const juce::MemoryBlock& then;
    } cases[] = { { "damaged then valid", damaged, red }, { "valid then another", red, blue } };
    const char* const otherNames[] = { "./x.png", "././x.png", "sub/../x.png", "link1.png", "link2.png" };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto file = Resource ("x.png");
        ASSERT_TRUE (file.deleteFile() && Resource ("link1.png").deleteFile() && Resource ("link2.png").deleteFile());
        ASSERT_TRUE (file.replaceWithData (c.first.getData(), c.first.getSize()));
        for (const auto* link : { "link1.png", "link2.png" })
        {
            std::error_code error;
            std::filesystem::create_hard_link (file.getFullPathName().toStdString(),
                                               Resource (link).getFullPathName().toStdString(), error);
            ASSERT_FALSE (error) << error.message();
        }

        PictureBudget budget;
        const auto first = PictureFile::LoadResource ("x.png", budget);
        ASSERT_TRUE (tnv::test::RewriteInPlace (file, c.then));
        for (const auto* name : otherNames)
        {
            SCOPED_TRACE (name);
            const auto picture = PictureFile::LoadResource (name, budget);
            EXPECT_EQ (picture.isValid(), first.isValid());
            EXPECT_TRUE (picture == first);   // the same pixel data
        }

        PictureBudget next;   // the next definition shown
        const auto now = PictureFile::LoadResource ("link1.png", next);
        ASSERT_TRUE (now.isValid());
        EXPECT_EQ (now.getPixelAt (3, 3), &c.then == &red ? juce::Colours::red : juce::Colours::blue);
    }
}

/** Distinct pictures of 1 x 1 pixels, each padded to the one-file limit: they were counted by
    their pixels alone, so a definition had any number of them read. The bytes read for the
    pictures shown together have a budget of their own, eight files at that limit: the ninth is
    refused and logged with its file and the budget, and a file read already costs nothing more. */
TEST_F (PictureBudgetLog, TheBytesReadForThePicturesShownTogetherAreBounded)
{
    constexpr int kFiles = 9;
    for (int i = 0; i < kFiles; ++i)
    {
        const auto file = Resource ("p" + juce::String (i) + ".png");
        ASSERT_TRUE (tnv::test::WriteFilledPng (file, 1, 1, juce::Colour ((juce::uint8) (20 * i), 0, 0)));
        juce::FileOutputStream out (file);   // zeros after the end of the picture, which are not looked at
        ASSERT_TRUE (out.openedOk() && out.setPosition (PictureFile::kSizeLimit - 1));
        ASSERT_TRUE (out.writeByte (0));
    }
    ASSERT_EQ (Resource ("p0.png").getSize(), PictureFile::kSizeLimit);

    PictureBudget budget;
    juce::StringArray refusals;
    {
        tnv::test::LogCapture capture ("description error");
        for (int i = 0; i < kFiles; ++i)
        {
            SCOPED_TRACE (i);
            const auto picture = PictureFile::LoadResource ("p" + juce::String (i) + ".png", budget);
            EXPECT_EQ (picture.isValid(), i < 8);
            if (picture.isValid())
            {
                EXPECT_EQ (picture.getPixelAt (0, 0), juce::Colour ((juce::uint8) (20 * i), 0, 0));
            }
        }
        EXPECT_TRUE (PictureFile::LoadResource ("./p0.png", budget).isValid());
        refusals = Refusals (capture.Records());
    }
    ASSERT_EQ (refusals.size(), 1) << refusals.joinIntoString ("\n");
    EXPECT_EQ (refusals[0], "Picture refused: p8.png is 8388608 bytes; the pictures of a device may have 67108864 "
                            "bytes in all, and only 0 of them remain.");
}

/** Eight definitions, each naming pictures that fill the budget and then the pictures of every
    other definition, shown in turn: the other definitions' pictures are refused, yet the image
    cache was asked for them first and kept them (256 MB more at each device choice at full
    size). A refused picture touches no cache, and the pictures kept are those of the two
    definitions shown last: every other picture is held by nothing but this test. */
TEST_F (PictureBudgetLog, ARefusedPictureHoldsNoMemory)
{
    constexpr int kDefinitions = 8, kEach = 2;   // two pictures of 21 x 13 fill a budget of 546
    const auto name = [] (int definition, int picture)
    {
        return "q" + juce::String (definition) + "_" + juce::String (picture) + ".png";
    };
    for (int d = 0; d < kDefinitions; ++d)
        for (int p = 0; p < kEach; ++p)
            ASSERT_TRUE (tnv::test::PutNumberedCopy ("valid/rgb8.png", Resource (name (d, p)), d * kEach + p));

    std::vector<juce::Image> held (kDefinitions * kEach);
    int refused = 0, logged = 0;
    for (int shown = 0; shown < kDefinitions; ++shown)
    {
        SCOPED_TRACE (shown);
        {
            tnv::test::LogCapture capture ("description error");
            PictureBudget budget (546);
            for (int p = 0; p < kEach; ++p)
            {
                held[(size_t) (shown * kEach + p)] = PictureFile::LoadResource (name (shown, p), budget);
                EXPECT_TRUE (held[(size_t) (shown * kEach + p)].isValid());
            }
            for (int d = 0; d < kDefinitions; ++d)
                for (int p = 0; p < kEach; ++p)
                    if (d != shown)
                        refused += PictureFile::LoadResource (name (d, p), budget).isNull() ? 1 : 0;
            logged += capture.Records().size();
        }

        juce::uint64 pixelsKept = 0;
        for (int d = 0; d <= shown; ++d)
            for (int p = 0; p < kEach; ++p)
            {
                const auto& picture = held[(size_t) (d * kEach + p)];
                if (picture.getReferenceCount() > 1)
                    pixelsKept += (juce::uint64) picture.getWidth() * (juce::uint64) picture.getHeight();
                if (d < shown - 1)
                {
                    EXPECT_EQ (picture.getReferenceCount(), 1) << name (d, p);
                }
            }
        EXPECT_LE (pixelsKept, 2u * 546u);
    }
    EXPECT_EQ (refused, kDefinitions * (kDefinitions - 1) * kEach);
    EXPECT_EQ (logged, refused);
}

/** Two pictures of the same size in bytes whose 64-bit FNV-1a hashes are equal (a red and a
    blue 4 x 4 picture, each followed by eight bytes found by a collision search, which decoding
    does not look at): the second was shown as the first, from the image cache, when the file
    was rewritten with it and when two files held them. Equal cache keys never make two
    different contents one picture. */
TEST_F (PictureBudgetFiles, TwoFilesWithEqualFnvHashesAreTwoPictures)
{
    juce::MemoryBlock red, blue;
    ASSERT_TRUE (tnv::test::MakeFnvCollidingPictures (Resource ("scratch.png"), red, blue));
    ASSERT_EQ (red.getSize(), blue.getSize());
    ASSERT_NE (red, blue);
    ASSERT_EQ (tnv::DataUtilitaries::Fnv1a64 (red.getData(), red.getSize()),
               tnv::DataUtilitaries::Fnv1a64 (blue.getData(), blue.getSize()));

    // One file rewritten in place, the definition shown again.
    const auto file = Resource ("q.png");
    ASSERT_TRUE (file.replaceWithData (red.getData(), red.getSize()));
    PictureBudget before;
    const auto first = PictureFile::LoadResource ("q.png", before);
    EXPECT_EQ (first.getPixelAt (1, 1), juce::Colours::red);
    ASSERT_TRUE (tnv::test::RewriteInPlace (file, blue));
    PictureBudget after;
    EXPECT_EQ (PictureFile::LoadResource ("q.png", after).getPixelAt (1, 1), juce::Colours::blue);

    // Two files shown together.
    ASSERT_TRUE (Resource ("a.png").replaceWithData (red.getData(), red.getSize()));
    ASSERT_TRUE (Resource ("b.png").replaceWithData (blue.getData(), blue.getSize()));
    PictureBudget together;
    EXPECT_EQ (PictureFile::LoadResource ("a.png", together).getPixelAt (1, 1), juce::Colours::red);
    EXPECT_EQ (PictureFile::LoadResource ("b.png", together).getPixelAt (1, 1), juce::Colours::blue);
}
