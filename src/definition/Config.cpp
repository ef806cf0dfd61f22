#include "definition/Config.h"
#include "CThreadCheck.h"

namespace tnv
{
namespace
{
/** The data folder: the one named by TANDREL_DATA_DIR when set (test runs), else on Windows the
    system's common application data folder, elsewhere the user's XDG data folder; both with the
    children "Orvalen" and "Tandrel". */
juce::File defaultDataDir()
{
    auto fromEnv = juce::SystemStats::getEnvironmentVariable ("TANDREL_DATA_DIR", {});
    if (fromEnv.isNotEmpty() && juce::File::isAbsolutePath (fromEnv))
        return juce::File (fromEnv);

   #if JUCE_WINDOWS
    return juce::File::getSpecialLocation (juce::File::commonApplicationDataDirectory).getChildFile ("Orvalen").getChildFile ("Tandrel");
   #else
    auto xdg = juce::SystemStats::getEnvironmentVariable ("XDG_DATA_HOME", {});
    juce::File base = (xdg.isNotEmpty() && juce::File::isAbsolutePath (xdg))
                          ? juce::File (xdg)
                          : juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (".local/share");
    return base.getChildFile ("Orvalen").getChildFile ("Tandrel");
   #endif
}

struct Folders
{
    juce::File documents { juce::File::getSpecialLocation (juce::File::userDocumentsDirectory) };
    juce::File data { defaultDataDir() };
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
    TANDREL_ASSERT_MESSAGE_THREAD();
    auto& f = folders();
    f.data = folder;
    f.resources = folder.getChildFile ("Resources");
    f.templates = folder.getChildFile ("Templates");
}
} // namespace tnv
