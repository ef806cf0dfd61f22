#pragma once

#include "model/Dialogs.h"
#include "model/updater/IDevManager.h"

#include <juce_audio_devices/juce_audio_devices.h>

#include <atomic>
#include <memory>
#include <mutex>

namespace tnv
{
/** The chooser filter of a firmware file-name pattern: each ";"-separated token (quotes
    removed) cut to its part from the last "*." on (found in any case), exact duplicates
    dropped, joined with ";". */
juce::String GetExtensions (const juce::String& pattern);

/** True when the file name (no folder) matches a token of the pattern, in any case. */
bool MatchFormat (const juce::String& fileName, const juce::String& pattern);

/** One firmware update: file choice and check (its name, then its contents, read once, by the
    updater's own check), the enter-update message, the user's confirmation, the boot loader's
    MIDI ports, the updater on a worker thread behind a modal progress window, and the result
    dialogs, all through the dialogs seam.

    While the burn runs it is the MIDI input callback of the boot-loader ports and hands every
    message to the updater; no message reaches the updater once the worker has begun ending it. */
class UpdaterRunner : public juce::MidiInputCallback,
                      public IFWHelper
{
public:
    static constexpr const char* kChooserTitle = "Please select the firmware file to burn...";
    static constexpr const char* kProgressTitle = "Upgrading firmware, please wait...";
    static constexpr const char* kErrorTitle = "Firmware Update Error";
    static constexpr const char* kResultTitle = "Firmware Update Result";
    static constexpr const char* kConfirmTitle = "Enter Firmware Upgrade Mode";
    /** Put before the updater's text when its check refuses the chosen file. */
    static constexpr const char* kRefusedFilePrefix = "This firmware file can't be burned: ";

    explicit UpdaterRunner (IDevManager* devManager);
    ~UpdaterRunner() override;

    /** One complete update on the message thread; returns when it is over. Every outcome
        reaches the user through a dialog. An empty file lets the user choose one. */
    static void Burn (IDevManager* devManager, juce::File file);

    /** True while the worker of an update burns a device's firmware: the device is
        half-written until it ends, so the program must not quit meanwhile. */
    static bool IsBurning() noexcept { return burning.load() > 0; }

    void handleIncomingMidiMessage (juce::MidiInput*, const juce::MidiMessage& message) override;
    void SetProgress (double progress) override;
    void SendMidiMessage (const juce::MidiMessage& message) override;
    bool ShouldStop() const override;

private:
    void runBurn (juce::File chosen);
    /** Shows why the chosen file cannot be burnt. */
    void refuse (const juce::String& reason);
    /** The worker's body. */
    void run();

    juce::File file;
    /** The chosen file's bytes, read once: checked, then burnt. */
    juce::MemoryBlock firmware;
    IDevManager* devManager;
    /** The updater that checked the chosen file; the worker burns with it. */
    std::unique_ptr<IFWUpdater> checkedBurner;
    std::mutex burnerLock;
    IFWUpdater* burner = nullptr;
    juce::Result result { juce::Result::fail ({}) };
    std::atomic<Dialogs::Progress*> progress { nullptr };
    /** Burns running (one at a time in the program; a count keeps nested test runs right). */
    static std::atomic<int> burning;

    JUCE_DECLARE_NON_COPYABLE (UpdaterRunner)
};
} // namespace tnv
