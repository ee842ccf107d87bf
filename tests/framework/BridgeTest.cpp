#include <gtest/gtest.h>

#include <thread>

#include "platform/kiv/NodeAdapter.h"
#include "sim/framework/SimFramework.h"

namespace {

using Kiv::Adapter::Node::NodeAdapter;
using KivSim::BridgeCall;
using KivSim::BridgeRecord;
using KivSim::SimFramework;
using Op = KivSim::BridgeCall::Op;

class BridgeTest : public ::testing::Test {
protected:
    // Records left by an earlier test would break the count of one that Only expects, so the state
    // is cleared on both sides of a test.
    void SetUp() override { SimFramework::Reset(); }
    void TearDown() override { SimFramework::Reset(); }

    // Fetches the record of an instance that must have exactly one bridge. With no record it
    // returns a default one, so the test fails on its checks instead of calling back() on an empty
    // vector.
    static BridgeRecord Only(uint32_t instanceId)
    {
        std::vector<BridgeRecord> records = SimFramework::Bridges(instanceId);
        EXPECT_EQ(records.size(), 1u);
        return records.empty() ? BridgeRecord{} : records.back();
    }

    // Drops arguments and results so that a whole call sequence can be compared in one
    // expectation.
    static std::vector<Op> Ops(const BridgeRecord& record)
    {
        std::vector<Op> ops;
        for (const BridgeCall& call : record.calls) {
            ops.push_back(call.op);
        }
        return ops;
    }
};

TEST_F(BridgeTest, LifecycleOfABridgeIsRecordedCallByCall)
{
    {
        // The inner scope destroys the adapter before the end of the test, which lets the check
        // after it see a dead bridge.
        NodeAdapter adapter;
        adapter.RegisterGetBufferCbKiv(256, [] { return std::shared_ptr<ZqCamera::Frame>(); });
        adapter.RegisterProccessCb(256, [](std::shared_ptr<ZqCamera::Frame>) {});
        EXPECT_FALSE(adapter.StartBridge(256)); // not open yet
        EXPECT_TRUE(adapter.InitBridge(256, 3));
        EXPECT_TRUE(adapter.StartBridge(256));
        adapter.SetFrameInfo({41, 2});

        // This is a copy taken now; later calls don't show in it, so it is fetched again further
        // down.
        BridgeRecord record = Only(256);
        EXPECT_TRUE(record.alive);
        EXPECT_TRUE(record.initialised);
        EXPECT_TRUE(record.started);
        EXPECT_EQ(record.cameraId, 3);
        EXPECT_TRUE(record.hasGetBufferCb);
        EXPECT_TRUE(record.hasProcessCb);
        EXPECT_EQ(record.calls.back().arg, 41);
        EXPECT_EQ(record.calls.back().arg2, 2u);

        EXPECT_TRUE(adapter.StopBridge(256));
        // The first stop already ended the started state, so this one is refused, yet it still
        // appears in the call list.
        EXPECT_FALSE(adapter.StopBridge(256));
        EXPECT_TRUE(adapter.Flush(256));
        adapter.UnRegisterProccessCb(256);
        adapter.UnRegisterGetBufferCb(256, QvKiv::KIV_STREAM_TYPE_1);
        EXPECT_TRUE(adapter.UninitBridge(256));

        record = Only(256);
        EXPECT_FALSE(record.initialised);
        EXPECT_FALSE(record.hasGetBufferCb);
        EXPECT_FALSE(record.hasProcessCb);
        // Refused calls are logged too: the early Start is entry 2, ahead of Init at entry 3, and
        // Stop appears twice.
        EXPECT_EQ(Ops(record),
                  (std::vector<Op>{Op::RegisterGetBuffer, Op::RegisterProcess, Op::Start, Op::Init, Op::Start,
                                   Op::SetFrameInfo, Op::Stop, Op::Stop, Op::Flush, Op::UnRegisterProcess,
                                   Op::UnRegisterGetBuffer, Op::Uninit}));
        EXPECT_FALSE(record.calls[2].result);
        EXPECT_EQ(record.calls[3].arg, 3);
        EXPECT_EQ(record.calls[10].arg, 1);
    }
    // The record survives its adapter and is only marked as not alive; Reset is what removes it.
    BridgeRecord gone = Only(256);
    EXPECT_FALSE(gone.alive);
    SimFramework::Reset();
    EXPECT_TRUE(SimFramework::Bridges().empty());
}

TEST_F(BridgeTest, ScriptedInitAndStartFailuresLeaveTheBridgeClosedOrStopped)
{
    // Failures are scripted per instance and before the calls: 257 fails at opening, 258 opens but
    // fails at starting.
    SimFramework::SetInitBridgeResult(257, false);
    SimFramework::SetStartBridgeResult(258, false);
    NodeAdapter failingInit;
    NodeAdapter failingStart;
    EXPECT_FALSE(failingInit.InitBridge(257, 0));
    EXPECT_FALSE(failingInit.StartBridge(257));
    EXPECT_TRUE(failingStart.InitBridge(258, 1));
    EXPECT_FALSE(failingStart.StartBridge(258));
    EXPECT_FALSE(Only(257).initialised);
    EXPECT_TRUE(Only(258).initialised);
    EXPECT_FALSE(Only(258).started);
    // The failed init leaves the camera id at -1, although 0 was passed.
    EXPECT_EQ(Only(257).cameraId, -1);
}

TEST_F(BridgeTest, TwoBridgesOfOneInstanceKeepTheirOwnCallbacks)
{
    NodeAdapter first;
    NodeAdapter second;
    int firstReturns  = 0;
    int secondReturns = 0;
    first.RegisterProccessCb(259, [&](std::shared_ptr<ZqCamera::Frame>) { ++firstReturns; });
    second.RegisterProccessCb(259, [&](std::shared_ptr<ZqCamera::Frame>) { ++secondReturns; });
    // Test requests go to the newest bridge of the instance.
    EXPECT_TRUE(SimFramework::ReturnFrame(259, nullptr));
    EXPECT_EQ(firstReturns, 0);
    EXPECT_EQ(secondReturns, 1);
    second.UnRegisterProccessCb(259);
    // With the newest bridge's callback gone the request fails; it does not fall back to the first
    // bridge, whose callback is still registered.
    EXPECT_FALSE(SimFramework::ReturnFrame(259, nullptr));
    EXPECT_EQ(secondReturns, 1);
    std::vector<BridgeRecord> records = SimFramework::Bridges(259);
    ASSERT_EQ(records.size(), 2u);
    EXPECT_NE(records[0].bridgeId, records[1].bridgeId);
    EXPECT_TRUE(records[0].hasProcessCb);
    EXPECT_FALSE(records[1].hasProcessCb);
    EXPECT_EQ(records[1].framesReturned, 1u);
}

TEST_F(BridgeTest, BufferSupplyIsCalledOnAFrameworkThread)
{
    NodeAdapter adapter;
    // A default thread id stands for no thread, so a later difference from it proves that the
    // supplier ran.
    std::thread::id supplierThread;
    adapter.RegisterGetBufferCbKiv(256, [&] {
        supplierThread = std::this_thread::get_id();
        return std::shared_ptr<ZqCamera::Frame>();
    });
    // The supplier must have finished when this returns, since supplierThread is read next without
    // a lock.
    EXPECT_EQ(SimFramework::RequestOutput(256), nullptr);
    EXPECT_NE(supplierThread, std::thread::id());
    EXPECT_NE(supplierThread, std::this_thread::get_id());
    EXPECT_EQ(SimFramework::RequestOutput(300), nullptr); // no such bridge
    EXPECT_EQ(Only(256).outputsSupplied, 0u);
}

TEST_F(BridgeTest, TransformIsRefusedWithoutAFrameOrAStartedBridge)
{
    NodeAdapter adapter;
    EXPECT_LT(adapter.TransformFrame(256, nullptr), 0);
    ASSERT_TRUE(adapter.InitBridge(256, 0));
    ASSERT_TRUE(adapter.StartBridge(256));
    EXPECT_LT(adapter.TransformFrame(256, nullptr), 0);
    BridgeRecord record = Only(256);
    // Refused transforms leave this counter at 0 but are still logged: Transform, Init, Start,
    // Transform make four calls.
    EXPECT_EQ(record.transforms, 0u);
    ASSERT_EQ(record.calls.size(), 4u);
    EXPECT_EQ(record.calls[0].op, Op::Transform);
    EXPECT_FALSE(record.calls[0].result);
}

} // namespace

// A long session forgets what was recorded and goes on as before: the bridge
// stays open and started, the database keeps its values.
TEST_F(BridgeTest, ClearedRecordsKeepTheStateOfBridgesAndDatabases)
{
    NodeAdapter adapter;
    int returns = 0;
    adapter.RegisterProccessCb(256, [&](std::shared_ptr<ZqCamera::Frame>) { ++returns; });
    EXPECT_TRUE(adapter.InitBridge(256, 3));
    EXPECT_TRUE(adapter.StartBridge(256));
    EXPECT_TRUE(SimFramework::ReturnFrame(256, nullptr));
    std::shared_ptr<KivSim::SimDatabase> database = SimFramework::Database(3);
    EXPECT_TRUE(database->SetUint32(0x8431, 7u));

    SimFramework::ClearRecords();
    BridgeRecord record = Only(256);
    EXPECT_TRUE(record.calls.empty());
    EXPECT_TRUE(record.initialised);
    EXPECT_TRUE(record.started);
    EXPECT_EQ(record.framesReturned, 1u);
    EXPECT_TRUE(database->Writes().empty());
    EXPECT_EQ(database->Uint32(0x8431), 7u);

    EXPECT_TRUE(adapter.StopBridge(256));
    EXPECT_TRUE(SimFramework::ReturnFrame(256, nullptr));
    EXPECT_EQ(returns, 2);
    EXPECT_EQ(Ops(Only(256)), (std::vector<Op>{Op::Stop}));
}
