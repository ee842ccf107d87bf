// Buffer negotiation, the physical camera table and the backward walk,
// through the loaded library.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

#include "sim/host/SimCameraConfigs.h"
#include "tests/support/NodeHarness.h"
#include "tests/support/NodeLog.h"

namespace {

using KivSim::SimFramework;
using KivTest::LoggedOnceInBothSinks;
using KivTest::NodeLevel;

// Compared by value, which the vector comparisons in the tests below rely on.
struct Pair {
    uint32_t w;
    uint32_t h;
    bool operator==(const Pair& o) const { return w == o.w && h == o.h; }
};

// Flattens a requirement into {min, max, optimal}, so that one vector comparison covers all six
// numbers.
std::vector<Pair> Pairs(const ChiNodeBufferRequirement& r)
{
    return {{r.minW, r.minH}, {r.maxW, r.maxH}, {r.optimalW, r.optimalH}};
}

class NodeBufferTest : public KivTest::NodeHarness {
protected:
    // Two output ports with nothing downstream and one input port, all at 1920x1080.
    struct Query {
        ChiOutputPortQueryBufferInfo outputs[2] = {};
        ChiInputPortQueryBufferInfo inputs[1]   = {};
        ChiNodeQueryBufferInfo info             = {};
    };

    // Min, max and optimal start out equal, so a size the node changes stands out against
    // 1920x1080. The last member is left zeroed.
    static void Fill(ChiNodeBufferRequirement& r) { r = {1920, 1080, 1920, 1080, 1920, 1080, {}}; }

    // The info record points into the arrays of the same Query, so the returned object must
    // outlive the callback. It is built on the heap and never copied, because a copy's info would
    // still point at the ports of the original.
    std::unique_ptr<Query> MakeQuery(CHIHANDLE node)
    {
        auto q = std::make_unique<Query>();
        for (auto& port : q->outputs) {
            Fill(port.outputBufferOption);
        }
        Fill(q->inputs[0].inputBufferOption);
        q->info.size                 = sizeof(ChiNodeQueryBufferInfo);
        q->info.hNodeSession         = node;
        q->info.numOutputPorts       = 2;
        q->info.pOutputPortQueryInfo = q->outputs;
        q->info.numInputPorts        = 1;
        q->info.pInputOptions        = q->inputs;
        return q;
    }

    // Publishes a table that holds five entries but claims count of them, then runs the set-buffer
    // callback and returns its result. As five entries are really there, a count up to 5 is never
    // a short table; only the limit on cameras can refuse it. With publish false no table is
    // written, and count has no effect.
    CDKResult SetCameras(CHIHANDLE node, uint32_t count, bool publish = true)
    {
        std::vector<KivSim::SimCameraEntry> cameras(5);
        for (uint32_t i = 0; i < 5; ++i) {
            // Gives each entry its own mode, so a log line shows which entry was read: index 3 has
            // mode 13.
            cameras[i].sensorModeIndex = 10 + i;
            cameras[i].activeArray     = {0, 0, 4000, 3000};
        }
        if (publish) {
            KivSim::PublishPhysicalCameraConfigs(*host, KivSim::PhysicalCameraConfigsValue(count, cameras, 5),
                                                 {ChiTagSessionPoolFlag});
        }
        ChiNodeSetBufferPropertiesInfo props = {};
        props.size                           = sizeof(props);
        props.hNodeSession                   = node;
        return host->Callbacks().pSetBufferInfo(&props);
    }
};

TEST_F(NodeBufferTest, PostIppForcesEverySizeToTheExtensionStream)
{
    SimFramework::SetExtStreamInfo(kCameraId, {0, 4000, 3000, 0});
    CHIHANDLE node = Create(256).hNodeSession;
    auto q         = MakeQuery(node);
    KivTest::NodeLogCapture capture;
    ASSERT_EQ(host->Callbacks().pQueryBufferInfo(&q->info), CDKResultSuccess);
    // All three pairs of a port are expected to be 4000x3000, so the host is left no range to
    // choose from. This holds for the input port as well as for both outputs.
    const std::vector<Pair> forced(3, Pair{4000, 3000});
    EXPECT_EQ(Pairs(q->outputs[0].outputBufferOption), forced);
    EXPECT_EQ(Pairs(q->outputs[1].outputBufferOption), forced);
    EXPECT_EQ(Pairs(q->inputs[0].inputBufferOption), forced);
    EXPECT_TRUE(LoggedOnceInBothSinks(capture, NodeLevel::Info, "QueryKIVNodeBufferInfo",
                                      "override the buffer info, size=[4000x3000]"));
}

TEST_F(NodeBufferTest, SizesStayTheHostsWithoutAUsableExtensionStreamOrOnOtherInstances)
{
    struct Case {
        uint32_t instance;
        int32_t extHeight;
    };
    // Each case breaks one condition of the override. Instance 256 would override but its
    // extension stream is 4000x0, which is not usable; instance 257 has the full 4000x3000 stream
    // but is not the instance that overrides.
    for (const Case c : {Case{256, 0}, Case{257, 3000}}) {
        SCOPED_TRACE(c.instance);
        SimFramework::SetExtStreamInfo(kCameraId, {0, 4000, c.extHeight, 0});
        auto q = MakeQuery(Create(c.instance).hNodeSession);
        ASSERT_EQ(host->Callbacks().pQueryBufferInfo(&q->info), CDKResultSuccess);
        EXPECT_EQ(Pairs(q->outputs[0].outputBufferOption), std::vector<Pair>(3, Pair{1920, 1080}));
        EXPECT_EQ(Pairs(q->inputs[0].inputBufferOption), std::vector<Pair>(3, Pair{1920, 1080}));
    }
}

// The host's port arrays with guard entries behind them: a count that claims
// more ports than the arrays hold must not reach the guards.
struct GuardedPorts {
    // The guards are sized so that a walk over the whole claimed count stays inside this object. A
    // claim of ChiNodeMaxPorts + 1 is one less than the outputs array holds and exactly what the
    // inputs array holds, so a stray write shows up as changed bytes and not as a crash.
    ChiOutputPortQueryBufferInfo outputs[2 + ChiNodeMaxPorts];
    ChiInputPortQueryBufferInfo inputs[1 + ChiNodeMaxPorts];
};

TEST_F(NodeBufferTest, ARecordTheDefaultNegotiationRefusesIsNotOverridden)
{
    // A usable stream on instance 256 means the override would take place if the record were
    // accepted, so its absence below comes from the refusal.
    SimFramework::SetExtStreamInfo(kCameraId, {0, 4000, 3000, 0});
    CHIHANDLE node = Create(256).hNodeSession;
    struct Case {
        const char* name;
        uint32_t outputs;
        uint32_t inputs;
        uint32_t downstream; // inputs connected to the first output port
    };
    const std::vector<Case> cases = {
        {"output count beyond the host's limit", ChiNodeMaxPorts + 1, 1, 0},
        {"input count beyond the host's limit", 2, ChiNodeMaxPorts + 1, 0},
        {"downstream count beyond the host's limit", 2, 1, ChiNodeMaxPorts + 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto ports = std::make_unique<GuardedPorts>();
        // A nonzero pattern in the guards makes a stray zero as visible as a stray size.
        std::memset(ports.get(), 0x5A, sizeof(GuardedPorts));
        auto q = MakeQuery(node);
        // Puts the valid ports in front of the guards: two outputs here and one input on the next
        // line. The query's own arrays are not used after this, since info is pointed at the
        // guarded ones.
        std::memcpy(ports->outputs, q->outputs, sizeof(q->outputs));
        std::memcpy(ports->inputs, q->inputs, sizeof(q->inputs));
        ports->outputs[0].numConnectedInputPorts = c.downstream;
        q->info.numOutputPorts                   = c.outputs;
        q->info.pOutputPortQueryInfo             = ports->outputs;
        q->info.numInputPorts                    = c.inputs;
        q->info.pInputOptions                    = ports->inputs;
        // Taken after the last write of the setup, so any later difference is the node's doing.
        // The comparison covers the real ports too, which must keep 1920x1080.
        auto before                              = std::make_unique<GuardedPorts>(*ports);

        KivTest::NodeLogCapture capture;
        // The callback still reports success. The refusal shows only in the WARN line, which
        // carries the inner result 4 and both port counts, and in the missing override line.
        EXPECT_EQ(host->Callbacks().pQueryBufferInfo(&q->info), CDKResultSuccess);
        EXPECT_EQ(std::memcmp(ports.get(), before.get(), sizeof(GuardedPorts)), 0);
        EXPECT_EQ(KivTest::CountNodeLog(capture, NodeLevel::Info, "QueryKIVNodeBufferInfo",
                                        "override the buffer info, size=[4000x3000]")
                      .android,
                  0);
        EXPECT_EQ(KivTest::CountNodeLog(capture, NodeLevel::Warn, "QueryKIVNodeBufferInfo",
                                        "buffer query record refused by the default negotiation: 4, ports " +
                                            std::to_string(c.outputs) + "/" + std::to_string(c.inputs))
                      .android,
                  1);
    }
}

TEST_F(NodeBufferTest, AQueryRecordThatIsTooSmallOrHasNoNodeIsRefusedWith5)
{
    auto q       = MakeQuery(Create(256).hNodeSession);
    // Only the declared size shrinks while the record behind it stays complete, so the refusal
    // rests on the size field alone.
    q->info.size = 55;
    KivTest::NodeLogCapture capture;
    EXPECT_EQ(host->Callbacks().pQueryBufferInfo(&q->info), CDKResultEInvalidPointer);
    char expected[80];
    std::snprintf(expected, sizeof(expected), "Invalid argument: pQueryBufferInfo %p",
                  static_cast<void*>(&q->info));
    EXPECT_TRUE(LoggedOnceInBothSinks(capture, NodeLevel::Error, "QueryKIVNodeBufferInfo", expected));
    // The size is restored first, so that the missing node handle is the only reason left for the
    // second refusal.
    q->info.size         = sizeof(ChiNodeQueryBufferInfo);
    q->info.hNodeSession = nullptr;
    EXPECT_EQ(host->Callbacks().pQueryBufferInfo(&q->info), CDKResultEInvalidPointer);
}

TEST_F(NodeBufferTest, UpToFourPhysicalCamerasAreTaken)
{
    // One node takes three tables in turn. Four cameras are the most it accepts, five fail, and a
    // table with none succeeds afterwards, so a refusal does not stick to the node.
    CHIHANDLE node = Create(256).hNodeSession;
    {
        KivTest::NodeLogCapture capture;
        EXPECT_EQ(SetCameras(node, 4), CDKResultSuccess);
        EXPECT_TRUE(LoggedOnceInBothSinks(capture, NodeLevel::Info, "GetPerCameraConfig",
                                          "number of physical cameras 4"));
        // Index 3 is the last entry of an accepted table of four, and its mode is 10 + 3 = 13. The
        // rectangles that SetCameras leaves unset are logged as zeros.
        EXPECT_TRUE(LoggedOnceInBothSinks(
            capture, NodeLevel::Info, "GetPerCameraConfig",
            "Sensor idx:3 Sensor mode:13 sensorFullArray[0 0 0 0] activeArray[0 0 4000 3000] "
            "fullSizeArrayCropWindow[0 0 0 0] activeArrayCropWindow[0 0 0 0]"));
    }
    {
        KivTest::NodeLogCapture capture;
        EXPECT_EQ(SetCameras(node, 5), CDKResultEFailed);
        EXPECT_TRUE(
            LoggedOnceInBothSinks(capture, NodeLevel::Error, "GetPerCameraConfig",
                                  "Number of linked cameras 5, exceeds max supported linked cameras 4 "));
    }
    {
        KivTest::NodeLogCapture capture;
        EXPECT_EQ(SetCameras(node, 0), CDKResultSuccess);
        EXPECT_EQ(KivTest::CountNodeLog(capture, NodeLevel::Info, "GetPerCameraConfig",
                                        "number of physical cameras 0")
                      .android,
                  1);
    }
}

// A camera table or slave id the host holds less of than the node reads is
// no value: nothing is taken from it, and the tag is named at WARN.
TEST_F(NodeBufferTest, ShortHostValuesAreNoValue)
{
    const uint32_t configsTag = host->TagId("com.qti.chi.cameraconfiguration", "PhysicalCameraConfigs");
    const uint32_t slaveTag   = host->TagId("com.zentavo.capture.metadata", "slaveCameraId");
    ASSERT_NE(configsTag, 0u);
    ASSERT_NE(slaveTag, 0u);
    struct Case {
        const char* name;
        std::vector<uint8_t> value;
        std::string warning;
    };
    char oneByte[96], twoOfThree[96];
    // The warning prints the tag together with its pool flag, so the expected text has to combine
    // them too.
    std::snprintf(oneByte, sizeof(oneByte), "tag 0x%x holds 1 values, 4 needed; read as no value",
                  configsTag | ChiTagSessionPoolFlag);
    // Here the values are bytes. Two held entries make 1976 and three claimed ones need 2960, so
    // one entry takes 984 and 8 bytes remain in both sums: 8 + 2 * 984 and 8 + 3 * 984.
    std::snprintf(twoOfThree, sizeof(twoOfThree), "tag 0x%x holds 1976 values, 2960 needed; read as no value",
                  configsTag | ChiTagSessionPoolFlag);
    const std::vector<uint8_t> claimsThree = KivSim::PhysicalCameraConfigsValue(3, {}, 2);
    // The cases fall short at different points. One byte does not even cover the first 4 that are
    // needed, while the second value has a readable count of 3 with too few entries behind it.
    const std::vector<Case> cases          = {{"one byte", {2}, oneByte},
                                              {"three claimed, two held", claimsThree, twoOfThree}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CHIHANDLE node = Create(256).hNodeSession;
        // Written as raw bytes with an explicit length, because the length is what the case is
        // about.
        host->Metadata().Set(configsTag | ChiTagSessionPoolFlag, 0, c.value.data(), c.value.size());
        ChiNodeSetBufferPropertiesInfo props = {};
        props.size                           = sizeof(props);
        props.hNodeSession                   = node;
        KivTest::NodeLogCapture capture;
        // A short table counts as absent and the call succeeds, unlike a complete table with too
        // many cameras, which returns CDKResultEFailed.
        EXPECT_EQ(host->Callbacks().pSetBufferInfo(&props), CDKResultSuccess);
        EXPECT_TRUE(LoggedOnceInBothSinks(capture, NodeLevel::Warn, "RequireCount", c.warning));
        // The claimed count of 3 must not be reported as taken, even where its own bytes are all
        // present.
        EXPECT_EQ(KivTest::CountNodeLog(capture, NodeLevel::Info, "GetPerCameraConfig",
                                        "number of physical cameras 3")
                      .android,
                  0);
    }

    // One byte of a 32-bit slave id: no slave camera, so the slave input goes.
    const uint8_t slaveByte = 2;
    // Stored under request 77, which must match the requestId set below for the node to find the
    // value at all.
    host->Metadata().Set(slaveTag | ChiTagInputPoolFlag, 77, &slaveByte, 1);
    CHIHANDLE node                   = Create(256).hNodeSession;
    ChiNodeSetupRequestInput input   = {};
    input.requestId                  = 77;
    ChiNodeSetupRequestOutput output = {};
    KivTest::NodeLogCapture capture;
    ASSERT_EQ(host->Callbacks().pSetupRequestInBackwardWalk(node, &input, &output), CDKResultSuccess);
    EXPECT_EQ(output.numDisabledInputPorts, 1u);
    EXPECT_TRUE(
        LoggedOnceInBothSinks(capture, NodeLevel::Verbose, "GetSlaveCameraId", "slaveCameraId is null"));
    char slaveWarning[96];
    // The slave id is counted in 32-bit values and not in bytes, so a single byte rounds down to 0
    // values held against 1 needed.
    std::snprintf(slaveWarning, sizeof(slaveWarning), "tag 0x%x holds 0 values, 1 needed; read as no value",
                  slaveTag | ChiTagInputPoolFlag);
    EXPECT_TRUE(LoggedOnceInBothSinks(capture, NodeLevel::Warn, "RequireCount", slaveWarning));
}

TEST_F(NodeBufferTest, WithoutACameraConfigurationNothingChanges)
{
    CHIHANDLE node = Create(256).hNodeSession;
    KivTest::NodeLogCapture capture;
    EXPECT_EQ(SetCameras(node, 2, false), CDKResultSuccess);
    // A table that was never published passes without a line under this tag, whereas one that is
    // too short gives a warning.
    EXPECT_TRUE(capture.WithTag("ChiX").empty());
    // A zeroed record has neither a size nor a node handle; it gets the same result as the null
    // pointer after it.
    ChiNodeSetBufferPropertiesInfo props = {};
    EXPECT_EQ(host->Callbacks().pSetBufferInfo(&props), CDKResultEInvalidPointer);
    EXPECT_EQ(host->Callbacks().pSetBufferInfo(nullptr), CDKResultEInvalidPointer);
}

TEST_F(NodeBufferTest, BackwardWalkDisablesTheSlaveInputOfPostIppWithoutASlaveCamera)
{
    const uint32_t slaveTag = host->TagId("com.zentavo.capture.metadata", "slaveCameraId");
    ASSERT_NE(slaveTag, 0u);
    struct Case {
        uint32_t instance;
        std::optional<int32_t> slave;
        bool disabled;
    };
    // Only instance 256 without a slave camera loses the input. The second case shows that a slave
    // id keeps it, and the third that instance 258 keeps it even without one.
    const std::vector<Case> cases = {{256, std::nullopt, true}, {256, 2, false}, {258, std::nullopt, false}};
    uint64_t requestId            = 40;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.instance);
        // Each case gets its own request, 41 to 43. The slave id stored for request 42 is
        // therefore not found by the last case, which must run without one.
        ++requestId;
        if (c.slave) {
            host->Metadata().SetValue(slaveTag | ChiTagInputPoolFlag, requestId, *c.slave);
        }
        CHIHANDLE node                   = Create(c.instance).hNodeSession;
        ChiNodeSetupRequestInput input   = {};
        input.requestId                  = requestId;
        ChiNodeSetupRequestOutput output = {};
        KivTest::NodeLogCapture capture;
        ASSERT_EQ(host->Callbacks().pSetupRequestInBackwardWalk(node, &input, &output), CDKResultSuccess);
        EXPECT_EQ(output.numDisabledInputPorts, c.disabled ? 1u : 0u);
        // The 1 is the id of the disabled port, not a count. When nothing is disabled the entry
        // keeps the 0 of the zeroed record.
        EXPECT_EQ(output.disabledInputPortIds[0], c.disabled ? 1u : 0u);
        if (c.disabled) {
            EXPECT_TRUE(LoggedOnceInBothSinks(
                capture, NodeLevel::Info, "GetDisabledPortsInBackwardWalkPerRequest",
                "Node::KIVNode 256 Request: " + std::to_string(requestId) + ",Disable InputPortId: 1"));
        }
        // The lookup is logged in all three cases, instance 258 included, so it does not depend on
        // the instance; only the disabling does.
        EXPECT_TRUE(LoggedOnceInBothSinks(capture, NodeLevel::Verbose, "GetSlaveCameraId",
                                          c.slave ? "slaveCameraId 2" : "slaveCameraId is null"));
    }
}

TEST_F(NodeBufferTest, BackwardWalkWithoutItsRecordsIsRefusedWith4)
{
    CHIHANDLE node                   = Create(256).hNodeSession;
    ChiNodeSetupRequestInput input   = {};
    ChiNodeSetupRequestOutput output = {};
    KivTest::NodeLogCapture capture;
    EXPECT_EQ(host->Callbacks().pSetupRequestInBackwardWalk(node, nullptr, &output), CDKResultEInvalidArg);
    EXPECT_EQ(host->Callbacks().pSetupRequestInBackwardWalk(node, &input, nullptr), CDKResultEInvalidArg);
    EXPECT_EQ(host->Callbacks().pSetupRequestInBackwardWalk(nullptr, &input, &output), CDKResultEInvalidArg);
    // Describes the first call only: a null request with a real output. The other two calls fail
    // with different pointers, so this exact line is expected once although three calls were
    // refused.
    char expected[120];
    std::snprintf(expected, sizeof(expected),
                  "Invalid argument: pSetupRequestInfo: %p, pSetupRequestOutput: %p",
                  static_cast<void*>(nullptr), static_cast<void*>(&output));
    EXPECT_TRUE(
        LoggedOnceInBothSinks(capture, NodeLevel::Error, "KIVNodeSetupRequestInBackwardWalk", expected));
}

} // namespace
