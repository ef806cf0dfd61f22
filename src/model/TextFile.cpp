/*
 * Reads outside files with a size ceiling, refusing anything that is not a regular file. ReadData
 * does the work: on POSIX it opens without blocking, checks the opened descriptor's type and size,
 * then reads into a buffer that may grow only to one byte past the limit. On Windows it checks the
 * path and then reads at most limit + 1 bytes. Read wraps ReadData with Decode, and Describe with
 * LimitText turns a failed outcome into a message.
 */
#include "model/TextFile.h"

#include <algorithm>

#if ! JUCE_WINDOWS
 #include <cerrno>
 #include <fcntl.h>
 #include <sys/stat.h>
 #include <unistd.h>
#endif

namespace tnv
{
bool TextFile::IsRegular (const juce::File& file)
{
   #if JUCE_WINDOWS
    return file.existsAsFile();
   #else
    struct stat info {};
    // stat follows links, so a link to a regular file counts and a dangling link fails the call.
    return ::stat (file.getFullPathName().toRawUTF8(), &info) == 0 && S_ISREG (info.st_mode);
   #endif
}

TextFile::Outcome TextFile::Read (const juce::File& file, juce::int64 limit, juce::String& text)
{
    // Cleared first so that every failing outcome leaves text empty.
    text = {};
    juce::MemoryBlock data;
    const auto outcome = ReadData (file, limit, data);
    if (outcome == Outcome::read)
        text = Decode (data);
    return outcome;
}

juce::String TextFile::Decode (const juce::MemoryBlock& data)
{
    return Decode (data.getData(), data.getSize());
}

juce::String TextFile::Decode (const void* data, std::size_t size)
{
    // The framework's decoding looks at the byte after a UTF-8 byte order mark that has
    // nothing behind it.
    if (size == 3 && juce::CharPointer_UTF8::isByteOrderMark (data))
        return {};

    // The cast to int holds for any size within the limits declared in the header, the largest
    // being 32 MB.
    return juce::String::createStringFromData (data, static_cast<int> (size));
}

TextFile::Outcome TextFile::ReadData (const juce::File& file, juce::int64 limit, juce::MemoryBlock& data)
{
    data.reset();
    std::size_t size = 0;

   #if JUCE_WINDOWS
    if (! file.exists())
        return Outcome::notFound;
    if (! file.existsAsFile())
        return Outcome::notRegular;
    if (file.getSize() > limit)
        return Outcome::tooLarge;
    juce::FileInputStream in (file);
    if (! in.openedOk())
        return Outcome::unreadable;
    // Asking for one byte past the limit catches a file that grew after getSize: with a 1 MB
    // limit, 1 MB + 1 bytes read means tooLarge.
    size = in.readIntoMemoryBlock (data, limit + 1);
    if (size > static_cast<std::size_t> (limit))
    {
        data.reset();
        return Outcome::tooLarge;
    }
   #else
    // Opened without waiting for a writer: the type is checked on what was opened, so nothing
    // can take the file's place between the check and the reading.
    const int fd = ::open (file.getFullPathName().toRawUTF8(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
    {
        // ENOTDIR means a component of the path is a file, so nothing regular can be at the path.
        if (errno == ENOENT)
            return Outcome::notFound;
        if (errno == ENOTDIR)
            return Outcome::notRegular;
        return errno == EACCES || errno == EPERM ? Outcome::denied : Outcome::unreadable;
    }

    struct stat info {};
    // One past the limit: reaching this many bytes proves the file is over the limit.
    const auto beyondLimit = static_cast<std::size_t> (limit) + 1;
    auto outcome = Outcome::read;
    if (::fstat (fd, &info) != 0)
        outcome = Outcome::unreadable;
    else if (! S_ISREG (info.st_mode))
        outcome = Outcome::notRegular;
    else if (info.st_size > limit)
        outcome = Outcome::tooLarge;

    if (outcome == Outcome::read)
    {
        // Room for one byte beyond the size seen, which shows a file that has grown since.
        data.setSize (static_cast<std::size_t> (info.st_size) + 1);
        for (;;)
        {
            if (size == data.getSize())
            {
                if (size >= beyondLimit)
                {
                    outcome = Outcome::tooLarge;
                    break;
                }
                // A file that grew since fstat doubles the buffer, but never past beyondLimit, so
                // tooLarge is reported once limit + 1 bytes are in.
                data.setSize (std::min (size * 2, beyondLimit));
            }
            const auto n = ::read (fd, static_cast<char*> (data.getData()) + size, data.getSize() - size);
            // A read interrupted by a signal is retried without counting as a failure.
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                outcome = Outcome::unreadable;
            // Zero marks the end of the file; a negative result has already set unreadable.
            if (n <= 0)
                break;
            size += static_cast<std::size_t> (n);
        }
    }
    ::close (fd);
    if (outcome != Outcome::read)
    {
        data.reset();
        return outcome;
    }
   #endif

    // Shrinks the buffer to the bytes actually read, dropping the spare byte.
    data.setSize (size);
    return Outcome::read;
}

juce::String TextFile::Describe (Outcome outcome, const juce::File& file, juce::int64 limit)
{
    switch (outcome)
    {
        case Outcome::notRegular: return file.getFileName() + " is not a regular file.";
        case Outcome::tooLarge:   return file.getFileName() + " is larger than " + LimitText (limit) + ", the most a file of its kind may hold.";
        case Outcome::unreadable: return file.getFileName() + " could not be read.";
        case Outcome::notFound:   return file.getFileName() + " was not found.";
        case Outcome::denied:     return file.getFileName() + " could not be read: permission denied.";
        case Outcome::read:       break;
    }
    return {};
}

juce::String TextFile::LimitText (juce::int64 limit)
{
    constexpr juce::int64 megabyte = 1024 * 1024;
    // 2 * 1024 * 1024 gives "2 MB"; 1536 KB is not a whole number of megabytes and gives "1572864
    // bytes".
    if (limit >= megabyte && limit % megabyte == 0)
        return juce::String (limit / megabyte) + " MB";
    return juce::String (limit) + " bytes";
}
} // namespace tnv
