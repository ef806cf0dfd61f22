#include "CThreadCheck.h"

#include "CLog.h"

#include <juce_events/juce_events.h>

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <set>

// Set by the build for the builds that look for faults (sanitizers, fuzzing).
#ifndef TANDREL_THREAD_FAULTS_ABORT
 #define TANDREL_THREAD_FAULTS_ABORT 0
#endif

namespace
{
// Set while the process starts, on the thread that runs main(); nothing checks a thread rule
// before main() (a check that did would see no thread here and pass).
const std::thread::id startThread = std::this_thread::get_id();

const char* BaseName (const char* path)
{
    const char* name = path;
    for (const char* c = path; *c != 0; ++c)
        if (*c == '/' || *c == '\\')
            name = c + 1;
    return name;
}

std::atomic<bool> abortOnBrokenRule { TANDREL_THREAD_FAULTS_ABORT != 0 };

/** True the first time a place in the source is given (any thread). */
bool IsFirstAtPlace (const char* file, int line)
{
    static std::mutex mutex;
    static std::set<std::pair<std::string, int>> places;
    const std::lock_guard<std::mutex> lock (mutex);
    return places.emplace (file, line).second;
}
} // namespace

void CThreadCheck::SetAbortOnBrokenRule (bool shouldAbort)
{
    abortOnBrokenRule = shouldAbort;
}

bool CThreadCheck::AbortsOnBrokenRule()
{
    return abortOnBrokenRule;
}

bool CThreadCheck::IsMessageThread()
{
    if (auto* messageManager = juce::MessageManager::getInstanceWithoutCreating())
        return messageManager->isThisTheMessageThread();
    return startThread == std::thread::id() || std::this_thread::get_id() == startThread;
}

void CThreadCheck::Broken (const char* rule, const char* function, const char* file, int line)
{
    const auto message = std::string ("thread rule broken (") + rule + "): " + function + " at "
                         + BaseName (file) + ":" + std::to_string (line);
    if (auto* reporter = CSeam<Reporter>::Installed())
    {
        reporter->Broken (message);
        return;
    }
    if (! abortOnBrokenRule && ! IsFirstAtPlace (file, line))
        return;
    std::fprintf (stderr, "%s\n", message.c_str());
    std::fflush (stderr);
    if (abortOnBrokenRule)
        std::abort();
    TNV_LOG ("common", LogError, message);
}
