/*
 * Two helpers turn a firmware file-name pattern into a chooser filter and a name test.
 * UpdaterRunner drives one update, all on the message thread: it chooses and reads the file, has
 * the updater check it, asks the device to reboot, and opens the boot-loader ports with itself as
 * the MIDI callback. It then runs the updater on a progress worker and reports the result. The
 * worker and the MIDI input thread share the burner pointer under burnerLock, and the worker
 * reaches progress through an atomic pointer.
 */
#include "model/updater/UpdaterRunner.h"

#include "model/MidiCommunication.h"
#include "model/TextFile.h"

#include "CLog.h"

namespace tnv
{
namespace
{
    /** The tokens of a pattern: split at ";" outside double quotes, the quotes removed. */
    juce::StringArray patternTokens (const juce::String& pattern)
    {
        juce::StringArray tokens;
        // Quoted tokens keep their semicolons and their quotes. For example, "a;b*.bin";*.syx
        // gives "a;b*.bin" (quotes still on) and *.syx, which is why the quotes are stripped next.
        tokens.addTokens (pattern, ";", "\"");
        for (auto& token : tokens)
            token = token.unquoted();
        return tokens;
    }
} // namespace

juce::String GetExtensions (const juce::String& pattern)
{
    juce::StringArray filters;
    for (const auto& token : patternTokens (pattern))
    {
        // Lower case is used only to find the position. The substring is taken from the original
        // token, so FW_*.BIN gives *.BIN. A token with no "*." is kept whole.
        const int star = token.toLowerCase().lastIndexOf ("*.");
        const auto filter = star >= 0 ? token.substring (star) : token;
        if (! filters.contains (filter, false))
            filters.add (filter);
    }
    return filters.joinIntoString (";");
}

bool MatchFormat (const juce::String& fileName, const juce::String& pattern)
{
    for (const auto& token : patternTokens (pattern))
        if (fileName.matchesWildcard (token, true))
            return true;
    return false;
}

//==============================================================================
std::atomic<int> UpdaterRunner::burning { 0 };

UpdaterRunner::UpdaterRunner (IDevManager* manager) : devManager (manager)
{
}

UpdaterRunner::~UpdaterRunner()
{
    MidiCommunication::GetInstance()->CloseDevice();
}

void UpdaterRunner::Burn (IDevManager* devManager, juce::File file)
{
    if (devManager == nullptr)
        return;

    // The runner lives on the stack for the whole update, which covers the time it is registered
    // as the boot loader's MIDI callback.
    UpdaterRunner runner (devManager);
    runner.runBurn (file);
    MidiCommunication::GetInstance()->CloseDevice();
}

void UpdaterRunner::runBurn (juce::File chosen)
{
    auto& dialogs = Dialogs::Get();
    auto* midi = MidiCommunication::GetInstance();
    const auto pattern = devManager->GetFWFilePattern();

    file = chosen;
    // A default-constructed File means no file was given, so the user chooses one.
    if (file == juce::File())
    {
        const auto files = dialogs.ChooseFilesToOpen (kChooserTitle, juce::File::getSpecialLocation (juce::File::userHomeDirectory),
                                                      GetExtensions (pattern), false);
        if (files.isEmpty())
            return;
        file = files.getFirst();
    }

    // The name is tested before any byte is read, so a file of the wrong kind is refused without
    // being opened.
    if (! file.existsAsFile() || ! MatchFormat (file.getFileName(), pattern))
    {
        dialogs.ShowError (kErrorTitle, "Firmware files must fit this format: " + pattern);
        return;
    }

    TNV_LOG ("midi", LogInfo, "Selected file: ", file.getFileName());

    // The file is read once: the updater checks these bytes before the device hears anything
    // (a file it would refuse must not leave the device waiting in its boot loader), and the
    // burn writes the same bytes, whatever happens to the file meanwhile.
    const auto read = TextFile::ReadData (file, TextFile::kFirmwareLimit, firmware);
    if (read != TextFile::Outcome::read)
    {
        refuse (TextFile::Describe (read, file, TextFile::kFirmwareLimit));
        return;
    }

    // A driver may return no updater. Then nothing is checked, and run() later leaves the result
    // as "Undecided", which is shown as a burn error.
    checkedBurner.reset (devManager->CreateBurner());
    if (checkedBurner != nullptr)
    {
        // The updater reads the bytes where they are in firmware. That block is not touched again
        // before the runner ends, so the check and the burn see the same bytes.
        checkedBurner->SetImage (firmware.getData(), firmware.getSize());
        const auto checked = checkedBurner->CheckFirmware();
        if (checked.failed())
        {
            refuse (checked.getErrorMessage());
            return;
        }
    }

    // A failure here is only logged. The device may already be in its boot loader, and the ports
    // that matter are opened below.
    if (! midi->DeviceIsOpened() && midi->OpenDevice (true, true).failed())
        TNV_LOG ("midi", LogWarning, "Can't open device with normal USB Ids. Maybe the device is already in bootloader mode.");

    // The runner is passed as the IFWHelper, so the enter-update message goes out through
    // MidiCommunication.
    devManager->SendEnterUpdate (this);

    const auto question = devManager->GetUserRebootMessage()
                          + "\nClick 'OK' when ready, or 'Cancel' to abort the firmware update.";
    // Cancel maps to 0. Returning here leaves the device's state to the reboot the user was asked
    // to do.
    if (dialogs.Ask (Dialogs::Icon::none, kConfirmTitle, question, { { "OK", 1 }, { "Cancel", 0 } }) == 0)
    {
        TNV_LOG ("midi", LogNotice, "Firmware upgrade cancelled.");
        return;
    }

    // The runner becomes the input callback, so every boot-loader message passes through
    // handleIncomingMidiMessage.
    const auto opened = midi->OpenDeviceForBurn (devManager->GetUpdaterUsbVendorId(), devManager->GetUpdaterUsbProductId(), this);
    if (opened.failed())
    {
        TNV_LOG ("midi", LogError, "Couldn't open device ports. Firmware upgrade aborted.");
        dialogs.ShowError (kErrorTitle, opened.getErrorMessage());
        return;
    }

    TNV_LOG ("midi", LogNotice, "Beginning firmware burn...");
    bool finished = false;
    {
        // The counter goes down in the destructor, so IsBurning turns false however the block is
        // left.
        struct Burning
        {
            Burning() { ++burning; }
            ~Burning() { --burning; }
        } whileBurning;
        finished = dialogs.RunWithProgress (kProgressTitle, false, [this] (Dialogs::Progress& p)
        {
            // progress is set only for the worker's run. Outside it, SetProgress does nothing and
            // ShouldStop returns false.
            progress = &p;
            run();
            progress = nullptr;
        });
    }

    if (! finished)
    {
        TNV_LOG ("midi", LogError, "The burn process has been canceled. Shouldn't happen.");
        dialogs.ShowError (kErrorTitle, "The burn process has been canceled.");
    }
    else if (result.wasOk())
    {
        TNV_LOG ("midi", LogNotice, "Firmware burn completed.");
        dialogs.ShowError (kResultTitle, "The burn process completed without error.\n" + devManager->GetPostUpdateMessage());
    }
    else
    {
        TNV_LOG ("midi", LogError, "Error during burn: ", result.getErrorMessage());
        dialogs.ShowError (kErrorTitle, "There was an error during the burn process: " + result.getErrorMessage());
    }
}

void UpdaterRunner::refuse (const juce::String& reason)
{
    TNV_LOG ("midi", LogError, "Firmware file refused: ", reason);
    Dialogs::Get().ShowError (kErrorTitle, kRefusedFilePrefix + reason);
}

void UpdaterRunner::run()
{
    // The result starts as a failure, so a run with no updater, or one cut short, is never
    // reported as a success.
    result = juce::Result::fail ("Undecided");

    // The updater that checked the file burns it (a driver that gave none gives none now).
    IFWUpdater* updater = nullptr;
    {
        // The checked updater moves to the raw pointer under the lock that the MIDI input thread
        // also takes. From then on the thread can pass messages to it.
        const std::lock_guard<std::mutex> sl (burnerLock);
        if (burner == nullptr)
            burner = checkedBurner.release();
        updater = burner;
    }
    if (updater == nullptr)
        return;

    updater->Init (this);
    result = updater->Burn();

    // The MIDI input thread hands messages over under the lock: once the pointer is cleared no
    // message reaches the updater, which can then be ended and deleted.
    {
        // Once this clears the pointer, the MIDI input thread can no longer reach the updater, so
        // Term and delete below are not racing an incoming message.
        const std::lock_guard<std::mutex> sl (burnerLock);
        burner = nullptr;
    }
    updater->Term();
    delete updater;
}

void UpdaterRunner::handleIncomingMidiMessage (juce::MidiInput*, const juce::MidiMessage& message)
{
    // The lock is held through HandleMidiMessage, so run() cannot clear and delete the updater
    // while a message is being handled.
    const std::lock_guard<std::mutex> sl (burnerLock);
    if (burner != nullptr)
        burner->HandleMidiMessage (message);
}

void UpdaterRunner::SetProgress (double value)
{
    if (auto* p = progress.load())
        p->SetProgress (value);
}

void UpdaterRunner::SendMidiMessage (const juce::MidiMessage& message)
{
    MidiCommunication::GetInstance()->SendMidiMessage (message);
}

bool UpdaterRunner::ShouldStop() const
{
    auto* p = progress.load();
    return p != nullptr && p->ShouldExit();
}
} // namespace tnv
