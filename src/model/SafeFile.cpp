#include "model/SafeFile.h"
#include "model/TextFile.h"

#include <cerrno>
#include <system_error>

#if ! JUCE_WINDOWS
 #include <climits>
 #include <cstdio>
 #include <fcntl.h>
 #include <sys/stat.h>
 #include <unistd.h>
#endif

namespace tnv
{
namespace
{
/** The system's words for an error number ("Permission denied", "No space left on device"). */
juce::String SystemReason (int error)
{
    return juce::String (std::generic_category().message (error));
}

/** Why the folders of target could not be made: a file where a folder should be is named so,
    rather than by what creating the folder over it gave. */
juce::String FolderFailure (const juce::File& target, const juce::Result& failure)
{
    for (auto folder = target.getParentDirectory(); folder != folder.getParentDirectory(); folder = folder.getParentDirectory())
        if (folder.exists())
            return folder.isDirectory() ? failure.getErrorMessage() : SystemReason (ENOTDIR);

    return failure.getErrorMessage();
}

#if ! JUCE_WINDOWS
/** The name of a temporary file for a target with that extension: "." + 16 hexadecimal digits
    of a random number + the extension + ".tmp", or without the extension when it would make
    the name longer than any file system holds. Its length does not grow with the target's
    name, so that every target whose name the file system holds can be written. */
juce::String TemporaryName (const juce::String& extension)
{
    const auto hex = juce::String::toHexString (juce::Random::getSystemRandom().nextInt64()).paddedLeft ('0', 16);
    const auto name = "." + hex + extension + ".tmp";
    return name.getNumBytesAsUTF8() <= NAME_MAX ? name : "." + hex + ".tmp";
}

/** Writes the data into a new hidden file beside target and flushes it to disk; returns the
    temporary file, or none on failure (nothing is left behind then, and failure says why). */
juce::File WriteTemporarySibling (const juce::File& target, const void* data, size_t size, juce::String& failure)
{
    const auto folder = target.getParentDirectory();

    for (int attempt = 0; attempt < 16; ++attempt)
    {
        const auto temp = folder.getChildFile (TemporaryName (target.getFileExtension()));
        const int fd = ::open (temp.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);

        if (fd < 0)
        {
            if (errno == EEXIST)
                continue;
            failure = SafeFile::WriteFailure (target, SystemReason (errno));
            return {};
        }

        auto* bytes = static_cast<const char*> (data);
        size_t written = 0;
        int error = 0;

        while (written < size)
        {
            const auto n = ::write (fd, bytes + written, size - written);

            if (n < 0)
            {
                if (errno == EINTR)
                    continue;
                error = errno;
                break;
            }

            written += static_cast<size_t> (n);
        }

        if (error == 0 && ::fsync (fd) != 0)
            error = errno;
        if (::close (fd) != 0 && error == 0)
            error = errno;

        if (error != 0)
        {
            ::unlink (temp.getFullPathName().toRawUTF8());
            failure = SafeFile::WriteFailure (target, SystemReason (error));
            return {};
        }

        return temp;
    }

    failure = SafeFile::WriteFailure (target, SystemReason (EEXIST));
    return {};
}

/** Gives source the name target without ever replacing target; with hard links the check and
    the naming are one step, on file systems without them the check comes just before. Returns
    0 or the error number. */
int LinkNoReplace (const juce::File& source, const juce::File& target)
{
    const auto* from = source.getFullPathName().toRawUTF8();
    const auto* to = target.getFullPathName().toRawUTF8();

    if (::link (from, to) == 0)
    {
        ::unlink (from);
        return 0;
    }

    if (errno == EEXIST)
        return EEXIST;

    struct stat info;
    if (::lstat (to, &info) == 0)
        return EEXIST;
    if (errno != ENOENT)
        return errno;

    return std::rename (from, to) == 0 ? 0 : errno;
}
#else
/** Writes the data into file, which must not exist yet; the failure names target. */
juce::Result WriteNewFile (const juce::File& file, const juce::File& target, const void* data, size_t size)
{
    juce::FileOutputStream out (file);
    const bool written = out.openedOk() && (size == 0 || out.write (data, size));

    if (written)
        out.flush();

    const auto status = out.getStatus();
    if (written && status.wasOk())
        return status;

    return juce::Result::fail (SafeFile::WriteFailure (target, status.failed() ? status.getErrorMessage()
                                                                               : juce::String ("the file could not be written")));
}
#endif

/** True for exactly `digits` hexadecimal digits, or for one to `digits` when not exact. */
bool IsHexNumber (const juce::String& text, int digits, bool exact = false)
{
    return text.isNotEmpty() && (exact ? text.length() == digits : text.length() <= digits)
           && text.containsOnly ("0123456789abcdefABCDEF");
}

/** True when name has a form this class gives the temporary file of a target whose name ends
    with suffix. */
bool IsTemporaryName (const juce::String& name, const juce::String& suffix)
{
    if (! name.startsWithChar ('.'))
        return false;

#if JUCE_WINDOWS
    // The framework's hidden temporary file: "." + target name without extension + "_temp" +
    // a random number in hexadecimal + the target's extension.
    if (! name.endsWith (suffix))
        return false;

    const auto stem = name.dropLastCharacters (suffix.length());
    const int marker = stem.lastIndexOf ("_temp");
    return marker > 1 && IsHexNumber (stem.substring (marker + 5), 8);
#else
    // "." + 16 hexadecimal digits + the extension (when it fits) + ".tmp".
    if (name.endsWith (".tmp"))
    {
        const auto middle = name.substring (1, name.length() - 4);
        if (middle.length() == 16)
            return IsHexNumber (middle, 16, true);
        return middle.endsWith (suffix) && IsHexNumber (middle.dropLastCharacters (suffix.length()), 16, true);
    }

    // Earlier versions: "." + target name + ".tmp-" + a random 64-bit number in hexadecimal.
    const int marker = name.lastIndexOf (".tmp-");
    if (marker < 1)
        return false;

    const auto target = name.substring (1, marker);
    return target.isNotEmpty() && target.endsWith (suffix) && IsHexNumber (name.substring (marker + 5), 16);
#endif
}

/** The source's bytes through the gate; the failure names the source and the reason. */
juce::Result ReadSource (const juce::File& source, juce::int64 limit, juce::MemoryBlock& content)
{
    const auto read = TextFile::ReadData (source, limit, content);
    return read == TextFile::Outcome::read ? juce::Result::ok()
                                           : juce::Result::fail (TextFile::Describe (read, source, limit));
}
} // namespace

juce::String SafeFile::WriteFailure (const juce::File& target, const juce::String& reason)
{
    return "Couldn't write file " + target.getFullPathName() + ": " + reason + ".";
}

int SafeFile::RemoveLeftovers (const juce::File& folder, const juce::String& suffix)
{
    if (folder == juce::File() || ! folder.isDirectory())
        return 0;

    const auto settled = juce::Time::getCurrentTime() - juce::RelativeTime::minutes (1);
    int removed = 0;

    for (const auto& file : folder.findChildFiles (juce::File::findFiles, false, ".*"))
    {
        if (! IsTemporaryName (file.getFileName(), suffix) || file.isSymbolicLink()
            || file.getLastModificationTime() > settled)
            continue;

        if (file.deleteFile())
            ++removed;
    }

    return removed;
}

juce::Result SafeFile::ReplaceContent (const juce::File& target, const void* data, size_t size)
{
    if (target == juce::File())
        return juce::Result::fail ("Couldn't write file: no file given.");

    if (target.isDirectory())
        return juce::Result::fail (WriteFailure (target, SystemReason (EISDIR)));

    const auto folder = target.getParentDirectory().createDirectory();
    if (folder.failed())
        return juce::Result::fail (WriteFailure (target, FolderFailure (target, folder)));

#if JUCE_WINDOWS
    juce::TemporaryFile temp (target, juce::TemporaryFile::useHiddenFile);

    const auto written = WriteNewFile (temp.getFile(), target, data, size);
    if (written.failed())
        return written;

    return temp.overwriteTargetFileWithTemporary() ? juce::Result::ok()
                                                   : juce::Result::fail (WriteFailure (target, "the file could not be replaced"));
#else
    juce::String failure;
    const auto temp = WriteTemporarySibling (target, data, size, failure);

    if (temp == juce::File())
        return juce::Result::fail (failure);

    if (std::rename (temp.getFullPathName().toRawUTF8(), target.getFullPathName().toRawUTF8()) != 0)
    {
        const auto error = errno;
        ::unlink (temp.getFullPathName().toRawUTF8());
        return juce::Result::fail (WriteFailure (target, SystemReason (error)));
    }

    return juce::Result::ok();
#endif
}

juce::Result SafeFile::CopyReplacing (const juce::File& source, const juce::File& target, juce::int64 limit)
{
    juce::MemoryBlock content;
    const auto read = ReadSource (source, limit, content);

    if (read.failed())
        return read;

    return ReplaceContent (target, content.getData(), content.getSize());
}

bool SafeFile::SameFile (const juce::File& a, const juce::File& b)
{
    if (a == juce::File() || b == juce::File() || ! a.exists() || ! b.exists())
        return false;

    if (a == b)
        return true;

#if JUCE_WINDOWS
    // The final path of each: links followed, ".." resolved, letter case as stored.
    return a.getLinkedTarget() == b.getLinkedTarget();
#else
    struct stat infoA, infoB;

    return ::stat (a.getFullPathName().toRawUTF8(), &infoA) == 0
           && ::stat (b.getFullPathName().toRawUTF8(), &infoB) == 0
           && infoA.st_dev == infoB.st_dev && infoA.st_ino == infoB.st_ino;
#endif
}

juce::Result SafeFile::CopyNoReplace (const juce::File& source, const juce::File& target, juce::int64 limit)
{
    if (target == juce::File())
        return juce::Result::fail ("Couldn't write file: no file given.");

    if (target.exists() || target.isSymbolicLink())
        return juce::Result::fail (WriteFailure (target, SystemReason (EEXIST)));

    juce::MemoryBlock content;
    const auto read = ReadSource (source, limit, content);

    if (read.failed())
        return read;

    return CreateNoReplace (target, content.getData(), content.getSize());
}

juce::Result SafeFile::CreateNoReplace (const juce::File& target, const void* data, size_t size)
{
    if (target == juce::File())
        return juce::Result::fail ("Couldn't write file: no file given.");

    if (target.exists() || target.isSymbolicLink())
        return juce::Result::fail (WriteFailure (target, SystemReason (EEXIST)));

#if JUCE_WINDOWS
    return WriteNewFile (target, target, data, size);
#else
    juce::String failure;
    const auto temp = WriteTemporarySibling (target, data, size, failure);

    if (temp == juce::File())
        return juce::Result::fail (failure);

    if (const int error = LinkNoReplace (temp, target); error != 0)
    {
        ::unlink (temp.getFullPathName().toRawUTF8());
        return juce::Result::fail (WriteFailure (target, SystemReason (error)));
    }

    return juce::Result::ok();
#endif
}

juce::Result SafeFile::MoveNoReplace (const juce::File& source, const juce::File& target)
{
    if (! source.existsAsFile())
        return juce::Result::fail (TextFile::Describe (source.exists() ? TextFile::Outcome::notRegular : TextFile::Outcome::notFound, source, 0));

    if (target == juce::File())
        return juce::Result::fail ("Couldn't write file: no file given.");

    if (target.exists() || target.isSymbolicLink())
        return juce::Result::fail (WriteFailure (target, SystemReason (EEXIST)));

#if JUCE_WINDOWS
    return source.moveFileTo (target) ? juce::Result::ok() : juce::Result::fail (WriteFailure (target, "the file could not be moved"));
#else
    if (const int error = LinkNoReplace (source, target); error != 0)
        return juce::Result::fail (WriteFailure (target, SystemReason (error)));
    return juce::Result::ok();
#endif
}
} // namespace tnv
