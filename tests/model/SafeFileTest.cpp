/*
 * Exercises SafeFile's file operations inside a fresh TempFolder per test: replacing content,
 * creating, copying and moving without taking a used name, copying over a target, comparing two
 * paths for the same file, and removing leftover temporary files. Each test sets up files, calls
 * SafeFile, then checks the returned result or its error message. It also compares Listing of the
 * folder before and after, so a refused call is seen to leave nothing behind, temporary files
 * included. Tests needing symbolic links, this platform's temporary names or file modes are built
 * only outside Windows; named pipes and permissions are checked at run time through
 * kHasSpecialFiles and kHasPermissions.
 */
#include "support/TestMessages.h"
#include "model/SafeFile.h"
#include "support/NoPermission.h"
#include "support/SpecialFiles.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tnv::test
{

namespace
{
// Loads the whole file, so every check compares complete content rather than a prefix.
std::string Read (const juce::File& f) { return f.loadFileAsString().toStdString(); }

/** The size limit of the copies here, far above their sources. */
constexpr juce::int64 kLimit = 1024;

} // namespace

TEST (SafeFile, ReplaceContentCreatesFoldersAndReplacesWhole)
{
    TempFolder temp;
    const auto target = temp.folder.getChildFile ("a/b/T.txt");

    // The length argument is the byte count of the text: "long old content" is 16 bytes. The
    // missing folders a and a/b are created on the way.
    ASSERT_TRUE (SafeFile::ReplaceContent (target, "long old content", 16));
    // A 3-byte write after a 16-byte one must leave exactly "new", with no tail of the older
    // content.
    ASSERT_TRUE (SafeFile::ReplaceContent (target, "new", 3));
    EXPECT_EQ (Read (target), "new");
    // An empty write still leaves a file, of size 0, rather than removing it.
    ASSERT_TRUE (SafeFile::ReplaceContent (target, "", 0));
    EXPECT_TRUE (target.existsAsFile());
    EXPECT_EQ (target.getSize(), 0);
    // Listing holds relative paths, folders included, so no temporary file from the three writes
    // may remain.
    EXPECT_EQ (Listing (temp.folder), juce::StringArray ("a", "a/b", "a/b/T.txt"));

    temp.folder.getChildFile ("Dir").createDirectory();
    // A folder at the target path and a juce::File with no path both fail instead of being
    // written.
    EXPECT_FALSE (SafeFile::ReplaceContent (temp.folder.getChildFile ("Dir"), "x", 1));
    EXPECT_FALSE (SafeFile::ReplaceContent (juce::File(), "x", 1));
}

/** Copy and move never write at a taken target, whatever is there, not even through a
    symbolic link that points nowhere yet. */
TEST (SafeFile, NoReplaceOperationsRefuseEveryTakenTarget)
{
    TempFolder temp;
    const auto source = temp.folder.getChildFile ("Source.txt");
    source.replaceWithText ("source");
    const auto outside = temp.folder.getChildFile ("outside/Target.txt");
    temp.folder.getChildFile ("outside").createDirectory();

    // lib holds a taken name of each kind: a file, a folder and, outside Windows, a dangling
    // symbolic link.
    const auto lib = temp.folder.getChildFile ("lib");
    lib.createDirectory();
    lib.getChildFile ("File.txt").replaceWithText ("keep");
    lib.getChildFile ("Dir.txt").createDirectory();
   #if JUCE_WINDOWS // symbolic links need a privilege there
    const std::vector<const char*> taken { "File.txt", "Dir.txt" };
   #else
    // Dangling.txt points at outside/Target.txt, which does not exist yet; a write that followed
    // the link would create it there.
    ASSERT_TRUE (outside.createSymbolicLink (lib.getChildFile ("Dangling.txt"), false));
    const std::vector<const char*> taken { "File.txt", "Dir.txt", "Dangling.txt" };
   #endif

    // Snapshot of the whole tree; every refused call below must leave it unchanged.
    const auto listingBefore = Listing (temp.folder);

    for (const auto* name : taken)
    {
        SCOPED_TRACE (name);
        EXPECT_FALSE (SafeFile::CopyNoReplace (source, lib.getChildFile (name), kLimit));
        EXPECT_FALSE (SafeFile::MoveNoReplace (source, lib.getChildFile (name)));
    }

    // A missing source and a folder as the source are refused even when the target name is free.
    EXPECT_FALSE (SafeFile::CopyNoReplace (lib.getChildFile ("Absent.txt"), lib.getChildFile ("New.txt"), kLimit));
    EXPECT_FALSE (SafeFile::MoveNoReplace (lib.getChildFile ("Dir.txt"), lib.getChildFile ("New.txt")));

    EXPECT_EQ (Listing (temp.folder), listingBefore);
    // Had any call followed the dangling link, this file would now exist.
    EXPECT_FALSE (outside.exists());
    EXPECT_EQ (Read (lib.getChildFile ("File.txt")), "keep");
    EXPECT_EQ (Read (source), "source");
}

TEST (SafeFile, CopyAndMoveToAFreeName)
{
    TempFolder temp;
    const auto source = temp.folder.getChildFile ("Source.txt");
    source.replaceWithText ("source");

    ASSERT_TRUE (SafeFile::CopyNoReplace (source, temp.folder.getChildFile ("Copy.txt"), kLimit));
    ASSERT_TRUE (SafeFile::MoveNoReplace (source, temp.folder.getChildFile ("Moved.txt")));
    // The move took Source.txt away, so only the two results are listed.
    EXPECT_EQ (Listing (temp.folder), juce::StringArray ("Copy.txt", "Moved.txt"));
    EXPECT_EQ (Read (temp.folder.getChildFile ("Copy.txt")), "source");
    EXPECT_EQ (Read (temp.folder.getChildFile ("Moved.txt")), "source");
}
#if ! JUCE_WINDOWS // symbolic links need a privilege there
// SameFile compares the files two paths reach, not their text: a folder link, "..", and a file
// link all reach the same file, while a twin with equal content, an absent path and an empty File
// do not.
TEST (SafeFile, SameFileFollowsEveryPathToIt)
{
    TempFolder temp;
    const auto folder = temp.folder.getChildFile ("lib");
    const auto file = folder.getChildFile ("T.lib");
    ASSERT_TRUE (SafeFile::ReplaceContent (file, "same", 4));
    const auto twin = folder.getChildFile ("Twin.lib");
    ASSERT_TRUE (SafeFile::ReplaceContent (twin, "same", 4));
    const auto linkedFolder = temp.folder.getChildFile ("linked");
    // createSymbolicLink is called on the link's target with the link's path as argument, so
    // linked points at lib.
    ASSERT_TRUE (folder.createSymbolicLink (linkedFolder, false));
    const auto linkedFile = temp.folder.getChildFile ("T link.lib");
    ASSERT_TRUE (file.createSymbolicLink (linkedFile, false));

    struct Case { juce::File other; bool same; const char* name; };
    const Case cases[] = {
        { file,                                                           true,  "itself" },
        { linkedFolder.getChildFile ("T.lib"),                            true,  "through a linked folder" },
        { juce::File (folder.getFullPathName() + "/../lib/T.lib"),        true,  "through .." },
        { linkedFile,                                                     true,  "a link to it" },
        { twin,                                                           false, "another file with the same content" },
        { folder.getChildFile ("Absent.lib"),                             false, "nothing" },
        { juce::File(),                                                   false, "no file" },
    };

    for (const auto& c : cases)
    {
        // Both argument orders are checked, so the result must not depend on which side is the
        // link.
        EXPECT_EQ (SafeFile::SameFile (file, c.other), c.same) << c.name;
        EXPECT_EQ (SafeFile::SameFile (c.other, file), c.same) << c.name;
    }
}

/** The copy replaces the target only once it is whole; a link to the source is replaced by a
    copy, the source itself left as it was. */
TEST (SafeFile, CopyReplacingKeepsTheSourceWhatever)
{
    TempFolder temp;
    const auto source = temp.folder.getChildFile ("S.lib");
    ASSERT_TRUE (SafeFile::ReplaceContent (source, "source", 6));
    // The folder out does not exist yet; the first copy has to create it.
    const auto target = temp.folder.getChildFile ("out/T.lib");

    ASSERT_TRUE (SafeFile::CopyReplacing (source, target, kLimit));
    EXPECT_EQ (Read (target), "source");
    ASSERT_TRUE (SafeFile::ReplaceContent (source, "second", 6));
    ASSERT_TRUE (SafeFile::CopyReplacing (source, target, kLimit));
    EXPECT_EQ (Read (target), "second");

    const auto link = temp.folder.getChildFile ("L.lib");
    ASSERT_TRUE (source.createSymbolicLink (link, false));
    // L.lib points at the source; writing through it would overwrite S.lib, so "second" in both
    // shows the link was replaced by a copy, not followed.
    ASSERT_TRUE (SafeFile::CopyReplacing (source, link, kLimit));
    EXPECT_EQ (Read (source), "second");
    EXPECT_EQ (Read (link), "second");

    // A missing source and a folder as the target both fail, and the earlier copy in out/T.lib
    // stays as it was.
    EXPECT_FALSE (SafeFile::CopyReplacing (temp.folder.getChildFile ("Absent.lib"), target, kLimit));
    EXPECT_FALSE (SafeFile::CopyReplacing (source, temp.folder.getChildFile ("out"), kLimit));
    EXPECT_EQ (Read (target), "second");
    EXPECT_EQ (Listing (temp.folder), juce::StringArray ("L.lib", "S.lib", "out", "out/T.lib"));
}
#endif

#if ! JUCE_WINDOWS // the temporary names of this platform's writes
/** Only the temporary files of interrupted writes go, and only once they have settled. */
TEST (SafeFile, LeftoverTemporaryFilesAreRemovedAndNothingElse)
{
    TempFolder temp;
    // Files stamped two hours back count as settled here; files left at their creation time do
    // not.
    const auto old = juce::Time::getCurrentTime() - juce::RelativeTime::hours (2);

    struct Case { const char* name; bool settled; bool removed; };
    // The cases show two removable forms, both hidden and with the ".lib" extension passed below:
    // a non-empty stem, ".lib.tmp-" and 1 to 16 hexadecimal digits in either case, or exactly 16
    // hexadecimal digits followed by ".lib.tmp" or ".tmp".
    const Case cases[] = {
        { ".U0.lib.tmp-1a2b3c4d5e6f7a8b",       true,  true },
        { ".Live Set.lib.tmp-FF",               true,  true },
        { ".A.B.lib.tmp-0",                     true,  true },
        { ".U1.lib.tmp-1a2b",                   false, false },   // a write in progress
        { "U2.lib.tmp-1a2b",                    true,  false },   // not hidden
        { ".U3.txt.tmp-1a2b",                   true,  false },   // another kind of file
        { ".U4.lib.tmp-xyz",                    true,  false },
        { ".U5.lib.tmp-",                       true,  false },
        { ".U6.lib.tmp-11112222333344445",      true,  false },
        { "..tmp-12",                           true,  false },
        { ".lib.tmp-12",                        true,  false },
        { ".notes",                             true,  false },
        { "U7.lib",                             true,  false },
        { ".U8.lib",                            true,  false },
        { ".0123456789abcdef.lib.tmp",          true,  true },
        { ".FEDCBA9876543210.tmp",              true,  true },    // an extension too long to hold
        { ".fedcba9876543210.lib.tmp",          false, false },   // a write in progress
        { ".0123456789abcde.lib.tmp",           true,  false },   // 15 digits
        { ".0123456789abcdef0.lib.tmp",         true,  false },   // 17 digits
        { ".0123456789abcdeg.lib.tmp",          true,  false },
        { ".0123456789abcdef.txt.tmp",          true,  false },   // another kind of file
        { "0123456789abcdef.lib.tmp",           true,  false },   // not hidden
        { ".0123456789abcdef.lib",              true,  false },
    };

    for (const auto& c : cases)
    {
        const auto file = temp.folder.getChildFile (c.name);
        ASSERT_TRUE (file.replaceWithText ("content")) << c.name;
        if (c.settled)
        {
            ASSERT_TRUE (file.setLastModificationTime (old)) << c.name;
        }
    }

    // A settled folder with a removable-looking name must survive: only files are removed.
    const auto folder = temp.folder.getChildFile (".D.lib.tmp-12");
    ASSERT_TRUE (folder.createDirectory());
    ASSERT_TRUE (folder.setLastModificationTime (old));

    int expected = 0;
    for (const auto& c : cases)
        expected += c.removed ? 1 : 0;

    // RemoveLeftovers returns the number of entries it removed, compared with the count of cases
    // marked removed.
    EXPECT_EQ (SafeFile::RemoveLeftovers (temp.folder, ".lib"), expected);

    for (const auto& c : cases)
        EXPECT_EQ (temp.folder.getChildFile (c.name).exists(), ! c.removed) << c.name;
    EXPECT_TRUE (folder.isDirectory());
    // A folder that does not exist gives 0 rather than a failure.
    EXPECT_EQ (SafeFile::RemoveLeftovers (temp.folder.getChildFile ("absent"), ".lib"), 0);
}
#endif

/** Every copy reads its source through the gate: a named pipe is refused at once instead of
    waiting for a writer, a file over the limit is refused before it is read, and a refused
    copy writes nothing. */
TEST (SafeFile, CopiesReadTheSourceThroughTheGate)
{
    TempFolder temp;
    const auto large = temp.folder.getChildFile ("Large.lib");
    {
        // 6 GB, sparse: made without writing them.
        juce::FileOutputStream out (large);
        ASSERT_TRUE (out.openedOk());
        // Moving the position to 6 GiB and truncating there gives the file that size without
        // writing its bytes.
        out.setPosition (6LL * 1024 * 1024 * 1024);
        ASSERT_TRUE (out.truncate().wasOk());
    }
    const auto justOver = temp.folder.getChildFile ("Over.lib");
    // 1025 bytes, one past kLimit, to find the boundary.
    ASSERT_TRUE (justOver.replaceWithText (juce::String::repeatedString ("x", (int) kLimit + 1)));

    // Each refusal names the source by its file name only and quotes the limit in bytes.
    std::vector<std::pair<juce::File, juce::String>> cases = {
        { large, "Large.lib is larger than 1024 bytes, the most a file of its kind may hold." },
        { justOver, "Over.lib is larger than 1024 bytes, the most a file of its kind may hold." },
        { temp.folder.getChildFile ("Gone.lib"), "Gone.lib was not found." },
    };
    if (kHasSpecialFiles)
    {
        ASSERT_TRUE (MakeNamedPipe (temp.folder.getChildFile ("Pipe.lib")));
        cases.push_back ({ temp.folder.getChildFile ("Pipe.lib"), "Pipe.lib is not a regular file." });
    }

    const auto out = temp.folder.getChildFile ("out");
    for (const auto& [source, refusal] : cases)
    {
        SCOPED_TRACE (source.getFileName());
        // Both kinds of copy must refuse with the same text.
        EXPECT_EQ (SafeFile::CopyReplacing (source, out.getChildFile ("R.lib"), kLimit).getErrorMessage(), refusal);
        EXPECT_EQ (SafeFile::CopyNoReplace (source, out.getChildFile ("N.lib"), kLimit).getErrorMessage(), refusal);
        // A refused copy does not even create the target's folder out.
        EXPECT_FALSE (out.exists());
    }
}

#if ! JUCE_WINDOWS // the temporary names and the system's texts of this platform; file modes
/** Every name the file system holds can be written: the temporary file beside it has a short
    name of its own ("." + 16 hexadecimal digits + the extension + ".tmp"). */
TEST (SafeFile, WritesEveryNameTheFileSystemHolds)
{
    TempFolder temp;
    const auto source = temp.folder.getChildFile ("Source.lib");
    ASSERT_TRUE (source.replaceWithText ("source"));
    const auto folder = temp.folder.getChildFile ("lib");

    for (const int bytes : { 5, 234, 255 })
    {
        SCOPED_TRACE (bytes);
        // The stem is four bytes shorter than the total, so stem plus a four-byte extension gives
        // exactly 5, 234 or 255 bytes.
        const auto stem = juce::String::repeatedString ("n", bytes - 4);
        const auto replaced = folder.getChildFile (stem + ".lib");
        EXPECT_TRUE (SafeFile::ReplaceContent (replaced, "x", 1).wasOk());
        EXPECT_TRUE (SafeFile::CopyReplacing (source, replaced, kLimit).wasOk());
        EXPECT_EQ (Read (replaced), "source");
        const auto created = folder.getChildFile (stem + ".tst");
        EXPECT_TRUE (SafeFile::CreateNoReplace (created, "y", 1).wasOk());
        EXPECT_TRUE (SafeFile::CopyNoReplace (source, folder.getChildFile (stem + ".txt"), kLimit).wasOk());
        EXPECT_EQ (Read (created), "y");
    }
    // Three lengths times three names (.lib, .tst, .txt) give 9 entries; any temporary file would
    // make more.
    EXPECT_EQ (Listing (folder).size(), 9) << "no temporary file is left";
}

/** A failed write names the file and the system's reason. */
TEST (SafeFile, FailuresNameTheFileAndTheSystemsReason)
{
    TempFolder temp;
    const auto folder = temp.folder.getChildFile ("lib");
    const auto existing = folder.getChildFile ("Old.lib");
    ASSERT_TRUE (SafeFile::ReplaceContent (existing, "old", 3).wasOk());
    const auto fresh = folder.getChildFile ("New.lib");
    // The expected message: "Couldn't write file", the full path, the system's reason and a
    // closing period.
    const auto failure = [] (const juce::File& f, const char* reason) { return "Couldn't write file " + f.getFullPathName() + ": " + reason + "."; };

    EXPECT_EQ (SafeFile::CreateNoReplace (existing, "x", 1).getErrorMessage(), failure (existing, "File exists"));
    const auto fileAsFolder = existing.getChildFile ("Inner.lib");
    // The parent of this path is a regular file, so its folder cannot be made and the system
    // reports "Not a directory".
    EXPECT_EQ (SafeFile::ReplaceContent (fileAsFolder, "x", 1).getErrorMessage(), failure (fileAsFolder, "Not a directory"));

    if (! kHasPermissions)
        return;
    ScopedNoPermission noPermission (temp.folder, { folder });
    // Asserted first, so a platform where the withdrawn access does not take hold fails here
    // rather than in the message checks below.
    ASSERT_TRUE (noPermission.Active());
    EXPECT_EQ (SafeFile::ReplaceContent (existing, "x", 1).getErrorMessage(), failure (existing, "Permission denied"));
    EXPECT_EQ (SafeFile::CreateNoReplace (fresh, "x", 1).getErrorMessage(), failure (fresh, "Permission denied"));
    // For copy and move the message names the target, not the source.
    EXPECT_EQ (SafeFile::CopyNoReplace (existing, fresh, kLimit).getErrorMessage(), failure (fresh, "Permission denied"));
    EXPECT_EQ (SafeFile::MoveNoReplace (existing, fresh).getErrorMessage(), failure (fresh, "Permission denied"));
    // None of the failed calls changed the existing file or created the new one.
    EXPECT_EQ (Read (existing), "old");
    EXPECT_FALSE (fresh.exists());
}
#endif

} // namespace tnv::test
