#include "CLogBuffers.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <iostream>
#include <map>
#include <vector>

#if defined (_WIN32)
 #include <pthread.h>
#endif

namespace
{
constexpr int kScratchOffset = CLogBuffers::kNumSlots * CLogBuffers::kRingSize;
constexpr int kBufferSize = kScratchOffset + CLogBuffers::kRingSize;

/** The loggers alive now, with their serial numbers. Threads that end look their slots up here,
    so a thread outliving its logger touches nothing. Never destroyed: threads may end after the
    static objects are gone. */
struct LiveLoggers
{
    std::mutex mutex;
    std::map<const CLogBuffers*, std::uint64_t> serials;
    std::uint64_t lastSerial = 0;
};

LiveLoggers& liveLoggers()
{
    static auto* loggers = new LiveLoggers();
    return *loggers;
}

std::uint64_t registerLogger (const CLogBuffers* logger)
{
    auto& live = liveLoggers();
    std::lock_guard<std::mutex> lock (live.mutex);
    const auto serial = ++live.lastSerial;
    live.serials[logger] = serial;
    return serial;
}

/** Copies count bytes into the ring from position pos on (wrapping at the ring's end). */
void copyIntoRing (std::atomic<char>* ring, std::int64_t pos, const char* data, int count)
{
    auto index = static_cast<int> (pos % CLogBuffers::kRingSize);
    for (int i = 0; i < count; ++i)
    {
        ring[index].store (data[i], std::memory_order_relaxed);
        if (++index == CLogBuffers::kRingSize)
            index = 0;
    }
}

/** Copies the ring's bytes of positions [from, to) into out. */
void copyFromRing (const std::atomic<char>* ring, std::int64_t from, std::int64_t to, char* out)
{
    auto index = static_cast<int> (from % CLogBuffers::kRingSize);
    for (auto pos = from; pos < to; ++pos)
    {
        *out++ = ring[index].load (std::memory_order_relaxed);
        if (++index == CLogBuffers::kRingSize)
            index = 0;
    }
}
} // namespace

/** The slots the calling thread owns (one per logger it wrote to); given back when it ends. */
struct CLogBuffers::ThreadSlots
{
    struct Owned
    {
        CLogBuffers* logger;
        std::uint64_t serial;
        int slot;
    };

    ~ThreadSlots()
    {
        auto& live = liveLoggers();
        std::lock_guard<std::mutex> lock (live.mutex);
        for (const auto& o : owned)
        {
            const auto it = live.serials.find (o.logger);
            if (it != live.serials.end() && it->second == o.serial)
                o.logger->releaseSlot (o.slot);
        }
    }

    std::vector<Owned> owned;
};

CLogBuffers::CLogBuffers()
    : buffer (new std::atomic<char>[kBufferSize]()),
      serial (registerLogger (this))
{
}

CLogBuffers::~CLogBuffers()
{
    {
        auto& live = liveLoggers();
        std::lock_guard<std::mutex> lock (live.mutex);
        live.serials.erase (this);
    }
    StopWorkingThread();
    delete[] buffer;
}

void CLogBuffers::PrintLine (const std::string& text)
{
    std::lock_guard<std::mutex> lock (outputMutex);
    std::cout.write (text.data(), static_cast<std::streamsize> (text.size()));
    std::cout.put ('\n');
    std::cout.flush();
}

CLogBuffers::Slot* CLogBuffers::findOrClaimSlot()
{
    // The slots this thread owns; given back when it ends (the first use registers the clean-up).
   #if defined (_WIN32)
    // MinGW frees a thread's thread_local storage before it runs the destructors of the objects
    // in it: the slots of an ending thread are given back through a thread-exit key instead.
    static const pthread_key_t key = []
    {
        pthread_key_t k {};
        pthread_key_create (&k, [] (void* owned) { delete static_cast<ThreadSlots*> (owned); });
        return k;
    }();
    auto* owner = static_cast<ThreadSlots*> (pthread_getspecific (key));
    if (owner == nullptr)
    {
        owner = new ThreadSlots();
        pthread_setspecific (key, owner);
    }
    auto& mine = *owner;
   #else
    static thread_local ThreadSlots mine;
   #endif
    for (const auto& o : mine.owned)
        if (o.logger == this && o.serial == serial)
            return &slots[o.slot];

    // Free slots whose ring is empty first, so that a new thread does not share a ring with
    // text of an ended thread that the flusher has yet to print; any free slot after that.
    const auto me = std::this_thread::get_id();
    for (const bool onlyEmpty : { true, false })
    {
        for (int i = 0; i < kNumSlots; ++i)
        {
            auto& slot = slots[i];
            if (slot.inUse.load (std::memory_order_acquire))
                continue;
            if (onlyEmpty && slot.readPos.load (std::memory_order_acquire) != slot.writePos.load (std::memory_order_acquire))
                continue;

            bool expected = false;
            if (slot.inUse.compare_exchange_strong (expected, true, std::memory_order_acq_rel))
            {
                slot.threadId.store (me, std::memory_order_release);
                // An entry of an earlier logger at this address is stale: replace it.
                mine.owned.erase (std::remove_if (mine.owned.begin(), mine.owned.end(),
                                                  [this] (const ThreadSlots::Owned& o) { return o.logger == this; }),
                                  mine.owned.end());
                mine.owned.push_back ({ this, serial, i });
                return &slot;
            }
            // Another thread claimed it just now: it is not ours, go on.
        }
    }
    return nullptr;
}

void CLogBuffers::releaseSlot (int index)
{
    // The owner's positions were last written on its own thread, before it ended; the next
    // claim (acquire) sees them and carries on after the text still waiting in the ring.
    auto& slot = slots[index];
    slot.threadId.store (std::thread::id(), std::memory_order_relaxed);
    slot.inUse.store (false, std::memory_order_release);
}

void CLogBuffers::WriteDataInBuffer (const char* data, int length)
{
    if (data == nullptr || length <= 0)
        return;
    if (length >= kRingSize)
        length = kRingSize - 1;

    if (stopFlag.load (std::memory_order_acquire))
    {
        std::lock_guard<std::mutex> control (controlMutex);
        if (stopFlag.load (std::memory_order_acquire)) // nobody restarted it meanwhile
        {
            PrintLine ("WORKING THREAD NOT RUNNING - RESTART IT.");
            startLocked();
        }
    }

    auto* slot = findOrClaimSlot();
    if (slot == nullptr)
    {
        std::lock_guard<std::mutex> lock (outputMutex);
        std::cout << "WARNING : TOO MANY THREADS ARE WORKING TOGETHER- LOG CAN BE CORRUPTED.\n";
        std::cout.write (data, length);
        std::cout.put ('\n');
        std::cout.flush();
        return;
    }

    auto* ring = buffer + (slot - slots) * kRingSize;
    const auto writePos = slot->writePos.load (std::memory_order_relaxed); // only this thread writes it

    // Announce the span first: a flusher that reads any of the new bytes also sees how far the
    // overwrite may reach (the fences pair with the one after the flusher's copy).
    slot->claimPos.store (writePos + length, std::memory_order_relaxed);
    std::atomic_thread_fence (std::memory_order_release);
    copyIntoRing (ring, writePos, data, length);
    slot->writePos.store (writePos + length, std::memory_order_release);
}

void CLogBuffers::flushPass()
{
    // The scratch area is the flusher's alone; it is written as plain bytes.
    char* scratch = reinterpret_cast<char*> (buffer + kScratchOffset);

    for (int i = 0; i < kNumSlots; ++i)
    {
        // Free slots are looked at too: one may still hold text of a thread that has ended.
        auto& slot = slots[i];
        const auto readPos = slot.readPos.load (std::memory_order_relaxed); // only the flusher writes it
        const auto writePos = slot.writePos.load (std::memory_order_acquire);
        if (readPos == writePos)
            continue;

        // Text older than one ring before writePos is gone already; copy the rest, then drop
        // whatever the owner may have overwritten while it was being copied.
        const auto from = std::max (readPos, writePos - kRingSize);
        const auto* ring = buffer + i * kRingSize;
        copyFromRing (ring, from, writePos, scratch);
        std::atomic_thread_fence (std::memory_order_acquire);
        const auto claimPos = slot.claimPos.load (std::memory_order_relaxed);
        const auto validFrom = std::min (writePos, std::max (from, claimPos - kRingSize));
        slot.readPos.store (writePos, std::memory_order_release);

        const auto lost = validFrom - readPos;
        const char* text = scratch + (validFrom - from);
        const auto length = writePos - validFrom;

        // Printed by length: the ring holds no terminating NUL.
        std::lock_guard<std::mutex> lock (outputMutex);
        if (lost > 0)
            std::cout << kLostBytesText << i << " - " << lost << " BYTES LOST.\n";
        std::cout.write (text, static_cast<std::streamsize> (length));
        std::cout.flush();
    }
}

void CLogBuffers::RunWorkingThread()
{
    for (;;)
    {
        const bool stopRequested = stopFlag.load (std::memory_order_acquire);
        flushPass();
        if (stopRequested)
            return;

        std::unique_lock<std::mutex> lock (wakeMutex);
        wakeCondition.wait_for (lock, std::chrono::milliseconds (kFlushIntervalMs),
                                [this] { return stopFlag.load (std::memory_order_acquire); });
    }
}

void CLogBuffers::StartWorkingThread()
{
    std::lock_guard<std::mutex> control (controlMutex);
    startLocked();
}

void CLogBuffers::StopWorkingThread()
{
    std::lock_guard<std::mutex> control (controlMutex);
    stopLocked();
    PrintLine ("LOG FLUSH DONE");
}

void CLogBuffers::startLocked()
{
    // A flusher that still runs (or ended without being joined) is finished off first, so the
    // thread object is never assigned while joinable.
    if (workingThread.joinable())
        stopLocked();

    PrintLine ("LOG - START THREAD");
    stopFlag.store (false, std::memory_order_release);
    workingThread = std::thread ([this] { RunWorkingThread(); });
}

void CLogBuffers::stopLocked()
{
    {
        std::lock_guard<std::mutex> lock (wakeMutex);
        stopFlag.store (true, std::memory_order_release);
    }
    wakeCondition.notify_all();

    if (workingThread.joinable())
    {
        try
        {
            workingThread.join();
        }
        catch (const std::exception& e)
        {
            PrintLine (std::string ("exception in join log working thread : ") + e.what());
        }
    }

    // No flusher runs now. A record whose copy finished after the flusher's last pass (or one
    // written while no flusher ran) is still printed before the stop is reported.
    flushPass();
}
