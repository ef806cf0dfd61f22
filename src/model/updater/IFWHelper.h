#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace tnv
{
/** What a firmware updater may ask of the update run: sending MIDI to the boot loader and
    moving the progress bar. Called on the update worker thread. */
class IFWHelper
{
public:
    virtual ~IFWHelper() = default;

    /** Sends the message at once on the open boot-loader output. */
    virtual void SendMidiMessage (const juce::MidiMessage& message) = 0;

    /** Moves the progress bar: 0 to 1. */
    virtual void SetProgress (double progress) = 0;

    /** True once the run wants the worker to stop (the progress window is going away): waits
        end at once and the burn fails. */
    virtual bool ShouldStop() const { return false; }
};
} // namespace tnv
