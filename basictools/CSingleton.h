#pragma once

#include <atomic>
#include <memory>
#include <mutex>

/** Lazily created process-wide instance of T, created and deleted under a mutex. */
template <class T>
class CSingleton
{
public:
    virtual ~CSingleton() = default;

    /** Returns the instance, creating it on first use. */
    static T* getInstance()
    {
        if (auto* p = instancePtr().load (std::memory_order_acquire))
            return p;

        std::lock_guard<std::mutex> lock (mMutex);
        if (m_pSingleton == nullptr)
        {
            m_pSingleton.reset (new T());
            instancePtr().store (m_pSingleton.get(), std::memory_order_release);
        }
        return m_pSingleton.get();
    }

    /** True when the instance exists. */
    static bool hasInstance() { return instancePtr().load (std::memory_order_acquire) != nullptr; }

    /** Takes the instance out under the mutex and deletes it. */
    static void deleteInstance()
    {
        std::unique_ptr<T> doomed;
        {
            std::lock_guard<std::mutex> lock (mMutex);
            instancePtr().store (nullptr, std::memory_order_release);
            doomed = std::move (m_pSingleton);
            doomed.reset();
        }
    }

protected:
    static std::unique_ptr<T> m_pSingleton;
    static std::mutex mMutex;

private:
    static std::atomic<T*>& instancePtr()
    {
        static std::atomic<T*> p { nullptr };
        return p;
    }
};

template <class T> std::unique_ptr<T> CSingleton<T>::m_pSingleton;
template <class T> std::mutex CSingleton<T>::mMutex;
