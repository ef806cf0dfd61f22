#pragma once

#include "model/Template.h"

#include <juce_core/juce_core.h>

namespace tnv
{
/** The templates of the device now loaded in the device model: its factory templates (the
    read-only "Factory" sub-folder, "Default" first, then code-point order of the names) and
    its user templates (folder listing order). A template id numbers both lists together,
    factory first; -1 is no template. Ids stay valid until the next Update. Message thread only.
*/
class TemplateList
{
public:
    static TemplateList* GetInstance();
    static void DeleteInstance();

    /** Rebuilds both lists from the template folders of the device now loaded. */
    void Update();

    /** Copies each file into the user folder under a free name (the file-name incrementer is
        applied until nothing exists at the target), with the device's template extension, then
        updates the list. Never replaces a file. Only a regular file within the template size
        limit that the template reader accepts for this device is copied; other files, files
        whose names are not valid template names and files whose copy fails are skipped, and the
        others are still imported. The result's error message has one line per skipped file,
        naming the file and the reason. */
    juce::Result Import (juce::Array<juce::File> files);

    /** True when a user template of the list, or anything in the user folder, has this name
        (case-sensitive), so that a user template is never overwritten. */
    bool UserTemplateAlreadyExists (juce::String name) const;

    /** Applies the file-name incrementer to the name until no user template has it. */
    juce::String GetFreeName (juce::String name) const;

    /** Factory template 0, or the empty template when there is none. */
    Template GetDefaultTemplate() const;

    int GetNumTemplates() const { return GetNumFactory() + GetNumUser(); }
    int GetNumFactory() const { return factoryTemplates.size(); }
    int GetNumUser() const { return userTemplates.size(); }

    /** The template of a template id; the empty template for any id out of range. */
    Template GetTemplate (int id) const;

    /** The user template that a name gives (the file need not exist); the empty template when
        the name fails Template::CheckName. */
    Template GetUserTemplate (const juce::String& name) const;

    /** The template id of the first template equal to the argument, -1 when none is. */
    int GetIndex (const Template& templ) const;

    /** The file's extension (with its dot) equals the device's template extension exactly. */
    bool HasRightExtension (const juce::File& file) const;

    const juce::File& GetUserFolder() const { return userFolder; }
    const juce::File& GetFactoryFolder() const { return factoryFolder; }
    const juce::String& GetExtension() const { return extension; }

    TemplateList() = default;
    TemplateList (const TemplateList&) = delete;
    TemplateList& operator= (const TemplateList&) = delete;

private:
    juce::Array<Template> factoryTemplates;
    juce::Array<Template> userTemplates;
    juce::File userFolder;
    juce::File factoryFolder;
    juce::String extension;
    juce::String deviceName;
};
} // namespace tnv
