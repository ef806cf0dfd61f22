#pragma once

#include <juce_core/juce_core.h>

#include <map>
#include <string>

namespace tnv
{
/** Failure text of a template name the user typed that cannot be a file name. */
static const std::string kBadTemplateName =
    "Invalid template name. A name must not be empty, must not contain \"/\", \"\\\", \":\", \"..\" or "
    "control characters, and must not begin or end with a blank or a dot.";

/** Failure text of a template name that is already taken in the user folder. */
static const std::string kTemplateNameTaken = "A template with this name already exists.";

/** One template file of a device: the file, the name of the device it belongs to and whether
    it is a read-only factory template. A value type; two templates are equal when they name
    the same file.

    The file is a flat JSON object, written byte for byte by Save: UTF-8 without byte order
    mark, CR LF line ends, tab indent, "device" first, then one integer per value key in the
    value map's (code-point) order.
*/
class Template
{
public:
    /** Value key -> value, in code-point order of the keys (the editor's value map). */
    using ValueMap = std::map<juce::String, int>;

    /** The empty template: no file, no device name, not factory. */
    Template() = default;
    Template (const juce::File& file, const juce::String& deviceName, bool factory);
    Template (const Template&) = default;
    Template& operator= (const Template&) = default;

    bool operator== (const Template& other) const;
    bool operator!= (const Template& other) const { return ! operator== (other); }

    /** The file name without its extension (the text after the last dot). */
    juce::String GetName() const;
    const juce::File& GetPath() const { return file; }
    juce::File GetFile() const { return file; }
    const juce::String& GetDeviceName() const { return deviceName; }
    bool IsFactory() const { return factory; }
    /** True when the file exists and is a file (a folder of that name does not count). */
    bool Exists() const;

    /** Writes the template file with the given values, replacing the file atomically (a crash
        mid-save leaves the previous file or the new one, never half of it). Creates missing
        parent folders. Fails for the empty template, for factory templates and when the file
        cannot be written; the failure names the file and the system's reason. */
    juce::Result Save (const ValueMap& values) const;

    /** Fills the values of the keys already in the map from the file; a key that the file
        lacks gets 0. On failure the map is left exactly as it was. */
    juce::Result Load (ValueMap& values) const;

    /** Load's reading of a template file's text (held in memory) made for that device name:
        the same values and the same failures, without the file and without logging. */
    static juce::Result LoadText (const juce::String& text, const juce::String& deviceName, ValueMap& values);

    /** Renames a user template's file within its folder, keeping the extension. Refuses
        invalid names and never replaces an existing file; on success the template names the
        new file. Factory templates and missing files are left alone. */
    juce::Result Rename (const juce::String& newName);

    /** Copies the file under a new name into the user folder. Returns the new user template,
        or the empty template when the name is invalid, the source is missing, the target
        already exists or the copy fails; then, when failure is given, it receives the reason,
        naming the file (empty for the empty template, which has nothing to copy). The source
        is read through the file gate with the template size limit. */
    Template Copy (const juce::String& newName, juce::String* failure = nullptr) const;

    /** Deletes a user template's file; true when the file is gone afterwards. Factory
        templates are never deleted (false). */
    bool Delete() const;

    /** The name check for every template name the user types (save as, rename, copy, import):
        refuses empty names, "/", "\", ":", "..", control characters and leading or trailing
        blanks or dots, failing with kBadTemplateName. */
    static juce::Result CheckName (const juce::String& name);

    /** The exact bytes of a template file for a device name and values (see the class note). */
    static std::string BuildFileText (const juce::String& deviceName, const ValueMap& values);

    /** The integer of one JSON member: numbers truncate toward zero (saturating at the int
        limits), true is 1, false 0, a text is read as a decimal integer, anything else is 0. */
    static int ToInt (const juce::var& value);

private:
    juce::File file;
    juce::String deviceName;
    bool factory = false;
};
} // namespace tnv
