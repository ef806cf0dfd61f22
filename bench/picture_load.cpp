// Time to build the device picture and the parameter panels for the Vexor sample definition,
// and to switch the item panel between its controls (goal: a switch under one 60 Hz frame).
#include "SampleData.h"

#include "controller/FieldController.h"
#include "controller/NavigationController.h"
#include "model/Device.h"
#include "model/Editor.h"
#include "view/Look.h"
#include "view/panels/GlobalFieldGroup.h"
#include "view/panels/ItemFieldPanel.h"
#include "view/picture/DeviceImageComponent.h"
#include "view/picture/DeviceImagePanel.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace
{
// Subtracts the given start tick count from the current one, converts the difference to seconds,
// then scales by 1000; a start taken 2,500 microseconds earlier gives 2.5.
double Milliseconds (juce::int64 start)
{
    return juce::Time::highResolutionTicksToSeconds (juce::Time::getHighResolutionTicks() - start) * 1000.0;
}

// Collects one timing per step per run; Mean and Max return 0.0 when nothing was added, so a step
// that never ran prints zeros instead of dividing by zero.
struct Figures
{
    std::vector<double> samples;
    void Add (double ms) { samples.push_back (ms); }
    double Mean() const
    {
        double sum = 0;
        for (auto s : samples)
            sum += s;
        return samples.empty() ? 0.0 : sum / (double) samples.size();
    }
    double Max() const { return samples.empty() ? 0.0 : *std::max_element (samples.begin(), samples.end()); }
};
} // namespace

int main (int argc, char** argv)
{
    // The GUI initialiser must exist before any component is built, and it lives until main
    // returns, past the block that destroys the components.
    juce::ScopedJuceInitialiser_GUI gui;
    tnv::Look look;
    // Set as default before the panels are built so that they draw with it; it is cleared again
    // before `look` is destroyed at the end of main.
    juce::LookAndFeel::setDefaultLookAndFeel (&look);

    // The sample data folder: the first argument, else the source tree's "data".
    const tnv::bench::ScratchSampleData data (argc > 1 ? argv[1] : nullptr);
    if (! data.IsReady())
        return 1;

    int result = 0;
    {
        // Wiring order: the field controller gets its three views and navigation gets the picture
        // component and the controller before any content call below uses them.
        tnv::FieldController fields;
        tnv::NavigationController navigation;
        tnv::GlobalFieldGroup group (&fields);
        tnv::ItemFieldPanel panel (&fields);
        tnv::DeviceImagePanel picture (&navigation, &fields, &fields, &fields);
        fields.SetView (&group, &panel, &picture);
        navigation.SetView (picture.GetDeviceImageComponent());
        navigation.SetFieldController (&fields);
        // Non-zero sizes give the components real bounds, so the build and switch steps lay out as
        // they would on screen.
        group.setSize (250, 600);
        panel.setSize (900, 200);
        picture.setSize (1000, 600);

        constexpr int rounds = 5;
        Figures load, build, update, switches;
        // Each round reloads the definition into the same Device singleton; a failed load sets
        // `result` and ends the loop at once.
        for (int round = 0; round < rounds && result == 0; ++round)
        {
            auto start = juce::Time::getHighResolutionTicks();
            auto* device = tnv::Device::GetInstance();
            if (device->SetDevice ("VexorGrid.json").failed())
            {
                std::fprintf (stderr, "The Vexor sample definition did not load\n");
                result = 1;
                break;
            }
            // The value map is built from the new item table and global fields, and is timed with
            // the load as one step.
            tnv::Editor::GetInstance()->CreateValueMap (device->GetItemTable(), device->GetGlobalFields());
            load.Add (Milliseconds (start));

            start = juce::Time::getHighResolutionTicks();
            fields.SetGlobalFieldContent();
            navigation.SetViewContent();
            build.Add (Milliseconds (start));

            start = juce::Time::getHighResolutionTicks();
            fields.UpdateViewContent();
            update.Add (Milliseconds (start));

            // One switch per control per round, so with N controls the switch figures hold 5 × N
            // samples, and Max is the slowest single switch.
            for (auto* control : device->GetControls())
            {
                start = juce::Time::getHighResolutionTicks();
                picture.GetDeviceImageComponent()->Select (control);
                fields.SetItemFieldContent (control, nullptr);
                switches.Add (Milliseconds (start));
            }
        }

        if (result == 0)
        {
            std::printf ("Vexor sample: %d controls, %d items, %d picture editors\n",
                         (int) tnv::Device::GetInstance()->GetControls().size(),
                         (int) tnv::Device::GetInstance()->GetItems().size(),
                         (int) picture.GetDeviceImageComponent()->GetPictureEditors().size());
            std::printf ("%-34s %10s %10s\n", "step", "mean ms", "max ms");
            std::printf ("%-34s %10.3f %10.3f\n", "load definition and value map", load.Mean(), load.Max());
            std::printf ("%-34s %10.3f %10.3f\n", "build picture and panels", build.Mean(), build.Max());
            std::printf ("%-34s %10.3f %10.3f\n", "refresh every value view", update.Mean(), update.Max());
            std::printf ("%-34s %10.3f %10.3f\n", "switch to another control", switches.Mean(), switches.Max());
            // Above 1 means the slowest switch missed the goal; a worst switch of 20 ms prints
            // 1.250.
            std::printf ("control switch, worst case / 16 ms goal: %.3f\n", switches.Max() / 16.0);
        }
        panel.Reset();
    }

    // Cleared before `look` goes out of scope; the singletons are deleted only after the
    // components that used them are gone.
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
    tnv::Device::DeleteInstance();
    tnv::Editor::DeleteInstance();
    return result;
}
