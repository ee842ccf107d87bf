/*
 * Checks how a TPriority derives its number from the priorities it depends on, and how it refuses
 * links that would close a cycle. A number is one above the greatest dependency, is cached until
 * the priority's own list changes, and 0 stands for not computed. Links are plain pointers, so
 * each test keeps the priorities it links alive while they are used. The chain and lattice
 * fixtures build graphs that would exhaust a recursive walk or one that follows every path. The
 * comparison cases at the end check the operators on computed numbers.
 */
#include <gtest/gtest.h>
#include <pthread.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <vector>

#include "feature/threadpool/TPriority.h"

namespace {

TEST(TPriorityTest, GivenNumberYieldsToDependencies)
{
    // The given 5 is larger than the result, 2 + 1 = 3: once there is a dependency, the given
    // number no longer counts.
    TPriority p(5);
    TPriority d(2);
    EXPECT_EQ(p.GetPriorityNum(), 5U);
    ASSERT_TRUE(p.AddPriorityDependency(&d));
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
    // The greatest is added in the middle, so that taking either the first or the last dependency
    // would give a wrong number.
    TPriority low(3);
    TPriority high(9);
    TPriority mid(4);
    TPriority p;
    ASSERT_TRUE(p.AddPriorityDependency(&low));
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
    TPriority a{4};
    TPriority b;
    TPriority c;
};

TEST_F(TPriorityChainTest, CountsUpFromItsRoot)
{
    EXPECT_EQ(c.GetPriorityNum(), 6U);
    EXPECT_EQ(b.GetPriorityNum(), 5U);
}

TEST_F(TPriorityChainTest, RefusesNullSelfAndCycles)
{
    // c already reaches a through b, so this link would close the loop a, c, b, a.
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
    // a rises from 4 to 10 + 1 = 11, but b is not told and keeps its cached 5.
    ASSERT_TRUE(a.AddPriorityDependency(&e));
    EXPECT_EQ(a.GetPriorityNum(), 11U);
    EXPECT_EQ(b.GetPriorityNum(), 5U);

    // Only a change of b's own list recomputes b.
    TPriority f(1);
    // f alone would give 2. The 12 shows that b went through its whole list again and met a's new
    // 11.
    ASSERT_TRUE(b.AddPriorityDependency(&f));
    EXPECT_EQ(b.GetPriorityNum(), 12U);
}

TEST(TPriorityTest, NumberSaturatesInsteadOfWrappingToUncomputed)
{
    // One more than the maximum would wrap to 0, which reads as not computed. The limit must also
    // hold through a second link, from q to p.
    TPriority top(std::numeric_limits<uint32_t>::max());
    TPriority p;
    TPriority q;
    ASSERT_TRUE(p.AddPriorityDependency(&top));
    ASSERT_TRUE(q.AddPriorityDependency(&p));
    EXPECT_EQ(p.GetPriorityNum(), std::numeric_limits<uint32_t>::max());
    EXPECT_EQ(q.GetPriorityNum(), std::numeric_limits<uint32_t>::max());

    // The boundary from below: the maximum is reached by plain counting, with nothing cut off.
    TPriority below(std::numeric_limits<uint32_t>::max() - 1);
    TPriority r;
    ASSERT_TRUE(r.AddPriorityDependency(&below));
    EXPECT_EQ(r.GetPriorityNum(), std::numeric_limits<uint32_t>::max());
}

TEST(TPriorityTest, CycleThroughTheFirstDependencyIsFound)
{
    TPriority x;
    TPriority y;
    TPriority z;
    TPriority w;
    // x leads to z and on to w, and also to y. Because w lies behind the first of x's two links, a
    // search that followed only the last one would miss it.
    ASSERT_TRUE(z.AddPriorityDependency(&w));
    ASSERT_TRUE(x.AddPriorityDependency(&z));
    ASSERT_TRUE(x.AddPriorityDependency(&y));

    EXPECT_TRUE(x.CheckIsCircle(&w));
    EXPECT_FALSE(x.CheckIsCircle(nullptr));
    EXPECT_FALSE(w.CheckIsCircle(&x));
    EXPECT_FALSE(w.AddPriorityDependency(&x));
    EXPECT_FALSE(y.AddPriorityDependency(&x));
    // Sharing a dependency is no cycle.
    TPriority v;
    EXPECT_TRUE(v.AddPriorityDependency(&w));
    // v now reaches w both directly and through x and z, yet nothing leads back to v.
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
    // The copy depends on a, so a link from a to the copy would close a loop.
    EXPECT_FALSE(a.AddPriorityDependency(&copy));

    // Self-assignment must not empty the list it is copying from.
    TPriority& alias = copy;
    copy             = alias;
    EXPECT_EQ(copy.GetPriorityNum(), 5U);
    EXPECT_TRUE(copy.CheckIsCircle(&a));
}

TEST(TPriorityTest, AssignmentNeverMakesAPriorityDependOnItself)
{
    TPriority a(4);
    TPriority b;
    ASSERT_TRUE(b.AddPriorityDependency(&a));
    // b's list holds a itself, so copying it whole would give a a link to itself. The number 5 is
    // taken over and that link is left out.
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
    // b's number is 10 + 1 = 11. Of its two links, the one to a would lead back and is dropped,
    // while the one to c is kept.
    a = b;
    EXPECT_EQ(a.GetPriorityNum(), 11U);
    EXPECT_FALSE(a.CheckIsCircle(&a));
    EXPECT_TRUE(a.CheckIsCircle(&c));
    // Recomputed from the kept link and the new one, a still sorts after c.
    TPriority d(1);
    // The new link forces a fresh computation: the greater of 10 and 1, plus one. Had the link to
    // c been lost, the result would be 2.
    ASSERT_TRUE(a.AddPriorityDependency(&d));
    EXPECT_EQ(a.GetPriorityNum(), 11U);
}

// Runs body on a thread whose stack holds a few thousand frames at most, so
// that a walk that recursed once per link would overflow it in every build.
void RunOnSmallStack(const std::function<void()>& body)
{
    constexpr size_t kStackBytes = 256 * 1024;
    pthread_attr_t attr;
    ASSERT_EQ(pthread_attr_init(&attr), 0);
    ASSERT_EQ(pthread_attr_setstacksize(&attr, kStackBytes), 0);
    pthread_t thread;
    // Without captures the lambda converts to the plain function pointer that pthread_create
    // takes.
    auto trampoline = [](void* arg) -> void* {
        (*static_cast<const std::function<void()>*>(arg))();
        return nullptr;
    };
    // The thread gets only a pointer to body, which stays valid because the join below comes
    // before the return. The const that is cast away here is put back in the trampoline.
    const int created = pthread_create(&thread, &attr, trampoline, const_cast<std::function<void()>*>(&body));
    // The attributes are no longer needed once the thread is created, and freeing them before the
    // assertion covers a failed creation too.
    pthread_attr_destroy(&attr);
    ASSERT_EQ(created, 0);
    ASSERT_EQ(pthread_join(thread, nullptr), 0);
}

// Links are added from the top down so that each cycle check while building
// meets a priority that has no links yet.
TEST(TPriorityTest, HundredThousandDeepChainIsWalkedWithoutRecursion)
{
    constexpr size_t kDepth = 100000;
    // Sized once and never grown, since growing would move the elements that the links point at.
    std::vector<TPriority> chain(kDepth + 1);
    TPriority three(3);
    chain[0] = three;
    // Each element depends on the one before it, so element i gets the number 3 + i.
    for (size_t i = kDepth; i > 0; --i) {
        ASSERT_TRUE(chain[i].AddPriorityDependency(&chain[i - 1]));
    }
    RunOnSmallStack([&chain] {
        // Asked at the top first, while nothing below is cached, so this one call has to walk the
        // whole chain.
        EXPECT_EQ(chain[kDepth].GetPriorityNum(), 3U + kDepth);
        EXPECT_EQ(chain[1].GetPriorityNum(), 4U);

        EXPECT_TRUE(chain[kDepth].CheckIsCircle(&chain[0]));
        EXPECT_FALSE(chain[0].AddPriorityDependency(&chain[kDepth]));
        // A link from the middle to the top closes a loop of half the chain.
        EXPECT_FALSE(chain[kDepth / 2].AddPriorityDependency(&chain[kDepth]));
        TPriority outside;
        EXPECT_FALSE(chain[kDepth].CheckIsCircle(&outside));
        EXPECT_TRUE(outside.AddPriorityDependency(&chain[kDepth]));
        EXPECT_EQ(outside.GetPriorityNum(), 4U + kDepth);
    });
}

// Two priorities per level, each depending on both of the level below: 2^30
// paths lead from the top to the bottom, but only 60 priorities lie on them.
class TPriorityLatticeTest : public ::testing::Test {
protected:
    static constexpr size_t kLevels = 30;
    void SetUp() override
    {
        for (size_t level = 1; level < kLevels; ++level) {
            for (TPriority& upper : m_levels[level]) {
                for (TPriority& lower : m_levels[level - 1]) {
                    ASSERT_TRUE(upper.AddPriorityDependency(&lower));
                }
            }
        }
    }
    TPriority& Top(size_t i) { return m_levels[kLevels - 1][i]; }
    TPriority& Bottom(size_t i) { return m_levels[0][i]; }

    TPriority m_levels[kLevels][2];
};

TEST_F(TPriorityLatticeTest, NumberCountsLevelsNotPaths)
{
    TPriority root(5);
    // Bottom(1) becomes 6 and Bottom(0) stays at 0. Level 1 takes the greater, 6 + 1 = 7, and each
    // level adds one, so level 29 has 35.
    ASSERT_TRUE(Bottom(1).AddPriorityDependency(&root));
    EXPECT_EQ(Top(0).GetPriorityNum(), 6U + kLevels - 1);
    EXPECT_EQ(Top(1).GetPriorityNum(), 6U + kLevels - 1);
    EXPECT_EQ(m_levels[1][0].GetPriorityNum(), 7U);
    EXPECT_EQ(Bottom(0).GetPriorityNum(), 0U);
}

TEST_F(TPriorityLatticeTest, CycleCheckVisitsEachPriorityOnce)
{
    TPriority outside;
    // The costly case: a search that finds nothing cannot stop early. Without remembering what it
    // has visited, it would double its work at each level.
    EXPECT_FALSE(Top(0).CheckIsCircle(&outside));
    EXPECT_TRUE(Top(0).CheckIsCircle(&Bottom(1)));
    EXPECT_FALSE(Bottom(0).AddPriorityDependency(&Top(1)));
    EXPECT_FALSE(m_levels[kLevels / 2][1].AddPriorityDependency(&Top(0)));
    EXPECT_TRUE(outside.AddPriorityDependency(&Top(0)));
    EXPECT_TRUE(outside.AddPriorityDependency(&Top(1)));
    // Nothing here has a given number, so the bottom counts as 0, the top level as 29, and the
    // priority above it as 30.
    EXPECT_EQ(outside.GetPriorityNum(), static_cast<uint32_t>(kLevels));
}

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

// The last case also shows that numbers compare as unsigned: read as signed, 0xFFFFFFFF would be
// -1 and sort below 1.
INSTANTIATE_TEST_SUITE_P(Numbers, TPriorityComparisonTest,
                         ::testing::Values(ComparisonCase{3, 3, true, false, false, false, true, true},
                                           ComparisonCase{2, 7, false, true, false, true, false, true},
                                           ComparisonCase{9, 1, false, true, true, false, true, false},
                                           ComparisonCase{0, 0, true, false, false, false, true, true},
                                           ComparisonCase{0xFFFFFFFFU, 1, false, true, true, false, true,
                                                          false}));

} // namespace
