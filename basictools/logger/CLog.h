#pragma once

#include "CSingleton.h"
#include "CLogBuffers.h"

#include <juce_core/juce_core.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>

/** Levels of a log record, lowest first. */
enum ELogLevel
{
    LogDebug = 0,
    LogInfo,
    LogNotice,
    LogWarning,
    LogError,
    LogExcept,
    LogAssert
};

/** Names of the levels, indexed by ELogLevel. */
extern const char* const DicoLog[7];

/** The logger folder, ending in a folder separator. On Linux "$XDG_STATE_HOME/Orvalen/"
    (or "~/.local/state/Orvalen/"), or the folder named by TANDREL_LOG_DIR, read once. */
const std::string& kDefault_Dir();

/** The process-wide logger: records are filtered by the categories of "log.conf", formatted on
    the calling thread and handed to the per-thread rings that the flusher prints. */
class CLog : public CLogBuffers, public CSingleton<CLog>
{
public:
    CLog();
    /** Reads "log.conf" from the given folder instead of kDefault_Dir() (tests). */
    explicit CLog (const std::string& configFolder);
    ~CLog() override;

    template <typename... Parts>
    void buildLog (const char* category, ELogLevel level, const Parts&... parts)
    {
        std::ostringstream message;
        (appendPart (message, parts), ...);
        checkAndRecordLog (category, level, message);
    }

    void checkAndRecordLog (const char* category, ELogLevel level, std::ostringstream& message);
    std::string getLogMsg (const char* category, ELogLevel level, std::ostringstream& message);
    void reloadConf (const std::string& path);
    void parseConfFile (const std::string& path);
    ELogLevel getLogLevelId (std::string name);

private:
    static void appendPart (std::ostringstream& s, const juce::String& p) { s << p.toStdString(); }
    static void appendPart (std::ostringstream& s, const std::string& p)  { s << p; }
    static void appendPart (std::ostringstream& s, const char* p)         { s << (p != nullptr ? p : ""); }
    static void appendPart (std::ostringstream& s, char p)                { s << p; }
    template <typename T>
    static void appendPart (std::ostringstream& s, const T& p)            { s << p; }

    void start (const std::string& configFolder);

    std::map<std::string, ELogLevel> categories;
    std::string outputFileName;
    std::ofstream outputFile;
    std::streambuf* previousStdoutBuffer = nullptr;
    std::chrono::system_clock::time_point startTime;
};

/** Shorthand used throughout the program. */
template <typename... Parts>
inline void TNV_LOG (const char* category, ELogLevel level, const Parts&... parts)
{
    CSingleton<CLog>::getInstance()->buildLog (category, level, parts...);
}
