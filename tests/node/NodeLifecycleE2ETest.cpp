// Creation and destruction of node objects through the loaded library: the
// create-info checks, the property rule, the bridge, the event client and
// the instance-specific steps.
#include <gtest/gtest.h>

#include "tests/support/NodeHarness.h"
#include "tests/support/NodeLog.h"

namespace {

using KivSim::BridgeCall;
using KivSim::SimFramework;
using KivTest::LoggedOnceInBothSinks;
using KivTest::NodeLevel;

class NodeLifecycleTest : public KivTest::NodeHarness {};

TEST_F(NodeLifecycleTest, CreateInfoOf104BytesIsAcceptedAnd103Refused)
{
    KivSim::SimNodeCreateParams params;
    params.instanceId                          = 258;
    params.createInfoSize                      = 104;
    const KivSim::SimNodeCreateResult accepted = host->CreateNode(session, params);
    EXPECT_EQ(accepted.result, CDKResultSuccess);
    EXPECT_NE(accepted.hNodeSession, nullptr);

    KivTest::NodeLogCapture capture;
    params.createInfoSize                     = 103;
    const KivSim::SimNodeCreateResult refused = host->CreateNode(session, params);
    EXPECT_EQ(refused.result, CDKResultEFailed);
    EXPECT_EQ(refused.hNodeSession, nullptr);
    EXPECT_TRUE(LoggedOnceInBothSinks(capture, NodeLevel::Error, "CreateKIVNode",
                                      "CHINODECREATEINFO is smaller than expected"));
}

TEST_F(NodeLifecycleTest, NullCreateInfoIsRefusedWith5)
{
    KivTest::NodeLogCapture capture;
    EXPECT_EQ(host->Callbacks().pCreate(nullptr), CDKResultEInvalidPointer);
    EXPECT_TRUE(LoggedOnceInBothSinks(capture, NodeLevel::Error, "CreateKIVNode",
                                      "Invalid argument: pCreateInfo is NULL"));
}

// One set of properties and whether it should set the flag. A property value may be absent, which
// stands for a null string from the host.
struct PropertyCase {
    const char* name;
    std::vector<KivSim::SimNodeProperty> properties;
    bool flagSet;
};

TEST_F(NodeLifecycleTest, APropertyWithBit11SetsBit7OfTheCreateInfoFlags)
{
    // Bit 11 is worth 2048, so 2047, with bits 0 to 10 set, is the nearest value below that fails,
    // and 6144 = 4096 + 2048 passes without being equal to 2048. The value below 32 bits clamps to
    // 0x80000000, whose bit 11 is clear; wrapping would give 0xffffffff and set the flag.
    const std::vector<PropertyCase> cases = {
        {"2048", {{1, "2048"}}, true},
        {"2047", {{1, "2047"}}, false},
        {"null value skipped", {{1, std::nullopt}}, false},
        {"leading integer part", {{7, " 2048 frames"}}, true},
        {"no integer", {{1, "fast"}}, false},
        {"any property id", {{1, "1"}, {999, "6144"}}, true},
        // Beyond 32 bits the value saturates instead of wrapping: 2^32 + 1
        // would wrap to 1, but clamps to 0x7fffffff, whose bit 11 is set.
        {"above 32 bits", {{1, "4294967297"}}, true},
        {"below 32 bits", {{1, "-4294967297"}}, false},
    };
    for (const PropertyCase& c : cases) {
        SCOPED_TRACE(c.name);
        KivSim::SimNodeCreateParams params;
        params.instanceId                         = 258;
        // Starting with another bit set shows that the rule adds to the flags and does not replace
        // them: 0x2 with bit 7, 0x80, becomes 0x82.
        params.nodeFlags                          = 0x2;
        params.properties                         = c.properties;
        const KivSim::SimNodeCreateResult created = host->CreateNode(session, params);
        ASSERT_EQ(created.result, CDKResultSuccess);
        EXPECT_EQ(created.nodeFlags, c.flagSet ? 0x82u : 0x2u);
    }
}

TEST_F(NodeLifecycleTest, PostIppAsksForTheExtensionStreamAndKeepsMinusOneWithoutIt)
{
    {
        KivTest::NodeLogCapture capture;
        ASSERT_EQ(Create(256).result, CDKResultSuccess);
        EXPECT_TRUE(LoggedOnceInBothSinks(capture, NodeLevel::Info, "Initialize",
                                          "get exstreaminfo ret=[0], size=[-1x-1]"));
    }
    SimFramework::SetExtStreamInfo(kCameraId, {0, 4000, 3000, 0});
    {
        KivTest::NodeLogCapture capture;
        ASSERT_EQ(Create(256).result, CDKResultSuccess);
        EXPECT_TRUE(LoggedOnceInBothSinks(capture, NodeLevel::Info, "Initialize",
                                          "get exstreaminfo ret=[1], size=[4000x3000]"));
    }
    {
        KivTest::NodeLogCapture capture;
        ASSERT_EQ(Create(257).result, CDKResultSuccess);
        EXPECT_EQ(KivTest::CountNodeLog(capture, NodeLevel::Info, "Initialize",
                                        "get exstreaminfo ret=[1], size=[4000x3000]")
                      .android,
                  0);
    }
}

// Looks through the recorded vendor tag queries for one that names both the section and the tag.
// The query is the outward sign the test relies on to tell whether the face service was
// initialised.
bool AskedForPhysicalCameraConfigs(const KivSim::SimHost& host)
{
    for (const KivSim::SimHost::VendorTagQuery& query : host.VendorTagQueries()) {
        if (query.section == "com.qti.chi.cameraconfiguration" && query.tag == "PhysicalCameraConfigs") {
            return true;
        }
    }
    return false;
}

TEST_F(NodeLifecycleTest, OnlyStatIppInitialisesTheFaceService)
{
    // Drops the queries recorded so far, so that none from the set-up can be taken for one made by
    // the nodes below.
    host->ClearRecords();
    ASSERT_EQ(Create(256).result, CDKResultSuccess);
    // The records pile up from one creation to the next, so the instance that must not ask is
    // checked first. After the creation of 257 this expectation could no longer hold.
    EXPECT_FALSE(AskedForPhysicalCameraConfigs(*host));
    ASSERT_EQ(Create(257).result, CDKResultSuccess);
    EXPECT_TRUE(AskedForPhysicalCameraConfigs(*host));
}

// Keeps the operations in call order and leaves out their arguments, so that a whole sequence can
// be compared at once.
std::vector<BridgeCall::Op> Ops(const KivSim::BridgeRecord& bridge)
{
    std::vector<BridgeCall::Op> ops;
    for (const BridgeCall& call : bridge.calls) {
        ops.push_back(call.op);
    }
    return ops;
}

TEST_F(NodeLifecycleTest, BridgeFailureWithdrawsBothCallbacksAndFailsWith1)
{
    SimFramework::SetInitBridgeResult(258, false);
    KivTest::NodeLogCapture capture;
    const KivSim::SimNodeCreateResult created = Create(258);
    EXPECT_EQ(created.result, CDKResultEFailed);
    EXPECT_EQ(created.hNodeSession, nullptr);
    EXPECT_TRUE(LoggedOnceInBothSinks(capture, NodeLevel::Error, "Initialize",
                                      "init bridge failed, instance id : 258, device id : 3"));

    const std::vector<KivSim::BridgeRecord> bridges = SimFramework::Bridges(258);
    ASSERT_EQ(bridges.size(), 1u);
    EXPECT_FALSE(bridges[0].hasGetBufferCb);
    EXPECT_FALSE(bridges[0].hasProcessCb);
    EXPECT_EQ(Ops(bridges[0]),
              (std::vector<BridgeCall::Op>{BridgeCall::Op::RegisterGetBuffer, BridgeCall::Op::RegisterProcess,
                                           BridgeCall::Op::Init, BridgeCall::Op::UnRegisterProcess,
                                           BridgeCall::Op::UnRegisterGetBuffer}));
    // No event client was made for a node that never came to be.
    EXPECT_TRUE(SimFramework::EventClients().empty());
}

TEST_F(NodeLifecycleTest, CreationRegistersOpensAndGetsAnEventClient)
{
    const KivSim::SimNodeCreateResult created = Create(260);
    ASSERT_EQ(created.result, CDKResultSuccess);
    const std::vector<KivSim::BridgeRecord> bridges = SimFramework::Bridges(260);
    ASSERT_EQ(bridges.size(), 1u);
    EXPECT_TRUE(bridges[0].initialised);
    EXPECT_EQ(bridges[0].cameraId, static_cast<int32_t>(kCameraId));
    EXPECT_TRUE(bridges[0].hasGetBufferCb);
    EXPECT_TRUE(bridges[0].hasProcessCb);
    // The client is made during creation, but only after the bridge has come up: the failed
    // creation above leaves none behind.
    const std::vector<KivSim::EventClientRecord> clients = SimFramework::EventClients();
    ASSERT_EQ(clients.size(), 1u);
    EXPECT_EQ(clients[0].name, "KIVNode");
    EXPECT_TRUE(clients[0].hasCallback);
    // Subscription waits for stream on.
    EXPECT_TRUE(clients[0].subscribeCalls.empty());
}

TEST_F(NodeLifecycleTest, WithoutAnEventAgencyOrClientCreationStillSucceeds)
{
    SimFramework::SetEventAgencyAvailable(false);
    {
        KivTest::NodeLogCapture capture;
        const KivSim::SimNodeCreateResult created = Create(258);
        ASSERT_EQ(created.result, CDKResultSuccess);
        EXPECT_TRUE(
            LoggedOnceInBothSinks(capture, NodeLevel::Warn, "InitEvent", "GetEventAgency is null, openId=3"));
        EXPECT_EQ(host->StreamOn(created.hNodeSession), CDKResultSuccess);
        EXPECT_EQ(host->StreamOff(created.hNodeSession), CDKResultSuccess);
        EXPECT_TRUE(SimFramework::EventClients().empty());
    }
    SimFramework::SetEventAgencyAvailable(true);
    SimFramework::SetEventClientCreationFails(true);
    {
        KivTest::NodeLogCapture capture;
        EXPECT_EQ(Create(258).result, CDKResultSuccess);
        EXPECT_TRUE(LoggedOnceInBothSinks(capture, NodeLevel::Warn, "InitEvent", "CreateEventClient failed"));
    }
}

TEST_F(NodeLifecycleTest, DestroyWithoutARecordOrASessionIsRefusedWith5)
{
    const ChiNodeCallbacks& cb = host->Callbacks();
    for (bool withRecord : {false, true}) {
        SCOPED_TRACE(withRecord);
        KivTest::NodeLogCapture capture;
        ChiNodeDestroyInfo info = {};
        info.size               = sizeof(info);
        EXPECT_EQ(cb.pDestroy(withRecord ? &info : nullptr), CDKResultEInvalidPointer);
        EXPECT_TRUE(LoggedOnceInBothSinks(capture, NodeLevel::Error, "DestroyKIVNode",
                                          "Invalid argument: CHINODEDESTROYINFO is null"));
    }
}

// Pairs an instance with the stream type its destruction must pass to the bridge.
struct InstanceStreamType {
    uint32_t instanceId;
    int64_t streamType;
};

TEST_F(NodeLifecycleTest, DestroyWithdrawsTheCallbacksWithTheInstanceStreamTypeAndClosesTheBridge)
{
    const std::vector<InstanceStreamType> instances = {{256, 1}, {257, 0}, {258, 8},  {259, 8},
                                                       {260, 1}, {261, 0}, {262, 11}, {263, 1},
                                                       {264, 1}, {265, 2}, {300, 0}};
    for (const InstanceStreamType& instance : instances) {
        SCOPED_TRACE(instance.instanceId);
        const KivSim::SimNodeCreateResult created = Create(instance.instanceId);
        ASSERT_EQ(created.result, CDKResultSuccess);
        KivTest::NodeLogCapture capture;
        ASSERT_EQ(host->DestroyNode(created.hNodeSession), CDKResultSuccess);
        EXPECT_TRUE(LoggedOnceInBothSinks(capture, NodeLevel::Verbose, "Uninitialize",
                                          "KIVNode Uninitialize " + std::to_string(instance.instanceId)));

        const KivSim::BridgeRecord bridge    = SimFramework::Bridges(instance.instanceId).back();
        const std::vector<BridgeCall>& calls = bridge.calls;
        ASSERT_GE(calls.size(), 3u);
        EXPECT_EQ(calls[calls.size() - 3].op, BridgeCall::Op::UnRegisterProcess);
        EXPECT_EQ(calls[calls.size() - 2].op, BridgeCall::Op::UnRegisterGetBuffer);
        EXPECT_EQ(calls[calls.size() - 2].arg, instance.streamType);
        EXPECT_EQ(calls[calls.size() - 1].op, BridgeCall::Op::Uninit);
        EXPECT_FALSE(bridge.alive);
    }
}

TEST_F(NodeLifecycleTest, TwoNodesOfOneInstanceAreIndependent)
{
    const KivSim::SimNodeCreateResult first  = Create(259);
    const KivSim::SimNodeCreateResult second = Create(259);
    ASSERT_EQ(first.result, CDKResultSuccess);
    ASSERT_EQ(second.result, CDKResultSuccess);
    EXPECT_NE(first.hNodeSession, second.hNodeSession);
    // Two nodes of one instance have a bridge each, listed in order of creation, so index 0 is the
    // first node's and index 1 the survivor's.
    ASSERT_EQ(SimFramework::Bridges(259).size(), 2u);

    ASSERT_EQ(host->DestroyNode(first.hNodeSession), CDKResultSuccess);
    // Read again after the destruction, since the check above was made while both nodes were
    // alive.
    const std::vector<KivSim::BridgeRecord> bridges = SimFramework::Bridges(259);
    EXPECT_FALSE(bridges[0].alive);
    EXPECT_TRUE(bridges[1].alive);
    EXPECT_TRUE(bridges[1].hasProcessCb);
    // The survivor still works.
    EXPECT_EQ(host->StreamOn(second.hNodeSession), CDKResultSuccess);
    EXPECT_EQ(host->StreamOff(second.hNodeSession), CDKResultSuccess);
}

TEST_F(NodeLifecycleTest, ANodeDestroyedWhileSubscribedReceivesNoMoreEvents)
{
    const KivSim::SimNodeCreateResult created = Create(260);
    ASSERT_EQ(created.result, CDKResultSuccess);
    ASSERT_EQ(host->StreamOn(created.hNodeSession), CDKResultSuccess);
    ZqCamera::EventMeta meta;
    meta.tagId       = 0xc0000010;
    meta.type        = 1;
    meta.count       = 1;
    meta.int32Values = {1};
    // One receiver here proves that the node was subscribed; without this the zero at the end
    // would say nothing.
    ASSERT_EQ(SimFramework::DeliverEvent(SimFramework::MakeMetaEvent(0x2002, meta)).receivers, 1u);

    // There is no stream off before this call, so the destruction itself has to end the delivery
    // of events.
    ASSERT_EQ(host->DestroyNode(created.hNodeSession), CDKResultSuccess);
    EXPECT_EQ(SimFramework::DeliverEvent(SimFramework::MakeMetaEvent(0x2002, meta)).receivers, 0u);
}

} // namespace
