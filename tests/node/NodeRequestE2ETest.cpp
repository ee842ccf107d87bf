// Request dispatch through the loaded library: the dependency protocol with
// the stand-in host's driver, the record checks, the tiny bypass of the
// small-image instance, the copy fallback for an unsupported camera, and
// requests that name buffers without the array to hold them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/chi/ChiRecord.h"
#include "tests/support/NodeLog.h"
#include "tests/support/PublishedValues.h"
#include "tests/support/RequestHarness.h"

namespace {

using KivSim::BridgeCall;
using KivSim::SimFramework;
using KivSim::SimRequestState;
using KivTest::LoggedOnceInBothSinks;
using KivTest::NodeLevel;
using KivTest::ValuesOf;

// Fixture for the tests that drive requests through a started node. Its helpers read evidence from
// two sides: the framework's bridge record, which tells whether a frame was handed over for
// processing, and the host's metadata store, which tells what was published and under which id.
// Fill and Untouched work as a pair: paint an output before a request, then check that nothing
// wrote to it.
class NodeRequestTest : public KivTest::RequestHarness {
protected:
    static size_t Transforms(uint32_t instanceId)
    {
        // Looks at the newest bridge of the instance, so a node must have been started for it
        // first. The count covers the bridge's whole life. A test that sends several requests to
        // one node therefore takes a reading before each request and compares the difference.
        size_t count                      = 0;
        const KivSim::BridgeRecord bridge = SimFramework::Bridges(instanceId).back();
        for (const BridgeCall& call : bridge.calls) {
            count += call.op == BridgeCall::Op::Transform ? 1 : 0;
        }
        return count;
    }

    // A framework result the node caches until a request publishes it.
    static void DeliverResolution(int32_t width, int32_t height)
    {
        ZqCamera::EventMeta meta;
        meta.tagId       = kResolution;
        meta.type        = 1;
        // The count has to match the number of integers in the vector, here width and height.
        meta.count       = 2;
        meta.int32Values = {width, height};
        // One receiver means the node under test is listening. A failed ASSERT in this helper
        // leaves the helper but not the calling test, which would then go on without a cached
        // result.
        ASSERT_EQ(
            SimFramework::DeliverEvent(SimFramework::MakeMetaEvent(Kiv::KIV_EVENT_METADATA, meta)).receivers,
            1u);
    }

    // Every value of the tag the host was handed under this request id.
    std::vector<std::vector<int32_t>> PublishedUnder(const char* tag, uint32_t requestId)
    {
        // One inner vector per publication, so a value published twice under the same id shows up
        // as two entries and fails a comparison with a single one.
        std::vector<std::vector<int32_t>> values;
        for (const KivSim::SimMetadataStore::PublishedTag& published :
             host->Metadata().Published(host->TagId(kCapture, tag))) {
            if (published.requestId == requestId) {
                values.push_back(ValuesOf<int32_t>(published));
            }
        }
        return values;
    }

    static constexpr uint32_t kResolution = 0xc0040019; // "magicMoment.resolution"

    static void Fill(KivSim::SimImageList& list, uint8_t fill)
    {
        // Covers the planes of image 0, the same range that Untouched reads back.
        for (uint32_t plane = 0; plane < list.Shape().planes; ++plane) {
            std::memset(list.Plane(0, plane), fill, list.PlaneSize(plane));
        }
    }

    // Every byte of the list's first image still holds `fill`.
    static bool Untouched(const KivSim::SimImageList& list, uint8_t fill)
    {
        for (uint32_t plane = 0; plane < list.Shape().planes; ++plane) {
            const uint8_t* bytes = list.Plane(0, plane);
            // std::count returns a signed number, so the plane size is cast to a signed type
            // before the two are compared.
            if (std::count(bytes, bytes + list.PlaneSize(plane), fill) !=
                static_cast<long>(list.PlaneSize(plane))) {
                return false;
            }
        }
        return true;
    }
};

// Frame 5 with nothing flushed needs both a timestamp and its predecessor, so it shows the whole
// exchange: one call that reports the missing property, one that reports again while an input is
// pending, and one that serves the request.
TEST_F(NodeRequestTest, DependencyProtocolOverThreeCalls)
{
    CHIHANDLE node = StartNode(256);
    auto request   = MakeRequest(node, 5);

    // First call: no timestamp yet, five frames after the last flush.
    const KivSim::SimRequestOutcome first = driver->Submit(**request);
    // WaitingForProperty after a single call means the driver stopped at the unpublished
    // timestamp. The node still returns success, because asking to wait is not a failure.
    ASSERT_EQ(first.state, SimRequestState::WaitingForProperty);
    ASSERT_EQ(first.calls.size(), 1u);
    EXPECT_EQ(first.result, CDKResultSuccess);
    const ChiDependencyInfo& dependency = request->Dependency();
    const void* bytes                   = &dependency;
    // Reads the record at fixed byte offsets instead of through member names, so a change in the
    // struct's layout fails here even if the code still compiles. The last value read starts at
    // byte 1320, so a record whose size is 1320 ends just before it.
    EXPECT_EQ(ChiRecord::LoadAt<CHIHANDLE>(bytes, 8), session);
    EXPECT_EQ(ChiRecord::LoadAt<uint32_t>(bytes, 16), 1u);
    EXPECT_EQ(ChiRecord::LoadAt<uint32_t>(bytes, 20), 0xE0010u);
    EXPECT_EQ(ChiRecord::LoadAt<uint64_t>(bytes, 280), 0u);
    EXPECT_EQ(ChiRecord::LoadAt<int32_t>(bytes, 792), 2);
    EXPECT_EQ(ChiRecord::LoadAt<uint32_t>(bytes, 1308), 1u);
    EXPECT_EQ(ChiRecord::LoadAt<uint32_t>(bytes, 1320), 1u);
    // A request that is still waiting must leave no trace in the framework, neither a frame number
    // nor a transform.
    EXPECT_TRUE(SimFramework::PlatformFrameNumbers().empty());
    EXPECT_EQ(Transforms(256), 0u);

    // Second call: the timestamp is there but the host still waits for
    // inputs, so the node reports again (nothing to wait for but the run
    // after its predecessor); the third call serves it.
    PublishTimestamp(5);
    // One pending input holds the request back for one more call, which is why the resume below
    // makes two calls and not one.
    driver->SetInputBuffersPending(1);
    const KivSim::SimRequestOutcome rest = driver->Resume(**request);
    EXPECT_EQ(rest.state, SimRequestState::Served);
    ASSERT_EQ(rest.calls.size(), 2u);
    // The sequence id 2 that the node wrote in the first call comes back to it as input. The node
    // reports 2 again while the input is pending, and the serving call also starts from 2.
    EXPECT_EQ(rest.calls[0].sequenceIn, 2);
    EXPECT_EQ(rest.calls[0].inputBuffersPending, 1u);
    EXPECT_EQ(rest.calls[0].hasDependency, 1u);
    EXPECT_EQ(rest.calls[0].count, 0u);
    EXPECT_EQ(rest.calls[0].sequential, 1u);
    EXPECT_EQ(rest.calls[0].sequenceOut, 2);
    EXPECT_EQ(rest.calls[1].sequenceIn, 2);
    EXPECT_EQ(rest.calls[1].hasDependency, 0u);
    EXPECT_EQ(rest.calls[1].sequential, 0u);
    // The framework is given the request id, not frame number 5, and is given it once although the
    // node was called three times.
    EXPECT_EQ(SimFramework::PlatformFrameNumbers(), std::vector<uint32_t>{request->RequestId()});
    EXPECT_EQ(Transforms(256), 1u);
}

struct FlushDistanceCase {
    const char* name;
    uint64_t lastFlushed;
    uint64_t frame;
    size_t calls; // 1: served at once; 2: asked to run after its predecessor first
};

// What decides is the distance from the last flush: at 1 the request is served in one call, above
// 1 it first asks to run after its predecessor. With flush 9, frame 10 gives 1 and frame 11 gives
// 2. Frame 9 is not above the flush, so its distance is 9 - 0 = 9 and it takes two calls, while
// frame 1 gives 1 - 0 = 1 and takes one.
TEST_F(NodeRequestTest, TheRequestRightAfterAFlushDoesNotWaitForItsPredecessor)
{
    const std::vector<FlushDistanceCase> cases = {
        {"one above the flush", 9, 10, 1},
        {"two above the flush", 9, 11, 2},
        {"first frame, nothing flushed", 0, 1, 1},
        // At or below the last flushed frame the flush counts as 0.
        {"equal to the flush", 9, 9, 2},
        {"below the flush, frame 1", 9, 1, 1},
    };
    CHIHANDLE node = StartNode(258);
    for (const FlushDistanceCase& c : cases) {
        SCOPED_TRACE(c.name);
        // All cases share one node and session, so the flushed frame is set again before each
        // request.
        ASSERT_TRUE(host->SetLastFlushedFrame(session, c.lastFlushed));
        auto request                           = MakeRequest(node, c.frame);
        const KivSim::SimRequestOutcome served = Serve(*request);
        EXPECT_EQ(served.state, SimRequestState::Served);
        ASSERT_EQ(served.calls.size(), c.calls);
        // No property is missing in the first call, so a second call can come only from the wait
        // for the predecessor.
        EXPECT_EQ(served.calls[0].hasDependency, 0u);
        EXPECT_EQ(served.calls[0].sequential, c.calls == 2 ? 1u : 0u);
        EXPECT_EQ(served.calls.back().sequential, 0u);
    }
}

TEST_F(NodeRequestTest, ARequestOfAnotherSizeHasItsDependenciesReportedAndIsRefusedOnceReady)
{
    CHIHANDLE node       = StartNode(258);
    auto request         = MakeRequest(node, 1);
    // Still long enough for the dependency steps to read their fields, unlike the 32 used in the
    // next test, but not the size that processing requires. The mismatch therefore surfaces only
    // once the request is ready.
    request->Info().size = 104;

    KivTest::NodeLogCapture capture;
    const KivSim::SimRequestOutcome waiting = driver->Submit(**request);
    EXPECT_EQ(waiting.state, SimRequestState::WaitingForProperty);
    EXPECT_EQ(waiting.result, CDKResultSuccess);
    EXPECT_EQ(KivTest::CountNodeLog(capture, NodeLevel::Error, "ProcessRequest", "Invalid argument").android,
              0);

    PublishTimestamp(1);
    const KivSim::SimRequestOutcome refused = driver->Resume(**request);
    EXPECT_EQ(refused.state, SimRequestState::Failed);
    EXPECT_EQ(refused.result, CDKResultEInvalidPointer);
    // The capture spans both calls, so one line in total shows that the refusal was logged when
    // the request was ready and not while it waited.
    EXPECT_TRUE(LoggedOnceInBothSinks(capture, NodeLevel::Error, "ProcessRequest", "Invalid argument"));
    EXPECT_TRUE(SimFramework::PlatformFrameNumbers().empty());
}

TEST_F(NodeRequestTest, RecordsThatCannotCarryARequestAreRefusedWithoutBeingWritten)
{
    CHIHANDLE node = StartNode(258);
    auto request   = MakeRequest(node, 3);
    // Published up front so that a missing timestamp cannot be the reason a call below goes
    // unserved.
    PublishTimestamp(3);
    PFNNODEPROCREQUEST process      = host->Callbacks().pProcessRequest;
    ChiNodeProcessRequestInfo& info = request->Info();
    ChiDependencyInfo& dependency   = request->Dependency();

    KivTest::NodeLogCapture capture;
    EXPECT_EQ(process(nullptr), CDKResultEInvalidPointer);

    // Each broken field is put back before the next one is broken, so every refusal has a single
    // cause.
    info.hNodeSession = nullptr;
    EXPECT_EQ(process(&info), CDKResultEInvalidPointer);
    info.hNodeSession = node;

    // Too short to hold the input count, which the dependency steps read.
    info.size = 32;
    EXPECT_EQ(process(&info), CDKResultEInvalidPointer);
    info.size = sizeof(info);

    // A dependency record too short for the fields the node writes.
    dependency.size = 1320;
    EXPECT_EQ(process(&info), CDKResultEInvalidPointer);
    // Frame 3 with nothing flushed would normally be asked to run after its predecessor, which
    // means writing to this record. The zeros show that the size is checked before anything is
    // written.
    EXPECT_EQ(dependency.hasDependency, 0u);
    EXPECT_EQ(dependency.processSequenceId, 0);
    dependency.size = sizeof(dependency);

    ChiDependencyInfo* record = info.pDependency;
    info.pDependency          = nullptr;
    EXPECT_EQ(process(&info), CDKResultEInvalidPointer);
    info.pDependency = record;

    // Five refused calls, five lines: null record, null node, short request record, short
    // dependency record and missing dependency record. They are logged under the entry point's
    // name, not under ProcessRequest as in the test above.
    EXPECT_EQ(
        KivTest::CountNodeLog(capture, NodeLevel::Error, "KIVNodeProcRequest", "Invalid argument").android,
        5);
    EXPECT_TRUE(SimFramework::PlatformFrameNumbers().empty());
}

TEST_F(NodeRequestTest, AnUnsupportedCameraCopiesEachInputIntoItsOutputWithoutTheFramework)
{
    SimFramework::SetKivCapabilitySupported(kCameraId, false);
    CHIHANDLE node = StartNode(256);
    // Two inputs and three outputs. Buffers are paired by index, so the copy covers outputs 0 and
    // 1.
    auto request   = MakeRequest(node, 1, 2, 3);
    // The third output has no input to come from and keeps what it holds.
    Fill(*request->outputs[2], 0x5A);

    KivTest::NodeLogCapture capture;
    ASSERT_EQ(Serve(*request).state, SimRequestState::Served);
    EXPECT_TRUE(LoggedOnceInBothSinks(capture, NodeLevel::Verbose, "ProcessRequest",
                                      "Kiv Capbility not Supported, do CopyImage"));
    for (uint32_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        for (uint32_t plane = 0; plane < 2; ++plane) {
            EXPECT_EQ(std::memcmp(request->outputs[i]->Plane(0, plane), request->inputs[i]->Plane(0, plane),
                                  request->inputs[i]->PlaneSize(plane)),
                      0);
        }
    }
    EXPECT_TRUE(Untouched(*request->outputs[2], 0x5A));
    EXPECT_EQ(Transforms(256), 0u);
    EXPECT_TRUE(SimFramework::PlatformFrameNumbers().empty());
}

// The fields follow the order of the node's checks: support value present, support equal to 1,
// master value present, master equal to 0. The first check that fails ends the decision with its
// own log line, and passing all four bypasses the request.
struct TinyBypassCase {
    const char* name;
    bool supportValue; // "supportTinyBypass" has a value
    uint8_t support;   // its first byte
    bool masterValue;  // "MasterCamera" has a value
    uint8_t master;    // its first byte
    NodeLevel level;   // the line that ends the check
    const char* message;
    bool bypassed;
};

TEST_F(NodeRequestTest, TinyBypassPublishesCachedResultsOnlyForASmallImageThatIsNotTheMasters)
{
    const std::vector<TinyBypassCase> cases = {
        {"no support value", false, 0, true, 0, NodeLevel::Info, "get tag supportTinyBypass data failed.",
         false},
        {"not supported", true, 0, true, 0, NodeLevel::Info, "do not support tiny bypass.", false},
        {"support value 2", true, 2, true, 0, NodeLevel::Info, "do not support tiny bypass.", false},
        {"no master value", true, 1, false, 0, NodeLevel::Warn, "get cameraId failed!.", false},
        {"the master camera", true, 1, true, 1, NodeLevel::Info, "isMasterCamera 1", false},
        {"not the master", true, 1, true, 0, NodeLevel::Info, "isMasterCamera 0", true},
    };
    CHIHANDLE node = StartNode(257);
    uint64_t frame = 1;
    for (const TinyBypassCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto request = MakeRequest(node, frame++);
        // Tags are left unset where a case has no value. "no master value" runs after three cases
        // that set one, so it relies on those values being stored under other request ids.
        if (c.supportValue) {
            SetTag(kCapabilities, "supportTinyBypass", ChiTagStaticPoolFlag, request->RequestId(), c.support);
        }
        if (c.masterValue) {
            // Stored as a 32-bit integer although the case names its first byte. On a
            // little-endian machine the values 0 and 1 have that same value in their first byte.
            SetTag(kMultiCamera, "MasterCamera", ChiTagInputPoolFlag, request->RequestId(),
                   static_cast<int32_t>(c.master));
        }
        // A result of the framework's since the last request, which this one publishes.
        const int32_t width = 1000 + static_cast<int32_t>(request->Frame());
        DeliverResolution(width, 720);
        const size_t transformsBefore = Transforms(257);
        const size_t framesBefore     = SimFramework::PlatformFrameNumbers().size();
        KivTest::NodeLogCapture capture;
        ASSERT_EQ(Serve(*request).state, SimRequestState::Served);
        EXPECT_TRUE(LoggedOnceInBothSinks(capture, c.level, "TinyBypass", c.message));
        // A bypassed request never reaches frame processing.
        EXPECT_EQ(Transforms(257) - transformsBefore, c.bypassed ? 0u : 1u);
        EXPECT_EQ(SimFramework::PlatformFrameNumbers().size() - framesBefore, c.bypassed ? 0u : 1u);
        // Bypassed or not, the cached result goes out once, under the request id.
        EXPECT_EQ(PublishedUnder("magicMoment.resolution", request->RequestId()),
                  (std::vector<std::vector<int32_t>>{{width, 720}}));
        // Nothing may be filed under the frame number, which guards against mixing up the two ids
        // when publishing.
        EXPECT_TRUE(
            PublishedUnder("magicMoment.resolution", static_cast<uint32_t>(request->Frame())).empty());
    }
}

TEST_F(NodeRequestTest, OnlyTheSmallImageInstanceLooksAtTinyBypass)
{
    CHIHANDLE node = StartNode(256);
    auto request   = MakeRequest(node, 1);
    // The same tag values that lead to a bypass in the "not the master" case above, so the
    // instance is what makes the difference here.
    SetTag(kCapabilities, "supportTinyBypass", ChiTagStaticPoolFlag, request->RequestId(), uint8_t{1});
    SetTag(kMultiCamera, "MasterCamera", ChiTagInputPoolFlag, request->RequestId(), int32_t{0});
    KivTest::NodeLogCapture capture;
    ASSERT_EQ(Serve(*request).state, SimRequestState::Served);
    EXPECT_EQ(KivTest::CountNodeLog(capture, NodeLevel::Info, "TinyBypass", "isMasterCamera 0").android, 0);
    EXPECT_EQ(Transforms(256), 1u);
}

struct MissingArrayCase {
    const char* name;
    bool supported; // the framework handles the camera: frame processing, else the copy
    bool noInputs;  // the request names 2 inputs without an input array
    bool noOutputs; // and 2 outputs without an output array
    const char* function;
    const char* message;
    size_t transforms;
};

TEST_F(NodeRequestTest, ACountWithoutItsBufferArrayIsServedWithoutWritingThroughIt)
{
    // The copy needs both arrays, so losing either one stops it with the same message. Frame
    // processing can go on without inputs: it treats the count of 2 as none and still makes its
    // one transform.
    const std::vector<MissingArrayCase> cases = {
        {"copy, no output array", false, false, true, "CopyInputsToOutputs",
         "no buffer array for 2 outputs and 2 inputs, nothing copied", 0},
        {"copy, no input array", false, true, false, "CopyInputsToOutputs",
         "no buffer array for 2 outputs and 2 inputs, nothing copied", 0},
        {"frame processing, no input array", true, true, false, "InputCount",
         "2 inputs without an input array, none used", 1},
    };
    CHIHANDLE node = StartNode(256);
    uint64_t frame = 1;
    for (const MissingArrayCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Switched while the node is already running. The third case depends on the change
        // reaching a node that was copying until then.
        SimFramework::SetKivCapabilitySupported(kCameraId, c.supported);
        auto request = MakeRequest(node, frame++, 2, 2);
        for (const auto& output : request->outputs) {
            Fill(*output, 0x5A);
        }
        if (c.noInputs) {
            // Clears only the pointer in the record and leaves the count at 2. The request object
            // still holds the image lists, so they can be inspected after the call.
            request->Info().phInputBuffer = nullptr;
        }
        if (c.noOutputs) {
            request->Info().phOutputBuffer = nullptr;
        }
        const size_t transformsBefore = Transforms(256);

        KivTest::NodeLogCapture capture;
        const KivSim::SimRequestOutcome served = Serve(*request);
        // A missing array is reported as a warning and the request still counts as served, so the
        // host sees success and not an error.
        EXPECT_EQ(served.state, SimRequestState::Served);
        EXPECT_EQ(served.result, CDKResultSuccess);
        EXPECT_TRUE(LoggedOnceInBothSinks(capture, NodeLevel::Warn, c.function, c.message));
        EXPECT_EQ(Transforms(256) - transformsBefore, c.transforms);
        // No input reached an output, and no list was written past its planes.
        for (uint32_t i = 0; i < 2; ++i) {
            SCOPED_TRACE(i);
            EXPECT_TRUE(Untouched(*request->outputs[i], 0x5A));
            EXPECT_TRUE(request->outputs[i]->GuardsIntact());
            EXPECT_TRUE(request->inputs[i]->GuardsIntact());
        }
    }
}

} // namespace
