#pragma once

// Things in a folder that are no regular files: named pipes and links to devices.
#include <juce_core/juce_core.h>

#if ! JUCE_WINDOWS
 #include <sys/stat.h>
#endif

namespace tnv::test
{
/** True where the file system has named pipes, symbolic links and /dev/zero. */
#if JUCE_WINDOWS
constexpr bool kHasSpecialFiles = false;
#else
constexpr bool kHasSpecialFiles = true;
#endif

/** Puts a named pipe at `file` (replacing a file there); false where there are none. */
inline bool MakeNamedPipe (const juce::File& file)
{
   #if JUCE_WINDOWS
    juce::ignoreUnused (file);
    return false;
   #else
    file.deleteFile();
    return ::mkfifo (file.getFullPathName().toRawUTF8(), 0600) == 0;
   #endif
}

/** Puts a symbolic link to `target` at `file` (replacing a file there). */
inline bool MakeLink (const juce::File& file, const juce::File& target)
{
    file.deleteFile();
    return target.createSymbolicLink (file, true);
}

/** Puts a symbolic link to /dev/zero, which never ends, at `file`. */
inline bool MakeLinkToZeros (const juce::File& file)
{
    return MakeLink (file, juce::File ("/dev/zero"));
}

/** A valid JSON object of exactly `size` bytes (at least 16). */
inline juce::String JsonOfSize (juce::int64 size, const juce::String& name = "Big")
{
    const juce::String head ("{\"name\": \"" + name + "\", \"x\": \"");
    return head + juce::String::repeatedString ("a", (int) size - head.length() - 2) + "\"}";
}
} // namespace tnv::test
