#include "CProcessInstance.h"

#include "support/ThreadRuleRecorder.h"
#include "support/ThreadedSuites.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

TANDREL_THREADED_SUITE (CProcessInstanceTest);

namespace
{
/** Records its constructions and destructions, and whether its own instance was still
    reachable while it was being destroyed. */
struct Tracked
{
    static int created;
    static std::vector<bool> reachableWhileDestroyed;

    Tracked() { ++created; }
    virtual ~Tracked() { reachableWhileDestroyed.push_back (CProcessInstance<Tracked>::Exists()); }
};
int Tracked::created = 0;
std::vector<bool> Tracked::reachableWhileDestroyed;

struct DerivedTracked : Tracked
{
};

/** First created on a worker thread (by the test below only). */
struct MadeOnWorker
{
};

class CProcessInstanceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        CProcessInstance<Tracked>::Delete();
        Tracked::created = 0;
        Tracked::reachableWhileDestroyed.clear();
    }
    void TearDown() override { CProcessInstance<Tracked>::Delete(); }
};
} // namespace

TEST_F (CProcessInstanceTest, CreatedOnceOnFirstUseAndAgainOnlyAfterDeletion)
{
    EXPECT_FALSE (CProcessInstance<Tracked>::Exists());

    auto* first = CProcessInstance<Tracked>::Get();
    EXPECT_EQ (CProcessInstance<Tracked>::Get(), first);
    EXPECT_TRUE (CProcessInstance<Tracked>::Exists());
    EXPECT_EQ (Tracked::created, 1);

    CProcessInstance<Tracked>::Delete();
    EXPECT_FALSE (CProcessInstance<Tracked>::Exists());
    CProcessInstance<Tracked>::Delete(); // nothing left: no second destruction
    EXPECT_EQ (Tracked::reachableWhileDestroyed.size(), 1u);

    CProcessInstance<Tracked>::Get();
    EXPECT_EQ (Tracked::created, 2);
}

TEST_F (CProcessInstanceTest, PointerIsClearedBeforeTheInstanceIsDestroyed)
{
    CProcessInstance<Tracked>::Get();
    CProcessInstance<Tracked>::Delete();
    CProcessInstance<Tracked>::Replace (std::make_unique<Tracked>());
    CProcessInstance<Tracked>::Replace (nullptr);

    EXPECT_EQ (Tracked::reachableWhileDestroyed, (std::vector<bool> { false, false }));
}

TEST_F (CProcessInstanceTest, CreatorRunsOnlyWhenThereIsNoInstance)
{
    int calls = 0;
    const auto create = [&] { ++calls; return std::make_unique<DerivedTracked>(); };

    auto* made = CProcessInstance<Tracked>::Get (create);
    EXPECT_NE (dynamic_cast<DerivedTracked*> (made), nullptr);
    EXPECT_EQ (CProcessInstance<Tracked>::Get (create), made);
    EXPECT_EQ (CProcessInstance<Tracked>::Get(), made);
    EXPECT_EQ (calls, 1);
}

TEST_F (CProcessInstanceTest, ReplaceDeletesTheOldInstanceAndKeepsTheNewOne)
{
    CProcessInstance<Tracked>::Get();
    auto replacement = std::make_unique<DerivedTracked>();
    auto* expected = replacement.get();

    CProcessInstance<Tracked>::Replace (std::move (replacement));
    EXPECT_EQ (CProcessInstance<Tracked>::Get(), expected);
    EXPECT_EQ (Tracked::reachableWhileDestroyed.size(), 1u);
}

TEST_F (CProcessInstanceTest, CreationAndDeletionOnAnotherThreadThanTheFirstCreationAreReported)
{
    tnv::test::ThreadRuleRecorder recorder;
    CProcessInstance<Tracked>::Get(); // the main thread, as every test of this suite

    tnv::test::RunOnOtherThread ([] {
        CProcessInstance<Tracked>::Get();     // exists: any thread may ask
        CProcessInstance<Tracked>::Delete();  // deletion on another thread
        CProcessInstance<Tracked>::Get();     // and creation
        CProcessInstance<MadeOnWorker>::Get(); // the first creation of its type: the worker owns it
    });
    EXPECT_EQ (recorder.Messages().size(), 2u);

    CProcessInstance<MadeOnWorker>::Delete(); // the main thread is not its thread
    const auto messages = recorder.Messages();
    ASSERT_EQ (messages.size(), 3u);
    EXPECT_NE (messages[0].find ("first use and deletion on one thread"), std::string::npos) << messages[0];
    EXPECT_NE (messages[0].find ("Tracked"), std::string::npos) << messages[0];
    EXPECT_NE (messages[2].find ("MadeOnWorker"), std::string::npos) << messages[2];
}
