#pragma once

#include <atomic>
#include <cstddef>
#include <thread>

/** Per-thread ring buffers of the logger and the flusher thread that prints them. */
class CLogBuffers
{
public:
    static constexpr int kNumSlots = 20;
    static constexpr int kRingSize = 10000;

    CLogBuffers();
    ~CLogBuffers();

    void WriteDataInBuffer (const char* data, int length);
    void StartWorkingThread();
    void RunWorkingThread();
    void StopWorkingThread();

protected:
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
};
