#include <gtest/gtest.h>

#include "feature/threadpool/IdleSpin.h"

namespace {

TEST(IdleSpinTest, DoesNotSpinUntilASleepShowsThatItWouldHavePaid)
{
    IdleSpin spin;
    int looks = 0;
    EXPECT_FALSE(spin.Spin([&looks] { return ++looks > 0; }));
    EXPECT_EQ(looks, 0);

    // A sleep cut short by work: spinning twice as long would have caught it.
    spin.Slept(3000);
    EXPECT_EQ(spin.BudgetNs(), 6000);
    EXPECT_TRUE(spin.Spin([&looks] { return ++looks > 0; }));
    EXPECT_EQ(looks, 1);
    EXPECT_GE(spin.BudgetNs(), 6000);
}

TEST(IdleSpinTest, LongSleepsLeaveTheBudgetAndShortOnesAreBounded)
{
    IdleSpin spin;
    spin.Slept(16000000);
    EXPECT_EQ(spin.BudgetNs(), 0);
    spin.Slept(IdleSpin::kMaxSpinNs - 1);
    EXPECT_EQ(spin.BudgetNs(), IdleSpin::kMaxSpinNs);
    // A shorter sleep never lowers what a longer one taught.
    spin.Slept(100);
    EXPECT_EQ(spin.BudgetNs(), IdleSpin::kMaxSpinNs);
}

TEST(IdleSpinTest, ASpinThatMeetsNothingHalvesTheBudget)
{
    IdleSpin spin;
    spin.Slept(4000);
    ASSERT_EQ(spin.BudgetNs(), 8000);
    EXPECT_FALSE(spin.Spin([] { return false; }));
    EXPECT_EQ(spin.BudgetNs(), 4000);
    EXPECT_FALSE(spin.Spin([] { return false; }));
    EXPECT_EQ(spin.BudgetNs(), 2000);
}

TEST(IdleSpinTest, QueuedUpWorkStopsTheSpinning)
{
    IdleSpin spin;
    spin.Slept(4000);
    spin.QueuedUp();
    EXPECT_EQ(spin.BudgetNs(), 0);
    EXPECT_FALSE(spin.Spin([] { return true; }));
}

} // namespace
