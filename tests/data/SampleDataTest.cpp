// The sample data folder (data/) must load into the real device model, and its factory
// templates must be exactly what the program itself would write for those definitions.
#include "definition/Config.h"
#include "model/Control.h"
#include "model/Device.h"
#include "model/Editor.h"
#include "model/Field.h"
#include "model/Item.h"
#include "model/Shape.h"
#include "model/ItemType.h"
#include "model/Template.h"
#include "model/protocol/ProtocolFactory.h"
#include "sim/bootloaders/SimBootLoader.h"
#include "support/TempFolder.h"

#include <juce_graphics/juce_graphics.h>

#include <gtest/gtest.h>

#include <set>

namespace
{
// One row of expected results per sample definition: every parameterised test loads the row's file
// in SetUp and compares what the device model reports against these fields.
struct SampleDevice
{
    // Definition file name given to Device::SetDevice; its part before the first dot also names
    // the test instance, so "Quarry8.json" runs as "Quarry8".
    const char* file;
    // Expected device name, and also the folder under the template folder whose "Factory"
    // subfolder holds this device's factory templates.
    const char* name;
    // Expected protocol name; OffersOnlyGlobalFieldsItsProtocolSends also passes the loaded name
    // to SendsGlobalValues.
    const char* protocol;
    // Includes the leading dot, because it is compared as is, glued to "*" to find template files
    // and glued to "Default" for the required default template.
    const char* extension;
    // Expected GetNumMemories(); two of the three samples expect 0.
    int memories;
    // Expected answers of Device::Support for STORE, RECALL and SYNC, in that order.
    bool store, recall, sync;
    // Expected number of entries in GetAllAlternatives().
    size_t variants;
    // Expected number of items over the whole device.
    size_t items;
    // Expected sum of the field counts of every group in GetGlobalFields(), not the number of
    // groups.
    size_t globalFields;
    // Counted in PictureAndFilmStripsFitTheLayout as the global fields whose component type is not
    // 0.
    int pictureEditors; ///< global fields with an editor on the picture
};

// GoogleTest finds this overload by argument-dependent lookup when it prints a parameter, so a
// failure names the sample by its file instead of dumping the struct's bytes.
void PrintTo (const SampleDevice& s, std::ostream* os) { *os << s.file; }

// Each row follows the field order above: the Quarry 8 row expects 8 memories, store, recall and
// sync, 2 variants, 37 items, 8 global fields and 4 picture editors. SampleDataFolderTest requires
// one row per JSON definition in data/Resources.
const SampleDevice kSamples[] = {
    { "Tessel16.json",  "Tessel 16",  "orvalen_v1", ".tsl", 0, false, false, true,  2, 22,  6, 3 },
    { "Quarry8.json",   "Quarry 8",   "orvalen_v2", ".qry", 8, true,  true,  true,  2, 37,  8, 4 },
    { "VexorGrid.json", "Vexor Grid", "vexor",      ".vxg", 0, true,  false, false, 2, 173, 0, 0 },
};

// The data folder of the source tree; the fixture only ever loads from a copy of it, while
// SampleDataFolderTest reads it directly without writing.
juce::File sourceData() { return juce::File (TANDREL_SOURCE_DIR).getChildFile ("data"); }

/** Loads one sample definition from a private copy of data/, restoring the folders afterwards. */
class SampleDataTest : public ::testing::TestWithParam<SampleDevice>
{
protected:
    // The previous data folder is saved before any assertion, so TearDown, which GoogleTest runs
    // even after a fatal failure here, can always restore it. The copy and the redirect must both
    // come before SetDevice, which receives only a file name.
    void SetUp() override
    {
        previous = tnv::kTNVDataDir();
        ASSERT_TRUE (sourceData().copyDirectoryTo (temp.folder.getChildFile ("data")));
        tnv::SetTNVDataDir (temp.folder.getChildFile ("data"));
        const auto loaded = tnv::Device::GetInstance()->SetDevice (GetParam().file);
        ASSERT_TRUE (loaded.wasOk()) << loaded.getErrorMessage();
    }

    void TearDown() override { tnv::SetTNVDataDir (previous); }

    static tnv::Device& device() { return *tnv::Device::GetInstance(); }

    juce::Array<juce::File> factoryTemplates() const
    {
        // Templates/<device name>/Factory, looked up under the template folder that now follows
        // the copied data folder.
        auto folder = tnv::kTemplateDir().getChildFile (GetParam().name).getChildFile ("Factory");
        // Only the top level, and only files with this device's extension; the sort makes the
        // order of files and of failure traces stable.
        auto files = folder.findChildFiles (juce::File::findFiles, false, juce::String ("*") + GetParam().extension);
        files.sort();
        return files;
    }

    // Holds the copy of data/ and, in the template test, the rewritten templates under "copy".
    tnv::test::TempFolder temp;
    juce::File previous;
};

// Checks the loaded definition against the row field by field, then that every control can be
// drawn and carries items, and that every item has a type with at least one field.
TEST_P (SampleDataTest, DefinitionLoadsWithItsVariantsActionsAndProtocol)
{
    const auto& s = GetParam();
    EXPECT_EQ (device().GetName(), s.name);
    EXPECT_EQ (device().GetProtocolName(), s.protocol);
    EXPECT_NE (device().GetProtocol(), nullptr);
    EXPECT_EQ (device().GetTemplateExtension(), s.extension);
    EXPECT_EQ (device().GetNumMemories(), s.memories);
    EXPECT_EQ (device().Support (tnv::Device::STORE), s.store);
    EXPECT_EQ (device().Support (tnv::Device::RECALL), s.recall);
    EXPECT_EQ (device().Support (tnv::Device::SYNC), s.sync);
    EXPECT_EQ (device().GetAllAlternatives().size(), s.variants);
    EXPECT_EQ (device().GetItems().size(), s.items);
    EXPECT_TRUE (device().FirmwareUpdateIsPossible());

    // Every item is placed on a control with a known outline, every field is linked.
    for (auto* control : device().GetControls())
    {
        EXPECT_GT (control->GetWidth(), 0) << control->GetId();
        EXPECT_GT (control->GetHeight(), 0) << control->GetId();
        ASSERT_NE (control->GetShape(), nullptr) << control->GetId();
        // A shape must give a non-empty outline at the control's own size, not only have been
        // found.
        EXPECT_FALSE (control->GetShape()->GetPath (control->GetWidth(), control->GetHeight()).isEmpty()) << control->GetId();
        EXPECT_FALSE (control->GetItems().empty()) << control->GetId();
    }
    for (auto* item : device().GetItems())
    {
        ASSERT_NE (item->GetItemType(), nullptr);
        EXPECT_FALSE (item->GetItemType()->GetFields().empty()) << item->GetId();
    }
}

// Every control's rectangle must lie inside the device picture, and every global field with a
// picture editor must lie inside it too and, when it has an image, come with a valid film strip.
TEST_P (SampleDataTest, PictureAndFilmStripsFitTheLayout)
{
    const auto picture = juce::ImageFileFormat::loadFrom (tnv::kResourceDir().getChildFile (device().GetImagePath()));
    ASSERT_TRUE (picture.isValid()) << device().GetImagePath();

    for (auto* control : device().GetControls())
        EXPECT_TRUE (picture.getBounds().contains (juce::Rectangle<int> (control->GetX(), control->GetY(),
                                                                         control->GetWidth(), control->GetHeight())))
            << control->GetId();

    int pictureEditors = 0;
    for (const auto& group : device().GetGlobalFields())
        for (auto* field : group.second)
        {
            // Fields of component type 0 are neither counted nor checked against the picture.
            if (field->GetComponentType() == 0)
                continue;
            ++pictureEditors;
            EXPECT_TRUE (picture.getBounds().contains (juce::Rectangle<int> (field->GetX(), field->GetY(),
                                                                             field->GetWidth(), field->GetHeight())))
                << field->GetName();
            if (field->GetImagePath().isEmpty())
                continue;
            const auto strip = juce::ImageFileFormat::loadFrom (tnv::kResourceDir().getChildFile (field->GetImagePath()));
            ASSERT_TRUE (strip.isValid()) << field->GetImagePath();
            // Asserted, not expected, so the modulo below never divides by zero.
            ASSERT_GT (field->GetStripCount(), 1);
            // The frames are stacked along the strip's height: 640 pixels with 10 frames gives
            // 64-pixel frames, while 645 pixels would fail.
            EXPECT_EQ (strip.getHeight() % field->GetStripCount(), 0) << field->GetImagePath();
            EXPECT_GT (field->GetMaxValue(), field->GetMinValue()) << field->GetName();
        }
    EXPECT_EQ (pictureEditors, GetParam().pictureEditors);
}

/** A global field whose value the protocol cannot send would be edited and stored for nothing:
    the sample definitions offer none. */
TEST_P (SampleDataTest, OffersOnlyGlobalFieldsItsProtocolSends)
{
    size_t globalFields = 0;
    for (const auto& group : device().GetGlobalFields())
        globalFields += group.second.size();
    EXPECT_EQ (globalFields, GetParam().globalFields);
    // For a protocol that sends no global value the definition must offer none; the VexorGrid row
    // accordingly expects 0.
    if (! tnv::SendsGlobalValues (device().GetProtocolName()))
    {
        EXPECT_EQ (globalFields, 0u) << "the " << device().GetProtocolName() << " protocol sends no global value";
    }
}

/** After a successful update the result adds the variant's text, and a boot loader that does not
    restart by itself waits until the device is unplugged and plugged in again: the text says so. */
TEST_P (SampleDataTest, EveryVariantSaysWhatFollowsAnUpdate)
{
    for (const auto& variant : device().GetAllAlternatives())
    {
        // Variants without a firmware updater have no post-update text to check.
        if (! variant.hasFirmwareUpdater)
            continue;
        SCOPED_TRACE (variant.altName);
        const auto& text = variant.firmwareUpdater.postUpdateMessage;
        // The boot loader's own reading of the text decides: only a text it does not take as an
        // automatic restart must carry the replug instruction, naming the variant.
        if (! tnv::sim::SimBootLoader::SaysItRestartsByItself (text))
        {
            EXPECT_TRUE (text.contains ("Unplug the " + variant.altName + " and plug it in again")) << text;
        }
    }
}

/** True when the value is one the field accepts: within its range, or one of its listed values. */
bool fieldAccepts (const tnv::Field& field, int value)
{
    // Value type 0 is a range with both ends included: with 0 to 127, 127 passes and 128 fails.
    // Any other type matches against the second member of each list entry, so an empty list
    // accepts nothing.
    if (field.GetValueType() == 0)
        return value >= field.GetMinValue() && value <= field.GetMaxValue();
    for (const auto& entry : field.GetList())
        if (entry.second == value)
            return true;
    return false;
}

// Each factory template must load, hold the definition's keys, be written back byte for byte
// identically and hold only values the fields accept.
TEST_P (SampleDataTest, FactoryTemplatesAreWhatTheProgramWritesAndFitTheFields)
{
    const auto files = factoryTemplates();
    // At least two templates, one of them Default<extension> in the same folder.
    ASSERT_GE (files.size(), 2);
    EXPECT_TRUE (files.contains (files[0].getSiblingFile (juce::String ("Default") + GetParam().extension)));

    // The editor's value map right after loading; each file loads into its own copy, so a value
    // from one template cannot leak into the check of the next.
    const auto defaults = tnv::Editor::GetInstance()->GetValueMap();
    for (const auto& file : files)
    {
        SCOPED_TRACE (file.getFileName().toStdString());
        auto values = defaults;
        tnv::Template factory (file, device().GetName(), true);
        const auto loaded = factory.Load (values);
        ASSERT_TRUE (loaded.wasOk()) << loaded.getErrorMessage();

        // Same keys as the definition's value map, nothing more.
        const auto parsed = juce::JSON::parse (file.loadFileAsString());
        auto* object = parsed.getDynamicObject();
        ASSERT_NE (object, nullptr);
        // Exactly one top-level key beyond the value map's keys.
        EXPECT_EQ ((size_t) object->getProperties().size(), defaults.size() + 1);
        for (const auto& entry : defaults)
            EXPECT_TRUE (object->hasProperty (entry.first)) << entry.first;

        // Written back by the program, the file is the same byte for byte.
        tnv::Template copy (temp.folder.getChildFile ("copy").getChildFile (file.getFileName()), device().GetName(), false);
        ASSERT_TRUE (copy.Save (values));
        juce::MemoryBlock original, rewritten;
        ASSERT_TRUE (file.loadFileAsData (original));
        ASSERT_TRUE (copy.GetFile().loadFileAsData (rewritten));
        // A byte comparison also catches differences in key order, spacing and number formatting,
        // which a parsed comparison would let through.
        EXPECT_TRUE (original == rewritten);

        // Every value fits every field that stores under its key.
        for (auto* item : device().GetItems())
            for (auto* field : item->GetItemType()->GetFields())
            {
                // Item keys take the form "<item id>_<param id>": item 5 with param 2 gives "5_2".
                // A missing key makes at() throw, and the test fails on the uncaught exception.
                const auto key = juce::String (item->GetId()) + "_" + juce::String (field->GetParamId());
                EXPECT_TRUE (fieldAccepts (*field, values.at (key))) << key << " = " << values.at (key);
            }
        for (const auto& group : device().GetGlobalFields())
            for (auto* field : group.second)
            {
                // Global keys take the form "global_<global param id>_<param id>".
                const auto key = "global_" + juce::String (field->GetGlobalParamId()) + "_" + juce::String (field->GetParamId());
                EXPECT_TRUE (fieldAccepts (*field, values.at (key))) << key << " = " << values.at (key);
            }
    }
}

// Names each instance after the file name up to its first dot, so "Tessel16.json" runs as
// EachSampleDevice/SampleDataTest.<test>/Tessel16.
INSTANTIATE_TEST_SUITE_P (EachSampleDevice, SampleDataTest, ::testing::ValuesIn (kSamples),
                          [] (const auto& info) { return juce::String (info.param.file).upToFirstOccurrenceOf (".", false, false).toStdString(); });

TEST (SampleDataFolderTest, EveryDefinitionIsASampleAndTheGuideIsAPdf)
{
    auto definitions = sourceData().getChildFile ("Resources").findChildFiles (juce::File::findFiles, false, "*.json");
    // A new definition added to data/Resources without a row in kSamples fails here.
    EXPECT_EQ (definitions.size(), (int) std::size (kSamples));

    const auto guide = sourceData().getChildFile ("Resources/User_Guide.pdf");
    ASSERT_TRUE (guide.existsAsFile());
    const auto text = guide.loadFileAsString();
    // Checks the PDF header and, after trailing whitespace is trimmed, the end-of-file marker.
    EXPECT_TRUE (text.startsWith ("%PDF-1."));
    EXPECT_TRUE (text.trimEnd().endsWith ("%%EOF"));
}

// Builds the full expected id set and compares it both ways against the ids in the raw JSON, so a
// missing, an extra or a repeated id fails.
TEST (SampleDataFolderTest, VexorGridHoldsTheBlocksFixedItemIds)
{
    std::set<int> expected;
    // 0 to 54 without 38 to 43: 55 − 6 = 49 ids.
    for (int i = 0; i < 55; ++i)
        if (i < 38 || i > 43)
            expected.insert (i);
    // 36 bases from 256. The six bases 24 to 29 each appear at eight offsets of 1024, the other 30
    // once: 30 + 48 = 78 ids, the highest being 256 + 29 + 1024 × 7 = 7453.
    for (int i = 0; i < 36; ++i)
        for (int s = 0; s < ((i >= 24 && i <= 29) ? 8 : 1); ++s)
            expected.insert (i + 256 + 1024 * s);
    // 8 bases at 5 offsets: 40 ids.
    for (int i = 0; i < 8; ++i)
        for (int s = 0; s < 5; ++s)
            expected.insert (i + 512 + 1024 * s);
    for (int s = 0; s < 6; ++s)
        expected.insert (768 + 1024 * s);
    // 49 + 78 + 40 + 6 = 173, the same item count as VexorGrid's row in kSamples.
    ASSERT_EQ (expected.size(), 173u);

    // Parsed as raw JSON rather than through the model, so the ids and names are seen exactly as
    // written in the file.
    const auto definition = juce::JSON::parse (sourceData().getChildFile ("Resources/VexorGrid.json"));
    std::set<int> found;
    std::set<juce::String> names;
    for (const auto& control : *definition["controls"].getArray())
        for (const auto& item : *control["items"].getArray())
        {
            // insert() reports false for an id already seen, which catches repeats that the set
            // comparison alone would hide.
            EXPECT_TRUE (found.insert ((int) item["id"]).second) << "repeated item id " << (int) item["id"];
            // The block keeps eight characters per name; longer or repeated names would blur.
            const auto name = item["name"].toString();
            EXPECT_LE (name.length(), 8) << name;
            EXPECT_TRUE (names.insert (name).second) << "repeated name " << name;
        }
    EXPECT_EQ (found, expected);
}
} // namespace
