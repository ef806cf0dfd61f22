// The framework's Linux run loop under a pump of the message loop that runs inside one of its
// descriptor callbacks, as a transfer's pacing or a modal loop does. Linux only: not part of the
// Windows test build.
#if defined(__linux__)

#include "model/Pacing.h"

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <fcntl.h>
#include <unistd.h>

#include <functional>
#include <memory>
#include <vector>

// The framework's dispatcher of one pass, as the pacing pump calls it (see model/Pacing.cpp).
namespace juce
{
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace
{
/** A pipe whose read end the run loop watches: its callback empties the pipe, counts the call
    and runs the test's action. */
class WatchedPipe
{
public:
    WatchedPipe()
    {
        if (::pipe2 (fds, O_NONBLOCK | O_CLOEXEC) == 0)
            juce::LinuxEventLoop::registerFdCallback (fds[0], [this] (int) { Drain(); ++calls; if (onReady) onReady(); });
    }

    ~WatchedPipe()
    {
        Unwatch();
        for (auto fd : fds)
            if (fd >= 0)
                ::close (fd);
    }

    bool IsOpen() const { return fds[0] >= 0; }
    void MakeReady() { [[maybe_unused]] const auto written = ::write (fds[1], "x", 1); }
    void Drain()
    {
        char buffer[16];
        while (::read (fds[0], buffer, sizeof (buffer)) > 0)
        {
        }
    }
    void Unwatch()
    {
        if (watched && fds[0] >= 0)
            juce::LinuxEventLoop::unregisterFdCallback (fds[0]);
        watched = false;
    }

    int calls = 0;
    std::function<void()> onReady;

private:
    int fds[2] = { -1, -1 };
    bool watched = true;

    JUCE_DECLARE_NON_COPYABLE (WatchedPipe)
};

/** Runs what is pending, so that a test's pass holds only its own descriptors (bounded: a
    timer of an earlier test may still post now and then). */
void DispatchWhatIsPending()
{
    for (int i = 0; i < 1000 && juce::dispatchNextMessageOnSystemQueue (true); ++i)
    {
    }
}

/** One pass of the loop, as the program's top-level loop runs it; true when it dispatched. */
bool DispatchOnePass() { return juce::dispatchNextMessageOnSystemQueue (true); }

/** The pump of a transfer, nested in a callback. */
void Pump() { tnv::Pacing::Get().PumpMessageLoop (2); }

/** A pass whose callback ran a pump has still dispatched: the top-level loop then looks at its
    quit flag rather than waiting in poll for the next event (a quit that the pump received
    would wait for the next input, which may never come). */
TEST (NestedDispatch, APassThatRanAPumpReportsItsOwnDispatch)
{
    DispatchWhatIsPending();
    WatchedPipe outer;
    ASSERT_TRUE (outer.IsOpen());
    outer.onReady = [] { Pump(); };

    outer.MakeReady();
    EXPECT_TRUE (DispatchOnePass());
    EXPECT_EQ (outer.calls, 1);
}

struct InnerCase
{
    const char* name;
    int innerDescriptors;
};

void PrintTo (const InnerCase& innerCase, std::ostream* os)
{
    *os << innerCase.name;
}

class NestedDispatchUnregistered : public ::testing::TestWithParam<InnerCase>
{
};

/** Two descriptors are ready; the first one's callback pumps, and the pass it pumps runs other
    descriptors' callbacks, the first of which unregisters the second ready descriptor. The outer
    pass then goes on with its own callbacks: the second one is skipped (its callback was
    unregistered), and none of the inner pass's runs twice. With one list shared by all passes,
    the outer pass went on over the inner pass's list: a freed callback or a second call, or
    (when the inner pass had more callbacks) a freed list. */
TEST_P (NestedDispatchUnregistered, TheOuterPassSkipsWhatAnInnerPassUnregistered)
{
    DispatchWhatIsPending();
    WatchedPipe first, second;
    std::vector<std::unique_ptr<WatchedPipe>> inner;
    for (int i = 0; i < GetParam().innerDescriptors; ++i)
        inner.push_back (std::make_unique<WatchedPipe>());
    ASSERT_TRUE (first.IsOpen() && second.IsOpen());
    for (auto& pipe : inner)
        ASSERT_TRUE (pipe->IsOpen());

    inner.front()->onReady = [&second] { second.Unwatch(); };
    first.onReady = [&]
    {
        // The second descriptor was ready when this pass began; it is not by the time the inner
        // pass polls.
        second.Drain();
        for (auto& pipe : inner)
            pipe->MakeReady();
        Pump();
    };

    first.MakeReady();
    second.MakeReady();
    EXPECT_TRUE (DispatchOnePass());

    EXPECT_EQ (first.calls, 1);
    EXPECT_EQ (second.calls, 0);
    for (size_t i = 0; i < inner.size(); ++i)
        EXPECT_EQ (inner[i]->calls, 1) << "inner descriptor " << i;
}

INSTANTIATE_TEST_SUITE_P (Passes, NestedDispatchUnregistered,
                          ::testing::Values (InnerCase { "OneInnerDescriptor", 1 },
                                             InnerCase { "InnerPassLongerThanTheOuter", 24 }),
                          [] (const auto& info) { return std::string (info.param.name); });
} // namespace

#endif
