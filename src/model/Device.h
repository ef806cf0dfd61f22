#pragma once

#include "CProcessInstance.h"

#include "model/Control.h"
#include "model/Field.h"
#include "model/Item.h"
#include "model/ItemType.h"
#include "model/Shape.h"

#include <juce_core/juce_core.h>

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <utility>
#include <vector>

namespace tnv
{
class IProtocol;

/** The loaded device definition: a process-wide singleton.

    SetDevice() reads a definition pair (main .json file and layout .ui file) from the
    resource folder and builds every field, item type, item, control, shape and global field
    group, the hardware variants and the protocol object. Every model object is owned here by
    value; the pointers handed out stay valid until the next definition is loaded.

    Changed on the message thread only; the MIDI input thread and the firmware update worker
    read ids and the protocol object without a lock. SetDevice() therefore closes the MIDI
    ports before it changes anything, so no load ever meets an open port.

    A transfer with the device pumps the message loop between its messages while it uses the
    definition, the protocol object and the ports. It marks itself with a TransferScope, and
    while one lives SetDevice() refuses to load: whatever would change the device waits until
    IsTransferRunning() is false again.
*/
class Device
{
public:
    /** What a device supports, the index of Support(). */
    enum Actions
    {
        STORE  = 0,
        RECALL = 1,
        SYNC   = 2
    };

    /** A variant's firmware updater description ("firmwareUpdater" object). */
    struct FirmwareUpdaterInfos
    {
        bool valid = false;
        juce::String name;
        int updaterUsbVendorId = 0;
        std::vector<int> updaterUsbProductIds;
        juce::String firmwareFilePattern;
        juce::String userRebootMessage;
        juce::String postUpdateMessage;
        juce::var extraParameters;

        FirmwareUpdaterInfos() = default;
        /** Reads a "firmwareUpdater" object; valid when it is one. */
        explicit FirmwareUpdaterInfos (const juce::var& record);

        bool operator== (const FirmwareUpdaterInfos& other) const;
        bool operator!= (const FirmwareUpdaterInfos& other) const { return ! operator== (other); }
    };

    /** One hardware variant ("alternatives" entry). */
    struct Alternative
    {
        bool valid = false;
        juce::String altName;
        juce::String forceModeChoice;
        int usbProductId = 0;
        juce::String familyMemberId;
        juce::String updateOnlyFamilyMemberId;
        juce::String sku;
        FirmwareUpdaterInfos firmwareUpdater;
        bool hasFirmwareUpdater = false;

        Alternative() = default;
        /** Reads a variant record; always valid. */
        explicit Alternative (const juce::var& record);
    };

    /** Bulk-read settings ("bulkOperation" object). */
    struct Bulk
    {
        bool enabled = false;
        std::set<int> paramIds;
        int itemId = 0;
    };

    using ControlTable  = std::map<juce::String, Control>;
    using ItemTypeTable = std::map<juce::String, ItemType>;
    using FieldTable    = std::map<int, Field>;
    using ShapeTable    = std::map<juce::String, Shape>;

    static Device* GetInstance();
    static void DeleteInstance();

    /** Marks a running transfer with the loaded device for its lifetime; scopes nest. Message
        thread only. */
    class TransferScope
    {
    public:
        TransferScope();
        ~TransferScope();

        TransferScope (const TransferScope&) = delete;
        TransferScope& operator= (const TransferScope&) = delete;

    private:
        Device& device;
    };

    /** True while a TransferScope lives. */
    bool IsTransferRunning() const                 { return runningTransfers > 0; }

    /** The most stored memories a definition may declare. Memory n is stored by command
        kStoreToMemory + n and recalled by kRecallFromMemory + n (Commands.h), so memories 0 to
        99 are all the numbering can hold without a store and a recall sharing an id. */
    static constexpr int kMaxMemories = 99;

    /** Checks a definition's "memories" value (as JsonReader reads it): fails, saying why, when
        it is negative or above kMaxMemories. */
    static juce::Result CheckNumMemories (const juce::var& memories);

    ~Device();
    Device (const Device&) = delete;
    Device& operator= (const Device&) = delete;

    /** Loads the definition whose main file has this name in the resource folder. On failure
        (a transfer running, missing or unreadable main file, JSON error, unsafe name or picture
        path, a number of memories outside 0 to kMaxMemories, a position or size in the layout
        outside -100000 to 100000) the model
        keeps everything it held and the failure text says why. A load that goes ahead closes
        the MIDI ports first (the device is opened again afterwards by whoever needs it). */
    juce::Result SetDevice (const juce::String& fileName);

    /** SetDevice with the texts of the pair held in memory: `fileName` is the name the main
        file would have, `layoutText` the layout file's text (none: no layout file). Loads and
        fails exactly as SetDevice does with files of these texts. */
    juce::Result SetDeviceFromText (const juce::String& fileName, const juce::String& mainText,
                                    const std::optional<juce::String>& layoutText);

    bool Support (Actions action) const;
    bool IsConnected() const                       { return connected; }
    void SetConnected (bool isConnected, int productId);
    bool IsSync() const                            { return sync; }
    /** Logs the change in category "midi" and sets the flag. */
    void SetSync (bool isSync);

    const juce::String& GetName() const            { return name; }
    const juce::String& GetImagePath() const       { return imagePath; }
    const juce::String& GetManufacturerId() const  { return manufacturerId; }
    const juce::String& GetFamilyId() const        { return familyId; }
    const juce::String& GetProductId() const       { return productId; }
    const juce::String& GetBadInquiryMessage() const { return badInquiryMessage; }
    juce::String GetTemplateExtension() const      { return templateExtension; }
    juce::String GetFirmwareFormat() const         { return firmwareFormat; }
    juce::String GetMinFirmware() const            { return minFirmware; }
    /** The "protocol" text of the loaded definition (whether or not an object exists for it). */
    juce::String GetProtocolName() const           { return protocolName; }
    /** The main file's name of the loaded definition; empty before the first load. */
    juce::String GetFileName() const               { return fileName; }

    int GetUsbVendorId() const                     { return usbVendorId; }
    /** Product id last given to SetConnected(); -1 before the first call. */
    int GetUsbProductId() const                    { return usbProductId; }
    int GetNumMemories() const                     { return numMemories; }

    const Bulk& GetBulk() const                    { return bulk; }
    const std::vector<Alternative>& GetAllAlternatives() const { return alternatives; }
    const GlobalFieldGroups& GetGlobalFields() const { return globalFields; }
    /** The protocol object of the loaded definition, or null when its protocol is unknown. */
    IProtocol* GetProtocol() const                 { return protocol.get(); }

    /** All controls, ascending control-id text order. */
    std::vector<Control*> GetControls();
    /** All items, ascending item id. */
    std::vector<Item*> GetItems();

    /** The tables themselves (the editor value map walks the item table). */
    const ItemTable& GetItemTable() const          { return items; }
    const ControlTable& GetControlTable() const    { return controls; }
    const ItemTypeTable& GetItemTypeTable() const  { return itemTypes; }
    const FieldTable& GetFieldTable() const        { return fields; }
    const ShapeTable& GetShapeTable() const        { return shapes; }
    /** The field with that id, or null. */
    Field* GetField (int fieldId);
    /** The item with that definition id, or null. */
    Item* GetItem (int itemId);

    /** Family member codes of the variants for identity matching, without repeats, in variant
        order; with the update-only codes when asked for. */
    juce::StringArray GetAllFamilyMemberIds (bool includeUpdateOnly) const;

    /** Compares two revision texts by their runs of decimal digits: the difference of the
        first differing run (clamped to the int range, sign kept), or +1 / -1 when one text runs
        out of digit runs first, 0 when all runs are equal. */
    static int CompareFirmwareRevision (const juce::String& a, const juce::String& b);
    /** False for an empty revision; otherwise true when no minimum is set or the revision is
        not below it. */
    bool IsCompatible (const juce::String& revision) const;
    /** True when at least one variant has a firmware updater description. */
    bool FirmwareUpdateIsPossible() const;

private:
    Device();

    void ReadMain (const juce::var& main);
    void ReadLayout (const juce::var& layout);
    void BuildGlobalFields (const juce::var& entries);
    /** Logs a warning naming the global fields, which the loaded protocol cannot send. */
    void WarnOfUnsentGlobalFields (const juce::String& mainFileName) const;
    Field* LinkField (int fieldId);
    ItemType* LinkItemType (const juce::String& typeId);
    Control* LinkControl (const juce::String& controlId);
    Shape* LinkShape (const juce::String& shapeName);

    friend class CProcessInstance<Device>;

    bool support[3] = { false, false, false };
    bool connected = false;
    bool sync = false;
    int runningTransfers = 0;
    juce::String name, imagePath, manufacturerId, familyId, productId;
    int usbVendorId = 0;
    int usbProductId = -1;
    std::vector<Alternative> alternatives;
    juce::String templateExtension;
    int numMemories = 0;
    juce::String badInquiryMessage;
    Bulk bulk;
    juce::String firmwareFormat, minFirmware;
    juce::String protocolName;
    juce::String fileName;
    std::unique_ptr<IProtocol> protocol;
    GlobalFieldGroups globalFields;
    ControlTable controls;
    ItemTable items;
    ItemTypeTable itemTypes;
    FieldTable fields;
    ShapeTable shapes;
};
} // namespace tnv
