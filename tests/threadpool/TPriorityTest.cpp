/*
 * Tests a priority number that is either given or derived from other priorities, as one more than
 * the greatest of them. Dependencies are added by address and form a graph that must stay free of
 * cycles, so an addition that would close one is refused. Numbers are computed on request and then
 * cached, with zero meaning not yet computed. The later tests check that assignment and comparison
 * keep to these rules.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "feature/threadpool/TPriority.h"

namespace {

TEST(TPriorityTest, GivenNumberYieldsToDependencies)
{
    TPriority p(5);
    TPriority d(2);
    EXPECT_EQ(p.GetPriorityNum(), 5U);
    ASSERT_TRUE(p.AddPriorityDependency(&d));
    // The given 5 is no lower bound: with a dependency of 2 the number becomes 2 + 1 = 3.
    EXPECT_EQ(p.GetPriorityNum(), 3U);
}

TEST(TPriorityTest, WithoutNumberOrDependenciesStaysUncomputed)
{
    TPriority p;
    EXPECT_EQ(p.CheckPriorityNum(), 0U);
    TPriority d(7);
    ASSERT_TRUE(p.AddPriorityDependency(&d));
    EXPECT_EQ(p.GetPriorityNum(), 8U);
}

TEST(TPriorityTest, NumberIsOneAboveTheGreatestDependency)
{
    TPriority low(3);
    TPriority high(9);
    TPriority mid(4);
    TPriority p;
    ASSERT_TRUE(p.AddPriorityDependency(&low));
    // The greatest number is added between the two others, so taking just the first or the last
    // dependency would give 4 or 5 instead of 10.
    ASSERT_TRUE(p.AddPriorityDependency(&high));
    ASSERT_TRUE(p.AddPriorityDependency(&mid));
    EXPECT_EQ(p.GetPriorityNum(), 10U);
}

// c depends on b, b on a, a has the number 4.
class TPriorityChainTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(b.AddPriorityDependency(&a));
        ASSERT_TRUE(c.AddPriorityDependency(&b));
    }
    // Members are destroyed in reverse order, so each dependent goes before the priority it points
    // to.
    TPriority a{4};
    TPriority b;
    TPriority c;
};

TEST_F(TPriorityChainTest, CountsUpFromItsRoot)
{
    // Asking c first makes the computation walk down the chain: a is 4, b becomes 5 and c becomes
    // 6.
    EXPECT_EQ(c.GetPriorityNum(), 6U);
    EXPECT_EQ(b.GetPriorityNum(), 5U);
}

TEST_F(TPriorityChainTest, RefusesNullSelfAndCycles)
{
    // c already reaches a through b, so this link would close a loop.
    EXPECT_FALSE(a.AddPriorityDependency(&c));
    EXPECT_FALSE(c.AddPriorityDependency(&c));
    EXPECT_FALSE(c.AddPriorityDependency(nullptr));
    // A refusal changes nothing: a keeps its given number.
    EXPECT_EQ(a.GetPriorityNum(), 4U);
    EXPECT_EQ(c.GetPriorityNum(), 6U);
}

TEST(TPriorityTest, CachedNumberIgnoresLaterChangesOfADependency)
{
    TPriority a(4);
    TPriority b;
    ASSERT_TRUE(b.AddPriorityDependency(&a));
    EXPECT_EQ(b.GetPriorityNum(), 5U);

    TPriority e(10);
    ASSERT_TRUE(a.AddPriorityDependency(&e));
    EXPECT_EQ(a.GetPriorityNum(), 11U);
    // The change of a to 11 is not passed on to b, which still returns its cached 5.
    EXPECT_EQ(b.GetPriorityNum(), 5U);

    // Only a change of b's own list recomputes b.
    TPriority f(1);
    ASSERT_TRUE(b.AddPriorityDependency(&f));
    // The new link makes b recompute from both dependencies, now with the current 11 of a: max(11,
    // 1) + 1 = 12.
    EXPECT_EQ(b.GetPriorityNum(), 12U);
}

TEST(TPriorityTest, NumberSaturatesInsteadOfWrappingToUncomputed)
{
    TPriority top(std::numeric_limits<uint32_t>::max());
    TPriority p;
    TPriority q;
    ASSERT_TRUE(p.AddPriorityDependency(&top));
    ASSERT_TRUE(q.AddPriorityDependency(&p));
    // One more than the maximum would wrap to 0, the mark for uncomputed, so the number stays at
    // the maximum here and further up the chain.
    EXPECT_EQ(p.GetPriorityNum(), std::numeric_limits<uint32_t>::max());
    EXPECT_EQ(q.GetPriorityNum(), std::numeric_limits<uint32_t>::max());

    TPriority below(std::numeric_limits<uint32_t>::max() - 1);
    TPriority r;
    ASSERT_TRUE(r.AddPriorityDependency(&below));
    // The boundary case: maximum - 1 + 1 still fits and needs no clamping.
    EXPECT_EQ(r.GetPriorityNum(), std::numeric_limits<uint32_t>::max());
}

TEST(TPriorityTest, CycleThroughTheFirstDependencyIsFound)
{
    TPriority x;
    TPriority y;
    TPriority z;
    TPriority w;
    ASSERT_TRUE(z.AddPriorityDependency(&w));
    ASSERT_TRUE(x.AddPriorityDependency(&z));
    ASSERT_TRUE(x.AddPriorityDependency(&y));

    // True means that the argument can be reached from x, here along x, z, w. That path starts at
    // the first entry of x's list, so a search that looked only at the last one, y, would miss it.
    EXPECT_TRUE(x.CheckIsCircle(&w));
    EXPECT_FALSE(x.CheckIsCircle(nullptr));
    EXPECT_FALSE(w.CheckIsCircle(&x));
    EXPECT_FALSE(w.AddPriorityDependency(&x));
    EXPECT_FALSE(y.AddPriorityDependency(&x));
    // Sharing a dependency is no cycle.
    TPriority v;
    EXPECT_TRUE(v.AddPriorityDependency(&w));
    EXPECT_TRUE(v.AddPriorityDependency(&x));
}

TEST(TPriorityTest, AssignmentCopiesNumberAndDependencies)
{
    TPriority a(4);
    TPriority b;
    ASSERT_TRUE(b.AddPriorityDependency(&a));
    TPriority copy(1);
    copy = b;
    EXPECT_EQ(copy.GetPriorityNum(), 5U);
    // The list came along: a cycle through it is still refused.
    EXPECT_TRUE(copy.CheckIsCircle(&a));
    EXPECT_FALSE(a.AddPriorityDependency(&copy));

    TPriority& alias = copy;
    // A self-assignment through the reference. Clearing the target's list before copying would
    // lose the link to a, which the two checks below would show.
    copy             = alias;
    EXPECT_EQ(copy.GetPriorityNum(), 5U);
    EXPECT_TRUE(copy.CheckIsCircle(&a));
}

TEST(TPriorityTest, AssignmentNeverMakesAPriorityDependOnItself)
{
    TPriority a(4);
    TPriority b;
    ASSERT_TRUE(b.AddPriorityDependency(&a));
    // b's list holds a itself, so a plain copy would make a depend on a. That link is dropped, yet
    // the number 5 computed with it is kept.
    a = b;
    EXPECT_EQ(a.GetPriorityNum(), 5U);
    EXPECT_FALSE(a.CheckIsCircle(&a));
    TPriority c;
    EXPECT_TRUE(c.AddPriorityDependency(&a));
    EXPECT_EQ(c.GetPriorityNum(), 6U);
}

TEST(TPriorityTest, AssignmentKeepsTheLinksThatDoNotLeadBack)
{
    TPriority a(4);
    TPriority c(10);
    TPriority b;
    ASSERT_TRUE(b.AddPriorityDependency(&a));
    ASSERT_TRUE(b.AddPriorityDependency(&c));
    a = b;
    // b's number, max(4, 10) + 1 = 11, is taken over; of its two links only the one to c stays.
    EXPECT_EQ(a.GetPriorityNum(), 11U);
    EXPECT_FALSE(a.CheckIsCircle(&a));
    EXPECT_TRUE(a.CheckIsCircle(&c));
    // Recomputed from the kept link and the new one, a still sorts after c.
    TPriority d(1);
    ASSERT_TRUE(a.AddPriorityDependency(&d));
    EXPECT_EQ(a.GetPriorityNum(), 11U);
}

// A pair of numbers with the expected result of each comparison operator; 0 on the left stands for
// a priority without a number.
struct ComparisonCase {
    uint32_t left;
    uint32_t right;
    bool eq, ne, gt, lt, ge, le;
};

class TPriorityComparisonTest : public ::testing::TestWithParam<ComparisonCase> {};

TEST_P(TPriorityComparisonTest, ComparesComputedNumbers)
{
    const ComparisonCase& c = GetParam();
    // The left operand gets its number from a dependency, so the comparison
    // must compute it first.
    TPriority root(c.left == 0 ? 0 : c.left - 1);
    TPriority left;
    // For 9 the root is 8 and the link yields 9. For 0 no link is added, because even a root
    // without a number could not give 0.
    if (c.left != 0) {
        ASSERT_TRUE(left.AddPriorityDependency(&root));
    }
    TPriority right(c.right);
    EXPECT_EQ(left == right, c.eq);
    EXPECT_EQ(left != right, c.ne);
    EXPECT_EQ(left > right, c.gt);
    EXPECT_EQ(left < right, c.lt);
    EXPECT_EQ(left >= right, c.ge);
    EXPECT_EQ(left <= right, c.le);
}

// The last case sets the largest unsigned value against 1. A comparison through signed values or a
// signed difference would get it backwards.
INSTANTIATE_TEST_SUITE_P(Numbers, TPriorityComparisonTest,
                         ::testing::Values(ComparisonCase{3, 3, true, false, false, false, true, true},
                                           ComparisonCase{2, 7, false, true, false, true, false, true},
                                           ComparisonCase{9, 1, false, true, true, false, true, false},
                                           ComparisonCase{0, 0, true, false, false, false, true, true},
                                           ComparisonCase{0xFFFFFFFFU, 1, false, true, true, false, true,
                                                          false}));

} // namespace
