#include "CLogBuffers.h"

#include <chrono>
#include <cstring>
#include <exception>
#include <iostream>

namespace
{
constexpr int kScratchOffset = CLogBuffers::kNumSlots * CLogBuffers::kRingSize;
constexpr int kBufferSize = kScratchOffset + CLogBuffers::kRingSize;
} // namespace

CLogBuffers::CLogBuffers()
    : buffer (new char[kBufferSize]())
{
}

CLogBuffers::~CLogBuffers()
{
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
    const auto me = std::this_thread::get_id();
    for (auto& slot : slots)
    {
        if (! slot.inUse.load (std::memory_order_acquire))
        {
            bool expected = false;
            if (slot.inUse.compare_exchange_strong (expected, true, std::memory_order_acq_rel))
            {
                slot.threadId.store (me, std::memory_order_release);
                return &slot;
            }
            // Another thread claimed it just now: it is not ours, go on.
            continue;
        }
        if (slot.threadId.load (std::memory_order_acquire) == me)
            return &slot;
    }
    return nullptr;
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

    char* ring = buffer + (slot - slots) * kRingSize;
    const auto writePos = slot->writePos.load (std::memory_order_relaxed); // only this thread writes it
    std::ptrdiff_t newWritePos = 0;

    if (writePos + length > kRingSize)
    {
        const auto first = kRingSize - writePos;
        std::memcpy (ring + writePos, data, static_cast<size_t> (first));
        std::memcpy (ring, data + first, static_cast<size_t> (length - first));
        newWritePos = writePos + length - kRingSize;
    }
    else
    {
        std::memcpy (ring + writePos, data, static_cast<size_t> (length));
        newWritePos = writePos + length;
    }

    slot->writePos.store (newWritePos, std::memory_order_release);
}

void CLogBuffers::flushPass()
{
    char* scratch = buffer + kScratchOffset;

    for (int i = 0; i < kNumSlots; ++i)
    {
        auto& slot = slots[i];
        if (! slot.inUse.load (std::memory_order_acquire))
            continue;

        const auto readPos = slot.readPos.load (std::memory_order_relaxed); // only the flusher writes it
        const auto writePos = slot.writePos.load (std::memory_order_acquire);
        if (readPos == writePos)
            continue;

        const char* ring = buffer + i * kRingSize;
        std::ptrdiff_t length = 0;
        if (writePos > readPos)
        {
            length = writePos - readPos;
            std::memcpy (scratch, ring + readPos, static_cast<size_t> (length));
        }
        else
        {
            const auto tail = kRingSize - readPos;
            std::memcpy (scratch, ring + readPos, static_cast<size_t> (tail));
            std::memcpy (scratch + tail, ring, static_cast<size_t> (writePos));
            length = tail + writePos;
        }
        slot.readPos.store (writePos, std::memory_order_release);

        // Printed by length: the ring holds no terminating NUL.
        std::lock_guard<std::mutex> lock (outputMutex);
        std::cout.write (scratch, static_cast<std::streamsize> (length));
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
