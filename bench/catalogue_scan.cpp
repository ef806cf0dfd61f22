// Times the device catalogue's scan of a resource folder holding 500 generated definitions
// (plus their ".ui" siblings, which the scan skips) and prints the figures.

#include "model/DevicesInfo.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace
{
// Each run builds a new catalogue over the same folder. Seven is odd, so times[size / 2] in main
// is the true median, the fourth of seven sorted times.
constexpr int kDefinitions = 500;
constexpr int kRuns = 7;

/** A definition of a plausible size: two alternatives and a few dozen controls. */
juce::String makeDefinition (int n)
{
    juce::String controls;
    // Forty-eight controls on an 8-wide grid. Control c = 19 lands at x = 3 * 40 = 120, y = 2 * 40
    // = 80, and carries items 190 and 191.
    for (int c = 0; c < 48; ++c)
    {
        if (c > 0)
            controls << ",";
        controls << "{\"id\":" << c << ",\"type\":\"encoder\",\"x\":" << (c % 8) * 40 << ",\"y\":" << (c / 8) * 40
                 << ",\"items\":[{\"id\":" << c * 10 << ",\"itemType\":\"cc\"},{\"id\":" << c * 10 + 1 << ",\"itemType\":\"note\"}]}";
    }
    // Product ids step by two, so the two alternatives (pid, pid + 1) of different definitions
    // never collide; for example n = 3 gives 0x1006 and 0x1007. The updater ids sit 0x800 higher,
    // given as one id for the first alternative and as an array for the second.
    const int pid = 0x1000 + n * 2;
    return "{\"name\":\"Generated " + juce::String (n) + "\",\"usbVendorId\":" + juce::String (0x3A7E)
           + ",\"protocol\":\"orvalen_v2\",\"alternatives\":["
             "{\"usbProductId\":" + juce::String (pid) + ",\"firmwareUpdater\":{\"name\":\"midiplus\",\"updaterUsbProductId\":" + juce::String (pid + 0x800) + "}},"
             "{\"usbProductId\":" + juce::String (pid + 1) + ",\"firmwareUpdater\":{\"name\":\"midiplus\",\"updaterUsbProductId\":[" + juce::String (pid + 0x800) + "," + juce::String (pid + 0x801) + "]}}],"
             "\"controls\":[" + controls + "]}";
}
} // namespace

int main()
{
    const auto folder = juce::File::createTempFile ("catalogue-bench");
    folder.createDirectory();

    juce::int64 bytes = 0;
    for (int n = 0; n < kDefinitions; ++n)
    {
        const auto text = makeDefinition (n);
        bytes += text.getNumBytesAsUTF8();
        // Zero padding (Device007) keeps the names in numeric order up to 999. Each definition
        // gets an empty ".ui" sibling for the scan to skip.
        folder.getChildFile ("Device" + juce::String (n).paddedLeft ('0', 3) + ".json").replaceWithText (text);
        folder.getChildFile ("Device" + juce::String (n).paddedLeft ('0', 3) + ".ui").replaceWithText ("{}");
    }

    std::vector<double> times;
    size_t entries = 0;
    for (int run = 0; run < kRuns; ++run)
    {
        const auto start = juce::Time::getMillisecondCounterHiRes();
        // The constructor does the scan, so the timed span covers construction alone. Only the
        // last run's entry count is kept.
        tnv::DevicesInfo catalogue (folder);
        times.push_back (juce::Time::getMillisecondCounterHiRes() - start);
        entries = catalogue.GetSupportedDevices().size();
    }
    folder.deleteRecursively();

    std::sort (times.begin(), times.end());
    std::printf ("catalogue scan: %d definitions (%.1f KiB of JSON), %zu entries\n",
                 kDefinitions, static_cast<double> (bytes) / 1024.0, entries);
    std::printf ("  runs %d: min %.2f ms, median %.2f ms, max %.2f ms (%.3f ms per definition, median)\n",
                 kRuns, times.front(), times[times.size() / 2], times.back(), times[times.size() / 2] / kDefinitions);
    // Exits with 1 unless the scan produced exactly one entry per generated definition.
    return entries == static_cast<size_t> (kDefinitions) ? 0 : 1;
}
