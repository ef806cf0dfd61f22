/*
 * Tests the ALSA port directory in three steps: parsing a usbid text into hexadecimal vendor and
 * product ids, reading the client number from a "client-port" identifier, and mapping each listed
 * port through its client's card to that card's usbid file. The mapping test uses lambdas and a
 * temporary folder in place of the system lookups, so it needs no sound hardware. The suite
 * carries the threaded mark, so the ThreadSanitizer stage runs it as well.
 */
#include "linux/AlsaMidiPortDirectory.h"

#include "support/TempFolder.h"
#include "support/ThreadedSuites.h"

#include <gtest/gtest.h>

#include <map>

TANDREL_THREADED_SUITE (AlsaMidiPortDirectory);

TEST (AlsaMidiPortDirectory, ParsesUsbIdTexts)
{
    struct Case
    {
        const char* text;
        bool ok;
        unsigned short vid, pid;
    };
    // Each case gives the text, whether parsing must succeed, and the ids expected on success. Ids
    // are read as hexadecimal, so "abcd" gives 0xABCD. Blanks around the text and a trailing
    // newline are accepted. Five hex digits, a missing half, an empty text or a separator other
    // than ':' fail.
    const Case cases[] = {
        { "1234:abcd\n", true, 0x1234, 0xABCD },
        { "0a1b:00FF", true, 0x0A1B, 0x00FF },
        { "  1:2  ", true, 0x0001, 0x0002 },
        { "12345:0001", false, 0, 0 },   // more than 16 bits
        { "xyz:0001", false, 0, 0 },
        { ":0001", false, 0, 0 },
        { "1234:", false, 0, 0 },
        { "", false, 0, 0 },
        { "1234-5678", false, 0, 0 },
    };
    for (const auto& c : cases)
    {
        unsigned short vid = 0, pid = 0;
        EXPECT_EQ (AlsaMidiPortDirectory::ParseUsbId (c.text, vid, pid), c.ok) << c.text;
        // The ids are compared only on success; after a failure the test does not look at what was
        // left in vid and pid.
        if (c.ok)
        {
            EXPECT_EQ (vid, c.vid) << c.text;
            EXPECT_EQ (pid, c.pid) << c.text;
        }
    }
}

TEST (AlsaMidiPortDirectory, ReadsTheClientOfAnIdentifier)
{
    // A valid identifier is digits, a dash and digits, and the client is the number before the
    // dash, so "128-3" gives 128. A text without both numbers, with a non-digit, starting with the
    // dash, or with a client as large as 99999999 gives -1.
    const std::pair<const char*, int> cases[] = {
        { "20-0", 20 }, { "128-3", 128 }, { "0-0", 0 },
        { "", -1 }, { "-1", -1 }, { "20", -1 }, { "20-", -1 }, { "a-0", -1 }, { "20-x", -1 }, { "99999999-0", -1 },
    };
    for (const auto& [text, client] : cases)
        EXPECT_EQ (AlsaMidiPortDirectory::ClientOfIdentifier (text), client) << text;
}

TEST (AlsaMidiPortDirectory, MapsPortsThroughClientCardAndUsbId)
{
    // The temporary folder is used as lookups.procAsound, the place where the directory reads
    // card<N>/usbid.
    tnv::test::TempFolder proc;
    proc.folder.getChildFile ("card1").createDirectory();
    proc.folder.getChildFile ("card1/usbid").replaceWithText ("1a86:7523\n");
    proc.folder.getChildFile ("card2").createDirectory();
    proc.folder.getChildFile ("card2/usbid").replaceWithText ("garbage");
    proc.folder.getChildFile ("card3").createDirectory(); // a card that is not USB: no usbid file

    // Clients 24 and 28 are on card 1, which has a valid usbid. Client 32 is on card 2, whose
    // usbid does not parse, and 36 is on card 3, which has no usbid. Client 14 is on no card, so
    // the lambda returns -1 for it.
    const std::map<int, int> cardOfClient { { 24, 1 }, { 28, 1 }, { 32, 2 }, { 36, 3 } };
    int cardLookups = 0;

    AlsaMidiPortDirectory::Lookups lookups;
    lookups.listIdentifiers = [] (bool inputs)
    {
        return inputs ? juce::StringArray { "14-0", "24-0", "32-0", "36-0", "28-1", "bogus" }
                      : juce::StringArray { "24-0" };
    };
    lookups.cardOfClient = [&] (int client)
    {
        ++cardLookups;
        auto found = cardOfClient.find (client);
        return found == cardOfClient.end() ? -1 : found->second;
    };
    lookups.procAsound = proc.folder;

    AlsaMidiPortDirectory directory (lookups);
    const auto inputs = directory.ListInputs();
    ASSERT_EQ (inputs.size(), 6u);
    // Inputs keep their listed order. Only 24-0 and 28-1 reach card 1 with a readable usbid, so
    // positions 1 and 4 are USB, each with 1a86:7523. The other four, "bogus" included, are still
    // listed but are not USB.
    const bool expectedUsb[] = { false, true, false, false, true, false };
    for (size_t i = 0; i < inputs.size(); ++i)
    {
        EXPECT_EQ (inputs[i].isUsb, expectedUsb[i]) << "input " << i;
        if (expectedUsb[i])
        {
            EXPECT_EQ (inputs[i].vendorId, 0x1a86);
            EXPECT_EQ (inputs[i].productId, 0x7523);
        }
    }
    // The card lookup runs once for each identifier that yields a client (14, 24, 32, 36 and 28).
    // Card 1 is looked up twice, once for 24 and once for 28, so results are not shared per card.
    EXPECT_EQ (cardLookups, 5); // "bogus" names no client

    // Outputs use the same lookups with inputs set to false. The single 24-0 reaches card 1 and so
    // is USB.
    const auto outputs = directory.ListOutputs();
    ASSERT_EQ (outputs.size(), 1u);
    EXPECT_TRUE (outputs[0].isUsb);
}
