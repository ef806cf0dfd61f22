#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

/** Per-thread ring buffers of the logger and the flusher thread that prints them.

    Each logging thread claims one of kNumSlots slots on its first record and from then on copies
    its records into that slot's ring without any lock; when the thread ends, its slot is given
    back and the next new thread may claim it (after the text still in the ring). The flusher
    thread prints what every ring holds on standard output every 200 ms. Everything that reaches
    standard output from the logger (flusher passes and the rare direct prints) goes through one
    output lock; starting and stopping the flusher are serialised by a second lock.

    A writer never waits for the flusher: a thread that writes more than kRingSize bytes between
    two passes overwrites its oldest unprinted text. The ring's bytes are atomics and a writer
    announces the span it is about to overwrite before it copies, so the flusher detects text that
    was overwritten before or while it copied it, drops exactly those bytes and prints in their
    place a line saying how many bytes that ring lost (kLostBytesText).
*/
class CLogBuffers
{
public:
    static constexpr int kNumSlots = 20;
    static constexpr int kRingSize = 10000;
    static constexpr int kFlushIntervalMs = 200;

    /** Start of the line printed where a ring lost text, followed by the slot number, " - ", the
        number of bytes lost and " BYTES LOST.". */
    static constexpr const char* kLostBytesText = "WARNING : LOG RING OVERFLOW IN SLOT ";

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

    /** Positions count every byte ever written into the slot's ring (they never wrap); the byte
        of position p lives at p % kRingSize. */
    struct Slot
    {
        std::atomic<std::thread::id> threadId {};   ///< owner; no thread while the slot is free
        std::atomic<bool> inUse { false };          ///< set by the claim, cleared when the owner ends
        std::atomic<std::int64_t> readPos { 0 };    ///< where the flusher continues (flusher only)
        std::atomic<std::int64_t> writePos { 0 };   ///< end of the published records (owner only)
        std::atomic<std::int64_t> claimPos { 0 };   ///< end of the record being copied (owner only)
    };

    /** The rings (slot i owns bytes i * kRingSize to i * kRingSize + kRingSize - 1), then the
        flusher's scratch area. Atomic bytes: the owner may overwrite text that the flusher reads. */
    std::atomic<char>* buffer = nullptr;
    Slot slots[kNumSlots];
    std::atomic<bool> stopFlag { false };
    std::thread workingThread;

private:
    struct ThreadSlots;

    Slot* findOrClaimSlot();
    void releaseSlot (int index);
    void flushPass();
    void startLocked();
    void stopLocked();

    std::mutex outputMutex;   ///< standard output: flusher passes and direct prints
    std::mutex controlMutex;  ///< start and stop of the flusher
    std::mutex wakeMutex;     ///< pairs with wakeCondition for the pause between passes
    std::condition_variable wakeCondition;
    const std::uint64_t serial;  ///< tells this logger from a later one at the same address
};
