/*
 * Keeps the process-wide lists of the loaded device's templates and imports new ones into the user
 * folder. Update reads the device's name and template extension, derives the user folder and its
 * "Factory" sub-folder, lists the files of each and sorts only the factory list. Import, the
 * lookups and the name checks all use the folders, extension and device name cached by the last
 * Update. Before any Update the user folder is the empty File, so every import is refused.
 * Template ids index the factory list first, then the user list.
 */
#include "model/TemplateList.h"
#include "CThreadCheck.h"

#include "CProcessInstance.h"

#include "model/DataUtilitaries.h"
#include "model/Device.h"
#include "model/SafeFile.h"
#include "model/TextFile.h"
#include "definition/Config.h"
#include "definition/Errors.h"
#include "CLog.h"

#include <algorithm>

namespace tnv
{
namespace
{
/** Failure text of an import whose copy the file system refused. */
const std::string kImportFailed = "The template could not be imported.";

// Lists one folder without recursion: any child file whose name ends with the extension
// (case-sensitive) and that is a regular file, or a link to one, becomes a template. Sub-folders
// such as "Factory" are never listed, because only files are searched. Order is whatever the
// folder search returns.
juce::Array<Template> ListTemplates (const juce::File& folder, const juce::String& extension,
                                     const juce::String& deviceName, bool factory)
{
    juce::Array<Template> result;

    // Update passes the empty File when the device name is refused, so that case yields an empty
    // list.
    if (folder == juce::File() || ! folder.isDirectory())
        return result;

    for (const auto& file : folder.findChildFiles (juce::File::findFiles, false, "*"))
        if (file.getFileName().endsWith (extension) && TextFile::IsRegular (file))
            result.add (Template (file, deviceName, factory));

    return result;
}

/** "Default" first, then code-point order of the names. */
bool FactoryOrder (const Template& a, const Template& b)
{
    // A strict weak order, so two "Default" entries compare false both ways. Example: Zed,
    // Default, alpha, Beta sorts to Default, Beta, Zed, alpha, since upper-case letters come
    // before lower-case ones.
    const auto nameA = a.GetName();
    const auto nameB = b.GetName();

    if (nameA == "Default")
        return nameB != "Default";
    if (nameB == "Default")
        return false;

    return nameA.compare (nameB) < 0;
}
} // namespace

// Both instance functions assert that they run on the message thread before reaching the shared
// instance.
TemplateList* TemplateList::GetInstance()
{
    TANDREL_ASSERT_MESSAGE_THREAD();
    return CProcessInstance<TemplateList>::Get();
}

void TemplateList::DeleteInstance()
{
    TANDREL_ASSERT_MESSAGE_THREAD();
    CProcessInstance<TemplateList>::Delete();
}

void TemplateList::Update()
{
    TANDREL_ASSERT_MESSAGE_THREAD();
    // The extension and name must be read first: the folder paths, the file filter and each
    // Template's device name depend on them.
    const auto* device = Device::GetInstance();
    extension = device->GetTemplateExtension();
    deviceName = device->GetName();

    // The device name becomes a folder name: a name that could leave the template folder
    // gives no library at all rather than one somewhere else.
    if (Template::CheckName (deviceName).wasOk())
    {
        // A device named X gives the user folder X inside kTemplateDir() and the factory folder
        // X/Factory inside that.
        userFolder = kTemplateDir().getChildFile (deviceName);
        factoryFolder = userFolder.getChildFile ("Factory");
    }
    else
    {
        // An empty name is refused silently; only a non-empty bad name is logged.
        if (deviceName.isNotEmpty())
            TNV_LOG ("preset", LogError, "Device name ", deviceName, " cannot name a template folder.");
        userFolder = juce::File();
        factoryFolder = juce::File();
    }

    // Saves interrupted by a crash leave their temporary files behind: cleared when listed.
    SafeFile::RemoveLeftovers (userFolder, extension);

    factoryTemplates = ListTemplates (factoryFolder, extension, deviceName, true);
    userTemplates = ListTemplates (userFolder, extension, deviceName, false);

    // Puts "Default" at index 0, which GetDefaultTemplate relies on. The user list is left in
    // listing order.
    std::stable_sort (factoryTemplates.begin(), factoryTemplates.end(), FactoryOrder);
}

// Each file passes the same chain of checks: read, validate, name, folder, write. The first
// failure records one line for that file and moves to the next, so one bad file never stops the
// others. Update runs even when every file was refused.
juce::Result TemplateList::Import (juce::Array<juce::File> files)
{
    TANDREL_ASSERT_MESSAGE_THREAD();
    juce::StringArray refusals;
    const auto refuse = [&refusals] (const juce::File& source, const juce::String& why)
    {
        TNV_LOG ("preset", LogError, "Import of ", source.getFullPathName(), " refused: ", why);
        refusals.add (why);
    };

    for (const auto& source : files)
    {
        // Read through the gate once: a pipe, a device, a huge file or anything that is no
        // template of this device is refused before anything is written, and what is written
        // is exactly what was checked.
        juce::MemoryBlock content;
        const auto read = TextFile::ReadData (source, TextFile::kTemplateLimit, content);

        if (read != TextFile::Outcome::read)
        {
            refuse (source, TextFile::Describe (read, source, TextFile::kTemplateLimit));
            continue;
        }

        Template::ValueMap noValues;
        // The parsed values are thrown away; LoadText only proves that the text is a template of
        // the device cached at the last Update.
        const auto check = Template::LoadText (TextFile::Decode (content), deviceName, noValues);

        if (check.failed())
        {
            refuse (source, source.getFileName() + ": " + check.getErrorMessage());
            continue;
        }

        // The source's own extension is dropped, and the device's extension is added when the
        // target is named.
        auto name = source.getFileNameWithoutExtension();

        if (Template::CheckName (name).failed())
        {
            refuse (source, source.getFileName() + ": " + juce::String (kBadTemplateName));
            continue;
        }

        const auto failed = [&] (const juce::String& why)
        {
            refuse (source, source.getFileName() + ": " + juce::String (kImportFailed) + " " + why);
        };

        if (userFolder == juce::File())
        {
            failed ("There is no template folder for this device.");
            continue;
        }

        // Succeeds when the folder already exists, so it is repeated safely for each file.
        if (const auto folder = userFolder.createDirectory(); folder.failed())
        {
            failed (SafeFile::WriteFailure (userFolder, folder.getErrorMessage()));
            continue;
        }

        auto written = juce::Result::ok();

        // The inner loop skips every name taken by a file or by a link, including a link whose
        // target is gone, which exists() does not report. If CreateNoReplace fails but the target
        // now exists, another writer took the name in between, so the outer loop increments again.
        // Any other failure leaves the loop with written failed.
        for (;;)
        {
            auto target = userFolder.getChildFile (name + extension);

            while (target.exists() || target.isSymbolicLink())
            {
                DataUtilitaries::IncrementFilename (name);
                target = userFolder.getChildFile (name + extension);
            }

            written = SafeFile::CreateNoReplace (target, content.getData(), content.getSize());

            // Something took the name meanwhile: try the next one; any other failure ends it.
            if (written.wasOk() || ! target.exists())
                break;
        }

        if (written.failed())
            failed (written.getErrorMessage());
    }

    Update();
    // One line per refused file, joined with newlines; ok when none was refused.
    return refusals.isEmpty() ? juce::Result::ok() : juce::Result::fail (refusals.joinIntoString ("\n"));
}

bool TemplateList::UserTemplateAlreadyExists (juce::String name) const
{
    TANDREL_ASSERT_MESSAGE_THREAD();
    // The cached list is checked first, then the disk, which catches files created since the last
    // Update.
    for (const auto& templ : userTemplates)
        if (templ.GetName() == name)
            return true;

    // Invalid names are not looked up on disk; they count as taken only when a listed template has
    // them.
    if (userFolder == juce::File() || Template::CheckName (name).failed())
        return false;

    const auto file = userFolder.getChildFile (name + extension);
    // A dangling link counts as taken, matching the skip in Import.
    return file.exists() || file.isSymbolicLink();
}

juce::String TemplateList::GetFreeName (juce::String name) const
{
    TANDREL_ASSERT_MESSAGE_THREAD();
    // Each turn rechecks the list and the disk, so the name returned is free at that moment only.
    while (UserTemplateAlreadyExists (name))
        DataUtilitaries::IncrementFilename (name);

    return name;
}

Template TemplateList::GetDefaultTemplate() const
{
    TANDREL_ASSERT_MESSAGE_THREAD();
    // Index 0 is "Default" when a factory template has that name; otherwise it is the first in
    // code-point order.
    return factoryTemplates.isEmpty() ? Template() : factoryTemplates.getReference (0);
}

Template TemplateList::GetTemplate (int id) const
{
    TANDREL_ASSERT_MESSAGE_THREAD();
    // With 3 factory and 2 user templates, ids 0 to 2 are factory, id 4 is user 1, and 5 or -1
    // give the empty template.
    if (id >= 0 && id < GetNumFactory())
        return factoryTemplates.getReference (id);

    if (id >= GetNumFactory() && id < GetNumTemplates())
        return userTemplates.getReference (id - GetNumFactory());

    return {};
}

Template TemplateList::GetUserTemplate (const juce::String& name) const
{
    TANDREL_ASSERT_MESSAGE_THREAD();
    if (userFolder == juce::File() || Template::CheckName (name).failed())
        return {};

    // Uses the device's current name rather than the one cached at the last Update.
    return Template (userFolder.getChildFile (name + extension), Device::GetInstance()->GetName(), false);
}

int TemplateList::GetIndex (const Template& templ) const
{
    TANDREL_ASSERT_MESSAGE_THREAD();
    // Factory templates are searched first, so a template equal to one in each list gets its
    // factory id.
    for (int i = 0; i < factoryTemplates.size(); ++i)
        if (factoryTemplates.getReference (i) == templ)
            return i;

    for (int i = 0; i < userTemplates.size(); ++i)
        if (userTemplates.getReference (i) == templ)
            return GetNumFactory() + i;

    return -1;
}

bool TemplateList::HasRightExtension (const juce::File& file) const
{
    TANDREL_ASSERT_MESSAGE_THREAD();
    // Compared exactly: a name whose extension differs only in letter case does not match.
    return file.getFileExtension() == extension;
}
} // namespace tnv
