// Several nodes of the loaded library serving thousands of requests from
// several host threads, while other threads flush, cycle the stream and
// deliver framework events: every request is served exactly once, through
// the framework exactly once, and the node stays consistent. Run under TSan
// in CI.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

#include "tests/support/RequestHarness.h"

namespace {

using KivSim::SimFramework;
using KivSim::SimRequestState;
using KivSim::TransformScript;

struct StressShape {
    uint32_t hostThreadsPerNode;
    uint32_t requestsPerNode;
};

class NodeRequestStressTest : public KivTest::RequestHarness,
                              public ::testing::WithParamInterface<StressShape> {
protected:
    // Request ids carry the node's index, so that every request of the session has its own.
    static constexpr uint32_t kIdsPerNode = 100000;

    // Served requests so far; the flushes, events and stream cycles are paced
    // by it so that they interleave with the requests rather than race past
    // them. m_mutex guards served and done.
    struct Progress {
        std::mutex mutex;
        std::condition_variable changed;
        uint64_t served = 0;
        bool done       = false;

        void Served()
        {
            {
                std::lock_guard<std::mutex> lock(mutex);
                ++served;
            }
            changed.notify_all();
        }
        void Finish()
        {
            {
                std::lock_guard<std::mutex> lock(mutex);
                done = true;
            }
            changed.notify_all();
        }
        // False once the hosts are done.
        bool WaitFor(uint64_t target)
        {
            std::unique_lock<std::mutex> lock(mutex);
            changed.wait(lock, [&] { return served >= target || done; });
            return !done;
        }
    };

    struct StressNode {
        uint32_t instanceId = 0;
        uint32_t index      = 0;
        CHIHANDLE handle    = nullptr;
        std::atomic<uint64_t> nextFrame{1};
        std::atomic<uint32_t> served{0};
    };
};

TEST_P(NodeRequestStressTest, EveryRequestIsServedExactlyOnceWhileFlushesStreamCyclesAndEventsInterleave)
{
    const StressShape shape = GetParam();
    // ForePp waits for its processed frame without a limit, and a bridge flush
    // drops frames not yet returned, so it is not flushed here.
    const std::vector<uint32_t> instances = {256, 257, 258, 259, 260};
    std::vector<std::unique_ptr<StressNode>> nodes;
    std::vector<StressNode*> flushable;
    for (uint32_t i = 0; i < instances.size(); ++i) {
        auto node        = std::make_unique<StressNode>();
        node->instanceId = instances[i];
        node->index      = i;
        node->handle     = StartNode(instances[i]);
        ASSERT_NE(node->handle, nullptr);
        if (instances[i] != 259) {
            flushable.push_back(node.get());
        }
        nodes.push_back(std::move(node));
    }
    // The small image is time-monitored (scene mode 0 for every request);
    // the framework supplies outputs on PostIpp and PostPp.
    TransformScript supplying;
    supplying.requestOutput = true;
    SimFramework::SetTransformScript(256, supplying);
    SimFramework::SetTransformScript(258, supplying);
    const uint32_t sceneTag = host->TagId(kCapture, "cameraSceneMode");

    Progress progress;
    std::atomic<uint32_t> notServed{0};
    std::vector<std::thread> hostThreads;
    for (const auto& node : nodes) {
        for (uint32_t t = 0; t < shape.hostThreadsPerNode; ++t) {
            hostThreads.emplace_back([&, raw = node.get()] {
                while (true) {
                    const uint64_t frame = raw->nextFrame.fetch_add(1);
                    if (frame > shape.requestsPerNode) {
                        return;
                    }
                    KivSim::SimImageShape image;
                    image.width  = 32;
                    image.height = 16;
                    image.stride = 32;
                    KivSim::SimImageList input(image);
                    KivSim::SimImageList output(image);
                    const uint32_t requestId = raw->index * kIdsPerNode + static_cast<uint32_t>(frame);
                    KivSim::SimRequest request(raw->handle, frame, requestId, {input.List()},
                                               {output.List()});
                    host->Metadata().SetValue<int32_t>(sceneTag | ChiTagInputPoolFlag, requestId, 0);
                    PublishTimestamp(frame);
                    const KivSim::SimRequestOutcome outcome = driver->Drive(request);
                    if (outcome.state == SimRequestState::Served && request.Served()) {
                        raw->served.fetch_add(1);
                        progress.Served();
                    } else {
                        notServed.fetch_add(1);
                    }
                }
            });
        }
    }

    // Flushes and result events, and a stream cycle, until the hosts are done.
    std::atomic<uint32_t> flushes{0};
    std::atomic<uint32_t> cycles{0};
    std::thread flusher([&] {
        uint32_t turn = 0;
        for (uint64_t target = 7; progress.WaitFor(target); target += 7) {
            StressNode& node = *flushable[turn % flushable.size()];
            if (turn % 2 == 0) {
                host->FlushAll(node.handle);
            } else {
                EXPECT_EQ(host->FlushRequest(node.handle, node.nextFrame.load()), CDKResultSuccess);
            }
            ZqCamera::EventMeta meta;
            meta.tagId       = 0xc0000034;
            meta.type        = 1;
            meta.count       = 1;
            meta.int32Values = {static_cast<int32_t>(turn)};
            SimFramework::DeliverEvent(SimFramework::MakeMetaEvent(0x2002, meta));
            flushes.fetch_add(1);
            ++turn;
        }
    });
    std::thread streamer([&] {
        uint32_t turn = 0;
        for (uint64_t target = 13; progress.WaitFor(target); target += 13) {
            StressNode& node = *nodes[turn % nodes.size()];
            // Requests that arrive in between wait for the stream to come back.
            EXPECT_EQ(host->StreamOff(node.handle), CDKResultSuccess);
            EXPECT_EQ(host->StreamOn(node.handle), CDKResultSuccess);
            cycles.fetch_add(1);
            ++turn;
        }
    });

    for (std::thread& thread : hostThreads) {
        thread.join();
    }
    progress.Finish();
    flusher.join();
    streamer.join();
    SimFramework::WaitEventsDelivered();
    SimFramework::WaitBridgesIdle();

    EXPECT_EQ(notServed.load(), 0u);
    EXPECT_GT(flushes.load(), 0u);
    EXPECT_GT(cycles.load(), 0u);
    // Each request reached frame processing once and the framework once.
    std::map<uint32_t, uint32_t> processed;
    for (uint32_t requestId : SimFramework::PlatformFrameNumbers()) {
        ++processed[requestId];
    }
    EXPECT_EQ(processed.size(), nodes.size() * shape.requestsPerNode);
    for (const auto& entry : processed) {
        ASSERT_EQ(entry.second, 1u) << "request " << entry.first;
    }
    for (const auto& node : nodes) {
        SCOPED_TRACE(node->instanceId);
        EXPECT_EQ(node->served.load(), shape.requestsPerNode);
        // A stream off between a request's wait and its transform makes the
        // bridge refuse that frame; the node still hands every frame over once.
        const KivSim::BridgeRecord bridge = SimFramework::Bridges(node->instanceId).back();
        uint32_t handedOver               = 0;
        for (const KivSim::BridgeCall& call : bridge.calls) {
            handedOver += call.op == KivSim::BridgeCall::Op::Transform ? 1 : 0;
        }
        EXPECT_EQ(handedOver, shape.requestsPerNode);
        EXPECT_LE(bridge.transforms, shape.requestsPerNode);
    }
}

INSTANTIATE_TEST_SUITE_P(HostThreads, NodeRequestStressTest,
                         ::testing::Values(StressShape{1, 600}, StressShape{3, 600}),
                         [](const ::testing::TestParamInfo<StressShape>& param) {
                             return std::to_string(param.param.hostThreadsPerNode) + "ThreadsPerNode";
                         });

} // namespace
