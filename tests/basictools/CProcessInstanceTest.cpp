#include "CProcessInstance.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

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
