/*
 * Reads and writes a device's template files, which are flat JSON objects holding a device name
 * and integer values. Save builds the exact bytes with BuildFileText and AppendJsonString and
 * hands them to SafeFile for an atomic replace. Load reads through TextFile's size-limited gate,
 * then LoadText parses with JsonReader, checks the device name and fills only keys already in the
 * map. Rename and Copy pass every typed name through CheckName first; Rename, Save and Delete
 * refuse factory templates, while Copy takes a factory template into the folder above its own.
 */
#include "model/Template.h"
#include "model/JsonReader.h"

#include "model/SafeFile.h"
#include "model/TextFile.h"
#include "definition/Errors.h"
#include "CLog.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <unordered_map>

namespace tnv
{
namespace
{
/** Failure text of Rename on a factory template. */
const std::string kFactoryTemplateReadOnly = "Factory templates cannot be changed.";
/** Failure text of a move the file system refused. */
const std::string kTemplateRenameFailed = "The template could not be renamed.";

void AppendJsonString (std::string& out, const std::string& text)
{
    out += '"';

    for (const char ch : text)
    {
        const auto c = static_cast<unsigned char> (ch);

        switch (c)
        {
            case '"':  out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\b': out += "\\b"; break;
            case '\f': out += "\\f"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                if (c < 0x20)
                {
                    static const char* const hex = "0123456789abcdef";
                    out += "\\u00";
                    out += hex[c >> 4];
                    out += hex[c & 0x0f];
                }
                else
                {
                    out += ch;   // UTF-8 bytes of non-ASCII text are written unchanged
                }
        }
    }

    out += '"';
}

/** "device" as text: texts and numbers give their text, anything else the empty text. */
juce::String DeviceMember (const juce::var& root)
{
    // An array root has no dynamic object, so its device is the empty text and it matches only an
    // empty device name.
    const auto* object = root.getDynamicObject();

    if (object == nullptr)
        return {};

    const auto& device = object->getProperty ("device");

    if (device.isString() || device.isInt() || device.isInt64() || device.isDouble() || device.isBool())
        return device.toString();

    return {};
}
} // namespace

Template::Template (const juce::File& f, const juce::String& device, bool isFactory)
    : file (f), deviceName (device), factory (isFactory)
{
}

bool Template::operator== (const Template& other) const
{
    // Equality compares the full path texts only: the device name and factory flag are ignored.
    return file.getFullPathName() == other.file.getFullPathName();
}

juce::String Template::GetName() const
{
    return file.getFileNameWithoutExtension();
}

bool Template::Exists() const
{
    // Checked against the default File so the empty template never counts as existing.
    return file != juce::File() && file.existsAsFile();
}

std::string Template::BuildFileText (const juce::String& device, const ValueMap& values)
{
    std::string out;
    out.reserve (32 + static_cast<size_t> (device.getNumBytesAsUTF8()) + values.size() * 24);

    // For example, device "X" with values {a: 1, b: 2} gives {CR LF TAB "device": "X", CR LF TAB
    // "a": 1, CR LF TAB "b": 2 CR LF}.
    out += "{\r\n\t\"device\": ";
    AppendJsonString (out, device.toStdString());
    out += ",\r\n";

    bool first = true;

    for (const auto& [key, value] : values)
    {
        if (! first)
            out += ",\r\n";
        first = false;

        out += '\t';
        AppendJsonString (out, key.toStdString());
        out += ": ";
        out += std::to_string (value);
    }

    out += "\r\n}";
    return out;
}

juce::Result Template::Save (const ValueMap& values) const
{
    // The empty template gets a fixed text; a factory template gets WriteFailure naming the file,
    // with the read-only text minus its final full stop.
    if (file == juce::File() || factory)
    {
        TNV_LOG ("preset", LogError, "Template ", GetName(), ": not saved (no file or factory template).");
        return juce::Result::fail (file == juce::File() ? juce::String ("Couldn't write file: no file given.")
                                                        : SafeFile::WriteFailure (file, juce::String (kFactoryTemplateReadOnly).dropLastCharacters (1)));
    }

    const auto text = BuildFileText (deviceName, values);

    // Saves interrupted by a crash leave their temporary files behind: cleared when saving.
    SafeFile::RemoveLeftovers (file.getParentDirectory(), file.getFileExtension());

    const auto written = SafeFile::ReplaceContent (file, text.data(), text.size());
    if (written.failed())
        TNV_LOG ("preset", LogError, "Template ", GetName(), ": ", written.getErrorMessage());

    return written;
}

int Template::ToInt (const juce::var& value)
{
    return JsonReader::VarToInt (value);
}

juce::Result Template::Load (ValueMap& values) const
{
    const auto name = GetName();

    // Only a regular file is read (a named pipe would wait for a writer), and only up to the
    // size limit.
    juce::String text;
    // Exists is checked first, so a missing file or a folder gives notFound without reaching the
    // gate. Every non-read outcome without its own text below keeps kTemplateNotFound.
    const auto read = Exists() ? TextFile::Read (file, TextFile::kTemplateLimit, text) : TextFile::Outcome::notFound;
    if (read != TextFile::Outcome::read)
    {
        juce::String failure (kTemplateNotFound);
        if (read == TextFile::Outcome::tooLarge)
            failure = "Template file larger than " + TextFile::LimitText (TextFile::kTemplateLimit) + ".";
        else if (read == TextFile::Outcome::denied)
            failure = "Template file could not be read: permission denied.";
        else if (read == TextFile::Outcome::unreadable)
            failure = "Template file could not be read.";
        TNV_LOG ("preset", LogError, "Template ", name, ": ", failure);
        return juce::Result::fail (failure);
    }

    const auto result = LoadText (text, deviceName, values);
    if (result.failed())
        TNV_LOG ("preset", LogError, "Template ", name, ": ", result.getErrorMessage());
    return result;
}

juce::Result Template::LoadText (const juce::String& text, const juce::String& deviceName, ValueMap& values)
{
    juce::var root;

    // Parse failure and any root other than an object or an array give the same parse failure.
    if (JsonReader::Parse (text, root).failed()
        || ! (root.isObject() || root.isArray()))
        return juce::Result::fail (kTemplateParseFail);

    // All checks come before any value is written, which is what leaves the map untouched on
    // failure.
    if (DeviceMember (root) != deviceName)
        return juce::Result::fail (kWrongDeviceTemplate);

    // Members by name, looked up once per value (a member name is never empty).
    std::unordered_map<juce::String, const juce::var*> members;
    // If a name occurred twice, emplace would keep the first entry.
    if (auto* object = root.getDynamicObject())
    {
        members.reserve ((std::size_t) object->getProperties().size());
        for (const auto& member : object->getProperties())
            members.emplace (member.name.toString(), &member.value);
    }

    // Only keys already in the map are set; file members without a key are ignored, and keys
    // missing from the file become 0. Matching is exact, so letter case counts.
    for (auto& [key, value] : values)
    {
        const auto member = members.find (key);
        value = member != members.end() ? ToInt (*member->second) : 0;
    }

    return juce::Result::ok();
}

juce::Result Template::CheckName (const juce::String& name)
{
    if (name.isEmpty())
        return juce::Result::fail (kBadTemplateName);

    // ".." is refused anywhere in the name, so "a..b" fails too.
    if (name.containsChar ('/') || name.containsChar ('\\') || name.containsChar (':') || name.contains (".."))
        return juce::Result::fail (kBadTemplateName);

    for (auto p = name.getCharPointer(); ! p.isEmpty(); ++p)
    {
        const auto c = *p;

        // Refuses C0 controls, DEL, C1 controls and the Unicode line and paragraph separators.
        if (c < 0x20 || (c >= 0x7f && c <= 0x9f) || c == 0x2028 || c == 0x2029)
            return juce::Result::fail (kBadTemplateName);
    }

    const auto isBlankOrDot = [] (juce::juce_wchar c) { return c == '.' || juce::CharacterFunctions::isWhitespace (c); };

    // The name is known non-empty here, so name[0] is a real character; ".hidden" and "name " both
    // fail.
    if (isBlankOrDot (name[0]) || isBlankOrDot (name.getLastCharacter()))
        return juce::Result::fail (kBadTemplateName);

    return juce::Result::ok();
}

juce::Result Template::Rename (const juce::String& newName)
{
    if (factory)
        return juce::Result::fail (kFactoryTemplateReadOnly);

    if (! Exists())
        return juce::Result::fail (kTemplateNotFound);

    const auto check = CheckName (newName);

    if (check.failed())
        return check;

    const auto target = file.getSiblingFile (newName + file.getFileExtension());

    // Checked first for the clear "taken" message; MoveNoReplace still refuses a file that appears
    // between this check and the move.
    if (target.exists())
        return juce::Result::fail (kTemplateNameTaken);

    const auto moved = SafeFile::MoveNoReplace (file, target);
    if (moved.failed())
    {
        TNV_LOG ("preset", LogError, "Template ", GetName(), ": renaming to ", newName, " failed: ", moved.getErrorMessage());
        // A failed move with the target now present means another file took the name, so the
        // "taken" text is given; otherwise the system's reason follows on a new line.
        return juce::Result::fail (target.exists() ? juce::String (kTemplateNameTaken)
                                                   : juce::String (kTemplateRenameFailed) + "\n" + moved.getErrorMessage());
    }

    // The template points at the new file only after the move succeeded.
    file = target;
    return juce::Result::ok();
}

Template Template::Copy (const juce::String& newName, juce::String* failure) const
{
    // Writes the reason only when the caller passed a pointer, and always returns the empty
    // template.
    const auto fail = [&] (const juce::String& why) -> Template
    {
        if (failure != nullptr)
            *failure = why;
        return {};
    };

    if (file == juce::File())
        return fail ({});

    if (const auto check = CheckName (newName); check.failed())
        return fail (check.getErrorMessage());

    // A factory template is copied into the folder two levels up; a user template is copied beside
    // itself.
    const auto folder = factory ? file.getParentDirectory().getParentDirectory() : file.getParentDirectory();
    const auto target = folder.getChildFile (newName + file.getFileExtension());

    // The source is read through the gate: a pipe, a device or a huge file writes nothing.
    const auto copied = SafeFile::CopyNoReplace (file, target, TextFile::kTemplateLimit);
    if (copied.failed())
    {
        TNV_LOG ("preset", LogError, "Template ", GetName(), ": copying to ", target.getFullPathName(), " failed: ", copied.getErrorMessage());
        return fail (copied.getErrorMessage());
    }

    // The copy is always a user template with the same device name.
    return Template (target, deviceName, false);
}

bool Template::Delete() const
{
    if (factory)
        return false;

    // The empty template has no file, so it counts as already deleted.
    if (file == juce::File())
        return true;

    // A folder at the template's path is never removed.
    if (file.isDirectory())
        return false;

    file.deleteFile();
    // The result of deleteFile is not used; success is judged by what remains. A dangling symbolic
    // link makes exists false but is still present, so it counts as not gone.
    return ! file.exists() && ! file.isSymbolicLink();
}
} // namespace tnv
