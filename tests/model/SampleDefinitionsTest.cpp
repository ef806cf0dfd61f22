/*
 * Loads each device definition in the source tree's data folder through the Device singleton and
 * checks the model it builds: name, protocol, memories, supported actions, hardware variants,
 * image, and the ids, sizes and outlines of controls and items. The fixture copies that folder
 * into a temporary folder and points the program's data folder there before each test, restoring
 * the previous folder afterwards, so loading never touches the repository. Each case is loaded in
 * turn into the same singleton.
 */
#include "model/Device.h"
#include "definition/Config.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <set>

using tnv::Device;

namespace
{
/** The program's sample data folder, copied so that nothing in the repository changes. */
class SampleDefinitionsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Saved before anything can fail, so TearDown always restores the folder the rest of the
        // test run expects.
        previousDataDir = tnv::kTNVDataDir();
        const juce::File data = juce::File (TANDREL_SOURCE_DIR).getChildFile ("data");
        ASSERT_TRUE (data.isDirectory());
        ASSERT_TRUE (data.copyDirectoryTo (temp.folder));
        tnv::SetTNVDataDir (temp.folder);
    }

    void TearDown() override { tnv::SetTNVDataDir (previousDataDir); }

    tnv::test::TempFolder temp;
    juce::File previousDataDir;
};
} // namespace

TEST_F (SampleDefinitionsTest, EachDefinitionLoads)
{
    struct Case
    {
        const char* file;
        const char* name;
        const char* protocol;
        int memories;
        bool store, recall, sync;
        std::vector<int> productIds;
        bool updatable;
        bool globalFields;
    };
    const Case cases[] = {
        { "Tessel16.json",  "Tessel 16",  "orvalen_v1", 0, false, false, true, { 1296, 1298 }, true, true },
        { "Quarry8.json",   "Quarry 8",   "orvalen_v2", 8, true,  true,  true, { 544, 545 },   true, true },
        // The Vexor block has no place for global values.
        { "VexorGrid.json", "Vexor Grid", "vexor",      0, true,  false, false, { 768, 770 },  true, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.file);
        // SetDevice replaces the loaded definition in the shared instance, so each case sees only
        // its own file.
        const auto result = Device::GetInstance()->SetDevice (c.file);
        ASSERT_TRUE (result.wasOk()) << result.getErrorMessage();
        auto& d = *Device::GetInstance();

        EXPECT_EQ (d.GetName(), c.name);
        EXPECT_EQ (d.GetProtocolName(), c.protocol);
        EXPECT_NE (d.GetProtocol(), nullptr);
        EXPECT_EQ (d.GetNumMemories(), c.memories);
        EXPECT_EQ (d.Support (Device::STORE), c.store);
        EXPECT_EQ (d.Support (Device::RECALL), c.recall);
        EXPECT_EQ (d.Support (Device::SYNC), c.sync);
        EXPECT_EQ (d.FirmwareUpdateIsPossible(), c.updatable);

        std::vector<int> productIds;
        // Product ids are gathered in the order of the alternatives, so the comparison with the
        // case list checks that order too.
        for (const auto& variant : d.GetAllAlternatives())
        {
            EXPECT_TRUE (variant.valid);
            productIds.push_back (variant.usbProductId);
            if (variant.hasFirmwareUpdater)
            {
                EXPECT_TRUE (variant.firmwareUpdater.valid);
                EXPECT_FALSE (variant.firmwareUpdater.updaterUsbProductIds.empty());
            }
        }
        EXPECT_EQ (productIds, c.productIds);
        EXPECT_FALSE (d.GetAllFamilyMemberIds (false).isEmpty());
        // The image path is relative to the resource folder.
        EXPECT_TRUE (tnv::kResourceDir().getChildFile (d.GetImagePath()).existsAsFile());

        // Well-formed data: dense run-time ids, every control placed with a drawable outline,
        // every item typed with fields.
        std::set<int> controlIds, itemIds;
        for (auto* control : d.GetControls())
        {
            // Failures inside the loop name the control by its definition id.
            SCOPED_TRACE (control->GetId());
            controlIds.insert (control->GetUUId());
            EXPECT_GT (control->GetWidth(), 0);
            EXPECT_GT (control->GetHeight(), 0);
            ASSERT_NE (control->GetShape(), nullptr);
            EXPECT_FALSE (control->GetShape()->GetPath (control->GetWidth(), control->GetHeight()).isEmpty());
            EXPECT_FALSE (control->GetItems().empty());
        }
        for (auto* item : d.GetItems())
        {
            itemIds.insert (item->GetUUId());
            ASSERT_NE (item->GetItemType(), nullptr);
            EXPECT_FALSE (item->GetItemType()->GetFields().empty()) << item->GetId();
            EXPECT_NE (item->GetControl(), nullptr);
        }
        EXPECT_EQ (controlIds.size(), d.GetControls().size());
        // With no duplicates, a smallest id of 0 and a largest of size - 1, the ids are exactly 0
        // to n - 1: three controls must have ids 0, 1 and 2.
        EXPECT_EQ (*controlIds.begin(), 0);
        EXPECT_EQ (*controlIds.rbegin(), (int) d.GetControls().size() - 1);
        EXPECT_EQ (itemIds.size(), d.GetItems().size());
        EXPECT_EQ (*itemIds.begin(), 0);
        EXPECT_EQ (*itemIds.rbegin(), (int) d.GetItems().size() - 1);
        // Only the definitions whose block has room for global values carry global fields.
        EXPECT_EQ (! d.GetGlobalFields().empty(), c.globalFields);
    }
}
