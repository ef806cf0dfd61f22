#include "CThreadCheck.h"

#include <juce_events/juce_events.h>

#include <cstdio>
#include <cstdlib>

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
} // namespace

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
    std::fprintf (stderr, "%s\n", message.c_str());
    std::fflush (stderr);
    std::abort();
}
