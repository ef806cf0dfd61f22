// Identity check latency against a simulated device that answers at once, beside the protocol
// floor (one request followed by the pause after each outgoing message).

#include "model/Device.h"
#include "model/DevicesInfo.h"
#include "model/protocol/IProtocol.h"
#include "model/MidiCommunication.h"
#include "model/Pacing.h"

#include "UsbMidiDeviceManager.h"
#include "definition/Config.h"
#include "sim/SimulatedMidiService.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace
{
/** Only the identity check is used. */
class BenchProtocol : public tnv::IProtocol
{
public:
    // Every command below succeeds without doing anything. Only the inherited identity check,
    // VerifyConnection, does real work in the measurement.
    juce::Result Set (tnv::Item*, tnv::Field*) override { return juce::Result::ok(); }
    juce::Result SetItem (const tnv::Item*) override { return juce::Result::ok(); }
    juce::Result SetAll() override { return juce::Result::ok(); }
    juce::Result Request (tnv::Item*, tnv::Field*) override { return juce::Result::ok(); }
    juce::Result RequestAll() override { return juce::Result::ok(); }
    juce::Result Store (int) override { return juce::Result::ok(); }
    juce::Result Recall (int) override { return juce::Result::ok(); }
    // Points at a member that always stays 0.
    double* GetProgress() override { return &progress; }
    void ProcessResponse (const juce::MidiMessage&) override {}
    void ProcessMidiMessages (const std::vector<juce::MidiMessage>&) override {}

private:
    double progress = 0.0;
};

// A minimal definition with one alternative, product id 544, the same id that main passes to
// SetConnected. The simulated device is built from this same file once it is written out.
const char* kDefinition = R"({
  "name": "Bench Pad", "imagePath": "", "usbVendorId": 14974, "manufacturerId": "003a7e",
  "familyId": "0802", "productId": "01", "templateExtension": ".bp", "memories": 0,
  "badInquiryMessage": "", "firmwareFormat": "$0.$1.$2", "minFirmware": "",
  "alternatives": [ { "altName": "Bench Pad", "usbProductId": 544, "familyMemberId": "0001" } ],
  "protocol": "none" })";

struct Figures
{
    // All times are in milliseconds.
    double min = 0, median = 0, mean = 0, p95 = 0, max = 0;
    int failures = 0;
};

// Times each VerifyConnection call with the high-resolution millisecond counter. A failed check
// still adds its time to the samples and also increments failures. iterations must be positive,
// since the figures index the sorted samples.
Figures measure (BenchProtocol& protocol, int iterations)
{
    std::vector<double> samples;
    Figures f;
    for (int i = 0; i < iterations; ++i)
    {
        const double start = juce::Time::getMillisecondCounterHiRes();
        const bool ok = protocol.VerifyConnection (false);
        const double elapsed = juce::Time::getMillisecondCounterHiRes() - start;
        if (! ok)
            ++f.failures;
        samples.push_back (elapsed);
    }

    std::sort (samples.begin(), samples.end());
    f.min = samples.front();
    f.max = samples.back();
    // With 300 samples, the median is samples[150] and p95 is samples[(size_t) (299 * 0.95)] =
    // samples[284]. For the 20-run warm-up these are samples[10] and samples[18].
    f.median = samples[samples.size() / 2];
    f.p95 = samples[(size_t) ((double) (samples.size() - 1) * 0.95)];
    double sum = 0;
    for (auto s : samples)
        sum += s;
    f.mean = sum / (double) samples.size();
    return f;
}

void print (const char* label, const Figures& f)
{
    std::printf ("%-34s min %7.3f  median %7.3f  mean %7.3f  p95 %7.3f  max %7.3f ms  (failures %d)\n",
                 label, f.min, f.median, f.mean, f.p95, f.max, f.failures);
}
} // namespace

int main()
{
    juce::ScopedJuceInitialiser_GUI gui;

    // The temporary path becomes a data folder holding Resources/BenchPad.json with an empty ".ui"
    // sibling, and is made the program's data folder before the device or service is set up.
    auto folder = juce::File::createTempFile ("tandrel-bench");
    folder.getChildFile ("Resources").createDirectory();
    folder.getChildFile ("Resources/BenchPad.json").replaceWithText (kDefinition);
    folder.getChildFile ("Resources/BenchPad.ui").replaceWithText ("{}");
    tnv::SetTNVDataDir (folder);

    // The simulated service is installed and the device plugged in before the communication
    // singleton is fetched and the device opened.
    auto service = tnv::sim::SimulatedMidiService::Install();
    service->PlugIn (tnv::sim::SimulatedDevice::FromDefinitionFile (folder.getChildFile ("Resources/BenchPad.json")));

    BenchProtocol protocol;
    // The communication layer gets its protocol from this source, so it is handed the local
    // BenchProtocol whose identity check is timed.
    tnv::MidiCommunication::SetProtocolSource ([&protocol]() -> tnv::IProtocol* { return &protocol; });
    auto* midi = tnv::MidiCommunication::GetInstance();
    auto* device = tnv::Device::GetInstance();
    if (device->SetDevice ("BenchPad.json").failed())
    {
        std::printf ("could not load the bench definition\n");
        return 1;
    }
    // Marks the device connected as the alternative with product id 544 from the definition.
    device->SetConnected (true, 544);

    const auto opened = midi->OpenDevice (false, false);
    if (opened.failed())
    {
        std::printf ("could not open the simulated device: %s\n", opened.getErrorMessage().toRawUTF8());
        return 1;
    }

    constexpr int iterations = 300;
    // Twenty untimed calls first, so first-call costs stay out of the figures; their results are
    // discarded.
    measure (protocol, 20); // warm-up

    std::printf ("Identity check (VerifyConnection) against a zero-latency simulated device, %d runs\n", iterations);
    print ("real pacing", measure (protocol, iterations));
    // The floor assumes one request answered at once, then the fixed pause after sending.
    std::printf ("%-34s %7.3f ms (one request, then the %d ms pause after sending)\n", "protocol floor",
                 (double) tnv::Pacing::kPauseAfterSendMs, tnv::Pacing::kPauseAfterSendMs);
    std::printf ("%-34s %7.3f ms (%d unanswered tries of %d ms)\n", "unanswered check",
                 (double) (tnv::IProtocol::kRequestTries * tnv::IProtocol::kReplyTimeoutMs), tnv::IProtocol::kRequestTries,
                 tnv::IProtocol::kReplyTimeoutMs);

    // NoPausePacing takes the place of the pause after sending, so this second measurement shows
    // the transport alone.
    tnv::Pacing::Install (std::make_unique<tnv::NoPausePacing>());
    print ("without the pause (transport only)", measure (protocol, iterations));
    tnv::Pacing::Install (nullptr);

    // Teardown order: the device is closed before the singletons are deleted, and the protocol
    // source is cleared while `protocol` still exists. The simulated service is uninstalled before
    // the local reference to it is dropped.
    midi->CloseDevice();
    UsbMidiDeviceManager::DeleteInstance();
    tnv::MidiCommunication::DeleteInstance();
    tnv::DevicesInfo::DeleteInstance();
    tnv::MidiCommunication::SetProtocolSource ({});
    tnv::sim::SimulatedMidiService::Uninstall();
    service.reset();
    tnv::Device::DeleteInstance();
    folder.deleteRecursively();
    return 0;
}
