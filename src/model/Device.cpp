/*
 * Loads a device definition into the process-wide Device model and answers questions about it.
 * SetDevice reads the main definition and its optional .ui layout from the resource folder under
 * size limits, then passes the text to SetDeviceFromText. That function parses and checks
 * everything before changing any state, so a refused definition leaves the previous model in
 * place. Only after that does it close the MIDI ports and clear the model. It then rebuilds
 * fields, item types, controls, items, shapes and global field groups, linked by pointers to their
 * stored entries, and creates the protocol object. TransferScope counts running transfers so that
 * no reload happens under one.
 */
#include "model/Device.h"
#include "CThreadCheck.h"
#include "model/JsonReader.h"
#include "model/TextFile.h"

#include "model/Editor.h"
#include "model/MidiCommunication.h"
#include "model/protocol/IProtocol.h"
#include "model/protocol/ProtocolFactory.h"

#include "definition/Config.h"
#include "definition/Errors.h"
#include "CLog.h"

#include <limits>
#include <unordered_map>

namespace tnv
{
namespace
{
using JR = JsonReader;

// These short texts go back to callers in failed Results; the log lines beside each return carry
// the details such as the file name.
const std::string kDefinitionNotFound   = "The device definition file was not found.";
const std::string kDefinitionNotObject  = "The device definition file does not hold a device definition.";
const std::string kDefinitionBadName    = "The device definition has an invalid name.";
const std::string kDefinitionBadImage   = "The device definition has an invalid picture path.";
const std::string kDefinitionBadFile    = "Invalid device definition file name.";
const std::string kTransferRunning      = "The device cannot change while a transfer with it runs.";

/** True when the text may be used as a single file or folder name inside our data folders. */
bool IsPlainName (const juce::String& text)
{
    // An empty text and "." both pass this test. SetDeviceFromText therefore rejects an empty file
    // name and a name of "." on its own.
    return ! text.containsAnyOf ("/\\:") && ! text.contains ("..");
}

/** Reads the text of a file into a JSON value. No text (a missing file) gives no value and no
    error. */
juce::Result ParseText (const std::optional<juce::String>& text, const juce::File& file, juce::var& result)
{
    // Cleared first, so a missing layout leaves a void value rather than whatever the caller's var
    // held.
    result = juce::var();
    if (! text.has_value())
        return juce::Result::ok();

    const juce::Result parsed = JsonReader::Parse (*text, result);
    if (parsed.failed())
    {
        // A failed parse also leaves void, so no partly parsed value reaches the readers.
        result = juce::var();
        TNV_LOG ("description", LogError, file.getFileName(), " parsing failed!");
        TNV_LOG ("description", LogDebug, parsed.getErrorMessage());
    }
    return parsed;
}

/** The failure of a definition file that was not read, logged as a parse failure is. */
juce::Result RefuseFile (TextFile::Outcome outcome, const juce::File& file, juce::int64 limit)
{
    // The reason text goes both to the log and into the returned Result.
    const auto reason = TextFile::Describe (outcome, file, limit);
    TNV_LOG ("description", LogError, reason);
    return juce::Result::fail (reason);
}

/** The range of every position and size of a layout: far beyond any picture, and far enough
    below the int range that no sum or product of two of them in the picture's geometry
    overflows. */
constexpr int kMaxLayoutCoordinate = 100000;

/** Checks the placements of the controls and the on-picture editors of a layout: fails, naming
    the layout file, the record and the key, when a position or size lies outside the range. */
juce::Result CheckLayoutGeometry (const juce::var& layout, const juce::String& layoutName)
{
    // Checks the four keys of one record in order; the first out-of-range key ends the check. For
    // example, a control "knob" with width 150000 fails with a message saying its "width" is
    // 150000.
    const auto checkRecord = [&layoutName] (const juce::var& record, const juce::String& what)
    {
        for (const auto* key : { "x", "y", "width", "height" })
        {
            const juce::var value = JR::GetProperty (record, key);
            const int number = JR::VarToInt (value);
            if (number < -kMaxLayoutCoordinate || number > kMaxLayoutCoordinate)
                return juce::Result::fail (layoutName + ": the \"" + key + "\" of " + what + " is " + JR::VarToString (value)
                                           + "; positions and sizes in a device layout lie between "
                                           + juce::String (-kMaxLayoutCoordinate) + " and "
                                           + juce::String (kMaxLayoutCoordinate) + ".");
        }
        return juce::Result::ok();
    };

    // Controls are named by their string id and editors by their numeric field id. The first
    // failing record is returned and later ones are not checked.
    for (const auto& record : JR::GetArray (JR::GetProperty (layout, "uicontrols")))
        if (const auto checked = checkRecord (record, "the control \"" + JR::VarToString (JR::GetProperty (record, "id")) + "\"");
            checked.failed())
            return checked;
    for (const auto& record : JR::GetArray (JR::GetProperty (layout, "uiparameditors")))
        if (const auto checked = checkRecord (record, "the editor of field " + juce::String (JR::VarToInt (JR::GetProperty (record, "id"))));
            checked.failed())
            return checked;
    return juce::Result::ok();
}

/** JSON value equality: objects by their members whatever their order, arrays element by
    element, everything else by value. */
bool SameJson (const juce::var& a, const juce::var& b)
{
    auto* objectA = a.getDynamicObject();
    auto* objectB = b.getDynamicObject();
    // If only one side is an object the values differ; if both are, they are compared member by
    // member below.
    if (objectA != nullptr || objectB != nullptr)
    {
        if (objectA == nullptr || objectB == nullptr)
            return false;
        const auto& propsA = objectA->getProperties();
        const auto& propsB = objectB->getProperties();
        if (propsA.size() != propsB.size())
            return false;
        // Members in the same order are compared in place; the other object's members are
        // looked up by name, through a table, only where the orders differ.
        std::unordered_map<juce::String, const juce::var*> membersOfB;
        // The lookup table is filled at most once, at the first position whose names differ.
        // Comparing {a:1,b:2} with {b:2,a:1} builds it at i = 0 and finds "a", and finds "b"
        // through it at i = 1.
        for (int i = 0; i < propsA.size(); ++i)
        {
            const juce::var* other = nullptr;
            if (propsB.getName (i) == propsA.getName (i))
            {
                other = propsB.getVarPointerAt (i);
            }
            else
            {
                if (membersOfB.empty())
                    for (const auto& member : propsB)
                        membersOfB.emplace (member.name.toString(), &member.value);
                const auto found = membersOfB.find (propsA.getName (i).toString());
                other = found != membersOfB.end() ? found->second : nullptr;
            }
            // Sizes are already equal, so finding every member of A in B with an equal value means
            // both hold the same members.
            if (other == nullptr || ! SameJson (propsA.getValueAt (i), *other))
                return false;
        }
        return true;
    }

    auto* arrayA = a.getArray();
    auto* arrayB = b.getArray();
    if (arrayA != nullptr || arrayB != nullptr)
    {
        // Arrays must have the same length and match at every index; order matters here, unlike
        // for objects.
        if (arrayA == nullptr || arrayB == nullptr || arrayA->size() != arrayB->size())
            return false;
        for (int i = 0; i < arrayA->size(); ++i)
            if (! SameJson (arrayA->getReference (i), arrayB->getReference (i)))
                return false;
        return true;
    }

    // These checks make a string differ from any non-string, and void from any non-void, before
    // var's own == runs.
    if (a.isString() != b.isString() || a.isVoid() != b.isVoid())
        return false;
    return a == b;
}

/** The decimal digit run at the start of a text (empty when it does not start with a digit). */
juce::String LeadingDigits (const juce::String& text)
{
    return text.initialSectionContainingOnly ("0123456789");
}

/** Compares two decimal digit runs of any length; returns a - b, clamped to the int range
    (never to INT_MIN, so that the result can always be negated). */
int CompareDigitRuns (const juce::String& a, const juce::String& b)
{
    // Leading zeros are dropped so that "007" and "7" compare equal.
    const juce::String x = a.trimCharactersAtStart ("0");
    const juce::String y = b.trimCharactersAtStart ("0");
    constexpr int kMax = std::numeric_limits<int>::max();

    // Up to 18 digits stays below 10^18, so both values and their difference fit in int64. For
    // example, "0010" and "9" give 10 - 9 = 1.
    if (x.length() <= 18 && y.length() <= 18)
    {
        const juce::int64 diff = x.getLargeIntValue() - y.getLargeIntValue();
        if (diff > kMax)  return kMax;
        if (diff < -kMax) return -kMax;
        return static_cast<int> (diff);
    }

    // Beyond 18 digits, the longer run is the larger number. Runs of equal length compare as text,
    // which for digits matches numeric order.
    if (x.length() != y.length())
        return x.length() > y.length() ? kMax : -kMax;
    const int order = x.compare (y);
    return order == 0 ? 0 : (order > 0 ? kMax : -kMax);
}
} // namespace

Device* Device::GetInstance()
{
    return CProcessInstance<Device>::Get();
}

void Device::DeleteInstance()
{
    TANDREL_ASSERT_MESSAGE_THREAD();
    CProcessInstance<Device>::Delete();
}

Device::Device() = default;

Device::TransferScope::TransferScope()
    : device (*GetInstance())
{
    // Each live scope counts as one running transfer, and SetDeviceFromText refuses to reload
    // while IsTransferRunning reports one. The destructor must run on the message thread.
    ++device.runningTransfers;
}

Device::TransferScope::~TransferScope()
{
    TANDREL_ASSERT_MESSAGE_THREAD();
    --device.runningTransfers;
}

Device::~Device()
{
    // The protocol object is released here, in the body, before any other member is destroyed.
    protocol.reset();
}

//==============================================================================
Device::FirmwareUpdaterInfos::FirmwareUpdaterInfos (const juce::var& record)
{
    // valid only records whether the record is an object; the other members are read either way.
    valid = JR::IsObject (record);
    name = JR::VarToString (JR::GetProperty (record, "name"));
    updaterUsbVendorId = JR::VarToInt (JR::GetProperty (record, "updaterUsbVendorId"));

    const juce::var productIds = JR::GetProperty (record, "updaterUsbProductId");
    // The product id may be given as a list or as a single number; both end up in
    // updaterUsbProductIds.
    if (productIds.isArray())
        for (const auto& id : JR::GetArray (productIds))
            updaterUsbProductIds.push_back (JR::VarToInt (id));
    else
        updaterUsbProductIds.push_back (JR::VarToInt (productIds));

    firmwareFilePattern = JR::VarToString (JR::GetProperty (record, "firmwareFilePattern"));
    userRebootMessage = JR::VarToString (JR::GetProperty (record, "userRebootMessage"));
    postUpdateMessage = JR::VarToString (JR::GetProperty (record, "postUpdateMessage"));
    extraParameters = JR::GetProperty (record, "extraParameters");
}

bool Device::FirmwareUpdaterInfos::operator== (const FirmwareUpdaterInfos& other) const
{
    // extraParameters goes through SameJson, so two records whose objects hold the same members in
    // a different order compare equal.
    return valid == other.valid
        && name == other.name
        && updaterUsbVendorId == other.updaterUsbVendorId
        && updaterUsbProductIds == other.updaterUsbProductIds
        && firmwareFilePattern == other.firmwareFilePattern
        && userRebootMessage == other.userRebootMessage
        && postUpdateMessage == other.postUpdateMessage
        && SameJson (extraParameters, other.extraParameters);
}

// Every alternative read from the file is marked valid, whatever its record holds.
Device::Alternative::Alternative (const juce::var& record)
    : valid (true)
{
    altName = JR::VarToString (JR::GetProperty (record, "altName"));
    forceModeChoice = JR::VarToString (JR::GetProperty (record, "forceModeChoice"));
    usbProductId = JR::VarToInt (JR::GetProperty (record, "usbProductId"));
    familyMemberId = JR::VarToString (JR::GetProperty (record, "familyMemberId"));
    updateOnlyFamilyMemberId = JR::VarToString (JR::GetProperty (record, "updateOnlyFamilyMemberId"));
    sku = JR::VarToString (JR::GetProperty (record, "sku"));
    // The presence of the key decides. A firmwareUpdater value that is not an object still builds
    // infos, with their valid set to false.
    hasFirmwareUpdater = JR::HasProperty (record, "firmwareUpdater");
    if (hasFirmwareUpdater)
        firmwareUpdater = FirmwareUpdaterInfos (JR::GetProperty (record, "firmwareUpdater"));
}

//==============================================================================
juce::Result Device::CheckNumMemories (const juce::var& memories)
{
    // Accepts 0 to kMaxMemories. The message quotes the raw value, so non-numeric text shows as
    // written.
    const int count = JR::VarToInt (memories);
    if (count >= 0 && count <= kMaxMemories)
        return juce::Result::ok();
    return juce::Result::fail ("The device definition declares " + JR::VarToString (memories)
                               + " memories; a device can have 0 to " + juce::String (kMaxMemories) + ".");
}

juce::Result Device::SetDevice (const juce::String& mainFileName)
{
    TANDREL_ASSERT_MESSAGE_THREAD();
    // Checked before the name is joined to kResourceDir, so the path cannot leave that folder.
    if (mainFileName.isEmpty() || ! IsPlainName (mainFileName))
    {
        TNV_LOG ("description", LogError, "Refused device definition file name ", mainFileName);
        return juce::Result::fail (kDefinitionBadFile);
    }

    const juce::File mainFile = kResourceDir().getChildFile (mainFileName);
    if (! mainFile.existsAsFile())
    {
        TNV_LOG ("description", LogError, mainFile.getFileName(), " not found!");
        return juce::Result::fail (kDefinitionNotFound);
    }

    // A file that is no regular file or is larger than its limit fails the load before the
    // model changes.
    juce::String mainText;
    // A failed read returns at once, before the layout is looked at.
    auto read = TextFile::Read (mainFile, TextFile::kDefinitionLimit, mainText);
    if (read != TextFile::Outcome::read)
        return RefuseFile (read, mainFile, TextFile::kDefinitionLimit);

    // The layout is the same name with a .ui extension. Without that file, layoutText stays empty
    // and the device loads with no layout; this is not an error.
    const juce::File layoutFile = mainFile.withFileExtension ("ui");
    std::optional<juce::String> layoutText;
    if (layoutFile.existsAsFile())
    {
        read = TextFile::Read (layoutFile, TextFile::kLayoutLimit, layoutText.emplace());
        if (read != TextFile::Outcome::read)
            return RefuseFile (read, layoutFile, TextFile::kLayoutLimit);
    }
    // SetDeviceFromText repeats the name check because it can also be called directly with text.
    return SetDeviceFromText (mainFileName, mainText, layoutText);
}

juce::Result Device::SetDeviceFromText (const juce::String& mainFileName, const juce::String& mainText,
                                        const std::optional<juce::String>& layoutText)
{
    TANDREL_ASSERT_MESSAGE_THREAD();
    // The transfer would go on with a freed protocol object and freed items.
    if (IsTransferRunning())
    {
        TNV_LOG ("description", LogError, "Refused to load ", mainFileName, " during a transfer");
        return juce::Result::fail (kTransferRunning);
    }
    if (mainFileName.isEmpty() || ! IsPlainName (mainFileName))
    {
        TNV_LOG ("description", LogError, "Refused device definition file name ", mainFileName);
        return juce::Result::fail (kDefinitionBadFile);
    }

    const juce::File mainFile = kResourceDir().getChildFile (mainFileName);
    juce::var main, layout;
    // Both texts are parsed before any content check, and either parse failure is returned as it
    // is.
    const juce::Result mainParsed = ParseText (mainText, mainFile, main);
    if (mainParsed.failed())
        return mainParsed;
    const juce::Result layoutParsed = ParseText (layoutText, mainFile.withFileExtension ("ui"), layout);
    if (layoutParsed.failed())
        return layoutParsed;

    // Valid JSON that is not an object, such as an array, is refused here.
    if (! JR::IsObject (main))
    {
        TNV_LOG ("description", LogError, mainFile.getFileName(), " holds no device definition!");
        return juce::Result::fail (kDefinitionNotObject);
    }

    // The name names the device's template folder and the picture path a file of the resource
    // folder: neither may lead anywhere else.
    const juce::String newName = JR::VarToString (JR::GetProperty (main, "name"));
    // The name must hold more than blanks, must not be ".", and must contain no separator or "..".
    // The picture path below only has to pass IsPlainName, so it may be empty.
    if (newName.trim().isEmpty() || newName == "." || ! IsPlainName (newName))
    {
        TNV_LOG ("description", LogError, mainFile.getFileName(), " has an invalid name: ", newName);
        return juce::Result::fail (kDefinitionBadName);
    }
    // The memory count is checked before anything changes, like the other rules.
    if (const auto memories = CheckNumMemories (JR::GetProperty (main, "memories")); memories.failed())
    {
        TNV_LOG ("description", LogError, mainFile.getFileName(), ": ", memories.getErrorMessage());
        return memories;
    }
    const juce::String newImagePath = JR::VarToString (JR::GetProperty (main, "imagePath"));
    if (! IsPlainName (newImagePath))
    {
        TNV_LOG ("description", LogError, mainFile.getFileName(), " has an invalid picture path: ", newImagePath);
        return juce::Result::fail (kDefinitionBadImage);
    }
    // The picture view adds and scales these in int arithmetic.
    if (const auto geometry = CheckLayoutGeometry (layout, mainFile.withFileExtension ("ui").getFileName()); geometry.failed())
    {
        TNV_LOG ("description", LogError, geometry.getErrorMessage());
        return geometry;
    }

    // The MIDI input thread reads this model without a lock (the identity check reads the ids,
    // the reply handlers the protocol object) while the device's ports are open. Closing them
    // waits for a delivery in progress and stops further ones, so nothing on that thread ever
    // meets the fields or the protocol object being replaced below.
    if (MidiCommunication::HasInstance())
    {
        auto* midi = MidiCommunication::GetInstance();
        if (midi->DeviceIsOpened())
            TNV_LOG ("midi", LogInfo, "MIDI ports closed before loading ", mainFileName);
        midi->CloseDevice();
    }

    // Reset.
    sync = false;
    for (auto& flag : support)
        flag = false;
    connected = false;
    Control::ResetUUIdGenerator();
    Item::ResetUUIdGenerator();
    globalFields.clear();
    controls.clear();
    items.clear();
    itemTypes.clear();
    fields.clear();
    shapes.clear();
    alternatives.clear();
    bulk.paramIds.clear();
    bulk.enabled = false;

    // ReadLayout runs after ReadMain because it attaches UI data to the controls and fields
    // ReadMain stored. ReadMain assigns whole records into those entries, so UI set earlier would
    // be overwritten.
    fileName = mainFileName;
    ReadMain (main);
    ReadLayout (layout);

    // The editor's value map is built only after items and global fields are complete.
    Editor::GetInstance()->CreateValueMap (items, globalFields);

    protocolName = JR::VarToString (JR::GetProperty (main, "protocol"));
    protocol = CreateProtocol (protocolName); // the previous object goes with the assignment
    // When the protocol cannot send global values, the fields that would never reach the device
    // are listed in the log.
    if (! SendsGlobalValues (protocolName))
        WarnOfUnsentGlobalFields (mainFileName);

    const juce::var bulkRecord = JR::GetProperty (main, "bulkOperation");
    // The presence of the key enables bulk operation; without it, bulk stays disabled with no
    // parameter ids.
    if (JR::HasProperty (main, "bulkOperation"))
    {
        bulk.enabled = true;
        for (const auto& id : JR::GetArray (JR::GetProperty (bulkRecord, "bulkParamIds")))
            bulk.paramIds.insert (JR::VarToInt (id));
        bulk.itemId = JR::VarToInt (JR::GetProperty (bulkRecord, "bulkItemId"));
    }

    TNV_LOG ("description", LogInfo, "Device definition ", mainFileName, " loaded: ", name);
    return juce::Result::ok();
}

void Device::ReadMain (const juce::var& main)
{
    // Fills the plain properties, then alternatives, actions, fields, item types, controls with
    // their items, and last the global field groups.
    name = JR::VarToString (JR::GetProperty (main, "name"));
    imagePath = JR::VarToString (JR::GetProperty (main, "imagePath"));
    usbVendorId = JR::VarToInt (JR::GetProperty (main, "usbVendorId"));
    manufacturerId = JR::VarToString (JR::GetProperty (main, "manufacturerId"));
    familyId = JR::VarToString (JR::GetProperty (main, "familyId"));
    productId = JR::VarToString (JR::GetProperty (main, "productId"));
    templateExtension = JR::VarToString (JR::GetProperty (main, "templateExtension"));
    numMemories = JR::VarToInt (JR::GetProperty (main, "memories"));
    badInquiryMessage = JR::VarToString (JR::GetProperty (main, "badInquiryMessage"));
    firmwareFormat = JR::VarToString (JR::GetProperty (main, "firmwareFormat"));
    minFirmware = JR::VarToString (JR::GetProperty (main, "minFirmware"));

    for (const auto& record : JR::GetArray (JR::GetProperty (main, "alternatives")))
        alternatives.emplace_back (record);

    for (const auto& action : JR::GetArray (JR::GetProperty (main, "actions")))
    {
        // Non-string actions and unknown words are ignored, so the matching support flag stays
        // false.
        if (! action.isString())
            continue;
        const juce::String text = action.toString();
        if (text == "store")       support[STORE] = true;
        else if (text == "recall") support[RECALL] = true;
        else if (text == "sync")   support[SYNC] = true;
    }

    // A repeated field id replaces the earlier record.
    for (const auto& record : JR::GetArray (JR::GetProperty (main, "fields")))
    {
        Field field (record);
        fields[field.GetId()] = field;
    }

    for (const auto& record : JR::GetArray (JR::GetProperty (main, "itemTypes")))
    {
        ItemType type (record);
        std::vector<Field*> typeFields;
        // An id with no field record gets a default field through LinkField, so every pointer
        // handed to the type points to something.
        for (const auto& fieldId : JR::GetArray (JR::GetProperty (record, "fields")))
            typeFields.push_back (LinkField (JR::VarToInt (fieldId)));
        type.SetFields (typeFields);
        itemTypes[type.GetId()] = type;
    }

    for (const auto& record : JR::GetArray (JR::GetProperty (main, "controls")))
    {
        // The record is built first and then assigned into the stored entry, so the item pointers
        // below are given to the map's control and not to the local copy.
        Control built (record);
        Control& control = controls[built.GetId()];
        control = built;

        std::vector<Item*> controlItems;
        for (const auto& itemRecord : JR::GetArray (JR::GetProperty (record, "items")))
        {
            Item builtItem (itemRecord);
            // A repeated item id overwrites the stored item in place. Every control that listed it
            // then points to the same, last-read entry.
            Item& item = items[builtItem.GetId()];
            item = builtItem;
            // An unknown type name gets a default ItemType created under that name.
            item.SetItemType (LinkItemType (JR::VarToString (JR::GetProperty (itemRecord, "type"))));
            controlItems.push_back (&item);
        }
        control.SetItems (controlItems);
    }

    BuildGlobalFields (JR::GetProperty (main, "globalFields"));
}

void Device::ReadLayout (const juce::var& layout)
{
    // The three built-in shapes are stored first, so layout shapes with the same id replace them.
    shapes[Shape (Shape::ELLIPSE).GetId()] = Shape (Shape::ELLIPSE);
    shapes[Shape (Shape::RECTANGLE).GetId()] = Shape (Shape::RECTANGLE);
    shapes[Shape (Shape::ROUNDED_RECTANGLE).GetId()] = Shape (Shape::ROUNDED_RECTANGLE);

    for (const auto& record : JR::GetArray (JR::GetProperty (layout, "shapes")))
    {
        Shape shape (record);
        shapes[shape.GetId()] = shape;
    }

    for (const auto& record : JR::GetArray (JR::GetProperty (layout, "uicontrols")))
    {
        // A layout id with no control in the main file creates an empty control with that id. The
        // shape name is upper-cased before lookup, and an unknown name gets a default Shape stored
        // under it.
        Control* control = LinkControl (JR::VarToString (JR::GetProperty (record, "id")));
        control->SetUI (record);
        control->SetShape (LinkShape (JR::VarToString (JR::GetProperty (record, "shape")).toUpperCase()));
    }

    for (const auto& record : JR::GetArray (JR::GetProperty (layout, "uiparameditors")))
        LinkField (JR::VarToInt (JR::GetProperty (record, "id")))->SetUI (record);
}

void Device::BuildGlobalFields (const juce::var& entries)
{
    // Objects become named groups. Consecutive bare ids share one unnamed group, and a bare id
    // after a named group starts a new one. For example, [1, 2, {group:"A", fields:[3]}, 4] gives
    // ("", 1 2), ("A", 3), ("", 4). A bare id after a group whose name is empty joins that group.
    for (const auto& entry : JR::GetArray (entries))
    {
        if (JR::IsObject (entry))
        {
            FieldGroup group;
            group.first = JR::VarToString (JR::GetProperty (entry, "group"));
            for (const auto& fieldId : JR::GetArray (JR::GetProperty (entry, "fields")))
                group.second.push_back (LinkField (JR::VarToInt (fieldId)));
            globalFields.push_back (std::move (group));
            continue;
        }

        if (globalFields.empty() || globalFields.back().first.isNotEmpty())
            globalFields.emplace_back (juce::String(), std::vector<Field*>());
        globalFields.back().second.push_back (LinkField (JR::VarToInt (entry)));
    }
}

void Device::WarnOfUnsentGlobalFields (const juce::String& mainFileName) const
{
    juce::StringArray unsent;
    // A field listed in several groups is named only once in the warning.
    for (const auto& group : globalFields)
        for (const auto* field : group.second)
            unsent.addIfNotAlreadyThere (field->GetName() + " (" + juce::String (field->GetId()) + ")");

    if (! unsent.isEmpty())
        TNV_LOG ("description", LogWarning, mainFileName, ": the protocol ", protocolName, " cannot send the global fields ",
                 unsent.joinIntoString (", "), "; their values never reach the device.");
}

Field* Device::LinkField (int fieldId)
{
    // A missing id is given a default field, so the returned pointer is never null.
    auto found = fields.find (fieldId);
    if (found == fields.end())
        found = fields.emplace (fieldId, Field::CreateDefault (fieldId)).first;
    return &found->second;
}

ItemType* Device::LinkItemType (const juce::String& typeId)
{
    auto found = itemTypes.find (typeId);
    if (found == itemTypes.end())
        found = itemTypes.emplace (typeId, ItemType::CreateDefault (typeId)).first;
    return &found->second;
}

Control* Device::LinkControl (const juce::String& controlId)
{
    auto found = controls.find (controlId);
    if (found == controls.end())
    {
        // The new control gets its id set, so it reports the id it was looked up by.
        found = controls.emplace (controlId, Control()).first;
        found->second.SetId (controlId);
    }
    return &found->second;
}

Shape* Device::LinkShape (const juce::String& shapeName)
{
    auto found = shapes.find (shapeName);
    // An unknown shape name gets a default-constructed Shape, stored under that name.
    if (found == shapes.end())
        found = shapes.emplace (shapeName, Shape()).first;
    return &found->second;
}

//==============================================================================
bool Device::Support (Actions action) const
{
    // Any value outside 0 to 2 answers false instead of indexing past support.
    const int index = static_cast<int> (action);
    return index >= 0 && index < 3 && support[index];
}

void Device::SetConnected (bool isConnected, int productId)
{
    TANDREL_ASSERT_MESSAGE_THREAD();
    connected = isConnected;
    // The product id is stored whether the device connects or disconnects.
    usbProductId = productId;
}

void Device::SetSync (bool isSync)
{
    TANDREL_ASSERT_MESSAGE_THREAD();
    TNV_LOG ("midi", LogNotice, name, isSync ? " synchronised." : " desynchronised.");
    sync = isSync;
}

std::vector<Control*> Device::GetControls()
{
    // The pointers address stored entries in container order. The containers are cleared on each
    // SetDeviceFromText, so the pointers do not survive a reload.
    std::vector<Control*> result;
    result.reserve (controls.size());
    for (auto& entry : controls)
        result.push_back (&entry.second);
    return result;
}

std::vector<Item*> Device::GetItems()
{
    std::vector<Item*> result;
    result.reserve (items.size());
    for (auto& entry : items)
        result.push_back (&entry.second);
    return result;
}

Field* Device::GetField (int fieldId)
{
    auto found = fields.find (fieldId);
    // Unlike LinkField, this only looks: an unknown id gives nullptr and adds nothing.
    return found != fields.end() ? &found->second : nullptr;
}

Item* Device::GetItem (int itemId)
{
    auto found = items.find (itemId);
    return found != items.end() ? &found->second : nullptr;
}

juce::StringArray Device::GetAllFamilyMemberIds (bool includeUpdateOnly) const
{
    juce::StringArray result;
    // Each id is added once, in order of first appearance. Update-only ids are included only when
    // asked for.
    for (const auto& variant : alternatives)
    {
        if (! result.contains (variant.familyMemberId))
            result.add (variant.familyMemberId);
        if (includeUpdateOnly && ! result.contains (variant.updateOnlyFamilyMemberId))
            result.add (variant.updateOnlyFamilyMemberId);
    }
    return result;
}

int Device::CompareFirmwareRevision (const juce::String& a, const juce::String& b)
{
    const juce::String digits ("0123456789");
    // Drops everything before the first digit; a text with no digit becomes empty.
    auto cutToDigit = [&digits] (const juce::String& text)
    {
        const int at = text.indexOfAnyOf (digits);
        return at < 0 ? juce::String() : text.substring (at);
    };

    juce::String restA = cutToDigit (a);
    juce::String restB = cutToDigit (b);

    // Compares the numbers of both texts in turn. "v1.10" against "1.9" compares 1 with 1, then 10
    // with 9, and returns 1. When one text runs out of numbers first, the other is newer, so "1.0"
    // against "1" returns 1. The result may be any positive or negative int, not only 1 or -1.
    for (;;)
    {
        if (restA.isEmpty() || restB.isEmpty())
            return restA.isNotEmpty() ? 1 : (restB.isNotEmpty() ? -1 : 0);

        const juce::String runA = LeadingDigits (restA);
        const juce::String runB = LeadingDigits (restB);
        const int difference = CompareDigitRuns (runA, runB);
        if (difference != 0)
            return difference;

        restA = cutToDigit (restA.substring (runA.length()));
        restB = cutToDigit (restB.substring (runB.length()));
    }
}

bool Device::IsCompatible (const juce::String& revision) const
{
    // An unknown (empty) revision is never compatible, and a device with no minimum accepts every
    // known revision.
    if (revision.isEmpty())
        return false;
    if (minFirmware.isEmpty())
        return true;
    return CompareFirmwareRevision (revision, minFirmware) >= 0;
}

bool Device::FirmwareUpdateIsPossible() const
{
    // True as soon as one alternative declares a firmware updater.
    for (const auto& variant : alternatives)
        if (variant.hasFirmwareUpdater)
            return true;
    return false;
}
} // namespace tnv
