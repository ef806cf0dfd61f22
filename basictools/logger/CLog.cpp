// Placeholder implementation: records are dropped until the logger is completed.
#include "CLog.h"

const char* const DicoLog[7] = { "debug", "info", "notice", "warning", "error", "except", "assert" };

const std::string& kDefault_Dir()
{
    static const std::string dir = []
    {
        auto env = juce::SystemStats::getEnvironmentVariable ("TANDREL_LOG_DIR", {});
        juce::File folder = env.isNotEmpty() ? juce::File (env)
                                             : juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (".local/state/Orvalen");
        return folder.getFullPathName().toStdString() + "/";
    }();
    return dir;
}

CLog::CLog() { start (kDefault_Dir()); }
CLog::CLog (const std::string& configFolder) { start (configFolder); }
CLog::~CLog() = default;
void CLog::start (const std::string&) { startTime = std::chrono::system_clock::now(); }
void CLog::checkAndRecordLog (const char*, ELogLevel, std::ostringstream&) {}
std::string CLog::getLogMsg (const char*, ELogLevel, std::ostringstream& m) { return m.str(); }
void CLog::reloadConf (const std::string&) {}
void CLog::parseConfFile (const std::string&) {}
ELogLevel CLog::getLogLevelId (std::string) { return LogError; }
