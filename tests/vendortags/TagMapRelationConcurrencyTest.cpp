// First use from many threads at once. The relation: exactly one build (one
// host query per section), one object, and no thread ever converting with a
// relation that is not complete. The catalogue: overlapping queries of a
// catalogue already in order only read it.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "feature/node/KIVNode/TagMapRelation.h"
#include "feature/node/KIVNode/VendorTagCatalogue.h"
#include "sim/framework/SimFramework.h"

namespace {

using ZqCamera::TagMapRelation;

constexpr uint32_t kSceneModeHostId = 0x80120000;

// Runs body(t) on `threads` threads released together, and joins them.
void RunTogether(int threads, const std::function<void(int)>& body)
{
    std::atomic<int> waiting{threads};
    std::vector<std::thread> running;
    for (int t = 0; t < threads; ++t) {
        running.emplace_back([&waiting, &body, t] {
            waiting.fetch_sub(1);
            while (waiting.load() > 0) {
                std::this_thread::yield();
            }
            body(t);
        });
    }
    for (std::thread& thread : running) {
        thread.join();
    }
}

TEST(TagMapRelationConcurrencyTest, ConcurrentFirstUseBuildsOnceAndEveryThreadConvertsAlike)
{
    // The relation is built once per process; a repeated run has no first use left.
    static bool s_ranOnce = false;
    if (s_ranOnce) {
        GTEST_SKIP() << "the relation of this process is already built";
    }
    s_ranOnce = true;
    KivSim::SimFramework::Reset();
    KivSim::SimFramework::SetVendorTagLocator([](const char*, const char* tag, uint32_t* id) {
        if (std::string(tag) != "cameraSessionSceneMode") {
            return 1;
        }
        *id = kSceneModeHostId;
        return 0;
    });

    constexpr int kThreads     = 16;
    constexpr int kConversions = 2000;
    std::vector<const TagMapRelation*> seen(kThreads, nullptr);
    std::vector<int> wrong(kThreads, 0);
    RunTogether(kThreads, [&](int t) {
        seen[t] = TagMapRelation::Instance().get();
        for (int i = 0; i < kConversions; ++i) {
            const uint32_t offset = static_cast<uint32_t>(i % 325);
            if (TagMapRelation::Instance()->ConvertInnerEnum2OutEnum(0xC0000000 + offset) !=
                kSceneModeHostId + offset) {
                ++wrong[t];
            }
        }
    });

    EXPECT_EQ(KivSim::SimFramework::VendorTagQueries().size(), TagMapRelation::kSectionCount);
    for (int t = 0; t < kThreads; ++t) {
        EXPECT_EQ(seen[t], seen[0]) << "thread " << t;
        EXPECT_EQ(wrong[t], 0) << "thread " << t;
    }
}

TEST(TagMapRelationConcurrencyTest, QueriesAtOnceOnlyReadTheCatalogueDeclaredInOrder)
{
    // The host promises one query at a time; should two overlap anyway, a
    // catalogue already in inner-id order is only read, never rewritten.
    constexpr int kThreads = 8;
    std::vector<ChiVendorTagInfo*> handed(kThreads, nullptr);
    std::vector<CDKResult> results(kThreads, CDKResultEFailed);
    RunTogether(kThreads, [&](int t) {
        ChiQueryVendorTag query{};
        query.size = sizeof(query);
        results[t] = Kiv::Adapter::Node::QueryVendorTagCatalogue(&query);
        handed[t]  = query.pVendorTagInfo;
    });
    for (int t = 0; t < kThreads; ++t) {
        EXPECT_EQ(results[t], CDKResultSuccess);
        EXPECT_EQ(handed[t], Kiv::Adapter::Node::VendorTagCatalogue::Info());
    }
}

} // namespace
