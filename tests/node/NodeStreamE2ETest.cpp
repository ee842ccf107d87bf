// Stream on and off, flush and result events, through the loaded library.
#include <gtest/gtest.h>

#include "tests/support/NodeHarness.h"
#include "tests/support/NodeLog.h"

namespace {

using KivSim::BridgeCall;
using KivSim::SimFramework;
using KivTest::LoggedOnceInBothSinks;
using KivTest::NodeLevel;

// Exercises the node's stream-on, stream-off, flush and event callbacks and compares three views
// of the outcome: the result code handed to the host, the log lines, and what the simulated
// framework recorded for its bridges and event clients. A test first creates a node for an
// instance id, then calls the host entry points, and then reads the newest record for that id. The
// node has to exist before the counts are read, because the records are looked up with back().
// Failures are scripted in the simulated framework before the callback that should meet them.
class NodeStreamTest : public KivTest::NodeHarness {
protected:
    CHIHANDLE CreateNode(uint32_t instanceId)
    {
        const KivSim::SimNodeCreateResult created = Create(instanceId);
        // A non-fatal check, since ASSERT_EQ can't be used in a function that returns a value; on
        // failure the handle is still handed back.
        EXPECT_EQ(created.result, CDKResultSuccess);
        return created.hNodeSession;
    }

    // Counts over the bridge's whole life, not since the last call, and needs at least one bridge
    // recorded for the instance.
    static size_t CountOps(uint32_t instanceId, BridgeCall::Op op)
    {
        size_t count                      = 0;
        const KivSim::BridgeRecord bridge = SimFramework::Bridges(instanceId).back();
        for (const BridgeCall& call : bridge.calls) {
            count += call.op == op ? 1 : 0;
        }
        return count;
    }
};

TEST_F(NodeStreamTest, BadStreamRecordsAreRefusedWith5)
{
    CHIHANDLE node             = CreateNode(258);
    const ChiNodeCallbacks& cb = host->Callbacks();
    ChiNodeOnStreamOnInfo on   = {};
    // The two records fail for different reasons: this one pairs a live node with size 7, the
    // stream-off one pairs size 8 with a null node.
    on.size                    = 7;
    on.hNodeSession            = node;
    ChiNodeOnStreamOffInfo off = {};
    off.size                   = 8;
    off.hNodeSession           = nullptr;

    KivTest::NodeLogCapture capture;
    EXPECT_EQ(cb.pOnStreamOn(&on), CDKResultEInvalidPointer);
    EXPECT_EQ(cb.pOnStreamOn(nullptr), CDKResultEInvalidPointer);
    EXPECT_EQ(cb.pOnStreamOff(&off), CDKResultEInvalidPointer);
    // Two refused stream-on calls, the short record and the null pointer, give two identical
    // lines, so a check for a single line would not fit here.
    EXPECT_EQ(KivTest::CountNodeLog(capture, NodeLevel::Error, "OnStreamOn", "Invalid argument").android, 2);
    EXPECT_TRUE(LoggedOnceInBothSinks(capture, NodeLevel::Error, "OnStreamOff", "Invalid argument"));
    EXPECT_EQ(CountOps(258, BridgeCall::Op::Start), 0u);
}

TEST_F(NodeStreamTest, StreamOnStartsTheBridgeAndSubscribesBothMetadataEvents)
{
    CHIHANDLE node = CreateNode(260);
    KivTest::NodeLogCapture capture;
    ASSERT_EQ(host->StreamOn(node), CDKResultSuccess);
    EXPECT_TRUE(SimFramework::Bridges(260).back().started);
    const KivSim::EventClientRecord client = SimFramework::EventClients().back();
    // Two calls with one id each, in this order, not one call carrying both ids.
    EXPECT_EQ(client.subscribeCalls, (std::vector<std::vector<uint32_t>>{{0x2002}, {0x2004}}));
    EXPECT_TRUE(
        LoggedOnceInBothSinks(capture, NodeLevel::Debug, "OnStreamOn", "[KIVProc] notify stream on done"));
    EXPECT_TRUE(LoggedOnceInBothSinks(capture, NodeLevel::Verbose, "OnStreamOn", "SubscribeEvents success"));

    ASSERT_EQ(host->StreamOff(node), CDKResultSuccess);
    EXPECT_FALSE(SimFramework::Bridges(260).back().started);
    EXPECT_EQ(SimFramework::EventClients().back().unsubscribeCalls,
              (std::vector<std::vector<uint32_t>>{{0x2002}, {0x2004}}));
}

TEST_F(NodeStreamTest, ABridgeThatCannotStartFailsWith1AndSubscribesNothing)
{
    CHIHANDLE node = CreateNode(258);
    SimFramework::SetStartBridgeResult(258, false);
    EXPECT_EQ(host->StreamOn(node), CDKResultEFailed);
    EXPECT_TRUE(SimFramework::EventClients().back().subscribeCalls.empty());
}

TEST_F(NodeStreamTest, AFailedSubscriptionIsReportedWithTheSumAndStreamOnStillSucceeds)
{
    CHIHANDLE node = CreateNode(258);
    SimFramework::SetSubscribeResult(0x2004, -1);
    // The failing id is the second on subscribe and the first on unsubscribe, so a logged value
    // taken from the last call alone would miss the second failure.
    SimFramework::SetUnsubscribeResult(0x2002, -1);
    KivTest::NodeLogCapture capture;
    EXPECT_EQ(host->StreamOn(node), CDKResultSuccess);
    EXPECT_TRUE(
        LoggedOnceInBothSinks(capture, NodeLevel::Warn, "OnStreamOn", "SubscribeEvents failed, ret = -1"));
    EXPECT_EQ(host->StreamOff(node), CDKResultSuccess);
    EXPECT_TRUE(
        LoggedOnceInBothSinks(capture, NodeLevel::Warn, "OnStreamOff", "UnsubscribeEvents failed, ret = -1"));
}

TEST_F(NodeStreamTest, OnlyTheTwoMetadataEventsAreTaken)
{
    CHIHANDLE node = CreateNode(260);
    ASSERT_EQ(host->StreamOn(node), CDKResultSuccess);
    ZqCamera::EventMeta meta;
    meta.tagId = 0xc0000010;
    meta.type  = 1;
    for (uint32_t id : {0x2002u, 0x2004u}) {
        const KivSim::EventDelivery delivery =
            SimFramework::DeliverEvent(SimFramework::MakeMetaEvent(id, meta));
        ASSERT_EQ(delivery.receivers, 1u);
        EXPECT_EQ(delivery.results, (std::vector<int32_t>{0}));
    }
}

TEST_F(NodeStreamTest, FlushRequestFlushesTheWholeInstanceAndFlushAllWithoutANodeDoesNothing)
{
    CHIHANDLE node = CreateNode(261);
    KivTest::NodeLogCapture capture;
    EXPECT_EQ(host->FlushRequest(node, 120), CDKResultSuccess);
    EXPECT_EQ(CountOps(261, BridgeCall::Op::Flush), 1u);
    EXPECT_TRUE(LoggedOnceInBothSinks(capture, NodeLevel::Verbose, "FlushRequest",
                                      "KIVNode FlushRequest finished..."));

    host->FlushAll(node);
    EXPECT_EQ(CountOps(261, BridgeCall::Op::Flush), 2u);
    // Goes through the raw callback table to pass a null node; the count staying at 2 shows that
    // no bridge was flushed.
    host->Callbacks().pFlushAll(nullptr);
    EXPECT_EQ(CountOps(261, BridgeCall::Op::Flush), 2u);
    EXPECT_EQ(host->Callbacks().pFlushRequest(nullptr), CDKResultSuccess);
}

} // namespace
