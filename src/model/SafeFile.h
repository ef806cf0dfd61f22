#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>

namespace tnv
{
/** File operations that never leave a half-written file and never replace a file by accident.

    New content is written to a hidden temporary file in the target's own folder, flushed to
    disk and then renamed over the target, so a crash leaves either the old file or the new one.
    The temporary file's name is short (a random number and the target's extension), so that
    every name the file system holds can be written this way. The no-replace operations fail
    when anything already exists at the target, checked by the file system itself at the moment
    the file appears, not beforehand.

    A failure's message names the file and the system's reason; a copy reads its source through
    the file gate (TextFile), so a source the gate refuses writes nothing.
*/
class SafeFile
{
public:
    /** Replaces the whole content of target (creating it and its missing parent folders). */
    static juce::Result ReplaceContent (const juce::File& target, const void* data, size_t size);

    /** Replaces the whole content of target (creating it) with a copy of source's content,
        through a temporary file as ReplaceContent does: the target changes only once the whole
        copy is written. Fails when the gate refuses source (not a regular file, larger than
        limit...) or target is a folder. */
    static juce::Result CopyReplacing (const juce::File& source, const juce::File& target, juce::int64 limit);

    /** True when both name the same existing file, whatever paths lead to it (symbolic links,
        "..", letter case on file systems that ignore it). */
    static bool SameFile (const juce::File& a, const juce::File& b);

    /** Copies source to target; fails when the gate refuses source or anything exists at
        target. */
    static juce::Result CopyNoReplace (const juce::File& source, const juce::File& target, juce::int64 limit);

    /** Writes a new file target with the data; fails when anything exists at target. */
    static juce::Result CreateNoReplace (const juce::File& target, const void* data, size_t size);

    /** Moves source to target in the same file system; fails when source is not a file or
        anything exists at target. */
    static juce::Result MoveNoReplace (const juce::File& source, const juce::File& target);

    /** Deletes the hidden temporary files that interrupted writes of this class left in folder
        (a program killed between writing and renaming leaves one) for targets whose names end
        with suffix. Only names of the exact forms this class gives its temporary files, now and
        in earlier versions, are touched, never another file. A temporary file changed within
        the last minute is kept: it may belong to a write in progress in another instance of the
        program. Returns how many files were deleted. */
    static int RemoveLeftovers (const juce::File& folder, const juce::String& suffix);

    /** The failure message of a write of target that the system refused for reason. */
    static juce::String WriteFailure (const juce::File& target, const juce::String& reason);
};
} // namespace tnv
