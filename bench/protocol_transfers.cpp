// Whole-configuration transfers of each sample device against zero-latency simulated devices,
// over the real MIDI communication: the elapsed time beside the protocol floor, i.e. the sum
// of the pauses after sending and the message-loop pumps that the protocols require, and the
// process's CPU time beside the elapsed time (the pacing should sleep, not spin).

#include "support/SimProtocolRig.h"

#include "model/Pacing.h"
#include "model/protocol/VexorProtocol.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <cstdio>
#include <sys/resource.h>
#include <functional>
#include <vector>

namespace
{
using tnv::test::SimProtocolRig;

constexpr int kRuns = 5;
constexpr double kSendPauseMs = tnv::Pacing::kPauseAfterSendMs;
constexpr double kRatioGoal = 1.02;
constexpr double kCpuGoalPercent = 25.0;

/** The floor of one transfer: how many send pauses, 1 ms pumps and 2 ms pumps it requires. */
struct Floor
{
    int pauses = 0;
    int pumps1 = 0;
    int pumps2 = 0;

    double Nominal() const { return pauses * kSendPauseMs + pumps1 * 1.0 + pumps2 * 2.0; }
    double With (double pause, double pump1, double pump2) const { return pauses * pause + pumps1 * pump1 + pumps2 * pump2; }
};

struct Figure
{
    const char* device;
    const char* transfer;
    Floor floor;
    std::vector<double> elapsedMs;
    std::vector<double> cpuMs;
};

/** What the pacing in use actually takes per pause and per pump on this machine, now. */
struct Calibration
{
    double pause = 0, pump1 = 0, pump2 = 0;

    static Calibration Measure()
    {
        auto& pacing = tnv::Pacing::Get();
        const auto average = [] (const std::function<void()>& f)
        {
            constexpr int n = 200;
            const double start = juce::Time::getMillisecondCounterHiRes();
            for (int i = 0; i < n; ++i)
                f();
            return (juce::Time::getMillisecondCounterHiRes() - start) / n;
        };
        Calibration c;
        c.pause = average ([&] { pacing.PauseAfterSend(); });
        c.pump1 = average ([&] { pacing.PumpMessageLoop (1); });
        c.pump2 = average ([&] { pacing.PumpMessageLoop (2); });
        return c;
    }
};

double median (std::vector<double> v)
{
    std::sort (v.begin(), v.end());
    return v[v.size() / 2];
}

/** CPU time of the whole process (every thread, user and system), in milliseconds. */
double processCpuMs()
{
    rusage usage {};
    getrusage (RUSAGE_SELF, &usage);
    const auto ms = [] (const timeval& t) { return t.tv_sec * 1000.0 + t.tv_usec / 1000.0; };
    return ms (usage.ru_utime) + ms (usage.ru_stime);
}

/** Runs the transfer once; adds its elapsed and CPU time to the figure. */
void timeOnce (Figure& figure, const std::function<juce::Result()>& transfer)
{
    const double cpuStart = processCpuMs();
    const double start = juce::Time::getMillisecondCounterHiRes();
    const auto result = transfer();
    figure.elapsedMs.push_back (juce::Time::getMillisecondCounterHiRes() - start);
    figure.cpuMs.push_back (processCpuMs() - cpuStart);
    if (result.failed())
        std::printf ("  transfer failed: %s\n", result.getErrorMessage().toRawUTF8());
}

/** Gives every value a distinct data byte, as a template would. */
void fillEditor()
{
    auto* editor = tnv::Editor::GetInstance();
    int k = 0;
    for (const auto& id : editor->GetValueIds())
        editor->SetValue (id.id, id.paramId, id.global, (k++ * 7 + 3) % 16);
}

void perValueDevice (const char* file, std::vector<Figure>& figures)
{
    SimProtocolRig rig (file);
    if (rig.loadResult.failed() || rig.Open().failed())
    {
        std::printf ("%s: cannot open the simulated device\n", file);
        return;
    }
    fillEditor();

    const auto values = tnv::Editor::GetInstance()->GetValueIds();
    const auto& bulk = rig.model->GetBulk();
    int singles = 0;
    for (const auto& v : values)
        if (! bulk.enabled || bulk.paramIds.count (v.paramId) == 0)
            ++singles;
    const int bulkRequests = bulk.enabled ? (int) bulk.paramIds.size() : 0;

    // Write: a send pause and a 2 ms pump per value. Read: a send pause and a 1 ms pump per
    // bulk request and per single request (the replies themselves cost nothing in the floor).
    Figure write { file, "write all", { (int) values.size(), 0, (int) values.size() }, {}, {} };
    Figure read { file, "read all", { bulkRequests + singles, bulkRequests + singles, 0 }, {}, {} };

    auto* protocol = rig.Protocol();
    for (int run = 0; run < kRuns; ++run)
    {
        timeOnce (write, [protocol] { return protocol->SetAll(); });
        timeOnce (read, [protocol] { return protocol->RequestAll(); });
    }
    figures.push_back (write);
    figures.push_back (read);
}

void vexorDevice (const char* file, std::vector<Figure>& figures)
{
    SimProtocolRig rig (file);
    if (rig.loadResult.failed() || rig.Open().failed())
    {
        std::printf ("%s: cannot open the simulated device\n", file);
        return;
    }
    fillEditor();

    const int chunks = (int) ((tnv::VexorProtocol::BuildTemplateBlock().size() + 15) / 16);
    // The start frame and every chunk: a send pause each; a 1 ms pump after each chunk.
    Figure send { file, "block send", { chunks + 1, chunks, 0 }, {}, {} };

    auto* protocol = rig.Protocol();
    for (int run = 0; run < kRuns; ++run)
        timeOnce (send, [protocol] { return protocol->SetAll(); });
    figures.push_back (send);
}
} // namespace

int main()
{
    auto scratch = juce::File::createTempFile ("tandrel-bench");
    scratch.createDirectory();
    setenv ("TANDREL_DATA_DIR", scratch.getChildFile ("data").getFullPathName().toRawUTF8(), 1);
    setenv ("TANDREL_LOG_DIR", scratch.getChildFile ("log").getFullPathName().toRawUTF8(), 1);

    std::vector<Figure> figures;
    Calibration before, after;
    {
        juce::ScopedJuceInitialiser_GUI gui;
        before = Calibration::Measure();
        perValueDevice ("Tessel16.json", figures);
        perValueDevice ("Quarry8.json", figures);
        vexorDevice ("VexorGrid.json", figures);
        after = Calibration::Measure();
    }

    const Calibration measured { (before.pause + after.pause) / 2, (before.pump1 + after.pump1) / 2,
                                 (before.pump2 + after.pump2) / 2 };
    std::printf ("\npacing on this machine: pause after send %.3f ms (nominal %.0f), pump 1 ms %.3f, pump 2 ms %.3f\n",
                 measured.pause, kSendPauseMs, measured.pump1, measured.pump2);

    std::printf ("\n%-16s %-11s %8s %10s %10s %10s %10s %8s %10s %10s %6s\n", "device", "transfer", "messages", "floor ms",
                 "median ms", "best ms", "paced ms", "ratio", "vs paced", "cpu ms", "cpu %");
    bool ratioMet = true;
    bool cpuMet = true;
    for (const auto& f : figures)
    {
        const double med = median (f.elapsedMs);
        const double best = *std::min_element (f.elapsedMs.begin(), f.elapsedMs.end());
        const double floorMs = f.floor.Nominal();
        const double paced = f.floor.With (measured.pause, measured.pump1, measured.pump2);
        const double ratio = med / floorMs;
        double cpu = 0, elapsed = 0;
        for (size_t i = 0; i < f.elapsedMs.size(); ++i)
        {
            cpu += f.cpuMs[i];
            elapsed += f.elapsedMs[i];
        }
        const double cpuShare = 100.0 * cpu / elapsed;
        ratioMet = ratioMet && ratio <= kRatioGoal;
        cpuMet = cpuMet && cpuShare < kCpuGoalPercent;
        std::printf ("%-16s %-11s %8d %10.1f %10.1f %10.1f %10.1f %8.3f %10.3f %10.1f %6.1f\n", f.device, f.transfer,
                     f.floor.pauses, floorMs, med, best, paced, ratio, med / paced, median (f.cpuMs), cpuShare);
    }
    std::printf ("\nfloor: the nominal pauses (%.0f ms after each message) and pumps (2 ms after each set, 1 ms after\n"
                 "each read or chunk) the protocols require; paced: the same pauses and pumps at the durations the\n"
                 "pacing measured above; ratio = median of %d runs / floor (goal <= %.2f: %s); vs paced = median /\n"
                 "paced, the protocols' own share beyond the pacing's accuracy; cpu ms: median CPU time of the\n"
                 "whole process (every thread) per transfer; cpu %%: CPU time / elapsed time over all runs\n"
                 "(goal < %.0f %%: %s).\n",
                 kSendPauseMs, kRuns, kRatioGoal, ratioMet ? "met" : "NOT met", kCpuGoalPercent, cpuMet ? "met" : "NOT met");

    scratch.deleteRecursively();
    return 0;
}
