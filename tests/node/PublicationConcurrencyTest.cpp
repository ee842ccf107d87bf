// Events from several framework threads while two nodes publish request
// after request: each event value is published at most once and in order,
// none is lost between two requests (whatever was delivered before a request
// began is published by that request or an earlier one, unless a newer
// value of its tag replaced it), and the sticky face values are never torn.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <ostream>
#include <thread>

#include "platform/chi/ChiLog.h"
#include "sim/host/SimHostLog.h"
#include "tests/node/PublicationFixture.h"

namespace KivTest {
namespace {

// Ordinary one-value int32 tags, one per framework thread; only the batch carries them.
constexpr uint32_t kThreadTags[SimFramework::kEventThreads] = {0xc0040000, 0xc0040001, 0xc0040003,
                                                               0xc0040004};
constexpr size_t kFaceValues                                = 20;

struct Load {
    uint32_t threads;
    int32_t eventsPerThread;
};

void PrintTo(const Load& load, std::ostream* os)
{
    *os << load.threads << " threads x " << load.eventsPerThread << " events";
}

// Requests of one node, and what each thread had delivered when each began.
struct RequestLog {
    uint64_t firstRequest = 0;
    std::vector<std::vector<int32_t>> deliveredBefore; // [request][thread]
};

class PublicationConcurrencyTest : public PublicationFixture, public ::testing::WithParamInterface<Load> {
protected:
    // Thousands of requests: only errors are worth writing.
    PublicationConcurrencyTest() : m_levels(KivSim::SimHostLog::SetLevels(ChiLogLevelError)) {}
    ~PublicationConcurrencyTest() override { KivSim::SimHostLog::SetLevels(m_levels); }

private:
    uint32_t m_levels;
};

TEST_P(PublicationConcurrencyTest, EveryEventIsPublishedAtMostOnceAndNoneIsLost)
{
    const Load load                                             = GetParam();
    KIVNode* nodes[2]                                           = {StartNode(257), StartNode(260)};
    std::atomic<int32_t> delivered[SimFramework::kEventThreads] = {};
    std::atomic<uint32_t> sendersDone{0};

    std::vector<std::thread> senders;
    for (uint32_t t = 0; t < load.threads; ++t) {
        senders.emplace_back([&, t] {
            for (int32_t seq = 1; seq <= load.eventsPerThread; ++seq) {
                SimFramework::DeliverEventOn(
                    t, SimFramework::MakeMetaEvent(Kiv::KIV_EVENT_METADATA,
                                                   Meta<int32_t>(kThreadTags[t], {seq})));
                if (t == 0) {
                    // Face values that must arrive whole: a count and then its value repeated.
                    std::vector<int32_t> faces(kFaceValues, seq);
                    faces[0] = 0;
                    SimFramework::DeliverEventOn(
                        t, SimFramework::MakeMetaEvent(Kiv::KIV_EVENT_METADATA_PARTIAL,
                                                       Meta<int32_t>(kFaceRects, faces)));
                }
                delivered[t].store(seq);
            }
            sendersDone.fetch_add(1);
        });
    }

    RequestLog logs[2];
    std::vector<std::thread> requesters;
    for (size_t n = 0; n < 2; ++n) {
        logs[n].firstRequest = 1 + n * 1000000;
        requesters.emplace_back([&, n] {
            uint64_t requestId = logs[n].firstRequest;
            int64_t lastTotal  = -1;
            bool last          = false;
            while (!last) {
                // Once every sender is done and delivered, one more request takes the rest.
                last = sendersDone.load() == load.threads;
                if (last) {
                    SimFramework::WaitEventsDelivered();
                }
                std::vector<int32_t> before(load.threads);
                int64_t total = 0;
                for (uint32_t t = 0; t < load.threads; ++t) {
                    before[t] = delivered[t].load();
                    total += before[t];
                }
                if (total == lastTotal && !last) {
                    // A request per delivery at most, so that requests and events interleave.
                    std::this_thread::yield();
                    continue;
                }
                lastTotal = total;
                logs[n].deliveredBefore.push_back(before);
                nodes[n]->PublishMetaData(requestId++);
            }
        });
    }
    for (std::thread& sender : senders) {
        sender.join();
    }
    for (std::thread& requester : requesters) {
        requester.join();
    }

    for (size_t n = 0; n < 2; ++n) {
        const RequestLog& log   = logs[n];
        const uint64_t requests = log.deliveredBefore.size();
        for (uint32_t t = 0; t < load.threads; ++t) {
            // Highest value of the thread's tag published up to each request.
            std::vector<int32_t> highest(requests, 0);
            int32_t previous = 0;
            for (const PublishedTag& tag : Published(kThreadTags[t])) {
                if (tag.requestId < log.firstRequest || tag.requestId >= log.firstRequest + requests) {
                    continue;
                }
                ASSERT_EQ(tag.count, 1u);
                const int32_t value = ValuesOf<int32_t>(tag).at(0);
                EXPECT_GT(value, previous) << "node " << n << " thread " << t << " published a value twice";
                previous                                  = value;
                highest[tag.requestId - log.firstRequest] = value;
            }
            int32_t sofar = 0;
            for (uint64_t r = 0; r < requests; ++r) {
                sofar = std::max(sofar, highest[r]);
                EXPECT_GE(sofar, log.deliveredBefore[r][t])
                    << "node " << n << " thread " << t << " request " << r;
            }
            EXPECT_EQ(previous, load.eventsPerThread)
                << "node " << n << " lost the last event of thread " << t;
        }
    }
    // The analysis instance republishes its face values on every request; each must be whole.
    for (const PublishedTag& tag : Published(kFaceRects)) {
        const std::vector<int32_t> values = ValuesOf<int32_t>(tag);
        if (tag.requestId >= logs[1].firstRequest) {
            continue; // the other instance batches them as they came
        }
        if (values.size() == kFaceValues) {
            for (size_t i = 2; i < values.size(); ++i) {
                ASSERT_EQ(values[i], values[1]) << "torn face values in request " << tag.requestId;
            }
        }
    }
}

// Stream off clears the sticky face values while requests of the analysis
// node republish them: every republished value is either the whole delivered
// set or the cleared one, never a mix.
TEST_F(PublicationConcurrencyTest, StreamOffWhileRequestsPublishNeverTearsTheFaceValues)
{
    KIVNode* node = StartNode(257);
    std::vector<int32_t> faces(kFaceValues, 7);
    faces[0] = 0;
    Send(Meta<int32_t>(kFaceRects, faces), Kiv::KIV_EVENT_METADATA_PARTIAL);

    constexpr uint64_t kRequests = 2000;
    std::atomic<bool> publishing{true};
    std::thread requester([&] {
        for (uint64_t requestId = 1; requestId <= kRequests; ++requestId) {
            node->PublishMetaData(requestId);
        }
        publishing.store(false);
    });
    ChiNodeOnStreamOffInfo off = {};
    off.size                   = sizeof(off);
    off.hNodeSession           = node;
    uint32_t stops             = 0;
    while (publishing.load()) {
        EXPECT_EQ(KIVNode::KIVNodeStreamOff(&off), CDKResultSuccess);
        ++stops;
    }
    requester.join();

    EXPECT_GT(stops, 0u);
    const std::vector<PublishedTag> published = Published(kFaceRects);
    ASSERT_EQ(published.size(), kRequests) << "the analysis node publishes its face values on every request";
    for (const PublishedTag& tag : published) {
        const std::vector<int32_t> values = ValuesOf<int32_t>(tag);
        const bool whole                  = values == faces;
        const bool cleared = std::all_of(values.begin(), values.end(), [](int32_t v) { return v == 0; });
        EXPECT_TRUE(whole || cleared) << "torn face values in request " << tag.requestId;
    }
}

INSTANTIATE_TEST_SUITE_P(Loads, PublicationConcurrencyTest,
                         ::testing::Values(Load{1, 400}, Load{2, 300},
                                           Load{SimFramework::kEventThreads, 200}));

} // namespace
} // namespace KivTest
