#include "model/TextFile.h"

#include "support/NoPermission.h"
#include "support/SpecialFiles.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

using tnv::TextFile;

namespace
{
juce::File Write (const juce::File& file, const void* bytes, std::size_t size)
{
    // The framework's replaceWithData() deletes the file for no bytes.
    EXPECT_TRUE (file.deleteFile() && file.create().wasOk());
    EXPECT_TRUE (size == 0 || file.replaceWithData (bytes, size));
    return file;
}
} // namespace

/** A regular file reads as the framework's whole-file reading reads it, byte order marks
    included. */
TEST (TextFile, ReadsRegularFilesAsTheFrameworkDoes)
{
    tnv::test::TempFolder temp;
    const struct
    {
        const char* what;
        std::string bytes;
    } cases[] = {
        { "empty", "" },
        { "ASCII", "{\"a\": 1}" },
        { "UTF-8", "[\"caf\xc3\xa9\"]" },
        { "UTF-8 with byte order mark", "\xef\xbb\xbf[\"\xe2\x82\xac\"]" },
        { "UTF-16 with byte order mark", std::string ("\xff\xfe[\0]\0", 6) },
        { "a zero byte inside", std::string ("[1]\0[2]", 7) },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto file = Write (temp.folder.getChildFile ("t.json"), c.bytes.data(), c.bytes.size());
        juce::String text ("left over");
        EXPECT_EQ (TextFile::Read (file, 100, text), TextFile::Outcome::read);
        EXPECT_EQ (text, file.loadFileAsString());
        EXPECT_TRUE (TextFile::IsRegular (file));
    }
}

TEST (TextFile, RefusesFilesLargerThanTheLimitBeforeReadingThem)
{
    tnv::test::TempFolder temp;
    const auto file = temp.folder.getChildFile ("t.json");
    ASSERT_TRUE (file.replaceWithText (tnv::test::JsonOfSize (1000)));

    juce::String text;
    EXPECT_EQ (TextFile::Read (file, 1000, text), TextFile::Outcome::read);
    EXPECT_EQ (text.length(), 1000);
    EXPECT_EQ (TextFile::Read (file, 999, text), TextFile::Outcome::tooLarge);
    EXPECT_TRUE (text.isEmpty());
    EXPECT_EQ (TextFile::Describe (TextFile::Outcome::tooLarge, file, 2 * 1024 * 1024),
               "t.json is larger than 2 MB, the most a file of its kind may hold.");
}

/** Named pipes and devices are refused at once (a pipe without a writer would block the
    reading for good, /dev/zero never ends); a link to a regular file is read. */
TEST (TextFile, ReadsRegularFilesOnly)
{
    tnv::test::TempFolder temp;
    juce::String text;
    const auto folder = temp.folder.getChildFile ("folder.json");
    ASSERT_TRUE (folder.createDirectory());
    const auto missing = temp.folder.getChildFile ("missing.json");
    EXPECT_EQ (TextFile::Read (folder, 100, text), TextFile::Outcome::notRegular);
    EXPECT_EQ (TextFile::Read (missing, 100, text), TextFile::Outcome::notFound);
    for (const auto& file : { folder, missing })
        EXPECT_FALSE (TextFile::IsRegular (file)) << file.getFileName();

    if (! tnv::test::kHasSpecialFiles)
        return;
    const auto regular = temp.folder.getChildFile ("regular.json");
    ASSERT_TRUE (regular.replaceWithText ("[1]"));
    const auto link = temp.folder.getChildFile ("link.json");
    ASSERT_TRUE (tnv::test::MakeLink (link, regular));
    EXPECT_EQ (TextFile::Read (link, 100, text), TextFile::Outcome::read);
    EXPECT_EQ (text, "[1]");
    EXPECT_TRUE (TextFile::IsRegular (link));

    const auto pipe = temp.folder.getChildFile ("pipe.json");
    const auto zeros = temp.folder.getChildFile ("zeros.json");
    ASSERT_TRUE (tnv::test::MakeNamedPipe (pipe));
    ASSERT_TRUE (tnv::test::MakeLinkToZeros (zeros));
    for (const auto& file : { pipe, zeros })
    {
        EXPECT_EQ (TextFile::Read (file, 100, text), TextFile::Outcome::notRegular) << file.getFileName();
        EXPECT_FALSE (TextFile::IsRegular (file)) << file.getFileName();
        EXPECT_EQ (TextFile::Describe (TextFile::Outcome::notRegular, file, 100), file.getFileName() + " is not a regular file.");
    }
}

/** Bytes read as they are, a zero byte and bytes that are no UTF-8 included, through the same
    checks as text: over the limit and not regular are refused with nothing read. */
TEST (TextFile, ReadsDataAsItIs)
{
    tnv::test::TempFolder temp;
    const std::string bytes ("\x00\x42\xff\xfe\x80\r\n", 7);
    const auto file = Write (temp.folder.getChildFile ("fw.bin"), bytes.data(), bytes.size());
    const auto empty = Write (temp.folder.getChildFile ("empty.bin"), nullptr, 0);

    juce::MemoryBlock data ("left over", 9);
    EXPECT_EQ (TextFile::ReadData (file, 7, data), TextFile::Outcome::read);
    EXPECT_EQ (std::string ((const char*) data.getData(), data.getSize()), bytes);
    EXPECT_EQ (TextFile::ReadData (empty, 7, data), TextFile::Outcome::read);
    EXPECT_EQ (data.getSize(), 0u);

    data = juce::MemoryBlock ("left over", 9);
    EXPECT_EQ (TextFile::ReadData (file, 6, data), TextFile::Outcome::tooLarge);
    EXPECT_EQ (data.getSize(), 0u);
    data = juce::MemoryBlock ("left over", 9);
    EXPECT_EQ (TextFile::ReadData (temp.folder, 100, data), TextFile::Outcome::notRegular);
    EXPECT_EQ (data.getSize(), 0u);
    if (! tnv::test::kHasSpecialFiles)
        return;
    const auto pipe = temp.folder.getChildFile ("pipe.bin");
    ASSERT_TRUE (tnv::test::MakeNamedPipe (pipe));
    EXPECT_EQ (TextFile::ReadData (pipe, 100, data), TextFile::Outcome::notRegular);
}

/** The three bytes of a UTF-8 byte order mark alone are an empty text, and decoding them looks
    at nothing beyond them (the sanitizer builds catch a read past the bytes). */
TEST (TextFile, AByteOrderMarkAloneIsAnEmptyText)
{
    tnv::test::TempFolder temp;
    const std::vector<std::uint8_t> bom { 0xef, 0xbb, 0xbf };
    EXPECT_TRUE (TextFile::Decode (bom.data(), bom.size()).isEmpty());

    const auto file = Write (temp.folder.getChildFile ("bom.json"), bom.data(), bom.size());
    juce::MemoryBlock data;
    ASSERT_EQ (TextFile::ReadData (file, 100, data), TextFile::Outcome::read);
    ASSERT_EQ (data.getSize(), 3u);
    EXPECT_TRUE (TextFile::Decode (data).isEmpty());

    juce::String text ("left over");
    EXPECT_EQ (TextFile::Read (file, 100, text), TextFile::Outcome::read);
    EXPECT_TRUE (text.isEmpty());
}

/** A refusal names the file and the system's reason: nothing there, no permission to read. */
TEST (TextFile, RefusalsSayWhyTheFileWasNotRead)
{
    tnv::test::TempFolder temp;
    const auto missing = temp.folder.getChildFile ("gone.json");
    juce::MemoryBlock data;
    EXPECT_EQ (TextFile::ReadData (missing, 100, data), TextFile::Outcome::notFound);
    EXPECT_EQ (TextFile::Describe (TextFile::Outcome::notFound, missing, 100), "gone.json was not found.");

    if (! tnv::test::kHasPermissions)
        return;
    const auto locked = temp.folder.getChildFile ("locked.json");
    ASSERT_TRUE (locked.replaceWithText ("[1]"));
    tnv::test::ScopedNoPermission noPermission (temp.folder, {}, { locked });
    ASSERT_TRUE (noPermission.Active());
    EXPECT_EQ (TextFile::ReadData (locked, 100, data), TextFile::Outcome::denied);
    EXPECT_EQ (TextFile::Describe (TextFile::Outcome::denied, locked, 100), "locked.json could not be read: permission denied.");
}
