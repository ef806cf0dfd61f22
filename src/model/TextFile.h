#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>

namespace tnv
{
/** Reads the files that come from outside: device definitions, their layout parts and
    templates as text; pictures, firmware files and imported templates as bytes.

    Only a regular file, or a link to one, is read: a named pipe would block the program until
    some other program writes into it, and a device such as /dev/zero never ends. Each kind of
    file has a size limit far above what any real file of its kind holds, checked before
    anything is read, so that a huge file is refused at once instead of holding the program
    while it is read.
*/
class TextFile
{
public:
    /** Limits in bytes (the sample data's largest: definition 28 KB, layout 13 KB, template
        16 KB). */
    static constexpr juce::int64 kDefinitionLimit = 2 * 1024 * 1024;
    static constexpr juce::int64 kLayoutLimit = 2 * 1024 * 1024;
    static constexpr juce::int64 kTemplateLimit = 1024 * 1024;
    /** Above what any boot-loader protocol can burn, so that each protocol refuses a file too
        large for it in its own words. */
    static constexpr juce::int64 kFirmwareLimit = 32 * 1024 * 1024;

    enum class Outcome
    {
        read,
        notRegular,   ///< a folder, a pipe, a device...
        tooLarge,
        unreadable,   ///< the system failed to read it
        notFound,     ///< nothing at that path
        denied        ///< no permission to read it
    };

    /** True for a regular file or a link to one. */
    static bool IsRegular (const juce::File& file);

    /** Reads the whole file into text, decoded as juce::File::loadFileAsString() decodes it;
        text is left empty unless the outcome is `read`. */
    static Outcome Read (const juce::File& file, juce::int64 limit, juce::String& text);

    /** Reads the whole file's bytes as Read does, for a caller that keeps them unchanged; data
        is left empty unless the outcome is `read`. */
    static Outcome ReadData (const juce::File& file, juce::int64 limit, juce::MemoryBlock& data);

    /** The text of bytes read by ReadData, decoded as Read decodes them. */
    static juce::String Decode (const juce::MemoryBlock& data);

    /** The text of size bytes at data, decoded as juce::File::loadFileAsString() decodes them
        (UTF-8 when valid, else Latin-1; byte order marks honoured). Nothing beyond the bytes is
        looked at: a text of only a byte order mark is empty. */
    static juce::String Decode (const void* data, std::size_t size);

    /** The failure text of an outcome other than `read`, naming the file. */
    static juce::String Describe (Outcome outcome, const juce::File& file, juce::int64 limit);

    /** The limit as people read it: "2 MB". */
    static juce::String LimitText (juce::int64 limit);
};
} // namespace tnv
