#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>

namespace tnv
{
/** File operations that never leave a half-written file and never replace a file by accident.

    New content is written to a hidden temporary file in the target's own folder, flushed to
    disk and then renamed over the target, so a crash leaves either the old file or the new one.
    The no-replace operations fail when anything already exists at the target, checked by the
    file system itself at the moment the file appears, not beforehand.
*/
class SafeFile
{
public:
    /** Replaces the whole content of target (creating it and its missing parent folders). */
    static bool ReplaceContent (const juce::File& target, const void* data, size_t size);

    /** Copies source to target; fails when source is not a file or anything exists at target. */
    static bool CopyNoReplace (const juce::File& source, const juce::File& target);

    /** Moves source to target in the same file system; fails when source is not a file or
        anything exists at target. */
    static bool MoveNoReplace (const juce::File& source, const juce::File& target);
};
} // namespace tnv
