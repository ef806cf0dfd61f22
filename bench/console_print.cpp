// How many MIDI messages per second the console takes: 100,000 mixed messages printed into a
// visible console, with the relayouts that bursts trigger, and its memory before and after.
#include "view/Look.h"
#include "view/console/MidiConsole.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace
{
constexpr int kMessages = 100000;
// After every 200th message the message loop runs for 1 ms so that queued relayouts happen during
// the burst: 100,000 / 200 gives 500 such runs.
constexpr int kBurst = 200;            // messages between two runs of the message loop
// Only printed beside the result as a ratio; missing it does not change the exit status.
constexpr double kGoalPerSecond = 10000.0;

/** Resident memory of the process, in kB (Linux), or -1. */
long ResidentKb()
{
    // Parses the text after the 6-character "VmRSS:" label with stol, which skips the leading
    // spaces and stops before " kB". Where the file cannot be read, the loop never runs and -1
    // comes back.
    std::ifstream status ("/proc/self/status");
    std::string line;
    while (std::getline (status, line))
        if (line.rfind ("VmRSS:", 0) == 0)
            return std::stol (line.substr (6));
    return -1;
}

std::vector<juce::MidiMessage> MixedMessages()
{
    std::vector<juce::MidiMessage> messages;
    // A 60-byte SysEx: 0xf0 first, 0xf7 last, and the 58 bytes between hold i & 0x7f, that is 1 to
    // 58.
    std::vector<juce::uint8> sysex (60);
    sysex.front() = 0xf0;
    sysex.back() = 0xf7;
    for (size_t i = 1; i + 1 < sysex.size(); ++i)
        sysex[i] = (juce::uint8) (i & 0x7f);

    // Six message kinds, taken in turn by i % 6 in main.
    messages.push_back (juce::MidiMessage::controllerEvent (1, 7, 100));
    messages.push_back (juce::MidiMessage::noteOn (2, 60, (juce::uint8) 90));
    messages.push_back (juce::MidiMessage::noteOff (2, 60));
    messages.push_back (juce::MidiMessage::pitchWheel (3, 9000));
    messages.push_back (juce::MidiMessage (sysex.data(), (int) sysex.size()));
    messages.push_back (juce::MidiMessage::channelPressureChange (4, 20));
    return messages;
}
} // namespace

int main()
{
    juce::ScopedJuceInitialiser_GUI gui;
    tnv::Look look;
    juce::LookAndFeel::setDefaultLookAndFeel (&look);

    const auto messages = MixedMessages();
    {
        tnv::MidiConsole console;
        console.setBounds (0, 0, 1000, 156);
        console.setVisible (true);
        // Called by hand so the console has its layout at this size before the first message
        // arrives.
        console.resized();

        const long before = ResidentKb();
        const auto start = juce::Time::getMillisecondCounterHiRes();
        for (int i = 0; i < kMessages; ++i)
        {
            // The second argument alternates: false for even i, true for odd i.
            console.Print (messages[(size_t) i % messages.size()], (i & 1) != 0);
            if (i % kBurst == kBurst - 1)
                juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
        }
        // Let the last relayout run.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (60);
        // The elapsed time includes the final 60 ms dispatch, so the rate also counts finishing
        // the last relayout.
        const double seconds = (juce::Time::getMillisecondCounterHiRes() - start) / 1000.0;
        const long after = ResidentKb();

        const double perSecond = kMessages / seconds;
        std::printf ("console: %d messages in %.3f s: %.0f messages/s (goal >= %.0f, ratio %.2f)\n",
                     kMessages, seconds, perSecond, kGoalPerSecond, perSecond / kGoalPerSecond);
        std::printf ("console: %d display lines kept; resident memory %ld kB before, %ld kB after (%+ld kB)\n",
                     console.GetTextView().GetNumLines(), before, after, after - before);
    }

    // Cleared before the local look is destroyed, since the default look-and-feel was set to its
    // address.
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
    return 0;
}
