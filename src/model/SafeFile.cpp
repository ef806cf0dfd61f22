#include "model/SafeFile.h"

#if ! JUCE_WINDOWS
 #include <cerrno>
 #include <cstdio>
 #include <fcntl.h>
 #include <sys/stat.h>
 #include <unistd.h>
#endif

namespace tnv
{
namespace
{
#if ! JUCE_WINDOWS
/** Writes the data into a new hidden file beside target and flushes it to disk; returns the
    temporary file, or none on failure (nothing is left behind then). */
juce::File WriteTemporarySibling (const juce::File& target, const void* data, size_t size)
{
    const auto folder = target.getParentDirectory();

    for (int attempt = 0; attempt < 16; ++attempt)
    {
        const auto temp = folder.getChildFile ("." + target.getFileName() + ".tmp-"
                                               + juce::String::toHexString (juce::Random::getSystemRandom().nextInt64()));
        const int fd = ::open (temp.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);

        if (fd < 0)
        {
            if (errno == EEXIST)
                continue;
            return {};
        }

        auto* bytes = static_cast<const char*> (data);
        size_t written = 0;
        bool ok = true;

        while (written < size)
        {
            const auto n = ::write (fd, bytes + written, size - written);

            if (n < 0)
            {
                if (errno == EINTR)
                    continue;
                ok = false;
                break;
            }

            written += static_cast<size_t> (n);
        }

        if (ok && ::fsync (fd) != 0)
            ok = false;
        if (::close (fd) != 0)
            ok = false;

        if (! ok)
        {
            ::unlink (temp.getFullPathName().toRawUTF8());
            return {};
        }

        return temp;
    }

    return {};
}

/** Gives source the name target without ever replacing target; with hard links the check and
    the naming are one step, on file systems without them the check comes just before. */
bool LinkNoReplace (const juce::File& source, const juce::File& target)
{
    const auto* from = source.getFullPathName().toRawUTF8();
    const auto* to = target.getFullPathName().toRawUTF8();

    if (::link (from, to) == 0)
    {
        ::unlink (from);
        return true;
    }

    if (errno == EEXIST)
        return false;

    struct stat info;
    if (::lstat (to, &info) == 0 || errno != ENOENT)
        return false;

    return std::rename (from, to) == 0;
}
#endif

/** True for one to maxDigits hexadecimal digits. */
bool IsHexNumber (const juce::String& text, int maxDigits)
{
    return text.isNotEmpty() && text.length() <= maxDigits && text.containsOnly ("0123456789abcdefABCDEF");
}

/** True when name has the form this class gives the temporary file of a target whose name ends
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
    // "." + target name + ".tmp-" + a random 64-bit number in hexadecimal.
    const int marker = name.lastIndexOf (".tmp-");
    if (marker < 1)
        return false;

    const auto target = name.substring (1, marker);
    return target.isNotEmpty() && target.endsWith (suffix) && IsHexNumber (name.substring (marker + 5), 16);
#endif
}
} // namespace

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

bool SafeFile::ReplaceContent (const juce::File& target, const void* data, size_t size)
{
    if (target == juce::File() || target.isDirectory())
        return false;

    if (target.getParentDirectory().createDirectory().failed())
        return false;

#if JUCE_WINDOWS
    juce::TemporaryFile temp (target, juce::TemporaryFile::useHiddenFile);

    // The framework deletes a file it is asked to fill with nothing: an empty one is created.
    if (! (size == 0 ? temp.getFile().create().wasOk() : temp.getFile().replaceWithData (data, size)))
        return false;

    return temp.overwriteTargetFileWithTemporary();
#else
    const auto temp = WriteTemporarySibling (target, data, size);

    if (temp == juce::File())
        return false;

    if (std::rename (temp.getFullPathName().toRawUTF8(), target.getFullPathName().toRawUTF8()) != 0)
    {
        ::unlink (temp.getFullPathName().toRawUTF8());
        return false;
    }

    return true;
#endif
}

bool SafeFile::CopyReplacing (const juce::File& source, const juce::File& target)
{
    if (! source.existsAsFile())
        return false;

    juce::MemoryBlock content;

    if (! source.loadFileAsData (content))
        return false;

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

bool SafeFile::CopyNoReplace (const juce::File& source, const juce::File& target)
{
    if (! source.existsAsFile() || target == juce::File() || target.exists())
        return false;

    juce::MemoryBlock content;

    if (! source.loadFileAsData (content))
        return false;

    return CreateNoReplace (target, content.getData(), content.getSize());
}

bool SafeFile::CreateNoReplace (const juce::File& target, const void* data, size_t size)
{
    if (target == juce::File() || target.exists() || target.isSymbolicLink())
        return false;

#if JUCE_WINDOWS
    // The framework deletes a file it is asked to fill with nothing: an empty one is created.
    return ! target.exists() && (size == 0 ? target.create().wasOk() : target.replaceWithData (data, size));
#else
    const auto temp = WriteTemporarySibling (target, data, size);

    if (temp == juce::File())
        return false;

    if (! LinkNoReplace (temp, target))
    {
        ::unlink (temp.getFullPathName().toRawUTF8());
        return false;
    }

    return true;
#endif
}

bool SafeFile::MoveNoReplace (const juce::File& source, const juce::File& target)
{
    if (! source.existsAsFile() || target == juce::File() || target.exists())
        return false;

#if JUCE_WINDOWS
    return source.moveFileTo (target);
#else
    return LinkNoReplace (source, target);
#endif
}
} // namespace tnv
