/*
 * Checks Template on its own, without a list. It covers the exact bytes BuildFileText produces and
 * Save writes, how Load and LoadText turn any file content into values or a fixed error, and which
 * names CheckName accepts. It also covers Rename, Copy and Delete within a user folder and its
 * Factory subfolder. Each test builds Templates directly from a file, a device name and a factory
 * flag, in a fresh TempFolder. Load fills only keys already in the map, and it leaves the map
 * untouched on any failure.
 */
#include "support/TestMessages.h"
#include "model/Template.h"
#include "definition/Errors.h"
#include "model/TextFile.h"
#include "support/NoPermission.h"
#include "support/SpecialFiles.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

namespace tnv::test
{

namespace
{
// Reads the whole file as raw bytes with no decoding, so the tests see line ends, byte order marks
// and invalid UTF-8 exactly as written.
std::string ReadBytes (const juce::File& file)
{
    juce::MemoryBlock block;
    file.loadFileAsData (block);
    return std::string (static_cast<const char*> (block.getData()), block.getSize());
}

// Writes exactly these bytes, creating the parent folder first, and returns the file; an empty
// string leaves an existing empty file.
juce::File WriteBytes (const juce::File& file, const std::string& bytes)
{
    file.getParentDirectory().createDirectory();
    if (bytes.empty())
        { file.deleteFile(); file.create(); }   // replaceWithData would delete the file
    else
        file.replaceWithData (bytes.data(), bytes.size());
    return file;
}

/** Every file below a folder, relative paths, sorted. */
} // namespace

// ---------------------------------------------------------------------------------------------
struct FileBytesCase
{
    // Each case holds a label for the trace, the device name and values to write, and the exact
    // bytes expected.
    const char* label;
    juce::String device;
    Template::ValueMap values;
    std::string expected;
};

// BuildFileText writes CRLF line ends, a tab before each member, the device member first, and then
// the values in code-point order of their keys, with no comma after the last. An empty map leaves
// a comma after the device and a blank line before the brace.
TEST (TemplateFile, BytesAreExact)
{
    // Code-point order puts "10_1" before "1_1" because '0' (48) sorts before '_' (95). It puts
    // "1_1" before the longer "1_10", and "1_10" before "1_2" on '1' against '2'. The smallest int
    // is spelled -2147483647 - 1 because 2147483648 on its own is not an int.
    const std::vector<FileBytesCase> cases = {
        { "two values", "X", { { "1_1", 5 }, { "global_2_1", 127 } },
          "{\r\n\t\"device\": \"X\",\r\n\t\"1_1\": 5,\r\n\t\"global_2_1\": 127\r\n}" },
        { "empty map", "X", {}, "{\r\n\t\"device\": \"X\",\r\n\r\n}" },
        { "code-point key order, negatives",
          "Pad",
          { { "1_2", 0 }, { "global_-1_7", -1 }, { "1_10", -128 }, { "10_1", 2147483647 }, { "1_1", -2147483647 - 1 } },
          "{\r\n\t\"device\": \"Pad\",\r\n\t\"10_1\": 2147483647,\r\n\t\"1_1\": -2147483648,\r\n\t\"1_10\": -128,"
          "\r\n\t\"1_2\": 0,\r\n\t\"global_-1_7\": -1\r\n}" },
        { "non-ASCII name stays UTF-8", juce::String (juce::CharPointer_UTF8 ("K\xc3\xbc" "hl \xe2\x9c\x93 \xe9\x9f\xb3")),
          { { "3_12", 64 } },
          "{\r\n\t\"device\": \"K\xc3\xbchl \xe2\x9c\x93 \xe9\x9f\xb3\",\r\n\t\"3_12\": 64\r\n}" },
        { "quote, backslash and control characters escaped",
          juce::String ("A\"B\\C\nD\tE\rF") + juce::String::charToString (1) + "G",
          {},
          "{\r\n\t\"device\": \"A\\\"B\\\\C\\nD\\tE\\rF\\u0001G\",\r\n\r\n}" },
    };

    TempFolder temp;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        EXPECT_EQ (Template::BuildFileText (c.device, c.values), c.expected);

        // Save writes exactly these bytes (no byte order mark, no changed line ends).
        const Template templ (temp.folder.getChildFile ("sub/T.tst"), c.device, false);
        ASSERT_TRUE (templ.Save (c.values));
        EXPECT_EQ (ReadBytes (templ.GetFile()), c.expected);

        // And loads back to the same values.
        Template::ValueMap loaded = c.values;
        // Every value is first set to 12345, so matching the original map afterwards shows each
        // key was read back from the file.
        for (auto& entry : loaded)
            entry.second = 12345;
        EXPECT_TRUE (templ.Load (loaded).wasOk());
        EXPECT_EQ (loaded, c.values);
    }
}

// A 5000-byte file is replaced by the shorter text with nothing of its old tail left, and only
// T.tst remains, so the save's temporary file is gone.
TEST (TemplateFile, SaveReplacesWholeFileAndLeavesNoTemporaryFiles)
{
    TempFolder temp;
    const auto file = WriteBytes (temp.folder.getChildFile ("T.tst"), std::string (5000, 'x'));
    const Template templ (file, "X", false);

    ASSERT_TRUE (templ.Save ({ { "1_1", 1 } }));
    EXPECT_EQ (ReadBytes (file), "{\r\n\t\"device\": \"X\",\r\n\t\"1_1\": 1\r\n}");
    EXPECT_EQ (Listing (temp.folder), juce::StringArray ("T.tst"));
}

// Save refuses an empty Template and a factory template, leaving the factory bytes as they were;
// saving onto a directory fails with the system's reason, and the directory stays.
TEST (TemplateFile, SaveRefusesFactoryEmptyAndUnwritableTargets)
{
    TempFolder temp;
    const auto factoryFile = WriteBytes (temp.folder.getChildFile ("Factory/F.tst"), "keep");
    temp.folder.getChildFile ("Dir.tst").createDirectory();

    EXPECT_FALSE (Template().Save ({ { "1_1", 1 } }));
    EXPECT_FALSE (Template (factoryFile, "X", true).Save ({ { "1_1", 1 } }));
    EXPECT_EQ (ReadBytes (factoryFile), "keep");
    const auto onFolder = Template (temp.folder.getChildFile ("Dir.tst"), "X", false).Save ({});
    EXPECT_EQ (onFolder.getErrorMessage(), "Couldn't write file " + temp.folder.getChildFile ("Dir.tst").getFullPathName() + ": Is a directory.");
    EXPECT_TRUE (temp.folder.getChildFile ("Dir.tst").isDirectory());
}

#if ! JUCE_WINDOWS // paths there hold at most 260 characters
/** A template whose file name the file system holds is saved: the temporary file of the save
    has a short name of its own. */
TEST (TemplateFile, SaveHoldsEveryNameTheFileSystemHolds)
{
    TempFolder temp;
    for (const int bytes : { 234, 240, 255 })
    {
        // The name is bytes - 4 letters plus .tst, so it is exactly bytes long: 255 gives 251
        // letters and the extension.
        const auto file = temp.folder.getChildFile (juce::String::repeatedString ("n", bytes - 4) + ".tst");
        SCOPED_TRACE (bytes);
        const Template templ (file, "X", false);
        const auto saved = templ.Save ({ { "1_1", bytes } });
        EXPECT_TRUE (saved.wasOk()) << saved.getErrorMessage();
        Template::ValueMap values { { "1_1", 0 } };
        EXPECT_TRUE (templ.Load (values).wasOk());
        // The value saved is the name's length itself, so each file must load back its own number.
        EXPECT_EQ (values.at ("1_1"), bytes);
    }
    // Counting with and without ignoreHiddenFiles both give 3, so no hidden temporary file is left
    // beside the three templates.
    EXPECT_EQ (temp.folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles, "*"), 3);
    EXPECT_EQ (temp.folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 3) << "no temporary file is left";
}
#endif

/** A template that cannot be read or written says so, with the system's reason, instead of
    calling a sound file corrupted. */
TEST (TemplateFile, FailuresForWantOfPermissionSaySo)
{
    if (! kHasPermissions)
        GTEST_SKIP() << "no file modes here";
    TempFolder temp;
    const auto folder = temp.folder.getChildFile ("Lib");
    const auto file = WriteBytes (folder.getChildFile ("Locked.tst"), "{\"device\": \"Dev\", \"1_1\": 9}");
    const Template templ (file, "Dev", false);
    // A second template in the same folder, used as the source of a copy into that folder.
    const Template open (WriteBytes (folder.getChildFile ("Open.tst"), "{}"), "Dev", false);

    ScopedNoPermission noPermission (temp.folder, { folder }, { file });
    ASSERT_TRUE (noPermission.Active());
    Template::ValueMap values { { "1_1", 4 } };
    // Load names the missing permission instead of a parse failure, and the value stays 4.
    EXPECT_EQ (templ.Load (values).getErrorMessage(), "Template file could not be read: permission denied.");
    EXPECT_EQ (values.at ("1_1"), 4);

    EXPECT_EQ (templ.Save (values).getErrorMessage(), "Couldn't write file " + file.getFullPathName() + ": Permission denied.");
    // Copy writes its reason into why; the write of Copy.tst fails, so the message names that
    // target.
    juce::String why;
    EXPECT_EQ (open.Copy ("Copy", &why), Template());
    EXPECT_EQ (why, "Couldn't write file " + folder.getChildFile ("Copy.tst").getFullPathName() + ": Permission denied.");
}

// ---------------------------------------------------------------------------------------------
struct LoadCase
{
    const char* label;
    // Raw bytes written to the file just as they are.
    std::string content;
    std::string error;                 // empty: the load succeeds
    Template::ValueMap expected;       // values afterwards (unchanged on failure)
};

// Two messages cover every refusal. Content that is not a JSON object or array of bounded depth
// gives kTemplateParseFail. Parseable JSON without a device text equal to "Dev", compared with
// case, gives kWrongDeviceTemplate. On failure, the expected values are the ones from before.
TEST (TemplateFile, LoadHandlesEveryInput)
{
    // The values start nonzero and distinct, so an untouched map, a key set to 0 and a key read
    // from the file can all be told apart.
    const Template::ValueMap before = { { "1_1", 11 }, { "1_2", 22 }, { "global_2_1", 33 } };
    const Template::ValueMap zeros = { { "1_1", 0 }, { "1_2", 0 }, { "global_2_1", 0 } };

    // Once the device matches, each key of the map is set and no other is added. A number is
    // truncated toward zero and clamped to int, so 3.7 gives 3 and 99999999999 gives INT_MAX. A
    // text gives its leading integer, so " -7x" gives -7 and "abc" gives 0. true and false give 1
    // and 0, while null, objects, arrays and absent keys give 0. Brackets inside a text do not
    // count toward depth, a comma before the brace is accepted, and a repeated key takes its last
    // value.
    const std::vector<LoadCase> cases = {
        { "empty file", "", kTemplateParseFail, before },
        { "only a byte order mark", "\xef\xbb\xbf", kTemplateParseFail, before },
        { "only blanks", " \r\n\t ", kTemplateParseFail, before },
        { "not JSON", "device = Dev", kTemplateParseFail, before },
        { "truncated object", "{\r\n\t\"device\": \"Dev\",\r\n\t\"1_1\": 5", kTemplateParseFail, before },
        { "bare number", "42", kTemplateParseFail, before },
        { "bare text", "\"Dev\"", kTemplateParseFail, before },
        { "NUL bytes", std::string ("\0\0\0{", 4), kTemplateParseFail, before },
        { "nested a million levels deep", std::string (1000000, '['), kTemplateParseFail, before },
        { "deep nesting inside a value", "{ \"device\": \"Dev\", \"1_1\": " + std::string (5000, '[') + std::string (5000, ']') + " }",
          kTemplateParseFail, before },
        { "brackets inside texts do not count", "{ \"device\": \"Dev\", \"1_1\": \"" + std::string (5000, '[') + "\\\"\" }", "",
          zeros },
        { "UTF-16 byte order mark", "\xff\xfe{\0}\0", kTemplateParseFail, before },
        { "invalid UTF-8 in the device name", "{ \"device\": \"Dev\xff\" }", kWrongDeviceTemplate, before },
        { "JSON array", "[ { \"device\": \"Dev\" } ]", kWrongDeviceTemplate, before },
        { "no device member", "{ \"1_1\": 5 }", kWrongDeviceTemplate, before },
        { "another device", "{ \"device\": \"Other\", \"1_1\": 5 }", kWrongDeviceTemplate, before },
        { "device differs in case", "{ \"device\": \"dev\", \"1_1\": 5 }", kWrongDeviceTemplate, before },
        { "device is an object", "{ \"device\": { \"name\": \"Dev\" } }", kWrongDeviceTemplate, before },
        { "device is null", "{ \"device\": null }", kWrongDeviceTemplate, before },
        { "only the device", "{ \"device\": \"Dev\" }", "", zeros },
        { "missing and extra keys", "{ \"device\": \"Dev\", \"1_2\": 7, \"9_9\": 99, \"global_2_1\": 8, \"other\": [] }", "",
          { { "1_1", 0 }, { "1_2", 7 }, { "global_2_1", 8 } } },
        { "texts", "{ \"device\": \"Dev\", \"1_1\": \"12\", \"1_2\": \"abc\", \"global_2_1\": \" -7x\" }", "",
          { { "1_1", 12 }, { "1_2", 0 }, { "global_2_1", -7 } } },
        { "fractions truncate toward zero", "{ \"device\": \"Dev\", \"1_1\": 3.7, \"1_2\": -3.7, \"global_2_1\": 1e2 }", "",
          { { "1_1", 3 }, { "1_2", -3 }, { "global_2_1", 100 } } },
        { "null, object, array", "{ \"device\": \"Dev\", \"1_1\": null, \"1_2\": { \"v\": 5 }, \"global_2_1\": [ 5 ] }", "",
          zeros },
        { "booleans", "{ \"device\": \"Dev\", \"1_1\": true, \"1_2\": false, \"global_2_1\": 4 }", "",
          { { "1_1", 1 }, { "1_2", 0 }, { "global_2_1", 4 } } },
        { "numbers beyond 32 bits saturate",
          "{ \"device\": \"Dev\", \"1_1\": 99999999999, \"1_2\": -1e300, \"global_2_1\": \"-99999999999999999999\" }", "",
          { { "1_1", INT_MAX }, { "1_2", INT_MIN }, { "global_2_1", INT_MIN } } },
        { "LF-only line ends", "{\n\t\"device\": \"Dev\",\n\t\"1_1\": 1,\n\t\"1_2\": 2,\n\t\"global_2_1\": 3\n}", "",
          { { "1_1", 1 }, { "1_2", 2 }, { "global_2_1", 3 } } },
        { "comma before the brace", "{\r\n\t\"device\": \"Dev\",\r\n\t\"1_1\": 1,\r\n\r\n}", "",
          { { "1_1", 1 }, { "1_2", 0 }, { "global_2_1", 0 } } },
        { "repeated key: the last one counts", "{ \"device\": \"Dev\", \"1_1\": 1, \"1_1\": 2 }", "",
          { { "1_1", 2 }, { "1_2", 0 }, { "global_2_1", 0 } } },
    };

    TempFolder temp;
    // One template; each case rewrites its file before loading.
    const Template templ (temp.folder.getChildFile ("T.tst"), "Dev", false);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        WriteBytes (templ.GetFile(), c.content);
        auto values = before;
        const auto result = templ.Load (values);

        if (c.error.empty())
            EXPECT_TRUE (result.wasOk()) << result.getErrorMessage();
        else
            EXPECT_EQ (result.getErrorMessage().toStdString(), c.error);

        // For a failing case, expected equals before, so this also shows that nothing was changed.
        EXPECT_EQ (values, c.expected);

        // The same text read from memory gives the same values and the same failure.
        auto fromText = before;
        // LoadText gets the content as loadFileAsString returns it; it must give the same message
        // and values that Load gave from the file.
        const auto textResult = Template::LoadText (templ.GetFile().loadFileAsString(), "Dev", fromText);
        EXPECT_EQ (textResult.getErrorMessage(), result.getErrorMessage());
        EXPECT_EQ (fromText, c.expected);
    }
}

// A missing file, a directory and an empty File all fail as not found, leaving the value at 4.
TEST (TemplateFile, LoadOfMissingFileOrFolderFailsAsNotFound)
{
    TempFolder temp;
    temp.folder.getChildFile ("Dir.tst").createDirectory();

    for (const auto& file : { temp.folder.getChildFile ("Absent.tst"), temp.folder.getChildFile ("Dir.tst"), juce::File() })
    {
        SCOPED_TRACE (file.getFullPathName());
        Template::ValueMap values = { { "1_1", 4 } };
        const auto result = Template (file, "Dev", false).Load (values);
        EXPECT_EQ (result.getErrorMessage().toStdString(), kTemplateNotFound);
        EXPECT_EQ (values.at ("1_1"), 4);
    }
}

/** Named pipes and devices are never read (a pipe would wait for a writer for good), and a
    file over the size limit is refused before it is read; a link to a template loads. */
TEST (TemplateFile, LoadReadsRegularFilesWithinTheLimitOnly)
{
    TempFolder temp;
    const auto good = WriteBytes (temp.folder.getChildFile ("Good.tst"), "{\"device\": \"Dev\", \"1_1\": 9}");
    const auto large = temp.folder.getChildFile ("Large.tst");
    // The repeated text alone is kTemplateLimit characters, so the file is over the limit although
    // it is a valid template for Dev; it fails on size, not on content.
    ASSERT_TRUE (large.replaceWithText ("{\"device\": \"Dev\", \"1_1\": 9, \"x\": \""
                                        + juce::String::repeatedString ("a", (int) TextFile::kTemplateLimit) + "\"}"));

    std::vector<std::pair<juce::File, std::string>> cases = { { large, "Template file larger than 1 MB." } };
    if (kHasSpecialFiles)
    {
        // The pipe and the link to zeros take indices 1 and 2, which are used just below to make
        // them.
        cases.push_back ({ temp.folder.getChildFile ("Pipe.tst"), kTemplateNotFound });
        cases.push_back ({ temp.folder.getChildFile ("Zeros.tst"), kTemplateNotFound });
        ASSERT_TRUE (MakeNamedPipe (cases[1].first));
        ASSERT_TRUE (MakeLinkToZeros (cases[2].first));
    }
    for (const auto& [file, failure] : cases)
    {
        SCOPED_TRACE (file.getFileName());
        Template::ValueMap values = { { "1_1", 4 } };
        EXPECT_EQ (Template (file, "Dev", false).Load (values).getErrorMessage().toStdString(), failure);
        EXPECT_EQ (values.at ("1_1"), 4);
    }

    if (kHasSpecialFiles)
    {
        // A link to Good.tst loads Good's value of 9.
        const auto link = temp.folder.getChildFile ("Link.tst");
        ASSERT_TRUE (MakeLink (link, good));
        Template::ValueMap values = { { "1_1", 4 } };
        EXPECT_TRUE (Template (link, "Dev", false).Load (values).wasOk());
        EXPECT_EQ (values.at ("1_1"), 9);
    }
}

// ---------------------------------------------------------------------------------------------
TEST (TemplateName, CheckRefusesUnsafeNames)
{
    const char* const good[] = { "New Template", "A.B", "My.Set", "x_1", "Take 2 (live)", "K\xc3\xbchl", "a b" };
    const char* const bad[] = { "", "/", "a/b", "../Other/X", "Factory/X", "/tmp/x", "a\\b", "C:x", "..", "a..b",
                                " a", "a ", ".hidden", "a.", "\ta", "a\nb", "a\x01" "b", "a\x7f", "." };

    // Names are decoded as UTF-8 before the check.
    for (const auto* name : good)
        EXPECT_TRUE (Template::CheckName (juce::String (juce::CharPointer_UTF8 (name))).wasOk()) << name;

    for (const auto* name : bad)
    {
        const auto result = Template::CheckName (juce::String (juce::CharPointer_UTF8 (name)));
        EXPECT_EQ (result.getErrorMessage().toStdString(), kBadTemplateName) << "[" << name << "]";
    }
}

// ---------------------------------------------------------------------------------------------
class TemplateFiles : public ::testing::Test
{
protected:
    TempFolder temp;
    // The user folder, named after the device, inside the temporary folder.
    juce::File user = temp.folder.getChildFile ("Dev");
    // The factory folder sits inside the user folder, so a copy of a factory template lands in the
    // Factory folder's parent.
    juce::File factory = user.getChildFile ("Factory");
};

// GetName drops only the last extension, so My.Set.tst is named My.Set. Equality compares files
// alone, so another device name and factory flag still compare equal. Exists is true only for a
// regular file, not for a directory of that name.
TEST_F (TemplateFiles, NameEqualityAndExistence)
{
    const Template a (user.getChildFile ("My.Set.tst"), "Dev", false);
    EXPECT_EQ (a.GetName(), "My.Set");
    EXPECT_EQ (a, Template (user.getChildFile ("My.Set.tst"), "Other", true));
    EXPECT_NE (a, Template (user.getChildFile ("Other.tst"), "Dev", false));
    EXPECT_FALSE (a.Exists());
    WriteBytes (a.GetFile(), "x");
    EXPECT_TRUE (a.Exists());
    user.getChildFile ("Folder.tst").createDirectory();
    EXPECT_FALSE (Template (user.getChildFile ("Folder.tst"), "Dev", false).Exists());

    // A default-built Template has no file, no device name and no factory flag, and does not
    // exist.
    const Template empty;
    EXPECT_EQ (empty.GetFile(), juce::File());
    EXPECT_TRUE (empty.GetDeviceName().isEmpty());
    EXPECT_FALSE (empty.IsFactory());
    EXPECT_FALSE (empty.Exists());
}

// Rename stays in the same folder, adds .tst and takes the bytes along with the file.
TEST_F (TemplateFiles, RenameMovesWithinFolderKeepingExtension)
{
    Template t (WriteBytes (user.getChildFile ("Old.tst"), "content"), "Dev", false);
    ASSERT_TRUE (t.Rename ("New Name").wasOk());
    EXPECT_EQ (t.GetFile(), user.getChildFile ("New Name.tst"));
    EXPECT_EQ (ReadBytes (t.GetFile()), "content");
    EXPECT_FALSE (user.getChildFile ("Old.tst").exists());
}

// Each refused rename leaves the template on Mine.tst, the folder listing unchanged and both
// files' bytes as they were.
TEST_F (TemplateFiles, RenameNeverOverwritesNorLeavesTheFolder)
{
    const auto other = WriteBytes (user.getChildFile ("Other.tst"), "other");
    Template t (WriteBytes (user.getChildFile ("Mine.tst"), "mine"), "Dev", false);

    struct Case { const char* name; std::string error; };
    // Renaming to its own name is refused as taken too; names that would leave the folder, an
    // empty name and a name starting with a blank fail CheckName.
    const std::vector<Case> cases = { { "Other", kTemplateNameTaken },
                                      { "Mine", kTemplateNameTaken },
                                      { "../Escaped", kBadTemplateName },
                                      { "Factory/X", kBadTemplateName },
                                      { "", kBadTemplateName },
                                      { " Mine", kBadTemplateName } };

    const auto listingBefore = Listing (temp.folder);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_EQ (t.Rename (c.name).getErrorMessage().toStdString(), c.error);
        EXPECT_EQ (t.GetFile(), user.getChildFile ("Mine.tst"));
    }

    EXPECT_EQ (Listing (temp.folder), listingBefore);
    EXPECT_EQ (ReadBytes (other), "other");
    EXPECT_EQ (ReadBytes (t.GetFile()), "mine");
}

// A factory template can be neither renamed nor deleted; its file and bytes stay.
TEST_F (TemplateFiles, FactoryTemplatesAreNeverChanged)
{
    const auto file = WriteBytes (factory.getChildFile ("Default.tst"), "factory");
    Template t (file, "Dev", true);

    EXPECT_TRUE (t.Rename ("Other").failed());
    EXPECT_EQ (t.GetFile(), file);
    EXPECT_FALSE (t.Delete());
    EXPECT_EQ (ReadBytes (file), "factory");
}

// Copying a factory template writes the new file into the Factory folder's parent, as a user
// template of the same device, with the source's bytes.
TEST_F (TemplateFiles, CopyOfFactoryTemplateGoesToUserFolder)
{
    const auto file = WriteBytes (factory.getChildFile ("Default.tst"), "factory");
    const auto copy = Template (file, "Dev", true).Copy ("New Template");

    EXPECT_EQ (copy.GetFile(), user.getChildFile ("New Template.tst"));
    EXPECT_FALSE (copy.IsFactory());
    EXPECT_EQ (copy.GetDeviceName(), "Dev");
    EXPECT_EQ (ReadBytes (copy.GetFile()), "factory");
    EXPECT_FALSE (factory.getChildFile ("New Template.tst").exists());
}

// Each failing Copy returns an empty Template and writes nothing, and the taken target keeps its
// bytes.
TEST_F (TemplateFiles, CopyReturnsEmptyTemplateOnFailure)
{
    const auto taken = WriteBytes (user.getChildFile ("Taken.tst"), "taken");
    const Template source (WriteBytes (user.getChildFile ("Source.tst"), "source"), "Dev", false);
    const Template missing (user.getChildFile ("Missing.tst"), "Dev", false);
    const auto listingBefore = Listing (temp.folder);

    struct Case { const char* label; Template from; const char* name; };
    const std::vector<Case> cases = { { "target exists", source, "Taken" },
                                      { "source missing", missing, "Free" },
                                      { "empty template", Template(), "Free" },
                                      { "name leaves the folder", source, "../Escaped" },
                                      { "name into the factory folder", source, "Factory/X" },
                                      { "empty name", source, "" } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        const auto result = c.from.Copy (c.name);
        EXPECT_EQ (result, Template());
        EXPECT_EQ (result.GetFile(), juce::File());
    }

    EXPECT_EQ (Listing (temp.folder), listingBefore);
    EXPECT_EQ (ReadBytes (taken), "taken");

    // Each failure says why, naming the file; the empty template has nothing to copy.
    const std::vector<std::pair<Template, juce::String>> reasons = {
        { source, "Couldn't write file " + taken.getFullPathName() + ": File exists." },
        { missing, "Missing.tst was not found." },
        { Template(), "" },
    };
    for (const auto& [from, expected] : reasons)
    {
        // why starts non-empty, so the empty expectation for the empty Template shows that Copy
        // clears it.
        juce::String why ("left over");
        // Only source is sent to the taken name; the others get a free one, so their own failure
        // is what shows.
        from.Copy (from == source ? "Taken" : "Free", &why);
        EXPECT_EQ (why, expected);
    }
}

/** The copy reads its source through the gate: a named pipe in the template's place, or a file
    over the template limit, is refused at once and nothing is written. */
TEST_F (TemplateFiles, CopyReadsTheSourceThroughTheGate)
{
    const auto large = user.getChildFile ("Large.tst");
    ASSERT_TRUE (user.createDirectory());
    {
        // Sparse: made without writing it.
        juce::FileOutputStream out (large);
        ASSERT_TRUE (out.openedOk());
        // Positioning at kTemplateLimit + 1 and truncating there makes the file one byte over the
        // limit.
        out.setPosition (TextFile::kTemplateLimit + 1);
        ASSERT_TRUE (out.truncate().wasOk());
    }
    std::vector<std::pair<juce::File, juce::String>> cases = {
        { large, "Large.tst is larger than 1 MB, the most a file of its kind may hold." } };
    if (kHasSpecialFiles)
    {
        ASSERT_TRUE (MakeNamedPipe (user.getChildFile ("Pipe.tst")));
        cases.push_back ({ user.getChildFile ("Pipe.tst"), "Pipe.tst is not a regular file." });
    }
    for (const auto& [file, refusal] : cases)
    {
        SCOPED_TRACE (file.getFileName());
        juce::String why;
        EXPECT_EQ (Template (file, "Dev", false).Copy ("Copy", &why), Template());
        EXPECT_EQ (why, refusal);
        // The refusal comes before any write, so no Copy.tst appears.
        EXPECT_FALSE (user.getChildFile ("Copy.tst").exists());
    }
}

// Delete returns whether the file is gone afterwards: true after deleting it, and false for a
// directory, which stays.
TEST_F (TemplateFiles, DeleteReportsWhetherTheFileIsGone)
{
    const Template t (WriteBytes (user.getChildFile ("T.tst"), "x"), "Dev", false);
    EXPECT_TRUE (t.Delete());
    EXPECT_FALSE (t.GetFile().exists());
    EXPECT_TRUE (t.Delete());   // already gone

    user.getChildFile ("Dir.tst").createDirectory();
    EXPECT_FALSE (Template (user.getChildFile ("Dir.tst"), "Dev", false).Delete());
    EXPECT_TRUE (user.getChildFile ("Dir.tst").isDirectory());
}
} // namespace tnv::test
