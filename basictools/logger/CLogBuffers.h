#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <string>
#include <thread>

/** Per-thread ring buffers of the logger and the flusher thread that prints them.

    Each logging thread claims one of kNumSlots slots on its first record and from then on copies
    its records into that slot's ring without any lock. The flusher thread prints what every ring
    holds on standard output every 200 ms. Everything that reaches standard output from the logger
    (flusher passes and the rare direct prints) goes through one output lock; starting and
    stopping the flusher are serialised by a second lock.
*/
class CLogBuffers
{
public:
    static constexpr int kNumSlots = 20;
    static constexpr int kRingSize = 10000;
    static constexpr int kFlushIntervalMs = 200;

    CLogBuffers();
    ~CLogBuffers();

    CLogBuffers (const CLogBuffers&) = delete;
    CLogBuffers& operator= (const CLogBuffers&) = delete;

    /** Puts one record (at most kRingSize - 1 bytes; longer input is cut) into the calling
        thread's ring. Restarts a stopped flusher first. */
    void WriteDataInBuffer (const char* data, int length);

    /** Starts the flusher (an old one is stopped and joined first). */
    void StartWorkingThread();

    /** The flusher loop: one pass over every ring, then a pause, until asked to stop; after a
        stop request one more complete pass runs. */
    void RunWorkingThread();

    /** Asks the flusher to end after one last full pass, joins it, prints what is still left in
        the rings and then "LOG FLUSH DONE". A second call joins nothing. */
    void StopWorkingThread();

protected:
    /** Prints text and a line end on standard output under the output lock. */
    void PrintLine (const std::string& text);

    /** Runs f under the output lock (for anything else that touches standard output). */
    template <typename F>
    void WithOutputLock (F&& f)
    {
        std::lock_guard<std::mutex> lock (outputMutex);
        f();
    }

    struct Slot
    {
        std::atomic<std::thread::id> threadId {};
        std::atomic<bool> inUse { false };
        std::atomic<std::ptrdiff_t> readPos { 0 };
        std::atomic<std::ptrdiff_t> writePos { 0 };
    };

    char* buffer = nullptr;
    Slot slots[kNumSlots];
    std::atomic<bool> stopFlag { false };
    std::thread workingThread;

private:
    Slot* findOrClaimSlot();
    void flushPass();
    void startLocked();
    void stopLocked();

    std::mutex outputMutex;   ///< standard output: flusher passes and direct prints
    std::mutex controlMutex;  ///< start and stop of the flusher
    std::mutex wakeMutex;     ///< pairs with wakeCondition for the pause between passes
    std::condition_variable wakeCondition;
};
