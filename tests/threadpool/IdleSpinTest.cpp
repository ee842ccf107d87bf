#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "feature/threadpool/IdleSpin.h"

namespace {

TEST(IdleSpinTest, DoesNotSpinUntilASleepShowsThatItWouldHavePaid)
{
    IdleSpin spin;
    int looks = 0;
    EXPECT_FALSE(spin.Spin([&looks] { return ++looks > 0; }));
    EXPECT_EQ(looks, 0);

    // A sleep cut short by one task: spinning twice as long would have caught it.
    spin.Slept(3000);
    EXPECT_EQ(spin.BudgetNs(), 0) << "a sleep is judged by the round after it";
    spin.Drained(1);
    EXPECT_EQ(spin.BudgetNs(), 6000);
    EXPECT_TRUE(spin.Spin([&looks] { return ++looks > 0; }));
    EXPECT_EQ(looks, 1);
    EXPECT_GE(spin.BudgetNs(), 6000);
}

TEST(IdleSpinTest, LongSleepsLeaveTheBudgetAndShortOnesAreBounded)
{
    IdleSpin spin;
    spin.Slept(16000000);
    spin.Drained(1);
    EXPECT_EQ(spin.BudgetNs(), 0);
    spin.Slept(IdleSpin::kMaxSpinNs - 1);
    spin.Drained(1);
    EXPECT_EQ(spin.BudgetNs(), IdleSpin::kMaxSpinNs);
    // A shorter sleep never lowers what a longer one taught.
    spin.Slept(100);
    spin.Drained(1);
    EXPECT_EQ(spin.BudgetNs(), IdleSpin::kMaxSpinNs);
}

TEST(IdleSpinTest, ASpinThatMeetsNothingHalvesTheBudget)
{
    IdleSpin spin;
    spin.Slept(4000);
    spin.Drained(1);
    ASSERT_EQ(spin.BudgetNs(), 8000);
    EXPECT_FALSE(spin.Spin([] { return false; }));
    EXPECT_EQ(spin.BudgetNs(), 4000);
    EXPECT_FALSE(spin.Spin([] { return false; }));
    EXPECT_EQ(spin.BudgetNs(), 2000);
}

// Rounds after a wait, by the tasks each took from the worker's own queue:
// more than one is a stream that a sleep batches, so the spinning stops and a
// sleep before it teaches nothing; one after a short sleep teaches the spin.
struct DrainCase {
    const char* name;
    int64_t sleptNs; // -1: the round followed a spin, not a sleep
    int64_t tasks;
    int64_t budgetAfterNs;
};

class IdleSpinDrainTest : public ::testing::TestWithParam<DrainCase> {};

TEST_P(IdleSpinDrainTest, TheRoundAfterAWaitSetsTheBudget)
{
    const DrainCase& c = GetParam();
    IdleSpin spin;
    // A budget learnt earlier, which each round may keep, raise or drop.
    spin.Slept(1000);
    spin.Drained(1);
    ASSERT_EQ(spin.BudgetNs(), 2000);
    if (c.sleptNs >= 0) {
        spin.Slept(c.sleptNs);
    }
    spin.Drained(c.tasks);
    EXPECT_EQ(spin.BudgetNs(), c.budgetAfterNs);
    // A judgement is made once: the next round without a sleep keeps it.
    spin.Drained(1);
    EXPECT_EQ(spin.BudgetNs(), c.budgetAfterNs);
}

INSTANTIATE_TEST_SUITE_P(Rounds, IdleSpinDrainTest,
                         ::testing::Values(DrainCase{"OneTaskAfterAShortSleep", 5000, 1, 10000},
                                           DrainCase{"OneTaskAfterALongSleep", IdleSpin::kMaxSpinNs, 1, 2000},
                                           DrainCase{"QueuedTasksAfterAShortSleep", 5000, 3, 0},
                                           DrainCase{"QueuedTasksAfterASpin", -1, 2, 0},
                                           DrainCase{"OneTaskAfterASpin", -1, 1, 2000},
                                           DrainCase{"NothingAfterAShortSleep", 5000, 0, 2000}),
                         [](const ::testing::TestParamInfo<DrainCase>& param) {
                             return std::string(param.param.name);
                         });

TEST(IdleSpinTest, QueuedUpWorkStopsTheSpinning)
{
    IdleSpin spin;
    spin.Slept(4000);
    spin.Drained(1);
    ASSERT_GT(spin.BudgetNs(), 0);
    spin.Drained(2);
    EXPECT_EQ(spin.BudgetNs(), 0);
    int looks = 0;
    EXPECT_FALSE(spin.Spin([&looks] { return ++looks > 0; }));
    EXPECT_EQ(looks, 0);
}

} // namespace
