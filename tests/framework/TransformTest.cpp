/*
 * Drives a NodeAdapter against the simulated framework and follows frames through one bridge:
 * TransformFrame hands in an input, the buffer callback supplies an output, and the process
 * callback receives what comes back. A TransformScript set before the transform decides whether an
 * output is requested, which frame returns, and how long each stage waits. Returned frames arrive
 * after TransformFrame has finished and on other threads, so the tests wait for the bridge to go
 * idle or use latches before they read the notes. The simulator's state is static and shared by
 * all tests, which is why the fixture resets it on both sides.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <thread>

#include "platform/kiv/NodeAdapter.h"
#include "sim/framework/SimFramework.h"
#include "tests/framework/FrameworkTestFrames.h"

namespace {

using Kiv::Adapter::Node::NodeAdapter;
using KivSim::BridgeRecord;
using KivSim::SimFramework;
using KivSim::TransformScript;

using KivTest::MakeFrame;

// A started bridge whose callbacks note which thread called them and what
// came back. m_mutex guards the notes.
class TransformTest : public ::testing::Test {
protected:
    static constexpr uint32_t kInstance = 256;

    void SetUp() override
    {
        SimFramework::Reset();
        m_adapter = std::make_unique<NodeAdapter>();
        // Both callbacks are registered before InitBridge and StartBridge, so the bridge never
        // runs without them. The supplier hands out the same m_output each time, which lets tests
        // compare pointers.
        m_adapter->RegisterGetBufferCbKiv(kInstance, [this] {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_callbackThreads.push_back(std::this_thread::get_id());
            return std::static_pointer_cast<ZqCamera::Frame>(m_output);
        });
        m_adapter->RegisterProccessCb(kInstance, [this](std::shared_ptr<ZqCamera::Frame> frame) {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_callbackThreads.push_back(std::this_thread::get_id());
            // A null frame is noted as -1, so it shows up as a wrong entry in the list instead of
            // crashing the callback.
            m_returned.push_back(frame ? frame->getFrameNum(0) : -1);
        });
        ASSERT_TRUE(m_adapter->InitBridge(kInstance, 0));
        ASSERT_TRUE(m_adapter->StartBridge(kInstance));
    }

    void TearDown() override
    {
        // The adapter has to go first. Its callbacks use m_mutex and the vectors, which are
        // declared after m_adapter and would therefore be destroyed before it if this were left to
        // the destructor.
        m_adapter.reset();
        SimFramework::Reset();
    }

    std::vector<int> Returned()
    {
        // Returns a copy taken under the lock, since callbacks may still be appending.
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_returned;
    }

    // The newest bridge of the instance; one must have been created, because back() on an empty
    // list is undefined.
    BridgeRecord Record() { return SimFramework::Bridges(kInstance).back(); }

    std::unique_ptr<NodeAdapter> m_adapter;
    // Number 900 lies outside the input numbers used here, so a returned output cannot be mistaken
    // for an input.
    std::shared_ptr<ZqCamera::FrameImpl> m_output = MakeFrame(900, 32);
    std::mutex m_mutex;
    std::vector<std::thread::id> m_callbackThreads;
    std::vector<int> m_returned;
};

TEST_F(TransformTest, SuppliedOutputIsWrittenDuringTheCallAndTheInputComesBackLater)
{
    TransformScript script;
    script.requestOutput = true;
    script.outputFill    = 0x7E;
    // Atomic because the action sets it on a different thread from the one that reads it.
    std::atomic<bool> actionDone{false};
    script.action = [&](KivSim::TransformContext& context) {
        EXPECT_EQ(context.instanceId, kInstance);
        EXPECT_NE(context.callerThread, std::this_thread::get_id());
        EXPECT_EQ(context.output, m_output);
        actionDone = true;
    };
    SimFramework::SetTransformScript(kInstance, script);

    std::shared_ptr<ZqCamera::FrameImpl> input = MakeFrame(12);
    ASSERT_EQ(m_adapter->TransformFrame(kInstance, input), 0);
    // The framework's part of the call is over when TransformFrame returns.
    EXPECT_TRUE(actionDone.load());
    const uint8_t* out = static_cast<const uint8_t*>(m_output->getBuffer(0));
    // The whole 32-byte output must carry the fill value, not just its start.
    EXPECT_EQ(std::count(out, out + 32, 0x7E), 32);

    SimFramework::WaitBridgesIdle();
    EXPECT_EQ(Returned(), std::vector<int>{12});
    BridgeRecord record = Record();
    EXPECT_EQ(record.transforms, 1u);
    EXPECT_EQ(record.outputsSupplied, 1u);
    EXPECT_EQ(record.framesReturned, 1u);
    EXPECT_EQ(record.calls.back().arg, 12);
}

TEST_F(TransformTest, CallbacksNeverRunOnTheThreadInsideTransformFrame)
{
    TransformScript script;
    script.requestOutput = true;
    SimFramework::SetTransformScript(kInstance, script);
    for (int i = 0; i < 20; ++i) {
        ASSERT_EQ(m_adapter->TransformFrame(kInstance, MakeFrame(i)), 0);
    }
    SimFramework::WaitBridgesIdle();
    std::lock_guard<std::mutex> lock(m_mutex);
    // 20 transforms with one output request and one return each make 40 callbacks.
    ASSERT_EQ(m_callbackThreads.size(), 40u);
    EXPECT_EQ(std::count(m_callbackThreads.begin(), m_callbackThreads.end(), std::this_thread::get_id()), 0);
    std::vector<int> expected(20);
    for (int i = 0; i < 20; ++i) {
        expected[i] = i;
    }
    EXPECT_EQ(m_returned, expected);
}

TEST_F(TransformTest, ScriptChoosesWhichFrameComesBackOrNone)
{
    TransformScript script;
    script.requestOutput = true;
    script.returnFrame   = TransformScript::Return::Output;
    SimFramework::SetTransformScript(kInstance, script);
    ASSERT_EQ(m_adapter->TransformFrame(kInstance, MakeFrame(1)), 0);
    script.returnFrame = TransformScript::Return::None;
    // The changed script takes effect through this second call. Frame 1 returns the output, noted
    // as 900, and frame 2 adds no entry, so the final list holds one number.
    SimFramework::SetTransformScript(kInstance, script);
    std::shared_ptr<ZqCamera::FrameImpl> kept = MakeFrame(2);
    ASSERT_EQ(m_adapter->TransformFrame(kInstance, kept), 0);
    SimFramework::WaitBridgesIdle();
    EXPECT_EQ(Returned(), std::vector<int>{900});
    // The framework keeps no share of a frame it does not return.
    EXPECT_EQ(kept.use_count(), 1);
}

TEST_F(TransformTest, FlushDropsFramesNotYetReturned)
{
    TransformScript script;
    // The delay keeps frame 5 pending while Flush runs. The default script set afterwards lets
    // frame 6 return, which shows that the bridge still works after a flush.
    script.returnDelay = std::chrono::milliseconds(200);
    SimFramework::SetTransformScript(kInstance, script);
    std::shared_ptr<ZqCamera::FrameImpl> dropped = MakeFrame(5);
    ASSERT_EQ(m_adapter->TransformFrame(kInstance, dropped), 0);
    EXPECT_TRUE(m_adapter->Flush(kInstance));
    SimFramework::SetTransformScript(kInstance, TransformScript{});
    ASSERT_EQ(m_adapter->TransformFrame(kInstance, MakeFrame(6)), 0);
    SimFramework::WaitBridgesIdle();
    EXPECT_EQ(Returned(), std::vector<int>{6});
    EXPECT_EQ(Record().framesDropped, 1u);
    EXPECT_EQ(dropped.use_count(), 1);
}

TEST_F(TransformTest, EndOfTheBridgeDropsPendingReturnsWithoutCallingBack)
{
    TransformScript script;
    // Ten seconds is far longer than the test, so the frame is still pending when the adapter is
    // destroyed.
    script.returnDelay = std::chrono::milliseconds(10000);
    SimFramework::SetTransformScript(kInstance, script);
    std::shared_ptr<ZqCamera::FrameImpl> pending = MakeFrame(8);
    ASSERT_EQ(m_adapter->TransformFrame(kInstance, pending), 0);
    m_adapter.reset();
    EXPECT_TRUE(Returned().empty());
    EXPECT_EQ(pending.use_count(), 1);
    EXPECT_FALSE(SimFramework::Bridges(kInstance).back().alive);
}

TEST_F(TransformTest, AHeldTransformKeepsItsCallerWaitingUntilTheLatchOpens)
{
    TransformScript script;
    script.requestOutput = true;
    script.hold          = std::make_shared<KivSim::SimLatch>();
    script.holdReturn    = std::make_shared<KivSim::SimLatch>();
    SimFramework::SetTransformScript(kInstance, script);

    std::atomic<bool> returned{false};
    // TransformFrame blocks on the first latch, so it needs its own thread; this one has to stay
    // free to open the latch.
    std::thread caller([&] {
        EXPECT_EQ(m_adapter->TransformFrame(kInstance, MakeFrame(31)), 0);
        returned = true;
    });
    ASSERT_TRUE(script.hold->WaitArrived());
    // Held before the buffer-supply call: the framework has asked for nothing yet.
    EXPECT_FALSE(returned.load());
    EXPECT_EQ(Record().outputsSupplied, 0u);
    script.hold->Open();
    caller.join();
    EXPECT_EQ(Record().outputsSupplied, 1u);

    // The processed frame waits at its own latch, on the return thread.
    ASSERT_TRUE(script.holdReturn->WaitArrived());
    EXPECT_TRUE(Returned().empty());
    script.holdReturn->Open();
    SimFramework::WaitBridgesIdle();
    EXPECT_EQ(Returned(), std::vector<int>{31});
}

TEST_F(TransformTest, TheTransformHookSeesEveryFrameAndTheSuppliedOutputOnTheBridgeThread)
{
    TransformScript script;
    script.requestOutput = true;
    SimFramework::SetTransformScript(kInstance, script);
    // These need no lock: the hook runs within TransformFrame, and they are read only after that
    // call has returned.
    std::vector<int> seen;
    std::vector<std::shared_ptr<ZqCamera::Frame>> outputs;
    std::thread::id hookThread;
    SimFramework::SetTransformHook(kInstance, [&](const KivSim::TransformContext& context) {
        seen.push_back(context.input->getFrameNum(0));
        outputs.push_back(context.output);
        hookThread = std::this_thread::get_id();
    });
    ASSERT_EQ(m_adapter->TransformFrame(kInstance, MakeFrame(40)), 0);
    ASSERT_EQ(m_adapter->TransformFrame(kInstance, MakeFrame(41)), 0);
    EXPECT_EQ(seen, (std::vector<int>{40, 41}));
    ASSERT_EQ(outputs.size(), 2u);
    EXPECT_EQ(outputs[0], m_output);
    EXPECT_NE(hookThread, std::this_thread::get_id());

    // Frame 42 must leave no trace in the notes. Removing the hook also keeps it from outliving
    // the locals it captures by reference.
    SimFramework::SetTransformHook(kInstance, nullptr);
    ASSERT_EQ(m_adapter->TransformFrame(kInstance, MakeFrame(42)), 0);
    EXPECT_EQ(seen.size(), 2u);
}

} // namespace
