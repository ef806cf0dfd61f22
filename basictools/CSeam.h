#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <utility>

/** A replaceable process-wide service of type T: the storage behind every seam of the program
    (the MIDI port backend, the USB MIDI device manager's factory, the pacing of waits, the
    dialogs). The owning class keeps the real service as its fallback and forwards its statics
    here: its Get() is `CSeam<T>::GetOr (real)`, its Install() is `CSeam<T>::Install`.

    Get may be called from any thread: the installed object is published with release and read
    with acquire. Installing is serialised by a mutex, but it deletes the object it replaces, so
    it must happen while no other thread is still using that object (no ports open, no transfer
    running). Tests use Scoped, which installs for its lifetime and then puts back whatever was
    installed before. */
template <class T>
class CSeam
{
public:
    CSeam() = delete;

    /** The installed object, or `fallback` when none is. */
    static T& GetOr (T& fallback)
    {
        auto* p = Installed();
        return p != nullptr ? *p : fallback;
    }

    /** The installed object, or null. */
    static T* Installed() { return pointer().load (std::memory_order_acquire); }

    /** Installs `replacement` (null: none) and deletes what was installed before. */
    static void Install (std::unique_ptr<T> replacement) { Exchange (std::move (replacement)); }

    /** Installs `replacement` (null: none) and hands back what was installed before. */
    static std::unique_ptr<T> Exchange (std::unique_ptr<T> replacement)
    {
        const std::lock_guard<std::mutex> lock (mutex());
        pointer().store (replacement.get(), std::memory_order_release);
        std::swap (owner(), replacement);
        return replacement;
    }

    /** Installs an object for its own lifetime, then restores the previous installation. */
    class Scoped
    {
    public:
        explicit Scoped (std::unique_ptr<T> replacement) : previous (Exchange (std::move (replacement))) {}
        ~Scoped() { Exchange (std::move (previous)); }

        Scoped (const Scoped&) = delete;
        Scoped& operator= (const Scoped&) = delete;

    private:
        std::unique_ptr<T> previous;
    };

private:
    static std::unique_ptr<T>& owner()
    {
        static std::unique_ptr<T> installed;
        return installed;
    }

    static std::atomic<T*>& pointer()
    {
        static std::atomic<T*> p { nullptr };
        return p;
    }

    static std::mutex& mutex()
    {
        static std::mutex m;
        return m;
    }
};
