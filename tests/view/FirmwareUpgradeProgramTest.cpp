// The firmware command of the real program on the simulated MIDI service, driven with the mouse
// and keyboard as a user does, up to the success dialog: one sample device per boot loader, with
// the sample firmware file chosen in the program's file chooser. X11, xdotool and POSIX
// processes: not part of the Windows test build.
#if ! defined (_WIN32)

#include "support/ProgramControl.h"
#include "support/ProgramRun.h"
#include "support/ProgramWindows.h"

#include "sim/bootloaders/SimBootLoader.h"

#include <chrono>
#include <csignal>
#include <thread>

#include <gtest/gtest.h>

namespace tnv::test
{
namespace
{
/** The image a boot loader rebuilds from a firmware file of its kind. */
enum class Image { asIs, paddedPages, afterFirstLine, hexText };

struct Device
{
    const char* simulated;   ///< the name given to the simulated service
    const char* definition;  ///< the name the definition loads as
    const char* file;        ///< the sample file of data/Firmware
    bool byHand;             ///< the boot loader starts by the user's hand, not by a message
    Image image;
};

std::vector<std::uint8_t> expectedImage (const juce::File& file, Image kind)
{
    juce::MemoryBlock block;
    file.loadFileAsData (block);
    std::vector<std::uint8_t> bytes (static_cast<const std::uint8_t*> (block.getData()),
                                     static_cast<const std::uint8_t*> (block.getData()) + block.getSize());
    switch (kind)
    {
        case Image::asIs:
            break;
        case Image::paddedPages:
            bytes.resize ((bytes.size() + 511) / 512 * 512, 0xff);
            break;
        case Image::afterFirstLine:
            bytes.erase (bytes.begin(), std::find (bytes.begin(), bytes.end(), (std::uint8_t) '\n') + 1);
            break;
        case Image::hexText:
        {
            const auto text = file.loadFileAsString();
            bytes.clear();
            for (int i = 0; i + 1 < text.length(); i += 2)
                bytes.push_back ((std::uint8_t) text.substring (i, i + 2).getHexValue32());
            break;
        }
    }
    return bytes;
}

void PrintTo (const Device& device, std::ostream* os)
{
    *os << device.simulated;
}

class FirmwareUpgradeProgram : public ::testing::TestWithParam<Device>, protected ProgramTestBase {};
} // namespace

TEST_P (FirmwareUpgradeProgram, BurnsTheSampleFileUpToTheSuccessDialog)
{
    const auto& device = GetParam();
    // An X server of its own: the test moves the mouse and the keyboard focus, which other
    // program tests running at the same time must not take or be given.
    PrivateDisplay server;
    struct CloseBeforeTheServer
    {
        DisplayPtr& display;
        ~CloseBeforeTheServer()
        {
            display.reset();
            xdotoolDisplay().clear();
        }
    } closeFirst { display };
    display = server.open();
    REQUIRE_DISPLAY (display.get());
    xdotoolDisplay() = server.name;
    ASSERT_TRUE (prepare());

    // The program's control channel tells where its components are on the screen.
    ProgramRun run (temp.folder.getChildFile ("log"), data());
    ControlChannel control (temp.folder.getChildFile ("control"), [&run] { return run.program.isRunning(); }, kStartTimeout);
    ASSERT_TRUE (control.Create());
    run.displayName = server.name;
    ASSERT_TRUE (run.start (device.simulated, "description info\nmidi notice\n", { control.Environment() }));
    ASSERT_TRUE (run.waitForWindow (display.get()));
    ASSERT_TRUE (control.Connect (kStartTimeout)) << run.output().loadFileAsString();
    ASSERT_TRUE (waitForLog (run, juce::String ("loaded: ") + device.definition));

    // The firmware revision button of the device panel, beside its "Firmware Revision: " label,
    // runs the firmware command. The button only takes a click once the device's revision has
    // been read after the load, which may come after the load's log line: a click that opened
    // nothing is given again. While the window a click opens is modal, a repeated click on the
    // window below does nothing.
    const auto clickUntilShown = [&] (juce::Point<int> at, const char* title)
    {
        Window shown = None;
        const auto clickEnd = std::chrono::steady_clock::now() + kStartTimeout;
        while (shown == None && std::chrono::steady_clock::now() < clickEnd)
        {
            if (! clickAt (at))
                return shown;
            const auto shownBy = std::chrono::steady_clock::now() + std::chrono::seconds (3);
            while (shown == None && std::chrono::steady_clock::now() < shownBy)
            {
                shown = findWindow (display.get(), run.program.pid, title);
                if (shown == None)
                    std::this_thread::sleep_for (kPollInterval);
            }
        }
        return shown;
    };
    const auto firmwareButton = control.WaitForWidget ([] (const WindowLayout& w, int i)
    {
        return w.widgets[(size_t) i].className == "juce::TextButton" && w.IsInside (i, "tnv::DevicePanel");
    }, kStartTimeout);
    ASSERT_TRUE (firmwareButton) << "the device panel shows no firmware revision button";
    const Window upgradeWindow = clickUntilShown (firmwareButton->Centre(), "Firmware Upgrade");
    ASSERT_NE (upgradeWindow, (Window) None) << "the window \"Firmware Upgrade\" never showed\n" << run.logFile().loadFileAsString();

    // The firmware upgrade window's Upgrade button; a window that has only just appeared may not
    // take the first click.
    const auto upgradeButton = control.WaitForWidget ([] (const WindowLayout& w, int i)
    {
        return w.title == "Firmware Upgrade" && w.widgets[(size_t) i].className == "juce::TextButton"
               && w.widgets[(size_t) i].text == "Upgrade";
    }, kStartTimeout);
    ASSERT_TRUE (upgradeButton) << "the firmware upgrade window shows no Upgrade button";
    const Window chooser = clickUntilShown (upgradeButton->Centre(), "Please select the firmware file to burn...");
    ASSERT_NE (chooser, (Window) None) << "the window \"Please select the firmware file to burn...\" never showed\n" << run.logFile().loadFileAsString();
    // The framework's own file chooser (no native one on this system): the path typed into its
    // file name box, the text editor of its file browser. Return takes the path (showing the
    // file in its folder), a second Return opens it.
    const auto fileNameBox = control.WaitForWidget ([] (const WindowLayout& w, int i)
    {
        return w.title == "Please select the firmware file to burn..." && w.widgets[(size_t) i].className == "juce::TextEditor"
               && w.IsInside (i, "juce::FileBrowserComponent");
    }, kStartTimeout);
    ASSERT_TRUE (fileNameBox) << "the file chooser shows no file name box";
    ASSERT_TRUE (clickAt (fileNameBox->Centre()));
    const auto firmware = data().getChildFile ("Firmware").getChildFile (device.file);
    ASSERT_TRUE (typeInto (chooser, firmware.getFullPathName()));
    ASSERT_TRUE (typeKey (chooser, "Return"));
    ASSERT_TRUE (typeKey (chooser, "Return"));

    // The confirmation. A boot loader without enter-update message is started by the user's
    // hand meanwhile: the simulated service takes the signal as the device plugged in again
    // with its update buttons held.
    Window confirmation = None;
    ASSERT_TRUE (waitForWindowTitled (display.get(), run, "Enter Firmware Upgrade Mode", true, &confirmation)) << run.logFile().loadFileAsString();
    if (device.byHand)
    {
        ASSERT_EQ (::kill (run.program.pid, SIGUSR1), 0);
        ASSERT_TRUE (waitForLog (run, "plugged in again with its update buttons held"));
    }
    ASSERT_TRUE (typeKey (confirmation, "Return"));

    // The success dialog, captured for a look, then closed with its Ok button's key.
    Window result = None;
    ASSERT_TRUE (waitForWindowTitled (display.get(), run, "Firmware Update Result", true, &result)) << run.logFile().loadFileAsString();
    ASSERT_TRUE (waitForLog (run, "Firmware burn completed."));
    EXPECT_TRUE (saveScreenshot (display.get(), result, juce::String ("firmware_result_") + juce::String (device.simulated).removeCharacters (" ")));
    ASSERT_TRUE (typeKey (result, "Return"));
    EXPECT_TRUE (waitForWindowTitled (display.get(), run, "Firmware Update Result", false));

    // The simulated boot loader rebuilt exactly the file's image.
    const auto image = expectedImage (firmware, device.image);
    EXPECT_TRUE (waitForLog (run, "Simulated boot loader of " + juce::String (device.definition) + ": firmware image of "
                                      + juce::String ((int) image.size()) + " bytes received, FNV-1a "
                                      + juce::String::toHexString ((juce::int64) sim::SimBootLoader::ImageHash (image))));

    EXPECT_EQ (run.closeAndWait (display.get()), 0) << run.output().loadFileAsString();
    const auto log = run.logFile().loadFileAsString();
    EXPECT_FALSE (log.contains ("Error during burn")) << log;
    expectStartAndStopLogged (run);
}

INSTANTIATE_TEST_SUITE_P (
    BootLoaders, FirmwareUpgradeProgram,
    ::testing::Values (Device { "Tessel 16", "Tessel 16", "Tessel16_1.1.0.bin", true, Image::asIs },
                       Device { "Tessel 16 MkII", "Tessel 16", "Tessel16MkII_1.1.0.bin", true, Image::paddedPages },
                       Device { "Quarry 8", "Quarry 8", "Quarry8_v1.1.0.hex", false, Image::hexText },
                       Device { "Vexor Grid", "Vexor Grid", "VexorGrid_1.1.0.vxf", false, Image::afterFirstLine }),
    [] (const auto& info) { return juce::String (info.param.simulated).removeCharacters (" ").toStdString(); });
} // namespace tnv::test

#endif
