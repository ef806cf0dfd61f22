/*
 * Tests the logger CLog and its ring layer CLogBuffers by sending std::cout into a string and
 * reading back what they print. Most CLog tests write a log.conf into a temporary folder, with
 * free text on its first line, the output file name on the second, the debug-all number on the
 * third and "category level" entries after that. They then build a CLog on that folder inside a
 * nested block, so its destruction prints every pending record before the text is checked. Records
 * are read back as "[LOG] " lines whose message follows the last " | ". The CLogBuffers tests
 * write raw bytes from one or more threads and check how stops, ring wrap-around, overflow and
 * slot reuse decide what is printed and in what order.
 */
#include "CLog.h"

#include "support/TempFolder.h"
#include "support/ThreadedSuites.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <iostream>
#include <mutex>
#include <memory>
#include <regex>
#include <sstream>
#include <thread>
#include <vector>

TANDREL_THREADED_SUITE (CLog);
TANDREL_THREADED_SUITE (CLogBuffers);

#if defined (_WIN32)
 #include <processthreadsapi.h>
#else
 #include <unistd.h>
#endif

namespace
{
/** The system's id of the calling thread, as the logger prints it. */
long systemThreadId()
{
   #if defined (_WIN32)
    // Both branches give a long, so RecordFormat can compare its decimal form with the thread
    // column of a record.
    return static_cast<long> (::GetCurrentThreadId());
   #else
    return static_cast<long> (::gettid());
   #endif
}
} // namespace

namespace
{
/** Sends std::cout into a string while alive (the logger restores whatever buffer it found). */
class CoutCapture
{
public:
    // captured is declared before previous, so the string stream is built before its buffer is
    // handed to std::cout here; previous keeps the buffer std::cout had before, for the
    // destructor.
    CoutCapture() : previous (std::cout.rdbuf (captured.rdbuf())) {}
    // Tests build CLog in a block nested inside the capture's lifetime, so the logger's closing
    // lines land in captured before this puts the earlier buffer back.
    ~CoutCapture() { std::cout.rdbuf (previous); }
    std::string text() const { return captured.str(); }

private:
    std::ostringstream captured;
    std::streambuf* previous;
};

/** A logger folder with a "log.conf" made of the given lines (each followed by a line feed). */
struct ConfFolder
{
    // With writeConf false the folder stays without log.conf, which is the "no configuration"
    // case; otherwise each line gets a line feed, so { "x", "" } writes "x\n\n".
    explicit ConfFolder (const std::vector<std::string>& lines, bool writeConf = true)
    {
        if (! writeConf)
            return;
        std::string text;
        for (const auto& l : lines)
            text += l + "\n";
        folder().getChildFile ("log.conf").replaceWithText (text, false, false, nullptr);
    }

    const juce::File& folder() const { return temp.folder; }
    std::string path() const { return temp.folder.getFullPathName().toStdString(); }
    // The file name that tests write as the conf's output line when records should go to a file
    // instead of standard output.
    std::string logFile() const { return temp.folder.getChildFile ("out.log").getFullPathName().toStdString(); }

    tnv::test::TempFolder temp;
};

// Counts matches that may overlap, because the search restarts one character after each hit: "aa"
// occurs twice in "aaa".
size_t countOf (const std::string& text, const std::string& what)
{
    size_t n = 0;
    for (auto pos = text.find (what); pos != std::string::npos; pos = text.find (what, pos + 1))
        ++n;
    return n;
}

/** Every record of the text ("[LOG] ..." lines), message parts only. */
std::vector<std::string> messagesOf (const std::string& text)
{
    std::vector<std::string> messages;
    std::istringstream in (text);
    std::string line;
    while (std::getline (in, line))
    {
        // Only lines that start with "[LOG] " are records; startup, echo and flush lines are
        // skipped.
        if (line.rfind ("[LOG] ", 0) != 0)
            continue;
        // The last " | " separates the message, so a message that itself held " | " would come
        // back as its tail only; the tests using this helper log messages without bars.
        const auto pos = line.rfind (" | ");
        messages.push_back (line.substr (pos + 3));
    }
    return messages;
}

std::string readFile (const std::string& path)
{
    // Standard output ends its lines with CR LF on Windows.
    return juce::File (juce::String (path)).loadFileAsString().replace ("\r\n", "\n").toStdString();
}
} // namespace

// Each case writes a configuration, logs the probes through buildLog and compares which of them
// printed against expectedWritten, one letter per probe.
TEST (CLog, ConfigurationCases)
{
    struct Record
    {
        const char* category;
        ELogLevel level;
    };
    // Probe i is logged as "probe i", so its index here is its letter in expectedWritten; the midi
    // probes climb the levels in order, and the last probe checks common at the highest level.
    const std::vector<Record> probes {
        { "midi", LogDebug }, { "midi", LogInfo }, { "midi", LogNotice }, { "midi", LogWarning },
        { "midi", LogError }, { "midi", LogExcept }, { "midi", LogAssert }, { "common", LogAssert },
    };

    struct Case
    {
        const char* what;
        std::vector<std::string> entries; // lines 4 and later
        std::string debugAll;
        std::string expectedWritten;      // one letter per probe: 'y' written, '-' dropped
        // True when the console shows "not existing.", which the logger prints for a level name it
        // does not know.
        bool notExistingMessage;
    };
    // Trace of "notice threshold": midi notice lets notice, warning, error, except and assert
    // through ("--yyyyy-"), and common is not listed, so even its assert is dropped. In "first
    // entry of a category decides", error wins although midi debug follows. "  2xyz" reads as 2,
    // which is not zero, so every midi level prints; "x1" reads as 0. A bare "midi" has no blank,
    // so "midi" becomes the level name, which is unknown and gives error.
    const Case cases[] = {
        { "notice threshold", { "midi notice" }, "0", "--yyyyy-", false },
        { "debug-all ignores level names", { "midi nonsense" }, "1", "yyyyyyy-", false },
        { "first entry of a category decides", { "midi error", "midi debug" }, "0", "----yyy-", false },
        { "entry without blank: level name is the category", { "midi" }, "0", "----yyy-", true },
        { "unknown level name gives error", { "midi loud" }, "0", "----yyy-", true },
        { "level names are case-sensitive", { "midi Debug" }, "0", "----yyy-", true },
        { "carriage returns are dropped", { "midi info\r", "common debug\r" }, "0", "-yyyyyyy", false },
        { "debug-all read like atoi", { "midi assert" }, "  2xyz", "yyyyyyy-", false },
        { "debug-all not a number is 0", { "midi assert" }, "x1", "------y-", false },
        { "everything on", { "midi debug", "common debug" }, "0", "yyyyyyyy", false },
    };

    for (const auto& c : cases)
    {
        // The folder gets an empty log.conf first; the lines below overwrite it with free text, an
        // empty output name that keeps records on standard output, then debugAll and the case's
        // entries.
        ConfFolder conf ({});
        std::vector<std::string> lines { "configuration", "", c.debugAll };
        lines.insert (lines.end(), c.entries.begin(), c.entries.end());
        // The null line-ending argument writes the text as built, so the "\r" of the
        // carriage-return case reaches the logger unchanged.
        conf.folder().getChildFile ("log.conf").replaceWithText ([&] {
            juce::String t;
            for (auto& l : lines)
                t << juce::String (l) << "\n";
            return t;
        }(), false, false, nullptr);

        // Started before the logger, so its startup and echo lines are caught too.
        CoutCapture capture;
        {
            CLog log (conf.path());
            for (size_t i = 0; i < probes.size(); ++i)
                log.buildLog (probes[i].category, probes[i].level, "probe ", static_cast<int> (i));
        }

        const auto out = capture.text();
        const auto messages = messagesOf (out);
        // Starts with every probe dropped and marks 'y' for each message that equals a probe's
        // text exactly.
        std::string written (probes.size(), '-');
        for (const auto& m : messages)
            for (size_t i = 0; i < probes.size(); ++i)
                if (m == "probe " + std::to_string (i))
                    written[i] = 'y';
        EXPECT_EQ (written, c.expectedWritten) << c.what << "\n" << out;
        EXPECT_EQ (out.find ("not existing.") != std::string::npos, c.notExistingMessage) << c.what << "\n" << out;
    }
}

// Checks what the logger echoes on the console while reading log.conf and which level each
// category ends up with; each case also logs a midi assert probe, which prints only when midi was
// configured at any level.
TEST (CLog, ConsoleLinesOfConfigurationReading)
{
    struct Case
    {
        const char* what;
        bool writeConf;
        std::vector<std::string> lines;
        // Pieces that must each appear somewhere in the console text; in the echo lines, midi is
        // followed by nine spaces and description by two, so the category and its padding fill 13
        // characters before "level".
        std::vector<std::string> expectedLines;
        int midiLevel;   // -1: not configured
        int commonLevel;
    };
    // 300 characters, past the 255 the reader keeps of one line.
    const std::string longLine (300, 'x');
    // In the long-line case, "common " takes 7 of the 255 kept characters, which leaves 248 x's as
    // the level name; that name is unknown, so common gets LogError. The reading ends with that
    // line, so "preset debug" is never read and preset stays at -1.
    const Case cases[] = {
        { "no configuration", false, {}, { "Conf file ", "log.conf not found.", "#### Output file not open ()" }, -1, -1 },
        { "echo of the lines", true, { "free text", "", "0", "midi warning" },
          { "## Output File : \n", "## Debug All : 0\n", "## Category : midi         level : warning\n", "#### Output file not open ()" }, LogWarning, -1 },
        { "entry echo with a long category", true, { "free text", "", "0", "description info" },
          { "## Category : description  level : info\n" }, -1, -1 },
        { "entry line 'midi'", true, { "x", "", "0", "midi" }, { "Log level midi not existing.\n" }, LogError, -1 },
        { "file ending within line 3 has no entries", true, { "x", "" }, { "## Output File : \n" }, -1, -1 },
        { "a line longer than 255 characters ends the reading", true, { "x", "", "0", "midi info", "common " + longLine, "preset debug" },
          { "## Category : common       level : " + std::string (248, 'x') + "\n" }, LogInfo, LogError },
    };

    for (const auto& c : cases)
    {
        ConfFolder conf (c.lines, c.writeConf);
        CoutCapture capture;
        int midiLevel = -2, presetLevel = -2, commonLevel = -2;
        {
            CLog log (conf.path());
            midiLevel = log.getCategoryLevel ("midi");
            presetLevel = log.getCategoryLevel ("preset");
            commonLevel = log.getCategoryLevel ("common");
            // The output name is empty or absent in every case, so no output file is chosen and
            // the records stay on standard output.
            EXPECT_TRUE (log.getOutputFileName().empty()) << c.what;
            log.buildLog ("midi", LogAssert, "probe");
        }
        const auto out = capture.text();
        EXPECT_EQ (out.find ("[LOG]") != std::string::npos, c.midiLevel != -1) << c.what << "\n" << out;
        // rfind at position 0 matches only at the very start, so the initialization line must be
        // the first console output.
        EXPECT_EQ (out.rfind ("#### Log engine initialization.\n", 0), 0u) << c.what;
        for (const auto& expected : c.expectedLines)
            EXPECT_NE (out.find (expected), std::string::npos) << c.what << ": missing \"" << expected << "\" in\n" << out;
        EXPECT_EQ (midiLevel, c.midiLevel) << c.what;
        EXPECT_EQ (commonLevel, c.commonLevel) << c.what;
        EXPECT_EQ (presetLevel, -1) << c.what; // never listed, or never reached
    }
}

// The 255 characters kept of "midi " plus 300 z's leave 250 z's as the level name, which is
// unknown, so midi falls back to LogError; the reading ends with that line, so preset stays
// unlisted.
TEST (CLog, LongConfigurationLineKeepsItsFirst255Characters)
{
    const std::string level (300, 'z');
    ConfFolder conf ({ "x", "", "0", "midi " + level, "preset debug" });
    CoutCapture capture;
    {
        CLog log (conf.path());
        EXPECT_EQ (log.getCategoryLevel ("midi"), LogError);
        EXPECT_EQ (log.getCategoryLevel ("preset"), -1);
    }
    EXPECT_NE (capture.text().find ("Log level " + std::string (250, 'z') + " not existing."), std::string::npos);
}

// getLogMsg returns the text of one record, which is parsed here column by column; with no
// log.conf present, no category is configured.
TEST (CLog, RecordFormat)
{
    ConfFolder conf ({}, false);
    CoutCapture capture;
    CLog log (conf.path());

    struct Case
    {
        const char* category;
        ELogLevel level;
        std::string message;
    };
    const Case cases[] = {
        { "midi", LogNotice, "hello" },
        { "common", LogDebug, "" },
        { "a-category-longer-than-15", LogAssert, "written whole" },
        { "preset", LogWarning, "two | bars" },
        { "description", LogExcept, "x" },
    };

    for (const auto& c : cases)
    {
        std::ostringstream message;
        message << c.message;
        const auto record = log.getLogMsg (c.category, c.level, message);

        std::smatch m;
        // Columns: a number, the thread id, the category, the level name in lower case, then the
        // message up to the line feed, which may itself contain " | ".
        ASSERT_TRUE (std::regex_match (record, m, std::regex (R"(\[LOG\] (\d+ *) \| (\d+ *) \| (\S+ *) \| ([a-z]+ *) \| ([^\n]*)\n)")))
            << record;
        // A column is its value, left-aligned and padded with spaces to the width but never cut:
        // "midi" in the 15-wide category column becomes "midi" plus 11 spaces, while the
        // 25-character category stays 25 characters long.
        const auto checkColumn = [&] (const std::string& field, size_t width)
        {
            const auto value = field.substr (0, field.find (' '));
            EXPECT_EQ (field.size(), std::max (width, value.size())) << "column \"" << field << "\" of " << record;
            return value;
        };
        checkColumn (m[1], 6);
        checkColumn (m[2], 5);
        EXPECT_EQ (checkColumn (m[3], 15), c.category);
        // DicoLog maps each level to the name printed in the fourth column.
        EXPECT_EQ (checkColumn (m[4], 6), DicoLog[c.level]);
        EXPECT_EQ (m[5].str(), c.message);
        // The thread column holds the system's thread id, the same value systemThreadId gives.
        EXPECT_EQ (m[2].str().substr (0, m[2].str().find (' ')), std::to_string (systemThreadId()));
    }
}

// Checks that buildLog prints every part it is given, and that a record longer than
// CLog::kMaxRecordLength is cut.
TEST (CLog, BuildLogStreamsEveryPartAndCutsLongRecords)
{
    ConfFolder conf ({ "x", "", "0", "midi debug" });
    CoutCapture capture;
    {
        CLog log (conf.path());
        // The parts are of several types (literal, int, long long, juce::String from UTF-8 bytes,
        // std::string, char, negative int) and are joined with nothing added, so the spaces come
        // only from the " " and ' ' parts.
        log.buildLog ("midi", LogInfo, "text ", 42, " ", 1234567890123LL, " ", juce::String (juce::CharPointer_UTF8 ("\xc3\xa9t\xc3\xa9")), std::string (" std"), ' ', -7);
        // One ring holds 10000 unprinted bytes: each long record is drained before the next.
        log.StopWorkingThread();
        log.buildLog ("midi", LogInfo, std::string (10000, 'm'));
        log.StopWorkingThread();
        log.buildLog ("midi", LogInfo, "after the long one");
    }
    const auto out = capture.text();
    // The UTF-8 bytes of the juce::String come out unchanged.
    EXPECT_NE (out.find (" | text 42 1234567890123 \xc3\xa9t\xc3\xa9 std -7\n"), std::string::npos) << out;

    // The record is cut to 9999 characters: it loses its line end and the next record follows.
    const auto start = out.find ("mmmm");
    ASSERT_NE (start, std::string::npos);
    const auto recordStart = out.rfind ("[LOG] ", start);
    const auto recordEnd = out.find_first_not_of ('m', start);
    ASSERT_NE (recordEnd, std::string::npos);
    // From "[LOG] " to the last 'm', the record is exactly kMaxRecordLength characters with its
    // header, so the 10000 m's lose their tail and the line feed.
    EXPECT_EQ (recordEnd - recordStart, CLog::kMaxRecordLength);
    EXPECT_NE (out[recordEnd], '\n'); // no line end: whatever comes next continues the line
    const auto next = recordEnd;
    // The record after the cut one is still printed whole, and its text is found after where the
    // m's end.
    EXPECT_NE (out.find ("after the long one\n", next), std::string::npos);
}

// makeFileStamp turns ctime text into a file-name stamp: the weekday and line feed go, the year
// moves to the front, blanks become '_' and colons '-'; a one-digit day keeps its padding blank as
// '_', as in "Apr__5".
TEST (CLog, LogFileNames)
{
    struct Case
    {
        const char* ctimeText;
        const char* stamp;
    };
    const Case stamps[] = {
        { "Wed Mar 19 10:20:30 2014\n", "2014_Mar_19_10-20-30" },
        { "Sat Apr  5 01:02:03 2014\n", "2014_Apr__5_01-02-03" },
        { "Fri Dec 31 23:59:59 2027\n", "2027_Dec_31_23-59-59" },
    };
    for (const auto& s : stamps)
        EXPECT_EQ (CLog::makeFileStamp (s.ctimeText), s.stamp);

    // A bare name goes into the logger folder with the stamp in front.
    {
        // The output name is bare, so the file goes into the logger folder, named "_", then the
        // stamp, then the name, for example "_2014_Mar_19_10-20-30mylog.txt".
        ConfFolder conf ({ "x", "mylog.txt", "0", "common notice" });
        CoutCapture capture;
        std::string path;
        {
            CLog log (conf.path());
            path = log.getOutputFileName();
            log.buildLog ("common", LogNotice, "Tandrel started.");
        }
        const auto file = juce::File (juce::String (path));
        EXPECT_EQ (file.getParentDirectory(), conf.folder());
        const auto year = juce::String (juce::Time::getCurrentTime().getYear());
        EXPECT_TRUE (std::regex_match (file.getFileName().toStdString(),
                                       std::regex (R"(_\d{4}_[A-Z][a-z]{2}_[ _\d]\d_\d\d-\d\d-\d\dmylog\.txt)")))
            << path;
        const auto text = readFile (path);
        // Standard output goes into the file from its first line: the file opens with the
        // redirection notice naming its own path.
        EXPECT_EQ (text.rfind ("#### Stdout redirected to file " + path + "\n", 0), 0u) << text;
        EXPECT_NE (text.find ("Tandrel started.\n"), std::string::npos);
        // The console keeps what came before the redirection and gets standard output back.
        EXPECT_NE (capture.text().find ("## Final Output File : " + path), std::string::npos);
        EXPECT_NE (capture.text().find ("LOG FLUSH DONE"), std::string::npos);
        EXPECT_EQ (capture.text().find ("Tandrel started."), std::string::npos);
    }

    // A name with a folder is used as it is, emptied at start.
    {
        ConfFolder conf ({});
        const auto target = conf.folder().getChildFile ("exact.log");
        target.replaceWithText ("old content that must go\n");
        conf.folder().getChildFile ("log.conf").replaceWithText ("x\n" + target.getFullPathName() + "\n0\ncommon notice\n");
        CoutCapture capture;
        {
            CLog log (conf.path());
            EXPECT_EQ (log.getOutputFileName(), target.getFullPathName().toStdString());
        }
        const auto text = target.loadFileAsString();
        EXPECT_FALSE (text.contains ("old content"));
        EXPECT_TRUE (text.startsWith ("#### Stdout redirected to file "));
    }

    // An output file that cannot be opened leaves the records on standard output.
    {
        ConfFolder conf ({ "x", "/nonexistent-folder-of-tandrel/sub/x.log", "0", "common notice" });
        CoutCapture capture;
        {
            CLog log (conf.path());
            log.buildLog ("common", LogNotice, "still logged");
        }
        // The path's folders do not exist, so the open fails and the logger names the path in
        // brackets.
        EXPECT_NE (capture.text().find ("#### Output file not open (/nonexistent-folder-of-tandrel/sub/x.log)"), std::string::npos);
        EXPECT_NE (capture.text().find ("still logged\n"), std::string::npos);
    }
}

// Sixteen threads log 60 records each into out.log; the text before LOG FLUSH DONE must hold each
// record once, in each thread's order, plus the closing notice: 16 × 60 + 1 = 961 messages.
TEST (CLog, ManyThreadsLoggingLoseNothingBeforeFlushDone)
{
    ConfFolder conf ({ "x", "", "0", "midi debug", "common notice" });
    // Overwrites the conf written just above, so its output line names out.log in the temporary
    // folder.
    conf.folder().getChildFile ("log.conf").replaceWithText ("x\n" + juce::String (conf.logFile()) + "\n0\nmidi debug\ncommon notice\n");

    constexpr int kThreads = 16;
    constexpr int kRecords = 60; // each thread stays below one ring of unprinted text
    CoutCapture capture;
    {
        CLog log (conf.path());
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t)
            threads.emplace_back ([&log, t]
            {
                for (int r = 0; r < kRecords; ++r)
                    log.buildLog ("midi", LogInfo, "t", t, " r", r);
            });
        for (auto& th : threads)
            th.join();

        log.buildLog ("common", LogNotice, "Tandrel closed.");
        // The count below takes only the text before the first LOG FLUSH DONE, which this stop
        // prints.
        log.StopWorkingThread();
    }

    const auto text = readFile (conf.logFile());
    const auto flushDone = text.find ("LOG FLUSH DONE");
    ASSERT_NE (flushDone, std::string::npos);
    const auto messages = messagesOf (text.substr (0, flushDone));
    ASSERT_EQ (messages.size(), static_cast<size_t> (kThreads * kRecords + 1));
    EXPECT_EQ (std::count (messages.begin(), messages.end(), "Tandrel closed."), 1);

    // Per thread: every record, once, in the order logged.
    std::vector<int> next (kThreads, 0);
    for (const auto& m : messages)
    {
        int t = -1, r = -1;
        // The closing notice does not match "t%d r%d" and is skipped.
        if (std::sscanf (m.c_str(), "t%d r%d", &t, &r) != 2)
            continue;
        ASSERT_GE (t, 0);
        ASSERT_LT (t, kThreads);
        // Each thread's expected number starts at 0 and must rise by one per record, so a lost,
        // repeated or reordered record fails here.
        EXPECT_EQ (r, next[static_cast<size_t> (t)]) << "thread " << t;
        next[static_cast<size_t> (t)] = r + 1;
    }
    for (int t = 0; t < kThreads; ++t)
        EXPECT_EQ (next[static_cast<size_t> (t)], kRecords) << "thread " << t;
}

// With every slot held by a live thread, one more thread still gets its record printed, directly
// and right after a warning line.
TEST (CLog, TwentyFirstThreadPrintsDirectlyWithAWarning)
{
    ConfFolder conf ({});
    conf.folder().getChildFile ("log.conf").replaceWithText ("x\n" + juce::String (conf.logFile()) + "\n0\nmidi debug\n");
    CoutCapture capture;
    {
        CLog log (conf.path());
        // The owners stay alive: a finished thread's id may be given to the next thread.
        std::mutex mutex;
        std::condition_variable changed;
        int logged = 0;
        bool release = false;
        std::vector<std::thread> owners;
        // Each owner logs once, which takes a slot, then waits for release so the slot stays
        // taken.
        for (int t = 0; t < CLogBuffers::kNumSlots; ++t)
            owners.emplace_back ([&, t]
            {
                log.buildLog ("midi", LogInfo, "owner ", t);
                std::unique_lock<std::mutex> lock (mutex);
                ++logged;
                changed.notify_all();
                changed.wait (lock, [&] { return release; });
            });
        {
            std::unique_lock<std::mutex> lock (mutex);
            // Waits until every slot is held before the extra thread logs.
            changed.wait (lock, [&] { return logged == CLogBuffers::kNumSlots; });
        }
        // This thread finds no free slot; it is joined before the owners are released, so they
        // still hold every slot while it logs.
        std::thread ([&log] { log.buildLog ("midi", LogInfo, "one too many"); }).join();
        {
            std::lock_guard<std::mutex> lock (mutex);
            release = true;
            changed.notify_all();
        }
        for (auto& o : owners)
            o.join();
    }
    const auto text = readFile (conf.logFile());
    // The warning is followed at once by "[LOG] ", so the record that bypassed the rings comes
    // right after it.
    const auto warning = text.find ("WARNING : TOO MANY THREADS ARE WORKING TOGETHER- LOG CAN BE CORRUPTED.\n[LOG] ");
    ASSERT_NE (warning, std::string::npos) << text;
    EXPECT_NE (text.find (" | one too many\n", warning), std::string::npos);
    // kNumSlots owner records plus the extra one.
    EXPECT_EQ (messagesOf (text).size(), static_cast<size_t> (CLogBuffers::kNumSlots + 1));
}

// A stop joins the flusher; the next record finds it not running, prints the restart lines and
// starts it again before its own text.
TEST (CLog, StopAndRestart)
{
    ConfFolder conf ({});
    conf.folder().getChildFile ("log.conf").replaceWithText ("x\n" + juce::String (conf.logFile()) + "\n0\nmidi debug\n");
    CoutCapture capture;
    {
        CLog log (conf.path());
        log.buildLog ("midi", LogInfo, "before stop");
        log.StopWorkingThread();
        log.StopWorkingThread(); // already joined: only the closing line again
        log.buildLog ("midi", LogInfo, "after stop");
    }
    const auto text = readFile (conf.logFile());
    const auto before = text.find ("before stop\n");
    const auto restart = text.find ("WORKING THREAD NOT RUNNING - RESTART IT.\nLOG - START THREAD\n");
    const auto after = text.find ("after stop\n");
    ASSERT_NE (before, std::string::npos);
    ASSERT_NE (restart, std::string::npos) << text;
    ASSERT_NE (after, std::string::npos);
    EXPECT_LT (before, restart);
    EXPECT_LT (restart, after);
    // The two explicit stops and the logger's destruction each print LOG FLUSH DONE.
    EXPECT_GE (countOf (text, "LOG FLUSH DONE\n"), 3u);
}

TEST (CLog, StopsRacingWithLoggingThreadsAreSafe)
{
    // Stopping while other threads log restarts the flusher from those threads; the two must
    // never overlap (a restart into a running thread object ends the process).
    ConfFolder conf ({});
    conf.folder().getChildFile ("log.conf").replaceWithText ("x\n" + juce::String (conf.logFile()) + "\n0\nmidi debug\n");
    constexpr int kThreads = 4;
    constexpr int kRecords = 150;
    CoutCapture capture;
    {
        CLog log (conf.path());
        std::atomic<bool> done { false };
        // Stops in a loop, so the restarts made by the logging threads keep racing with stops.
        std::thread stopper ([&]
        {
            while (! done)
                log.StopWorkingThread();
        });
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t)
            threads.emplace_back ([&log, t]
            {
                for (int r = 0; r < kRecords; ++r)
                    log.buildLog ("midi", LogInfo, "t", t, " r", r);
            });
        for (auto& th : threads)
            th.join();
        done = true;
        stopper.join();
        log.StopWorkingThread();
    }
    const auto messages = messagesOf (readFile (conf.logFile()));
    // 4 × 150 = 600 records, none lost to the races.
    EXPECT_EQ (messages.size(), static_cast<size_t> (kThreads * kRecords));
}

// Eight threads ask for the singleton at once: all must get the same CLog, and the initialization
// line must show once; this logger reads log.conf from kDefault_Dir(), not from a temporary
// folder.
TEST (CLog, SingletonIsCreatedOnceAcrossThreads)
{
    // Deleted first, so the threads below are the ones that create it.
    CSingleton<CLog>::deleteInstance();
    ASSERT_FALSE (CSingleton<CLog>::hasInstance());

    CoutCapture capture;
    std::vector<CLog*> seen (8, nullptr);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < seen.size(); ++i)
        threads.emplace_back ([&seen, i] { seen[i] = CSingleton<CLog>::getInstance(); });
    for (auto& t : threads)
        t.join();

    for (auto* p : seen)
        EXPECT_EQ (p, seen[0]);
    EXPECT_EQ (countOf (capture.text(), "#### Log engine initialization."), 1u);
    EXPECT_NE (capture.text().find ("## Config File : " + kDefault_Dir() + "log.conf"), std::string::npos);

    CSingleton<CLog>::deleteInstance();
    EXPECT_FALSE (CSingleton<CLog>::hasInstance());
    // deleteInstance destroys the logger, which prints its destruction line while the capture is
    // still on.
    EXPECT_NE (capture.text().find ("#### Log engine destruction."), std::string::npos);
}

TEST (CLogBuffers, StopPrintsWhatTheLastPassMissed)
{
    // Records copied in after the flusher's last pass (here: no flusher ever ran) are printed
    // by the stop itself, before "LOG FLUSH DONE", each exactly once.
    CoutCapture capture;
    {
        CLogBuffers buffers;
        buffers.WriteDataInBuffer ("first\n", 6);
        // Another thread writes into a ring of its own, printed after the first thread's.
        std::thread ([&buffers] { buffers.WriteDataInBuffer ("other thread\n", 13); }).join();
        buffers.StopWorkingThread();
        // This second stop prints only LOG FLUSH DONE, as the destruction does: three in all.
        buffers.StopWorkingThread();
    }
    EXPECT_EQ (capture.text(), "first\nother thread\nLOG FLUSH DONE\nLOG FLUSH DONE\nLOG FLUSH DONE\n");
}

TEST (CLogBuffers, RingsWrapAroundTheirEnd)
{
    // 7 records of 1500 bytes from one thread pass the ring's end (10000 bytes); stops between
    // them print each record once, whole and in order.
    CoutCapture capture;
    std::string expected;
    {
        CLogBuffers buffers;
        // 7 × 1500 = 10500 bytes, so the last record crosses the 10000-byte end of the ring and
        // goes on at its start.
        for (int i = 0; i < 7; ++i)
        {
            std::string record (1499, static_cast<char> ('a' + i));
            record += '\n';
            buffers.WriteDataInBuffer (record.data(), static_cast<int> (record.size()));
            buffers.StopWorkingThread();
            if (i > 0) // the record after a stop restarts the flusher first
                expected += "WORKING THREAD NOT RUNNING - RESTART IT.\nLOG - START THREAD\n";
            expected += record + "LOG FLUSH DONE\n";
        }
    }
    // The destructor adds one more LOG FLUSH DONE after the last stop's.
    EXPECT_EQ (capture.text(), expected + "LOG FLUSH DONE\n");
}

namespace
{
/** A record of exactly `size` bytes ending in a line end, made of its number and filler. */
std::string numberedRecord (int number, int size)
{
    auto record = "r" + std::to_string (number) + ":";
    record.resize (static_cast<size_t> (size - 1), static_cast<char> ('a' + number % 26));
    return record + '\n';
}

/** Bytes lost as told by the overflow lines of the text. */
long long lostBytesOf (const std::string& text)
{
    long long lost = 0;
    // Matches kLostBytesText, a number, " - ", the byte count and " BYTES LOST.".
    const std::regex line (std::string (CLogBuffers::kLostBytesText) + "[0-9]+ - ([0-9]+) BYTES LOST\\.");
    for (std::sregex_iterator it (text.begin(), text.end(), line), end; it != end; ++it)
        lost += std::stoll ((*it)[1].str());
    return lost;
}
} // namespace

TEST (CLogBuffers, OverflowBetweenTwoPassesIsToldWithTheBytesLost)
{
    // One thread writes more than a ring holds with no pass in between: the oldest text goes,
    // and the stop's pass says how much before printing what is left.
    struct Case
    {
        const char* name;
        int recordSize;
        int records;
        long long lost; ///< 0: no overflow line at all
    };
    // With a 10000-byte ring: 10 × 1000 fits exactly; 15 × 1000 loses 5000 bytes, which are
    // records 0 to 4; 7 × 1500 loses 500 bytes and cuts record 0; 100 × 999 = 99900 keeps only the
    // last 10000 bytes and loses 89900.
    const Case cases[] = {
        { "exactly one ring", 1000, 10, 0 },
        { "whole records lost", 1000, 15, 5000 },
        { "cut inside a record", 1500, 7, 500 },
        { "many rings over", 999, 100, 89900 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        CoutCapture capture;
        {
            CLogBuffers buffers;
            for (int i = 0; i < c.records; ++i)
            {
                const auto record = numberedRecord (i, c.recordSize);
                buffers.WriteDataInBuffer (record.data(), static_cast<int> (record.size()));
            }
            buffers.StopWorkingThread();
        }

        std::string expected;
        if (c.lost > 0)
            expected += std::string (CLogBuffers::kLostBytesText) + "0 - " + std::to_string (c.lost) + " BYTES LOST.\n";
        std::string kept;
        for (int i = 0; i < c.records; ++i)
            kept += numberedRecord (i, c.recordSize);
        // The oldest bytes go first, so what is printed is everything written minus its first lost
        // bytes, followed by the stop's and the destruction's LOG FLUSH DONE.
        expected += kept.substr (static_cast<size_t> (c.lost));
        expected += "LOG FLUSH DONE\nLOG FLUSH DONE\n";
        EXPECT_EQ (capture.text(), expected);
    }
}

TEST (CLogBuffers, OverflowWhileTheFlusherRunsLosesOnlyWhatItTells)
{
    // Writers outpace the flusher on purpose. Whatever the timing: every byte is either printed
    // or counted in an overflow line, printed records are whole and in order, and a record is
    // missing or cut only right after an overflow line. The writers stay alive until all have
    // written, so each keeps a ring of its own.
    constexpr int kThreads = 3;
    constexpr int kRecords = 400;
    constexpr int kRecordSize = 700;
    CoutCapture capture;
    {
        CLogBuffers buffers;
        // Unlike the other CLogBuffers tests, the flusher runs from the start, so its passes
        // interleave with the writes.
        buffers.StartWorkingThread();
        std::mutex mutex;
        std::condition_variable changed;
        int finished = 0;
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t)
            threads.emplace_back ([&, t]
            {
                for (int r = 0; r < kRecords; ++r)
                {
                    auto record = numberedRecord (r, kRecordSize);
                    // The thread's letter replaces the 'r', so "A12:..." tells which thread wrote
                    // record 12.
                    record[0] = static_cast<char> ('A' + t);
                    buffers.WriteDataInBuffer (record.data(), static_cast<int> (record.size()));
                }
                std::unique_lock<std::mutex> lock (mutex);
                ++finished;
                changed.notify_all();
                changed.wait (lock, [&] { return finished == kThreads; });
            });
        for (auto& th : threads)
            th.join();
        buffers.StopWorkingThread();
    }

    const auto text = capture.text();
    long long printed = 0;
    std::vector<int> next (kThreads, 0);
    bool afterOverflow = false;
    std::istringstream in (text);
    std::string line;
    while (std::getline (in, line))
    {
        if (line.rfind (CLogBuffers::kLostBytesText, 0) == 0)
        {
            afterOverflow = true;
            continue;
        }
        // Lines the logger adds itself, such as LOG FLUSH DONE, are not written data and are not
        // counted.
        if (line.rfind ("LOG ", 0) == 0)
            continue;
        printed += static_cast<long long> (line.size()) + 1;
        // A line shorter than a record is the tail of one that an overflow cut.
        if (line.size() + 1 < static_cast<size_t> (kRecordSize))
        {
            EXPECT_TRUE (afterOverflow) << "a cut record with no overflow line before it";
            continue;
        }
        const int t = line[0] - 'A';
        ASSERT_GE (t, 0);
        ASSERT_LT (t, kThreads);
        int r = -1;
        ASSERT_EQ (std::sscanf (line.c_str() + 1, "%d", &r), 1) << line.substr (0, 20);
        auto expected = numberedRecord (r, kRecordSize);
        expected[0] = line[0];
        EXPECT_EQ (line + '\n', expected);
        // A thread's numbers may jump forward only right after an overflow line; otherwise they
        // rise by one.
        EXPECT_TRUE (r == next[static_cast<size_t> (t)] || (afterOverflow && r > next[static_cast<size_t> (t)]))
            << "thread " << t << " record " << r << " after " << next[static_cast<size_t> (t)];
        next[static_cast<size_t> (t)] = r + 1;
        afterOverflow = false;
    }
    // 3 × 400 × 700 = 840000 bytes in all, each either printed or counted as lost.
    EXPECT_EQ (printed + lostBytesOf (text), static_cast<long long> (kThreads) * kRecords * kRecordSize);
    for (int t = 0; t < kThreads; ++t)
        EXPECT_EQ (next[static_cast<size_t> (t)], kRecords) << "the last record of each thread is never lost";
}

TEST (CLogBuffers, SlotsOfEndedThreadsAreReused)
{
    // Rounds of as many threads as there are slots, all alive together, each round after the
    // previous one ended: every round finds free slots, and nothing bypasses the rings.
    constexpr int kRounds = 3;
    CoutCapture capture;
    std::string expected;
    {
        CLogBuffers buffers;
        for (int round = 0; round < kRounds; ++round)
        {
            // Made fresh for each round; every thread is joined before they go out of scope.
            std::mutex mutex;
            std::condition_variable changed;
            int logged = 0;
            std::vector<std::thread> threads;
            for (int t = 0; t < CLogBuffers::kNumSlots; ++t)
                threads.emplace_back ([&, t]
                {
                    const auto record = "round " + std::to_string (round) + " thread " + std::to_string (t) + "\n";
                    buffers.WriteDataInBuffer (record.data(), static_cast<int> (record.size()));
                    std::unique_lock<std::mutex> lock (mutex);
                    ++logged;
                    changed.notify_all();
                    // Each thread waits until the whole round has written, so all kNumSlots slots
                    // are taken at the same time.
                    changed.wait (lock, [&] { return logged == CLogBuffers::kNumSlots; });
                });
            for (auto& th : threads)
                th.join();
        }

        // A thread that outlives its logger ends without touching it.
        std::mutex mutex;
        std::condition_variable changed;
        bool loggerGone = false;
        std::thread late;
        {
            // A second CLogBuffers whose only writer outlives it.
            auto shortLived = std::make_unique<CLogBuffers>();
            bool wrote = false;
            late = std::thread ([&]
            {
                shortLived->WriteDataInBuffer ("late\n", 5);
                std::unique_lock<std::mutex> lock (mutex);
                wrote = true;
                changed.notify_all();
                changed.wait (lock, [&] { return loggerGone; });
            });
            {
                std::unique_lock<std::mutex> lock (mutex);
                changed.wait (lock, [&] { return wrote; });
            }
            // "late" was written only to this logger, so the single "late" line in the output
            // comes from it.
            shortLived.reset();
        }
        {
            std::lock_guard<std::mutex> lock (mutex);
            loggerGone = true;
            changed.notify_all();
        }
        late.join();
        buffers.StopWorkingThread();
    }

    const auto text = capture.text();
    // No round ran out of slots, so the slots of joined threads came free again.
    EXPECT_EQ (text.find ("TOO MANY THREADS"), std::string::npos) << text;
    for (int round = 0; round < kRounds; ++round)
        for (int t = 0; t < CLogBuffers::kNumSlots; ++t)
            EXPECT_EQ (countOf (text, "round " + std::to_string (round) + " thread " + std::to_string (t) + "\n"), 1u)
                << "round " << round << " thread " << t;
    EXPECT_EQ (countOf (text, "late\n"), 1u);
}
