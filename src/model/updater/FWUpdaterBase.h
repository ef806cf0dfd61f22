#pragma once

#include "model/updater/IFWUpdater.h"

namespace tnv
{
/** Common base of the boot-loader protocols: keeps the helper and the file, and sends and
    reports progress only through the helper (nothing while it is null). */
class FWUpdaterBase : public IFWUpdater
{
public:
    void Init (IFWHelper* helper) override { fwHelper = helper; }
    void Term() override {}
    bool SetFile (juce::File newFile) override
    {
        file = newFile;
        return true;
    }

protected:
    void Send (const juce::MidiMessage& message)
    {
        if (fwHelper != nullptr)
            fwHelper->SendMidiMessage (message);
    }

    void Progress (double progress)
    {
        if (fwHelper != nullptr)
            fwHelper->SetProgress (progress);
    }

    bool ShouldStop() const { return fwHelper != nullptr && fwHelper->ShouldStop(); }

    IFWHelper* fwHelper = nullptr;
    juce::File file;
};
} // namespace tnv
