#include "definition/Config.h"

namespace tnv
{
namespace
{
juce::File linuxDefaultDataDir()
{
    auto fromEnv = juce::SystemStats::getEnvironmentVariable ("TANDREL_DATA_DIR", {});
    if (fromEnv.isNotEmpty() && juce::File::isAbsolutePath (fromEnv))
        return juce::File (fromEnv);

    auto xdg = juce::SystemStats::getEnvironmentVariable ("XDG_DATA_HOME", {});
    juce::File base = (xdg.isNotEmpty() && juce::File::isAbsolutePath (xdg))
                          ? juce::File (xdg)
                          : juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (".local/share");
    return base.getChildFile ("Orvalen").getChildFile ("Tandrel");
}

struct Folders
{
    juce::File documents { juce::File::getSpecialLocation (juce::File::userDocumentsDirectory) };
    juce::File data { linuxDefaultDataDir() };
    juce::File resources { data.getChildFile ("Resources") };
    juce::File templates { data.getChildFile ("Templates") };
};

Folders& folders()
{
    static Folders f;
    return f;
}
} // namespace

const juce::File& kDocumentsDir() { return folders().documents; }
const juce::File& kTNVDataDir()   { return folders().data; }
const juce::File& kResourceDir()  { return folders().resources; }
const juce::File& kTemplateDir()  { return folders().templates; }

void SetTNVDataDir (const juce::File& folder)
{
    auto& f = folders();
    f.data = folder;
    f.resources = folder.getChildFile ("Resources");
    f.templates = folder.getChildFile ("Templates");
}
} // namespace tnv
