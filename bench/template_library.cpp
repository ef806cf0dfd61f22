// Time to list a user folder of 2,000 templates and to rebuild the template list's rows.
#include "definition/Config.h"
#include "model/Device.h"
#include "model/TemplateList.h"
#include "view/library/TemplateListBox.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace
{
constexpr int kNumTemplates = 2000;
constexpr int kRuns = 20;
constexpr double kGoalMs = 50.0;

// Takes the times by value and sorts the copy; for an even count it returns the upper middle, so
// 20 runs give the 11th smallest.
double MedianMs (std::vector<double> times)
{
    std::sort (times.begin(), times.end());
    return times[times.size() / 2];
}

// Runs the work kRuns times, timing each run on its own, and returns the median.
template <typename Work>
double Measure (Work&& work)
{
    std::vector<double> times;
    for (int run = 0; run < kRuns; ++run)
    {
        const auto start = juce::Time::getMillisecondCounterHiRes();
        work();
        times.push_back (juce::Time::getMillisecondCounterHiRes() - start);
    }
    return MedianMs (times);
}
} // namespace

int main()
{
    juce::ScopedJuceInitialiser_GUI gui;

    auto scratch = juce::File::createTempFile ("tandrel-bench");
    scratch.createDirectory();
    // Set before kResourceDir and kTemplateDir are used, so the definition and the templates are
    // created inside the scratch folder.
    tnv::SetTNVDataDir (scratch);
    tnv::kResourceDir().createDirectory();
    // A minimal definition whose name matches the template folder and the device in each template
    // text, and whose extension matches the .bpt files written below.
    tnv::kResourceDir().getChildFile ("bench.json").replaceWithText (
        R"({ "name": "Bench Pad", "templateExtension": ".bpt", "memories": 4, "fields": [], "controls": [] })");

    int status = 0;
    if (tnv::Device::GetInstance()->SetDevice ("bench.json").failed())
    {
        std::printf ("device definition failed to load\n");
        status = 1;
    }
    else
    {
        // The user folder is named after the device; a Factory subfolder holds one default
        // template.
        const auto user = tnv::kTemplateDir().getChildFile ("Bench Pad");
        const auto factory = user.getChildFile ("Factory");
        factory.createDirectory();
        factory.getChildFile ("Default.bpt").replaceWithText ("{ \"device\": \"Bench Pad\" }");
        // Numbers padded to four digits, e.g. 7 gives "Template 0007.bpt", so name order matches
        // number order.
        for (int i = 0; i < kNumTemplates; ++i)
            user.getChildFile ("Template " + juce::String (i).paddedLeft ('0', 4) + ".bpt").replaceWithText ("{ \"device\": \"Bench Pad\" }");

        auto& templates = *tnv::TemplateList::GetInstance();
        // Each of the 20 runs lists the same unchanged folders again.
        const double listMs = Measure ([&] { templates.Update(); });

        tnv::TemplateListBox list;
        list.setBounds (0, 0, 214, 600);
        list.setVisible (true);
        // Selects id 1,000, half of the template count, before the rows are rebuilt.
        list.SetSelectedId (kNumTemplates / 2, true, false);
        const double rowsMs = Measure ([&] { list.updateContent(); });

        std::printf ("templates: %d user + %d factory, median of %d runs\n", templates.GetNumUser(), templates.GetNumFactory(), kRuns);
        std::printf ("list the template folders:  %8.3f ms  (goal < %.0f ms, ratio %.2f)\n", listMs, kGoalMs, listMs / kGoalMs);
        std::printf ("rebuild the template rows:  %8.3f ms  (goal < %.0f ms, ratio %.2f)\n", rowsMs, kGoalMs, rowsMs / kGoalMs);
    }

    // The singletons are deleted before the scratch folder they read is removed.
    tnv::TemplateList::DeleteInstance();
    tnv::Device::DeleteInstance();
    scratch.deleteRecursively();
    return status;
}
