// Whole-configuration transfers of each sample device against zero-latency simulated devices,
// over the real MIDI communication: the elapsed time beside the protocol floor, i.e. the sum
// of the pauses after sending and the message-loop pumps that the protocols require.

#include "support/SimProtocolRig.h"

#include "model/Pacing.h"
#include "model/VexorProtocol.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace
{
using tnv::test::SimProtocolRig;

constexpr int kRuns = 5;
constexpr double kSendPauseMs = tnv::Pacing::kPauseAfterSendMs;

struct Figure
{
    const char* device;
    const char* transfer;
    int messages;
    double floorMs;
    std::vector<double> elapsedMs;
};

double median (std::vector<double> v)
{
    std::sort (v.begin(), v.end());
    return v[v.size() / 2];
}

double timeOnce (const std::function<juce::Result()>& transfer)
{
    const double start = juce::Time::getMillisecondCounterHiRes();
    const auto result = transfer();
    const double elapsed = juce::Time::getMillisecondCounterHiRes() - start;
    if (result.failed())
        std::printf ("  transfer failed: %s\n", result.getErrorMessage().toRawUTF8());
    return elapsed;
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
    Figure write { rig.model->GetName().toRawUTF8(), "write all", (int) values.size(),
                   (double) values.size() * (kSendPauseMs + 2.0), {} };
    Figure read { rig.model->GetName().toRawUTF8(), "read all", bulkRequests + singles,
                  (double) (bulkRequests + singles) * (kSendPauseMs + 1.0), {} };

    auto* protocol = rig.Protocol();
    for (int run = 0; run < kRuns; ++run)
    {
        write.elapsedMs.push_back (timeOnce ([protocol] { return protocol->SetAll(); }));
        read.elapsedMs.push_back (timeOnce ([protocol] { return protocol->RequestAll(); }));
    }
    write.device = read.device = file;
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
    Figure send { file, "block send", chunks + 1, (double) (chunks + 1) * kSendPauseMs + chunks * 1.0, {} };

    auto* protocol = rig.Protocol();
    for (int run = 0; run < kRuns; ++run)
        send.elapsedMs.push_back (timeOnce ([protocol] { return protocol->SetAll(); }));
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
    {
        juce::ScopedJuceInitialiser_GUI gui;
        perValueDevice ("Tessel16.json", figures);
        perValueDevice ("Quarry8.json", figures);
        vexorDevice ("VexorGrid.json", figures);
    }

    std::printf ("\n%-16s %-11s %8s %12s %12s %12s %8s\n", "device", "transfer", "messages", "floor ms",
                 "median ms", "best ms", "ratio");
    bool withinGoal = true;
    for (const auto& f : figures)
    {
        const double med = median (f.elapsedMs);
        const double best = *std::min_element (f.elapsedMs.begin(), f.elapsedMs.end());
        const double ratio = med / f.floorMs;
        withinGoal = withinGoal && ratio <= 1.05;
        std::printf ("%-16s %-11s %8d %12.1f %12.1f %12.1f %8.3f\n", f.device, f.transfer, f.messages, f.floorMs,
                     med, best, ratio);
    }
    std::printf ("\nratio = median elapsed / floor over %d runs; goal <= 1.05: %s\n", kRuns,
                 withinGoal ? "met" : "NOT met");

    scratch.deleteRecursively();
    return 0;
}
