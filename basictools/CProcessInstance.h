#pragma once

#include "CThreadCheck.h"

#include <atomic>
#include <memory>
#include <utility>

/** The one process-wide instance of T: the storage behind every class of the program that has
    static GetInstance() and DeleteInstance() (the device model, the editor, the template list,
    the device catalogue, the command manager, the MIDI communication, the USB MIDI device
    manager). Such a class forwards its statics here and befriends this template when its
    constructor is private.

    The instance is created on first use without a lock: first use and deletion happen on one
    thread (the message thread in the program), and the application deletes each instance at
    shutdown in a fixed order. Creation and deletion check it: the thread of the first
    creation is the one thread they may run on (CThreadCheck reports any other). The pointer is published with release and read
    with acquire, so other threads that are handed the instance later (MIDI input, USB, update
    worker) see it fully built, and Exists() may be asked from any thread. Deletion clears the
    pointer before the object goes, so nothing reaches a half-deleted instance through Get().

    The logger is the one exception: any thread may create it, so it has its own mutex-guarded
    template, CSingleton. */
template <class T>
class CProcessInstance
{
public:
    CProcessInstance() = delete;

    /** The instance; the first call creates it with `new T()`. */
    static T* Get()
    {
        return Get ([] { return std::unique_ptr<T> (new T()); });
    }

    /** The instance; when there is none, `create()` (returning a std::unique_ptr to T or to a
        class derived from it) makes it. */
    template <class Create>
    static T* Get (Create&& create)
    {
        if (auto* p = pointer().load (std::memory_order_acquire))
            return p;

        CheckOwnerThread();
        std::unique_ptr<T> created (create());
        auto* p = created.release();
        pointer().store (p, std::memory_order_release);
        return p;
    }

    /** True when the instance exists (does not create it). */
    static bool Exists() { return pointer().load (std::memory_order_acquire) != nullptr; }

    /** Deletes the instance and clears the pointer; nothing when there is none. */
    static void Delete() { Replace (nullptr); }

    /** Deletes the instance, if any, then makes `replacement` the instance (none when null). */
    static void Replace (std::unique_ptr<T> replacement)
    {
        CheckOwnerThread();
        delete pointer().exchange (nullptr, std::memory_order_acq_rel);
        pointer().store (replacement.release(), std::memory_order_release);
    }

private:
    // Reported under this function's full name, which names T.
    static void CheckOwnerThread()
    {
       #if TANDREL_THREAD_CHECKS
        static std::atomic<std::thread::id> owner {};
       #ifdef __GNUC__
        CThreadCheck::CheckOneThread (owner, "first use and deletion on one thread", __PRETTY_FUNCTION__, __FILE__, __LINE__);
       #else
        CThreadCheck::CheckOneThread (owner, "first use and deletion on one thread", __func__, __FILE__, __LINE__);
       #endif
       #endif
    }

    // A plain owning pointer: an instance still alive at exit is left alone rather than
    // destroyed among the static objects, after the framework has shut down.
    static std::atomic<T*>& pointer()
    {
        static std::atomic<T*> p { nullptr };
        return p;
    }
};
