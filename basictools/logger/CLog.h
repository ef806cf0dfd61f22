#pragma once

#include "CSingleton.h"
#include "CLogBuffers.h"

#include <juce_core/juce_core.h>

#include <chrono>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <string_view>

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

/** The logger folder, ending in a folder separator: the folder named by TANDREL_LOG_DIR when set
    (test runs), else on Windows "C:\ProgramData\Orvalen\", elsewhere "$XDG_STATE_HOME/Orvalen/"
    (or "~/.local/state/Orvalen/"); read once. */
const std::string& kDefault_Dir();

/** The process-wide logger.

    A record is written only when its category is listed in "log.conf" with a threshold at or
    below the record's level. The calling thread formats the record and copies it into its own
    ring; the flusher prints the rings on standard output, which is redirected into the log file
    when the configuration names one.

    Configuration "log.conf" (positional lines): 1 free text; 2 output file name (empty: standard
    output; a bare name becomes "_<stamp><name>" in the logger folder); 3 debug-all switch (1 or
    more: every listed category at debug); 4 and later "category level".
*/
class CLog : public CLogBuffers, public CSingleton<CLog>
{
public:
    /** Reads "log.conf" from kDefault_Dir(). */
    CLog();

    /** Reads "log.conf" from the given folder instead, which also takes log files with a bare
        name (tests). */
    explicit CLog (const std::string& configFolder);

    ~CLog() override;

    /** Streams every part, with nothing between them, into one message and records it. Nothing
        is formatted for a record that would not be written. */
    template <typename... Parts>
    void buildLog (const char* category, ELogLevel level, const Parts&... parts)
    {
        if (! isWritten (category, level))
            return;
        std::ostringstream message;
        (appendPart (message, parts), ...);
        checkAndRecordLog (category, level, message);
    }

    /** True when a record of this category and level would be written. */
    bool isWritten (const char* category, ELogLevel level) const
    {
        if (category == nullptr || categories.empty())
            return false;
        const auto found = categories.find (std::string_view (category));
        return found != categories.end() && found->second <= level;
    }

    /** Records the message when the category is configured at or below level. */
    void checkAndRecordLog (const char* category, ELogLevel level, std::ostringstream& message);

    /** The record: "[LOG] ", milliseconds since start (width 6), thread id (width 5), category
        (width 15), level name (width 6), each after " | ", then " | ", the message and a line end. */
    std::string getLogMsg (const char* category, ELogLevel level, std::ostringstream& message);

    /** Reads the configuration at path, fixes the output file and redirects standard output. */
    void reloadConf (const std::string& path);

    /** Reads the configuration lines into the output file name and the categories. */
    void parseConfFile (const std::string& path);

    /** The level of that exact name; an unknown name gives LogError (and says so). */
    ELogLevel getLogLevelId (std::string name);

    /** The final log file path, empty when records stay on the real standard output. */
    const std::string& getOutputFileName() const { return outputFileName; }

    /** The configured threshold of a category, or -1 when it is not configured. */
    int getCategoryLevel (const std::string& category) const;

    /** The stamp put in front of bare log file names, from a ctime() text:
        "Wed Mar 19 10:20:30 2014\n" gives "2014_Mar_19_10-20-30". */
    static std::string makeFileStamp (const std::string& ctimeText);

    /** Maximum length of a record, line end included. */
    static constexpr size_t kMaxRecordLength = 9999;

private:
    static void appendPart (std::ostringstream& s, const juce::String& p) { s << p.toStdString(); }
    static void appendPart (std::ostringstream& s, const std::string& p)  { s << p; }
    static void appendPart (std::ostringstream& s, const char* p)         { s << (p != nullptr ? p : ""); }
    static void appendPart (std::ostringstream& s, char p)                { s << p; }
    template <typename T>
    static void appendPart (std::ostringstream& s, const T& p)            { s << p; }

    void start (const std::string& configFolder);
    std::string outputPathFor (const std::string& name) const;

    std::map<std::string, ELogLevel, std::less<>> categories;   // looked up without a copy of the name
    std::string outputFileName;
    std::ofstream outputFile;
    std::chrono::system_clock::time_point startTime;

    std::string logFolder;                        ///< ends with '/'
    std::streambuf* previousStdoutBuffer = nullptr;
};

/** Shorthand used throughout the program. */
template <typename... Parts>
inline void TNV_LOG (const char* category, ELogLevel level, const Parts&... parts)
{
    CSingleton<CLog>::getInstance()->buildLog (category, level, parts...);
}
