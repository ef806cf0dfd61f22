/*
 * Checks that each stored image in ImageManager decodes to its expected width, height, alpha
 * channel and frame count. Enum values outside the table must give a null image with one frame,
 * and the first and last frames of the dial strip must differ visibly. A last check ties the
 * program's version string to the one the build defines. The size cases run as a parameterised
 * suite whose test names come from each case's name member.
 */
#include "model/ImageManager.h"
#include "model/VersionUtilities.h"

#include <gtest/gtest.h>

namespace
{
using tnv::ImageManager;

struct StoredImageCase
{
    const char* name;
    ImageManager::StoredImage image;
    int width;
    int height;
    bool alpha;
    int frames;
};

// Lets GoogleTest show a case by its name instead of its raw bytes in failure messages.
void PrintTo (const StoredImageCase& c, std::ostream* os) { *os << c.name; }

class ImageManagerSizes : public ::testing::TestWithParam<StoredImageCase>
{
};

TEST_P (ImageManagerSizes, DecodesAtItsSizeWithItsFrameCount)
{
    const auto& c = GetParam();
    const auto image = ImageManager::GetImage (c.image);
    ASSERT_TRUE (image.isValid());
    EXPECT_EQ (image.getWidth(), c.width);
    EXPECT_EQ (image.getHeight(), c.height);
    EXPECT_EQ (image.hasAlphaChannel(), c.alpha);
    EXPECT_EQ (ImageManager::GetImageNb (c.image), c.frames);
    // Frames are stacked vertically, so the strip's height must divide evenly by its frame count:
    // for the dial, 8192 = 128 × 64.
    EXPECT_EQ (image.getHeight() % c.frames, 0);
}

INSTANTIATE_TEST_SUITE_P (AllStoredImages, ImageManagerSizes, ::testing::Values (
    StoredImageCase { "MidiIcon", ImageManager::MIDI_ICON,          128, 128,  true,  1 },
    StoredImageCase { "LogoOrvalenWhite", ImageManager::LOGO_ORVALEN_WHITE,  62,  27,  true,  1 },
    StoredImageCase { "About", ImageManager::ABOUT,              640, 400,  false, 1 },
    StoredImageCase { "ArrowDownNormal", ImageManager::ARROW_DOWN_NORMAL,   11,  18,  true,  1 },
    StoredImageCase { "ArrowUpNormal", ImageManager::ARROW_UP_NORMAL,     11,  18,  true,  1 },
    StoredImageCase { "ArrowsSync", ImageManager::ARROWS_SYNC,         16,  16,  true,  1 },
    StoredImageCase { "ArrowDownBlack", ImageManager::ARROW_DOWN_BLACK,    11,  15,  true,  1 },
    StoredImageCase { "ArrowDownLit", ImageManager::ARROW_DOWN_LIT,      11,  15,  true,  1 },
    StoredImageCase { "ArrowUpBlack", ImageManager::ARROW_UP_BLACK,      11,  15,  true,  1 },
    StoredImageCase { "ArrowUpLit", ImageManager::ARROW_UP_LIT,        11,  15,  true,  1 },
    StoredImageCase { "Dial2", ImageManager::DIAL2,               64, 8192, true,  128 }),
    [] (const auto& info) { return std::string (info.param.name); });

TEST (ImageManagerTest, ValuesOutsideTheTableGiveANullImageAndOneFrame)
{
    // Each number is cast to the enum to probe values that no stored image uses, on both sides of
    // the table.
    for (int value : { 11, -1, 1000 })
    {
        const auto image = static_cast<ImageManager::StoredImage> (value);
        EXPECT_FALSE (ImageManager::GetImage (image).isValid()) << value;
        EXPECT_EQ (ImageManager::GetImageNb (image), 1) << value;
    }
}

TEST (ImageManagerTest, DialFramesDifferFromEachOther)
{
    // Each of the 128 frames shows another position; the first and last must not be the same picture.
    const auto strip = ImageManager::GetImage (ImageManager::DIAL2);
    const auto first = strip.getClippedImage ({ 0, 0, 64, 64 });
    // The last frame starts at row 127 × 64 = 8128, the top of the 128th square of 64 pixels.
    const auto last = strip.getClippedImage ({ 0, 127 * 64, 64, 64 });
    int differing = 0;
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            differing += first.getPixelAt (x, y) != last.getPixelAt (x, y) ? 1 : 0;
    // More than 20 of the 4096 pixels must differ, so a handful of stray pixels is not enough to
    // pass.
    EXPECT_GT (differing, 20);
}

TEST (VersionUtilitiesTest, MatchesTheVersionTheBuildDeclares)
{
    // The framework's own version string and the one the program reports must not drift apart.
    EXPECT_EQ (tnv::VersionUtilities::sGlobalVersion, JUCE_APPLICATION_VERSION_STRING);
}
} // namespace
