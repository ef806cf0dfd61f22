#pragma once

#include <juce_core/juce_core.h>
#include <juce_events/juce_events.h>

#include "CSeam.h"

#include <chrono>
#include <memory>

namespace tnv
{
/** The pacing of MIDI traffic: the pause after each outgoing message, the short pumps of the
    message loop between the messages of a transfer, and the waits for replies.

    The real pacing is the default. Benchmarks and tests may install another one (for example
    one without the pause after sending) with Install(); waits keep their meaning in every
    pacing: they return as soon as the event is signalled, or false after the time given. */
class Pacing
{
public:
    /** Pause after each outgoing MIDI message, in milliseconds. */
    static constexpr int kPauseAfterSendMs = 2;

    virtual ~Pacing() = default;

    /** Called on the sending thread after each outgoing message: sleeps kPauseAfterSendMs. */
    virtual void PauseAfterSend();

    /** Runs the message loop for about `milliseconds` when called on the message thread, so the
        user interface stays alive during a transfer; elsewhere it only sleeps that long. */
    virtual void PumpMessageLoop (int milliseconds);

    /** True while the real PumpMessageLoop runs the message loop on the message thread: what
        the loop delivers then runs nested inside the operation that pumps. */
    static bool IsPumping();

    /** Waits at most `milliseconds` for the event; true when it was signalled. */
    virtual bool WaitForEvent (juce::WaitableEvent& event, int milliseconds);

    /** Sleeps `milliseconds` on the calling thread: the polls, pauses and time-outs of the
        firmware updaters. A test pacing may let virtual time pass instead. */
    virtual void Sleep (int milliseconds);

    /** The pacing in use (the real one unless another was installed). */
    static Pacing& Get();

    /** Replaces the pacing in use; null restores the real one. Call while no transfer runs. */
    static void Install (std::unique_ptr<Pacing> pacing);

    /** Installs a pacing for its own lifetime, then restores the previous one (tests). */
    using ScopedInstall = CSeam<Pacing>::Scoped;

protected:
    using Clock = std::chrono::steady_clock;

    /** Sleeps until the deadline and returns at it, never before: it sleeps until a margin
        before the deadline, then spins the rest. */
    static void SleepUntil (Clock::time_point deadline);

private:
    /** The spin margin: the lateness of recent wake-ups plus some headroom, within bounds. The
        upper bound keeps the spinning to a small share of each pause. */
    static Clock::duration SpinMargin();
    /** Sleeps until `wakeAt` (or later) and learns how late it woke. */
    static void SleepAndLearn (Clock::time_point wakeAt);

    static constexpr auto kMinSpinMargin = std::chrono::microseconds (60);
    static constexpr auto kMaxSpinMargin = std::chrono::microseconds (250);
    static constexpr auto kMarginHeadroom = std::chrono::microseconds (40);
    static constexpr long long kLatenessRise = 2;
    static constexpr long long kLatenessFall = 8;
    static constexpr auto kIdleStep = std::chrono::microseconds (500);
};

/** A pacing without the pause after sending and without pumping: waits are unchanged. */
class NoPausePacing : public Pacing
{
public:
    void PauseAfterSend() override {}
    void PumpMessageLoop (int) override {}
};

} // namespace tnv
