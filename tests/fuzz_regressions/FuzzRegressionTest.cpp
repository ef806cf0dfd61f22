// Runs saved fuzz inputs through the same functions as the fuzz programs: every input that once
// crashed (tests/fuzz_regressions/inputs/<target>/), and the committed seed corpora
// (fuzz/corpus/<target>/) so that the fuzz bodies keep working on well-formed input; a target's
// inputs also go through its *_mem program's body, which reads the same input. An input
// passes when it runs to its end: a fault shows as a crash or as a sanitizer report in the
// sanitizer builds, a broken invariant as an abort.
#include "fuzz/FuzzTargets.h"
#include "support/ThreadedSuites.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <map>

TANDREL_THREADED_SUITE (FuzzRegressionTest);

namespace
{
using tnv::fuzz::Environment;
using Runner = std::function<int (Environment&, const std::uint8_t*, std::size_t)>;

const std::multimap<juce::String, Runner>& Runners()
{
    using namespace tnv::fuzz;
    static const std::multimap<juce::String, Runner> runners {
        { "fuzz_definition", RunDefinition },
        { "fuzz_definition", RunDefinitionFromMemory },
        { "fuzz_template", RunTemplate },
        { "fuzz_template", RunTemplateFromMemory },
        { "fuzz_identity", RunIdentity },
        { "fuzz_identity", RunIdentityFromMemory },
        { "fuzz_replies_v1", [] (Environment& e, const std::uint8_t* d, std::size_t n) { return RunOrvalenReplies (e, "Tessel16.json", d, n); } },
        { "fuzz_replies_v2", [] (Environment& e, const std::uint8_t* d, std::size_t n) { return RunOrvalenReplies (e, "Quarry8.json", d, n); } },
        { "fuzz_moved_control_v1", [] (Environment& e, const std::uint8_t* d, std::size_t n) { return RunMovedControl (e, "Tessel16.json", d, n); } },
        { "fuzz_moved_control_v2", [] (Environment& e, const std::uint8_t* d, std::size_t n) { return RunMovedControl (e, "Quarry8.json", d, n); } },
        { "fuzz_vexor", RunVexorFrame },
    };
    return runners;
}

juce::File SourceFolder (const char* path)
{
    return juce::File (TANDREL_SOURCE_DIR).getChildFile (path);
}

/** Runs every file of `folder`/<target>/ through its target; returns how many ran. */
int RunFolder (Environment& environment, const juce::File& folder)
{
    int count = 0;
    for (const auto& [target, run] : Runners())
    {
        for (const auto& file : folder.getChildFile (target).findChildFiles (juce::File::findFiles, false))
        {
            const auto name = target + "/" + file.getFileName();
            SCOPED_TRACE (name.toStdString());
            juce::MemoryBlock bytes;
            EXPECT_TRUE (file.loadFileAsData (bytes));
            EXPECT_EQ (run (environment, static_cast<const std::uint8_t*> (bytes.getData()), bytes.getSize()), 0);
            ++count;
        }
    }
    return count;
}

class FuzzRegressionTest : public ::testing::Test
{
protected:
    void TearDown() override { tnv::Device::DeleteInstance(); }

    Environment environment;
};
} // namespace

/** Inputs that once crashed or broke an invariant. Each file's name says what it caught. */
TEST_F (FuzzRegressionTest, FoundInputsRunClean)
{
    const auto folder = SourceFolder ("tests/fuzz_regressions/inputs");
    ASSERT_TRUE (folder.isDirectory());
    RunFolder (environment, folder);
}

TEST_F (FuzzRegressionTest, SeedCorporaRunClean)
{
    EXPECT_GT (RunFolder (environment, SourceFolder ("fuzz/corpus")), 40);
}

/** The reply feeding reaches the protocol: a bulk seed's pairs arrive in the response. */
TEST_F (FuzzRegressionTest, BulkSeedReachesTheProtocol)
{
    using namespace tnv;
    const auto seed = [] (const char* target, const char* name)
    {
        juce::MemoryBlock bytes;
        SourceFolder ("fuzz/corpus").getChildFile (target).getChildFile (name).loadFileAsData (bytes);
        return bytes;
    };

    {
        // Bulk reply of parameter 1 with the pairs (0, 16) (1, 17) (2, 18) (3, 19).
        const auto bytes = seed ("fuzz_replies_v1", "reply3");
        ASSERT_GT (bytes.getSize(), 3u);
        fuzz::RunOrvalenReplies (environment, "Tessel16.json", static_cast<const std::uint8_t*> (bytes.getData()), bytes.getSize());
        const auto response = dynamic_cast<OrvalenProtocol*> (Device::GetInstance()->GetProtocol())->GetResponse();
        ASSERT_TRUE (response.answered);
        ASSERT_FALSE (response.replyValues.empty());
        EXPECT_EQ (response.replyValues.front(), std::make_pair (0, 16));
    }
}
