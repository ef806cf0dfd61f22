/*
 * Drives the shared template list against a fixture device. Each test writes files into the
 * fixture's factory and user folders, calls Update to rescan them, and then checks counts, ids and
 * names. It also checks what Import, GetUserTemplate, GetFreeName and the Template methods reached
 * through the list do on disk. Ids number the factory templates first and the user templates after
 * them, so a slice of ids gives one folder's templates in list order. The list changes on Update
 * and after Import, while UserTemplateAlreadyExists and GetFreeName also see files written since.
 */
#include "model/TemplateList.h"
#include "definition/Errors.h"
#include "model/Device.h"
#include "model/TextFile.h"
#include "model/TemplateTestDevice.h"
#include "support/NoPermission.h"
#include "support/SpecialFiles.h"

#include <gtest/gtest.h>

#include <vector>

namespace tnv::test
{
class TemplateListTest : public TemplateTestDevice
{
protected:
    // The one instance GetInstance returns, shared by all tests; each test here calls Update
    // before querying it, so what it holds comes from the folders that test set up.
    TemplateList& list = *TemplateList::GetInstance();

    // Writes a factory file whose bytes are "f " followed by its name and returns it, so ReadBytes
    // can later tell which file a copy came from.
    juce::File Factory (const juce::String& name) { return WriteBytes (FactoryFolder().getChildFile (name), "f " + name.toStdString()); }
    // The user-folder twin, with "u " instead; the import test checks these bytes to show that
    // existing user files were not overwritten.
    juce::File User (const juce::String& name) { return WriteBytes (UserFolder().getChildFile (name), "u " + name.toStdString()); }

    // Names of the templates with ids from up to but not including to; Names (0, 7) reads the
    // seven factory templates in id order.
    juce::StringArray Names (int from, int to)
    {
        juce::StringArray names;
        for (int id = from; id < to; ++id)
            names.add (list.GetTemplate (id).GetName());
        return names;
    }

    // Every file directly in the user folder, hidden ones included since no ignoreHiddenFiles flag
    // is given, sorted with case counted so it can be compared with a literal list.
    juce::StringArray UserFolderFiles()
    {
        juce::StringArray names;
        for (const auto& f : UserFolder().findChildFiles (juce::File::findFiles, false, "*"))
            names.add (f.getFileName());
        names.sort (false);
        return names;
    }
};

// Seven of the ten files written are listed: Other.TST, Other.json and Default.tst.bak lack the
// exact extension. Default comes first and the rest follow in code-point order. So ".hidden" (46)
// precedes "10" and "9" (49, 57), "10" precedes "9", and upper-case "Beta" and "Zeta" (66, 90)
// precede "alpha" (97). A hidden factory file is listed like any other.
TEST_F (TemplateListTest, FactoryTemplatesSortDefaultFirstThenCodePoints)
{
    for (const auto* name : { "Zeta.tst", "alpha.tst", "Default.tst", "Beta.tst", "9.tst", "10.tst", ".hidden.tst",
                              "Other.TST", "Other.json", "Default.tst.bak" })
        Factory (name);
    FactoryFolder().getChildFile ("Folder.tst").createDirectory();
    // Neither a directory with the extension nor a template one level down is listed: only files
    // directly in the folder count.
    FactoryFolder().getChildFile ("Sub").getChildFile ("Deep.tst").create();

    list.Update();

    ASSERT_EQ (list.GetNumFactory(), 7);
    EXPECT_EQ (Names (0, 7), juce::StringArray ("Default", ".hidden", "10", "9", "Beta", "Zeta", "alpha"));
    EXPECT_EQ (list.GetDefaultTemplate().GetName(), "Default");
    for (int id = 0; id < 7; ++id)
    {
        EXPECT_TRUE (list.GetTemplate (id).IsFactory());
        EXPECT_EQ (list.GetTemplate (id).GetDeviceName(), kDeviceName);
    }
}

// Factory templates Default and B take ids 0 and 1, and the user template Mine takes id 2;
// GetIndex gives back the id of a listed template and -1 for one that is not listed.
TEST_F (TemplateListTest, IdsNumberFactoryThenUser)
{
    Factory ("Default.tst");
    Factory ("B.tst");
    User ("Mine.tst");
    list.Update();

    ASSERT_EQ (list.GetNumFactory(), 2);
    ASSERT_EQ (list.GetNumUser(), 1);
    ASSERT_EQ (list.GetNumTemplates(), 3);

    const auto mine = list.GetTemplate (2);
    EXPECT_EQ (mine.GetName(), "Mine");
    EXPECT_FALSE (mine.IsFactory());
    EXPECT_EQ (list.GetIndex (mine), 2);
    EXPECT_EQ (list.GetIndex (list.GetTemplate (1)), 1);
    // GetUserTemplate builds a template for any valid name, whether or not it is on disk or in the
    // list, so this one has no index.
    EXPECT_EQ (list.GetIndex (list.GetUserTemplate ("Absent")), -1);
    EXPECT_EQ (list.GetIndex (Template()), -1);

    // An id below zero, or at or past GetNumTemplates, gives an empty Template: no file, no device
    // name, no factory flag.
    for (const int id : { -1, 3, -100, 1000 })
    {
        const auto none = list.GetTemplate (id);
        EXPECT_EQ (none.GetFile(), juce::File()) << id;
        EXPECT_TRUE (none.GetDeviceName().isEmpty());
        EXPECT_FALSE (none.IsFactory());
    }
}

// With neither folder on disk, Update yields no templates and an empty default, while the folder
// getters still name the fixture's folders and the extension stays .tst.
TEST_F (TemplateListTest, MissingFoldersGiveEmptyLists)
{
    list.Update();
    EXPECT_EQ (list.GetNumTemplates(), 0);
    EXPECT_EQ (list.GetDefaultTemplate(), Template());
    EXPECT_EQ (list.GetUserFolder(), UserFolder());
    EXPECT_EQ (list.GetFactoryFolder(), FactoryFolder());
    EXPECT_EQ (list.GetExtension(), ".tst");
}

// UserTemplateAlreadyExists checks the disk as well as the list: a file written after Update and a
// directory with the template's name both count as taken.
TEST_F (TemplateListTest, UserTemplateNamesAreCheckedAgainstListAndDisk)
{
    User ("Listed.tst");
    list.Update();
    User ("Appeared Later.tst");          // not in the list yet
    UserFolder().getChildFile ("A Folder.tst").createDirectory();

    EXPECT_TRUE (list.UserTemplateAlreadyExists ("Listed"));
    EXPECT_TRUE (list.UserTemplateAlreadyExists ("Appeared Later"));
    EXPECT_TRUE (list.UserTemplateAlreadyExists ("A Folder"));
   #if JUCE_WINDOWS
    EXPECT_TRUE (list.UserTemplateAlreadyExists ("listed"));    // the file system ignores case
   #else
    EXPECT_FALSE (list.UserTemplateAlreadyExists ("listed"));   // case-sensitive
   #endif
    EXPECT_FALSE (list.UserTemplateAlreadyExists ("Free"));

    // GetFreeName tries the name, then _1, _2 and so on. New Template and New Template_1 are on
    // disk, so New Template_2 comes back, and a name nothing uses is returned as it is.
    User ("New Template.tst");
    User ("New Template_1.tst");
    EXPECT_EQ (list.GetFreeName ("New Template"), "New Template_2");
    EXPECT_EQ (list.GetFreeName ("Free"), "Free");
}

// A valid name maps to that name plus .tst in the user folder, as a user template of the fixture
// device.
TEST_F (TemplateListTest, UserTemplateForANameStaysInTheUserFolder)
{
    list.Update();
    const auto t = list.GetUserTemplate ("My Set");
    EXPECT_EQ (t.GetFile(), UserFolder().getChildFile ("My Set.tst"));
    EXPECT_EQ (t.GetDeviceName(), kDeviceName);
    EXPECT_FALSE (t.IsFactory());

    // Each name here is refused: it reaches another folder, is absolute or empty, starts with a
    // blank or ends with a dot. The result is an empty Template whose Save fails.
    for (const auto* bad : { "../Other Pad/X", "Factory/X", "/tmp/X", "", " X", "X." })
    {
        const auto refused = list.GetUserTemplate (bad);
        EXPECT_EQ (refused, Template()) << bad;
        EXPECT_FALSE (refused.Save ({ { "1_1", 1 } })) << bad;
    }

    // Neither the lookups nor the refused saves made a folder: not the factory folder, and not the
    // sibling folder that "../Other Pad/X" would reach.
    EXPECT_FALSE (FactoryFolder().exists());
    EXPECT_FALSE (kTemplateDir().getChildFile ("Other Pad").exists());
}

// Import copies each file under GetFreeName of its base name with .tst. A and A_1 are taken, so
// A.tst arrives as A_2.tst, and B.json arrives as B.tst.
TEST_F (TemplateListTest, ImportCopiesUnderFreeNamesWithTheDeviceExtension)
{
    const auto outside = temp.folder.getChildFile ("outside");
    const auto a = WriteBytes (outside.getChildFile ("A.tst"), ValidTemplate (1));
    const auto b = WriteBytes (outside.getChildFile ("B.json"), ValidTemplate (2));
    User ("A.tst");
    User ("A_1.tst");
    list.Update();

    EXPECT_TRUE (list.Import ({ a, b }).wasOk());

    EXPECT_EQ (UserFolderFiles(), juce::StringArray ("A.tst", "A_1.tst", "A_2.tst", "B.tst"));
    // The user files already there keep their "u " bytes; only new names are written.
    EXPECT_EQ (ReadBytes (UserFolder().getChildFile ("A.tst")), "u A.tst");
    EXPECT_EQ (ReadBytes (UserFolder().getChildFile ("A_1.tst")), "u A_1.tst");
    EXPECT_EQ (ReadBytes (UserFolder().getChildFile ("A_2.tst")), ValidTemplate (1));
    EXPECT_EQ (ReadBytes (UserFolder().getChildFile ("B.tst")), ValidTemplate (2));
    EXPECT_EQ (list.GetNumUser(), 4);     // the list was updated
}

// Refusals are reported one per line, in the order the files were given, and a refusal does not
// stop the files after it, so Good.tst is still imported.
TEST_F (TemplateListTest, ImportSkipsUnusableFilesAndSaysWhy)
{
    const auto outside = temp.folder.getChildFile ("outside");
    const auto good = WriteBytes (outside.getChildFile ("Good.tst"), ValidTemplate (1));
    // Both files have valid contents; a leading dot, and a blank before the extension, make their
    // names fail CheckName.
    const auto hidden = WriteBytes (outside.getChildFile (".Hidden.tst"), ValidTemplate (2));
    const auto blank = WriteBytes (outside.getChildFile ("Trailing .tst"), ValidTemplate (3));
    outside.getChildFile ("Folder.tst").createDirectory();
    list.Update();

    const auto result = list.Import ({ hidden, outside.getChildFile ("Absent.tst"), good, blank, outside.getChildFile ("Folder.tst") });
    EXPECT_EQ (result.getErrorMessage(), juce::StringArray (".Hidden.tst: " + juce::String (kBadTemplateName),
                                                            "Absent.tst was not found.",
                                                            "Trailing .tst: " + juce::String (kBadTemplateName),
                                                            "Folder.tst is not a regular file.").joinIntoString ("\n"));
    EXPECT_EQ (UserFolderFiles(), juce::StringArray ("Good.tst"));
}

#if ! JUCE_WINDOWS // paths there hold at most 260 characters
/** A template whose file name the file system holds (up to 255 bytes) is imported, and saved
    again in place. */
TEST_F (TemplateListTest, ImportHoldsEveryNameTheFileSystemHolds)
{
    const auto outside = temp.folder.getChildFile ("outside");
    ASSERT_TRUE (outside.createDirectory());
    juce::Array<juce::File> chosen;
    for (const int bytes : { 234, 255 })
    {
        // Written in place: the framework's own writing goes through a longer temporary name.
        const auto file = outside.getChildFile (juce::String::repeatedString ("n", bytes - 7) + juce::String (bytes) + ".tst");
        const auto text = ValidTemplate (bytes);
        juce::FileOutputStream out (file);
        ASSERT_TRUE (out.openedOk() && out.write (text.data(), text.size()));
        chosen.add (file);
    }
    list.Update();

    const auto result = list.Import (chosen);
    EXPECT_TRUE (result.wasOk()) << result.getErrorMessage();
    ASSERT_EQ (list.GetNumUser(), 2);
    // No factory folder exists here, so ids 0 and 1 are the two imported templates, and each must
    // save again under its long name.
    for (int id = 0; id < 2; ++id)
    {
        const auto templ = list.GetTemplate (id);
        Template::ValueMap values { { "1_1", 0 } };
        EXPECT_TRUE (templ.Save (values).wasOk()) << templ.GetName();
        EXPECT_TRUE (chosen.contains (outside.getChildFile (templ.GetFile().getFileName())));
    }
}
#endif

#if ! JUCE_WINDOWS // file modes
/** An import into a folder that cannot be written names each file with the system's reason. */
TEST_F (TemplateListTest, ImportIntoAFolderThatCannotBeWrittenSaysWhy)
{
    const auto a = WriteBytes (temp.folder.getChildFile ("outside/A.tst"), ValidTemplate (1));
    UserFolder().createDirectory();
    list.Update();

    // Within this scope the user folder cannot be written; asserting Active stops the test
    // wherever that could not be arranged.
    ScopedNoPermission noPermission (temp.folder, { UserFolder() });
    ASSERT_TRUE (noPermission.Active());
    // The message names the file, then gives the system's reason for the failed write together
    // with the target's full path.
    EXPECT_EQ (list.Import ({ a }).getErrorMessage(),
               "A.tst: The template could not be imported. Couldn't write file "
               + UserFolder().getChildFile ("A.tst").getFullPathName() + ": Permission denied.");
    // Nothing, not even a hidden temporary file, is left in the user folder.
    EXPECT_EQ (UserFolderFiles(), juce::StringArray());
}
#endif

/** The files a user may choose to import (the fixture's regular files, and beside them what
    cannot be kept in it): only the regular files within the template size limit that the
    template reader accepts for this device are copied, byte for byte; each other file is
    refused with its name and the reason, and nothing of it reaches the user folder. */
TEST_F (TemplateListTest, ImportTakesOnlyTemplatesTheLibraryCanHold)
{
    const auto outside = temp.folder.getChildFile ("outside");
    // The case files are copied into the temporary folder, and the padded, huge and special files
    // below are written beside them.
    ASSERT_TRUE (juce::File (TANDREL_SOURCE_DIR).getChildFile ("tests/model/import_cases").copyDirectoryTo (outside));
    const auto file = [&outside] (const char* name) { return outside.getChildFile (name); };

    // A template at the size limit (blanks after the object) is taken; one byte more is not.
    const auto padded = [] (juce::int64 size)
    {
        auto text = ValidTemplate (7);
        text.append (static_cast<size_t> (size) - text.size(), ' ');
        return text;
    };
    WriteBytes (file ("At Limit.tst"), padded (TextFile::kTemplateLimit));
    WriteBytes (file ("Over Limit.tst"), padded (TextFile::kTemplateLimit + 1));

    // 300 MB, sparse: made without writing them.
    {
        juce::FileOutputStream huge (file ("Huge.tst"));
        ASSERT_TRUE (huge.openedOk());
        // Truncating at a position past the end gives the file that length, which the size check
        // below confirms.
        huge.setPosition (300 * 1024 * 1024);
        ASSERT_TRUE (huge.truncate().wasOk());
    }
    ASSERT_EQ (file ("Huge.tst").getSize(), 300 * 1024 * 1024);

    // A chosen file and the line its refusal should add; an empty refusal means the file is
    // imported.
    struct Case { const char* name; juce::String refusal; };
    std::vector<Case> cases = {
        { "Live Set.tst",   {} },
        { "Notes.tst",      "Notes.tst: " + juce::String (kTemplateParseFail) },
        { "Other Pad.tst",  "Other Pad.tst: " + juce::String (kWrongDeviceTemplate) },
        { "Empty.tst",      "Empty.tst: " + juce::String (kTemplateParseFail) },
        { "Mark Only.tst",  "Mark Only.tst: " + juce::String (kTemplateParseFail) },
        { "Huge.tst",       "Huge.tst is larger than 1 MB, the most a file of its kind may hold." },
        { "Over Limit.tst", "Over Limit.tst is larger than 1 MB, the most a file of its kind may hold." },
        { "At Limit.tst",   {} },
        { "Old Set.json",   {} },
    };
    // The pipe and the link go in second and third, right after Live Set, which is imported, so
    // their lines come first in the joined refusals.
    if (kHasSpecialFiles)
    {
        ASSERT_TRUE (MakeNamedPipe (file ("p.tst")));
        ASSERT_TRUE (MakeLinkToZeros (file ("z.tst")));
        cases.insert (cases.begin() + 1, { "p.tst", "p.tst is not a regular file." });
        cases.insert (cases.begin() + 2, { "z.tst", "z.tst is not a regular file." });
    }

    juce::Array<juce::File> chosen;
    juce::StringArray refusals;
    for (const auto& c : cases)
    {
        chosen.add (file (c.name));
        if (c.refusal.isNotEmpty())
            refusals.add (c.refusal);
    }
    list.Update();

    const auto result = list.Import (chosen);

    EXPECT_EQ (result.getErrorMessage(), refusals.joinIntoString ("\n"));
    // Three of the files are taken, and Old Set.json arrives as Old Set.tst with its bytes
    // unchanged.
    EXPECT_EQ (UserFolderFiles(), juce::StringArray ("At Limit.tst", "Live Set.tst", "Old Set.tst"));
    EXPECT_EQ (ReadBytes (UserFolder().getChildFile ("Live Set.tst")), ReadBytes (file ("Live Set.tst")));
    EXPECT_EQ (ReadBytes (UserFolder().getChildFile ("Old Set.tst")), ReadBytes (file ("Old Set.json")));
    EXPECT_EQ (ReadBytes (UserFolder().getChildFile ("At Limit.tst")), padded (TextFile::kTemplateLimit));
    EXPECT_EQ (list.GetNumUser(), 3);

    // What was taken loads.
    for (int id = 0; id < list.GetNumTemplates(); ++id)
    {
        auto values = Editor::GetInstance()->GetValueMap();
        EXPECT_TRUE (list.GetTemplate (id).Load (values).wasOk()) << list.GetTemplate (id).GetName();
    }
}

/** Only regular files are listed: selecting a named pipe would hang the program. A link to a
    template is one. */
TEST_F (TemplateListTest, ListsRegularFilesOnly)
{
    // Default is the factory folder's one regular file; Link.tst, where it is made, points at it.
    const auto factory = Factory ("Default.tst");
    User ("Plain.tst");
    juce::StringArray listed ("Plain");
    int specials = 0;
    // Where special files can be made, there are a link to Default, two pipes (one in each folder)
    // and a link to zeros; of these, only Link is expected in the list.
    if (kHasSpecialFiles)
    {
        ASSERT_TRUE (MakeLink (UserFolder().getChildFile ("Link.tst"), factory));
        listed.insert (0, "Link");
        ASSERT_TRUE (MakeNamedPipe (UserFolder().getChildFile ("Pipe.tst")));
        ASSERT_TRUE (MakeNamedPipe (FactoryFolder().getChildFile ("Pipe.tst")));
        ASSERT_TRUE (MakeLinkToZeros (UserFolder().getChildFile ("Zeros.tst")));
        specials = 4;
    }
    // The raw count, 2 plain files plus 4 specials, shows the special files are on disk, so their
    // absence from the list comes from the list's own filter.
    ASSERT_EQ (UserFolder().findChildFiles (juce::File::findFiles, false, "*").size()
                   + FactoryFolder().findChildFiles (juce::File::findFiles, false, "*").size(),
               2 + specials);

    list.Update();
    EXPECT_EQ (Names (0, list.GetNumFactory()), juce::StringArray ("Default"));
    // User names are sorted here, so the check does not depend on the order in which the list
    // keeps user templates.
    auto user = Names (list.GetNumFactory(), list.GetNumTemplates());
    user.sort (false);
    EXPECT_EQ (user, listed);
}

// Only the exact, case-matching .tst extension passes; a different case, a trailing .bak or no
// extension fails.
TEST_F (TemplateListTest, ExtensionMatchesExactly)
{
    list.Update();
    EXPECT_TRUE (list.HasRightExtension (juce::File ("/x/A.tst")));
    EXPECT_FALSE (list.HasRightExtension (juce::File ("/x/A.TST")));
    EXPECT_FALSE (list.HasRightExtension (juce::File ("/x/A.tst.bak")));
    EXPECT_FALSE (list.HasRightExtension (juce::File ("/x/A")));
}

// For device names that cannot be a folder of their own, the list offers nothing. There is no user
// folder, no templates, no lookup and no import, and nothing lands in the template folder itself.
TEST_F (TemplateListTest, DeviceNameThatCannotBeAFolderGivesNoLibrary)
{
    // An empty name or "." would make the template folder itself the device's library.
    WriteBytes (kTemplateDir().getChildFile ("Factory/Default.tst"), "f");
    // A stray template directly in the template folder would be listed if that folder were taken
    // as the library.
    WriteBytes (kTemplateDir().getChildFile ("Stray.tst"), "u");
    const auto source = temp.folder.getChildFile ("X.tst");

    for (const auto* name : { "", ".", " Pad" })
    {
        SCOPED_TRACE (name);
        // The device model may refuse such a name itself; if it loads it, the list must not use it.
        if (LoadDefinition (name).failed())
            continue;
        list.Update();
        // A template of this very device, so that only the folder can refuse it.
        WriteBytes (source, juce::String (ValidTemplate (1)).replace (kDeviceName, name).toStdString());

        EXPECT_EQ (list.GetUserFolder(), juce::File());
        EXPECT_EQ (list.GetNumTemplates(), 0);
        EXPECT_EQ (list.GetUserTemplate ("X"), Template());
        EXPECT_FALSE (list.UserTemplateAlreadyExists ("X"));
        EXPECT_FALSE (list.Import ({ source }).wasOk());
        EXPECT_FALSE (kTemplateDir().getChildFile ("X.tst").exists());
    }
}

// Copy, Rename and Delete change only the disk, so each is followed by Update before the list is
// read. The copy takes id 1, right after the single factory template.
TEST_F (TemplateListTest, SaveAsCopyRenameDeleteRoundTripThroughTheList)
{
    Factory ("Default.tst");
    list.Update();

    auto copy = list.GetDefaultTemplate().Copy (list.GetFreeName ("New Template"));
    ASSERT_NE (copy, Template());
    list.Update();
    EXPECT_EQ (list.GetIndex (copy), 1);

    ASSERT_TRUE (copy.Rename ("Renamed").wasOk());
    list.Update();
    EXPECT_EQ (Names (1, 2), juce::StringArray ("Renamed"));

    EXPECT_TRUE (copy.Delete());
    list.Update();
    EXPECT_EQ (list.GetNumUser(), 0);
    EXPECT_EQ (list.GetNumFactory(), 1);
}
#if ! JUCE_WINDOWS // the temporary names of this platform's writes
/** Saves killed between writing and renaming leave hidden temporary files in the user folder;
    they go when the folder is next listed or saved to. */
TEST_F (TemplateListTest, LeftoverTemporaryFilesGoWhenTheFolderIsListedOrSavedTo)
{
    const auto kept = User ("Kept.tst");
    const auto old = juce::Time::getCurrentTime() - juce::RelativeTime::hours (1);
    const auto leave = [&] {
        // One leftover is named after an existing template and one after none; both start with a
        // dot and carry a suffix after .tmp-.
        for (const char* name : { ".Kept.tst.tmp-7f3a0c", ".Other.tst.tmp-ffffffffffffffff" })
        {
            const auto leftover = UserFolder().getChildFile (name);
            leftover.replaceWithText ("{ half");
            leftover.setLastModificationTime (old);
        }
        ASSERT_EQ (UserFolderFiles().size(), 3);
    };

    leave();
    // Update removes both leftovers and lists Kept alone.
    list.Update();
    EXPECT_EQ (UserFolderFiles(), juce::StringArray ("Kept.tst"));
    EXPECT_EQ (list.GetNumUser(), 1);

    leave();
    Template::ValueMap values { { "1_1", 5 } };
    // Without factory templates, id 0 is Kept; saving it clears the leftovers laid down again and
    // keeps Kept.tst.
    ASSERT_TRUE (list.GetTemplate (0).Save (values));
    EXPECT_EQ (UserFolderFiles(), juce::StringArray ("Kept.tst"));
    EXPECT_TRUE (kept.existsAsFile());
}
#endif

} // namespace tnv::test
