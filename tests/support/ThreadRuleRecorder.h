#pragma once

#include "CThreadCheck.h"

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace tnv::test
{
/** Records every broken thread rule instead of aborting, for its lifetime. */
class ThreadRuleRecorder
{
public:
    ThreadRuleRecorder()
    {
        auto made = std::make_unique<Reporter>();
        reporter = made.get();
        installed = std::make_unique<CThreadCheck::ScopedReporter> (std::move (made));
    }

    /** The messages reported so far, oldest first. */
    std::vector<std::string> Messages() const
    {
        const std::lock_guard<std::mutex> lock (reporter->mutex);
        return reporter->messages;
    }

private:
    struct Reporter : CThreadCheck::Reporter
    {
        void Broken (const std::string& message) override
        {
            const std::lock_guard<std::mutex> lock (mutex);
            messages.push_back (message);
        }

        std::mutex mutex;
        std::vector<std::string> messages;
    };

    Reporter* reporter = nullptr;
    std::unique_ptr<CThreadCheck::ScopedReporter> installed;
};

/** Runs `call` on a thread of its own and waits for it. */
inline void RunOnOtherThread (const std::function<void()>& call)
{
    std::thread thread (call);
    thread.join();
}
} // namespace tnv::test
