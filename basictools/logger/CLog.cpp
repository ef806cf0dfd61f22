/*
 * Configures and runs the process-wide logger. The constructors choose the logger folder, start
 * the flusher thread of the inherited buffers, and then read "log.conf" into category thresholds
 * and an output file name. When a file is named, standard output is pointed at it, so the
 * flusher's printing lands in the file. A record is filtered by isWritten, formatted on the
 * calling thread by getLogMsg, cut to kMaxRecordLength and copied into that thread's ring by
 * WriteDataInBuffer. The destructor stops the flusher before it gives standard output back its
 * previous buffer.
 */
#include "CLog.h"

#include <cstdlib>
#include <ctime>
#include <iomanip>
#include <iostream>

#if defined (_WIN32)
 #include <processthreadsapi.h>
#else
 #include <sys/syscall.h>
 #include <unistd.h>
#endif

// Must stay in ELogLevel order, because getLogMsg and getLogLevelId index it by the level's value:
// LogDebug (0) is "debug" and LogAssert (6) is "assert".
const char* const DicoLog[7] = { "debug", "info", "notice", "warning", "error", "except", "assert" };

namespace
{
std::string withTrailingSlash (std::string folder)
{
    if (folder.empty() || folder.back() != '/')
        folder += '/';
    return folder;
}

std::string stripLineEnds (std::string text)
{
    std::string out;
    out.reserve (text.size());
    for (char c : text)
        if (c != '\n' && c != '\r')
            out += c;
    return out;
}

/** Reads one configuration line of at most 255 characters. Returns false when nothing could be
    read; sets last when reading must stop after this line (end of file, or a line that was too
    long and got cut). */
bool readConfLine (std::istream& in, std::string& line, bool& last)
{
    // getline sets failbit both when it extracts nothing and when it stores 255 characters before
    // reaching a newline. The gcount check tells these two cases apart.
    char buf[256] = {};
    in.getline (buf, sizeof (buf));
    if (in.fail())
    {
        if (in.gcount() == 0 || in.bad())
            return false;
        line = buf; // longer than the buffer: taken cut, and reading stops
        last = true;
        return true;
    }
    line = buf;
    // A last line without a newline reaches end of file, so it is kept, and reading stops after
    // it.
    last = in.eof();
    return true;
}

long currentThreadId()
{
   #if defined (_WIN32)
    // thread_local caches the id, so each thread asks the system once rather than once per record.
    static thread_local const long id = static_cast<long> (::GetCurrentThreadId());
   #else
    static thread_local const long id = static_cast<long> (::syscall (SYS_gettid));
   #endif
    return id;
}
} // namespace

const std::string& kDefault_Dir()
{
    // Runs once, as a function-local static, so later changes to the environment are not seen. A
    // relative value is ignored and the platform default is used instead.
    static const std::string dir = []
    {
        const auto fromEnv = juce::SystemStats::getEnvironmentVariable ("TANDREL_LOG_DIR", {});
        if (fromEnv.isNotEmpty() && juce::File::isAbsolutePath (fromEnv))
            return withTrailingSlash (juce::File (fromEnv).getFullPathName().toStdString());

       #if defined (_WIN32)
        return std::string ("C:\\ProgramData\\Orvalen\\");
       #else
        const auto xdg = juce::SystemStats::getEnvironmentVariable ("XDG_STATE_HOME", {});
        const juce::File base = (xdg.isNotEmpty() && juce::File::isAbsolutePath (xdg))
                                    ? juce::File (xdg)
                                    : juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (".local/state");
        return withTrailingSlash (base.getChildFile ("Orvalen").getFullPathName().toStdString());
       #endif
    }();
    return dir;
}

CLog::CLog()
{
    start (kDefault_Dir());
}

CLog::CLog (const std::string& configFolder)
{
    start (configFolder);
}

CLog::~CLog()
{
    // The flusher is stopped first so that its final pass still prints into the log file. Standard
    // output then gets its old buffer back before outputFile is closed.
    StopWorkingThread();
    PrintLine ("#### Log engine destruction.");

    if (previousStdoutBuffer != nullptr)
    {
        WithOutputLock ([this]
        {
            std::cout.flush();
            std::cout.rdbuf (previousStdoutBuffer);
            previousStdoutBuffer = nullptr;
        });
    }
    outputFile.close();
}

void CLog::start (const std::string& configFolder)
{
    // The trailing slash lets logFolder + "log.conf" and the stamped names in outputPathFor form
    // paths by concatenation.
    logFolder = withTrailingSlash (configFolder);

    PrintLine ("#### Log engine initialization.");
    // Must be set before reloadConf runs, because outputPathFor stamps bare file names with this
    // time and getLogMsg counts elapsed milliseconds from it.
    startTime = std::chrono::system_clock::now();
    StartWorkingThread();
    reloadConf (logFolder + "log.conf");
}

void CLog::checkAndRecordLog (const char* category, ELogLevel level, std::ostringstream& message)
{
    if (! isWritten (category, level))
        return;

    auto record = getLogMsg (category, level, message);
    // The cut can drop the line end. WriteDataInBuffer may shorten the record further, to one byte
    // less than a ring.
    if (record.size() > kMaxRecordLength)
        record.resize (kMaxRecordLength);
    WriteDataInBuffer (record.data(), static_cast<int> (record.size()));
}

std::string CLog::getLogMsg (const char* category, ELogLevel level, std::ostringstream& message)
{
    const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds> (std::chrono::system_clock::now() - startTime).count();
    // A level cast from an out-of-range int prints "?" instead of indexing past DicoLog.
    const char* levelName = (level >= LogDebug && level <= LogAssert) ? DicoLog[level] : "?";

    std::ostringstream record;
    record << std::left << "[LOG] "
           << std::setw (6) << static_cast<long long> (elapsed)
           << " | " << std::setw (5) << currentThreadId()
           << " | " << std::setw (15) << (category != nullptr ? category : "")
           << " | " << std::setw (6) << levelName
           << " | " << message.str() << "\n";
    return record.str();
}

ELogLevel CLog::getLogLevelId (std::string name)
{
    for (int i = LogDebug; i <= LogAssert; ++i)
        if (name == DicoLog[i])
            return static_cast<ELogLevel> (i);

    PrintLine ("Log level " + name + " not existing.");
    // The match is exact and case-sensitive, so "Error" lands here; the category is then written
    // at error and above.
    return LogError;
}

int CLog::getCategoryLevel (const std::string& category) const
{
    const auto found = categories.find (category);
    return found == categories.end() ? -1 : static_cast<int> (found->second);
}

void CLog::parseConfFile (const std::string& path)
{
    std::ifstream in (path);
    if (! in.is_open())
        return;

    std::string line;
    bool last = false;

    // A file with one line or none leaves no output file and no categories, so nothing is logged.
    if (! readConfLine (in, line, last) || last) // line 1: free text
        return;

    if (! readConfLine (in, line, last))
        return;
    outputFileName = stripLineEnds (line);
    PrintLine ("## Output File : " + outputFileName);
    if (last)
        return;

    if (! readConfLine (in, line, last))
        return;
    // atoi gives 0 for text that is not a number, so debug-all is on only when the line starts
    // with a positive number.
    const int debugAll = std::atoi (line.c_str());
    PrintLine ("## Debug All : " + stripLineEnds (line));
    if (last)
        return;

    while (readConfLine (in, line, last))
    {
        const auto entry = stripLineEnds (line);
        const auto blank = entry.find (' ');
        // Without a blank, the whole line serves as both category and level name. For example,
        // "midi" looks up level "midi", which is unknown, so the category gets LogError.
        const auto category = blank == std::string::npos ? entry : entry.substr (0, blank);
        const auto levelName = blank == std::string::npos ? entry : entry.substr (blank + 1);

        const auto threshold = debugAll >= 1 ? LogDebug : getLogLevelId (levelName);
        // emplace keeps an existing entry, so a repeated category keeps its first threshold.
        categories.emplace (category, threshold); // the first line of a category decides

        std::ostringstream echo;
        echo << "## Category : " << std::left << std::setw (12) << category << " level : " << levelName;
        PrintLine (echo.str());

        if (last)
            break;
    }
}

std::string CLog::makeFileStamp (const std::string& ctimeText)
{
    std::string text;
    for (char c : ctimeText)
    {
        if (c == '\n' || c == '\r')
            continue;
        text += (c == ' ') ? '_' : (c == ':') ? '-' : c;
    }

    // "Wed_Mar_19_10-20-30_2014": year to the front, weekday off (its "_" stays).
    const auto lastUnderscore = text.rfind ('_');
    // Text without any space, such as the empty text left when ctime fails, comes back unchanged.
    // Days below 10 are padded by ctime, so "Mar  9" becomes "Mar__9".
    if (lastUnderscore == std::string::npos)
        return text;
    const auto year = text.substr (lastUnderscore + 1);
    text.resize (lastUnderscore);

    const auto firstUnderscore = text.find ('_');
    if (firstUnderscore != std::string::npos)
        text = text.substr (firstUnderscore);
    return year + text;
}

std::string CLog::outputPathFor (const std::string& name) const
{
    // A name with either separator is used as a path exactly as given: it gets no stamp and is not
    // placed in the logger folder.
    if (name.find ('/') != std::string::npos || name.find ('\\') != std::string::npos)
        return name;

    const auto seconds = std::chrono::system_clock::to_time_t (startTime);
    char ctimeText[64] = {};
   #if defined (_WIN32)
    // On failure the stamp is empty and the file becomes "_" + name in the folder.
    if (::ctime_s (ctimeText, sizeof (ctimeText), &seconds) != 0)
   #else
    if (::ctime_r (&seconds, ctimeText) == nullptr)
   #endif
        ctimeText[0] = '\0';

    // For example, folder "/tmp/log/" and name "run.txt" started at the time in the header example
    // give "/tmp/log/_2014_Mar_19_10-20-30run.txt".
    return logFolder + "_" + makeFileStamp (ctimeText) + name;
}

void CLog::reloadConf (const std::string& path)
{
    categories.clear();
    outputFileName.clear();

    WithOutputLock ([] { std::cout << std::left; });
    PrintLine ("## Config File : " + path);

    // Checked here only to choose which lines to print; parseConfFile opens the file again itself.
    if (! std::ifstream (path).is_open())
    {
        PrintLine ("Conf file " + path + " not found.");
    }
    else
    {
        PrintLine ("###################### ");
        PrintLine ("## Log Conf parsing ## ");
        PrintLine ("###################### ");
        parseConfFile (path);
        PrintLine ("###################### ");
    }

    if (! outputFileName.empty())
    {
        const bool bareName = outputFileName.find ('/') == std::string::npos && outputFileName.find ('\\') == std::string::npos;
        outputFileName = outputPathFor (outputFileName);
        PrintLine ("## Final Output File : " + outputFileName);

        // The folder is created only for a bare name under an absolute logger folder. A name given
        // as a path relies on its folder already existing.
        if (bareName && juce::File::isAbsolutePath (logFolder))
            juce::File (juce::String (logFolder)).createDirectory();

        // trunc overwrites the file, but the per-second stamp gives bare names a new file at each
        // start.
        outputFile.open (outputFileName, std::ios::out | std::ios::trunc);
    }

    if (outputFile.is_open())
    {
        WithOutputLock ([this]
        {
            std::cout.flush();
            // The old buffer is kept for the destructor. clear() then resets error flags left by
            // earlier failed writes, so output goes on.
            previousStdoutBuffer = std::cout.rdbuf (outputFile.rdbuf());
            std::cout.clear();
        });
        PrintLine ("#### Stdout redirected to file " + outputFileName);
    }
    else
    {
        // Without a file, records stay on the real standard output.
        PrintLine ("#### Output file not open (" + outputFileName + ")");
    }
}
