/*
 * Checks CSeam<T>, a per-type slot holding an optional installed service: GetOr returns it, or the
 * fallback passed in when the slot is empty. Install replaces the current service and deletes the
 * old one, Scoped installs for a block and restores the earlier one on leaving, and Exchange swaps
 * in a new service and hands the old one back. The fixture empties the slot around every test, and
 * Service counts its own deletions through a pointer so tests see when the slot destroys one.
 */
#include "CSeam.h"
#include "support/ThreadedSuites.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

TANDREL_THREADED_SUITE (CSeamTest);

namespace
{
struct Service
{
    // With a null deletions pointer the destructor counts nothing, as for the fixture's fallback.
    explicit Service (int v, int* deletions = nullptr) : value (v), deleted (deletions) {}
    virtual ~Service()
    {
        if (deleted != nullptr)
            ++*deleted;
    }
    int value;
    int* deleted;
};

class CSeamTest : public ::testing::Test
{
protected:
    void SetUp() override { CSeam<Service>::Install (nullptr); }
    void TearDown() override { CSeam<Service>::Install (nullptr); }

    Service real { 0 };
};
} // namespace

TEST_F (CSeamTest, InstalledServiceReplacesTheFallbackUntilRemoved)
{
    EXPECT_EQ (&CSeam<Service>::GetOr (real), &real);
    EXPECT_EQ (CSeam<Service>::Installed(), nullptr);

    int deletions = 0;
    CSeam<Service>::Install (std::make_unique<Service> (1, &deletions));
    EXPECT_EQ (CSeam<Service>::GetOr (real).value, 1);

    CSeam<Service>::Install (std::make_unique<Service> (2, &deletions));
    EXPECT_EQ (CSeam<Service>::GetOr (real).value, 2);
    // Installing service 2 deleted service 1, so the count is 1; Install (nullptr) below deletes 2
    // and makes it 2.
    EXPECT_EQ (deletions, 1);

    CSeam<Service>::Install (nullptr);
    EXPECT_EQ (&CSeam<Service>::GetOr (real), &real);
    EXPECT_EQ (deletions, 2);
}

TEST_F (CSeamTest, ScopedInstallsRestoreWhatWasInstalledBefore)
{
    int deletions = 0;
    CSeam<Service>::Install (std::make_unique<Service> (1, &deletions));
    {
        CSeam<Service>::Scoped outer (std::make_unique<Service> (2, &deletions));
        {
            CSeam<Service>::Scoped inner (std::make_unique<Service> (3, &deletions));
            EXPECT_EQ (CSeam<Service>::GetOr (real).value, 3);
        }
        EXPECT_EQ (CSeam<Service>::GetOr (real).value, 2);
        // Leaving inner deleted service 3 and restored 2; leaving outer then deletes 2 and
        // restores 1.
        EXPECT_EQ (deletions, 1);
    }
    EXPECT_EQ (CSeam<Service>::GetOr (real).value, 1);
    EXPECT_EQ (deletions, 2);

    {
        CSeam<Service>::Scoped none (nullptr);
        EXPECT_EQ (&CSeam<Service>::GetOr (real), &real);
    }
    EXPECT_EQ (CSeam<Service>::GetOr (real).value, 1);
}

// Readers on other threads see either the fallback or a fully built service, never a torn one
// (checked under ThreadSanitizer). The services stay alive until the reader has stopped.
TEST_F (CSeamTest, ReadersOnOtherThreadsSeeWholeServices)
{
    std::atomic<bool> stop { false };
    std::atomic<int> bad { 0 };
    std::thread reader ([&] {
        while (! stop.load())
        {
            const int v = CSeam<Service>::GetOr (real).value;
            // Installed values lie in 1..200 and the fallback's is 0, so anything outside 0..200
            // means a torn read.
            if (v < 0 || v > 200)
                ++bad;
        }
    });

    // Exchange returns the old service instead of deleting it; keeping each one here keeps it
    // alive until the reader has joined.
    std::vector<std::unique_ptr<Service>> retired;
    for (int i = 1; i <= 200; ++i)
        retired.push_back (CSeam<Service>::Exchange (i % 3 == 0 ? nullptr : std::make_unique<Service> (i)));
    retired.push_back (CSeam<Service>::Exchange (nullptr));

    stop = true;
    reader.join();
    EXPECT_EQ (bad.load(), 0);
}
