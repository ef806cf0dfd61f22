/*
 * Keeps a process-wide list of devices and boot loaders as weak pointers, and enters the
 * hand-started loaders on request, either directly or when SIGUSR1 arrives. The signal handler
 * only writes a byte to a pipe. A detached thread reads the pipe and calls HoldButtonsAndReplug,
 * so the boot-loader work runs outside signal context. Expired entries stay in the list and are
 * skipped.
 */
#include "sim/bootloaders/SimBootLoaderHand.h"

#include "CLog.h"

#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#if ! defined (_WIN32)
 #include <cerrno>
 #include <csignal>
 #include <unistd.h>
#endif

namespace tnv::sim
{
namespace
{
    struct Watched
    {
        std::weak_ptr<SimulatedDevice> device;
        std::weak_ptr<SimBootLoader> bootLoader;
    };

    std::mutex& watchedLock()
    {
        static std::mutex lock;
        return lock;
    }

    std::vector<Watched>& watched()
    {
        static std::vector<Watched> list;
        return list;
    }

   #if ! defined (_WIN32)
    int signalPipe[2] = { -1, -1 };

    /** Only writes one byte: all a signal handler may safely do here. */
    void onSignal (int)
    {
        // errno is saved and restored because write may change it while the interrupted code still
        // relies on it.
        const int saved = errno;
        const char byte = 1;
        [[maybe_unused]] const auto written = ::write (signalPipe[1], &byte, 1);
        errno = saved;
    }
   #endif
} // namespace

void SimBootLoaderHand::Add (const std::shared_ptr<SimulatedDevice>& device, const std::shared_ptr<SimBootLoader>& bootLoader)
{
    const std::lock_guard<std::mutex> sl (watchedLock());
    watched().push_back ({ device, bootLoader });
}

void SimBootLoaderHand::HoldButtonsAndReplug()
{
    std::vector<Watched> copy;
    {
        const std::lock_guard<std::mutex> sl (watchedLock());
        // The list is copied so that Enter and logging run without watchedLock held, and Add from
        // another thread does not wait on them.
        copy = watched();
    }

    for (const auto& w : copy)
    {
        const auto device = w.device.lock();
        const auto bootLoader = w.bootLoader.lock();
        // A loader that is already running is skipped, so a repeated signal leaves a device
        // already in its boot loader alone.
        if (device == nullptr || bootLoader == nullptr || bootLoader->EntersOnMessage() || bootLoader->IsActive())
            continue;
        bootLoader->Enter (*device);
        TNV_LOG ("midi", LogNotice, "Simulated ", device->GetName(), " plugged in again with its update buttons held");
    }
}

void SimBootLoaderHand::ListenForSignal()
{
   #if ! defined (_WIN32)
    static std::once_flag once;
    std::call_once (once, []
    {
        if (::pipe (signalPipe) != 0)
            return;

        // The thread is never joined: it waits for signals until the process ends.
        std::thread ([]
        {
            for (;;)
            {
                char byte = 0;
                // Each signal writes one byte, so signals in quick succession each give one call.
                // EINTR retries the read, while end of file or any other error ends the thread.
                const auto n = ::read (signalPipe[0], &byte, 1);
                if (n > 0)
                    HoldButtonsAndReplug();
                else if (! (n < 0 && errno == EINTR))
                    return;
            }
        }).detach();

        // The handler is installed only after the pipe and its reader exist, so a signal never
        // writes to descriptor -1. A failed pipe leaves SIGUSR1 untouched, and call_once makes
        // every later call do nothing.
        struct sigaction action {};
        action.sa_handler = onSignal;
        sigemptyset (&action.sa_mask);
        action.sa_flags = SA_RESTART;
        ::sigaction (SIGUSR1, &action, nullptr);
    });
   #endif
}
} // namespace tnv::sim
