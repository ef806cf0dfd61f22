// Start-up of the real program on the sample data with every sample device simulated: time from
// the process start to the first painted main window, and resident memory once it shows.
// Needs an X server: run under xvfb-run -a -s "-screen 0 1280x1024x24".
#include "support/ProgramProcess.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cstdio>
#include <fstream>

namespace
{
using namespace tnv::test;
using Clock = std::chrono::steady_clock;

constexpr int kRuns = 5;
constexpr double kGoalSeconds = 0.5;
constexpr double kGoalMegabytes = 60.0;

/** A window may go between two requests (the program re-creates or closes it): ignore that. */
int ignoreXErrors (Display*, XErrorEvent*) { return 0; }

/** Resident memory of a process in MB, from /proc; -1 when unreadable. */
double residentMegabytes (pid_t pid)
{
    // Reads the Linux /proc status file of the process, where the VmRSS line gives resident memory
    // in kB; "VmRSS: 51200 kB" gives 50.0 MB.
    std::ifstream status ("/proc/" + std::to_string (pid) + "/status");
    std::string key;
    while (status >> key)
    {
        if (key == "VmRSS:")
        {
            double kilobytes = 0;
            status >> kilobytes;
            return kilobytes / 1024.0;
        }
        // A line whose first word is not the key is skipped up to its newline, at most 65,536
        // characters.
        status.ignore (1 << 16, '\n');
    }
    // Returned when the file cannot be opened or has no VmRSS line, for example once the process
    // has exited.
    return -1.0;
}

/** One start: seconds to the first painted window and MB resident then; false on failure. */
bool measure (Display* display, const juce::File& data, const juce::File& logs, double& seconds, double& megabytes)
{
    Program program;
    const auto start = Clock::now();
    // The program gets its own data and log folders, every device simulated, and its output
    // written to output.txt in the run's log folder.
    if (! program.start (TANDREL_PROGRAM_PATH,
                         environmentWith ({ { "TANDREL_DATA_DIR", data.getFullPathName().toStdString() },
                                            { "TANDREL_LOG_DIR", logs.getFullPathName().toStdString() },
                                            { "TANDREL_SIMULATED_DEVICES", "*" } }),
                         logs.getChildFile ("output.txt").getFullPathName().toStdString()))
        return false;

    Window window = None;
    int windowsSeen = 0;
    const auto end = start + kStartTimeout;
    // Polls every 2 ms until the timeout passes or the program exits.
    while (Clock::now() < end && program.isRunning())
    {
        // A window other than the one last seen counts as a new one, so each re-creation of the
        // main window raises `windowsSeen`.
        if (const auto found = findWindow (display, program.pid, {}); found != None && found != window)
        {
            window = found;
            ++windowsSeen;
            if (std::getenv ("TANDREL_BENCH_VERBOSE") != nullptr)
                std::printf ("window 0x%lx \"%s\" after %.3f s\n", (unsigned long) found, windowName (display, found).c_str(),
                             std::chrono::duration<double> (Clock::now() - start).count());
        }
        // A window showing more than one colour is taken as painted; a blank window has a single
        // colour.
        if (window != None && distinctColours (display, window) > 1)
            break;
        std::this_thread::sleep_for (std::chrono::milliseconds (2));
    }
    // Fails when no window appeared before the timeout or the program exited first.
    if (window == None || ! program.isRunning())
        return false;
    // Taken at the poll that saw paint, so it can be late by up to one 2 ms sleep plus the polling
    // itself.
    seconds = std::chrono::duration<double> (Clock::now() - start).count();
    megabytes = residentMegabytes (program.pid);
    if (windowsSeen > 1)
        std::printf ("(the main window was re-created %d times while starting)\n", windowsSeen - 1);

    int exitCode = -1;
    // Up to 30 one-second waits for exit, sending another close request after each wait that ends
    // without exit; the run counts as measured either way.
    for (int i = 0; i < 30 && ! program.waitForExit (std::chrono::seconds (1), exitCode); ++i)
        requestClose (display, window);
    return true;
}
} // namespace

int main()
{
    auto display = openDisplay();
    if (display == nullptr)
    {
        std::printf ("No X display: run under xvfb-run -a\n");
        return 1;
    }
    // Replaces the default handler, which would end the process on the errors a vanished window
    // causes.
    XSetErrorHandler (ignoreXErrors);
    XInternAtom (display.get(), "WM_PROTOCOLS", False);
    XInternAtom (display.get(), "WM_DELETE_WINDOW", False);
    XSync (display.get(), False);

    auto scratch = juce::File::createTempFile ("tandrel-startup");
    scratch.createDirectory();
    const auto data = scratch.getChildFile ("data");
    // The program is pointed at this copy, so the source tree's data folder is never handed to it.
    juce::File (TANDREL_SOURCE_DIR).getChildFile ("data").copyDirectoryTo (data);

    std::vector<double> times, memory;
    for (int run = 0; run < kRuns; ++run)
    {
        double seconds = 0, megabytes = 0;
        // A separate log folder per run keeps each run's output.txt.
        const auto logs = scratch.getChildFile ("log" + juce::String (run));
        logs.createDirectory();
        if (! measure (display.get(), data, logs, seconds, megabytes))
        {
            std::printf ("run %d: the program did not show its window\n", run + 1);
            // A failed run is skipped; the medians below cover only the runs that showed a window.
            continue;
        }
        times.push_back (seconds);
        memory.push_back (megabytes);
        std::printf ("run %d: first painted window after %.3f s, resident %.1f MB\n", run + 1, seconds, megabytes);
    }
    scratch.deleteRecursively();
    if (times.empty())
        return 1;

    // Sorted separately, so the median time and median memory may come from different runs; with 4
    // successful runs each median is the third smallest.
    std::sort (times.begin(), times.end());
    std::sort (memory.begin(), memory.end());
    const auto medianTime = times[times.size() / 2];
    const auto medianMemory = memory[memory.size() / 2];
    std::printf ("median start to first painted window: %.3f s (goal < %.1f s, ratio %.2f)\n", medianTime,
                 kGoalSeconds, medianTime / kGoalSeconds);
    std::printf ("median resident memory after start: %.1f MB (goal < %.0f MB, ratio %.2f)\n", medianMemory,
                 kGoalMegabytes, medianMemory / kGoalMegabytes);
    return 0;
}
