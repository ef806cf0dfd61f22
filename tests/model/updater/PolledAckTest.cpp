// The acknowledgement that the note and MIDIPlus updaters poll: an answer ends the wait between
// two polls at once, and silence still takes every poll of the time-out.
#include "model/updater/PolledAck.h"

#include "model/Pacing.h"

#include <gtest/gtest.h>

#include <thread>

namespace
{
using tnv::PolledAck;

/** A pacing that lets the boot loader answer (on another thread) while the worker waits between
    two polls, or stays silent; a poll that sleeps without watching for the answer fails. */
class AnsweringPacing : public tnv::NoPausePacing
{
public:
    AnsweringPacing (PolledAck& a, int answerAtWait) : ack (a), answerAt (answerAtWait) {}

    bool WaitForEvent (juce::WaitableEvent& event, int milliseconds) override
    {
        EXPECT_EQ (milliseconds, PolledAck::kPollMs);
        if (++waits == answerAt)
            std::thread ([this] { ack.Record (26); }).join();
        return event.wait (0);
    }

    void Sleep (int) override { ADD_FAILURE() << "a poll slept without watching for the answer"; }

    PolledAck& ack;
    const int answerAt;
    int waits = 0;
};

struct ScopedPacing
{
    explicit ScopedPacing (std::unique_ptr<tnv::Pacing> p) { tnv::Pacing::Install (std::move (p)); }
    ~ScopedPacing() { tnv::Pacing::Install (nullptr); }
};

TEST (PolledAck, AnAnswerEndsTheWaitAtOnceAndSilenceTakesEveryPoll)
{
    struct Case { int answerAtWait; std::optional<int> answer; int waits; };
    for (const auto& c : std::vector<Case> { { 1, 26, 1 }, { 7, 26, 7 }, { 31, {}, 31 }, { 0, {}, 31 } })
    {
        SCOPED_TRACE (c.answerAtWait);
        PolledAck ack;
        auto owned = std::make_unique<AnsweringPacing> (ack, c.answerAtWait);
        auto* pacing = owned.get();
        ScopedPacing scoped (std::move (owned));

        ack.Reset();
        // 30 + 1 polls: an answer during the wait after the last one comes too late.
        EXPECT_EQ (ack.Wait (30, nullptr), c.answer);
        EXPECT_EQ (pacing->waits, c.waits);
    }
}

TEST (PolledAck, ResetForgetsAnAnswerAndItsWakeUp)
{
    PolledAck ack;
    ack.Record (4);
    EXPECT_EQ (ack.WaitForValue (0, nullptr), 4);

    ack.Reset();
    auto owned = std::make_unique<AnsweringPacing> (ack, -1);
    auto* pacing = owned.get();
    ScopedPacing scoped (std::move (owned));
    EXPECT_EQ (ack.Wait (2, nullptr), std::nullopt);
    EXPECT_EQ (pacing->waits, 3);
}
} // namespace
