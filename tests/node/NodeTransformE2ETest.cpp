// Frame processing through the loaded library, second half: the wait for
// stream on, the transform (monitored on the small-image instance, skipped
// for urgent captures, waited for on ForePp), the publication and the
// completion of the outputs. Time-outs are driven by latches that hold the
// stand-in framework, never by sleeps.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <thread>

#include "platform/chi/ChiRecord.h"
#include "sim/framework/SimWaitPoints.h"
#include "tests/support/NodeLog.h"
#include "tests/support/RequestHarness.h"

namespace {

using KivSim::BridgeCall;
using KivSim::SimFramework;
using KivSim::SimLatch;
using KivSim::SimRequestState;
using KivSim::SimWaitPoints;
using KivSim::TransformScript;
using KivTest::CountNodeLog;
using KivTest::LoggedOnceInBothSinks;
using KivTest::NodeLevel;

// Sends single requests through the node and reads back what became of them in the bridge record,
// the recorded frames, the framework database, the log and the output planes. The instance id
// passed to StartNode picks the behaviour under test, such as the monitored transform on 257 or
// the wait for a processed frame on 259. Script, metadata tags and timestamp are set up before the
// request is submitted, because the node reads them while it processes. Tests that look at a
// request halfway submit it from a second thread and find its position through a latch or a wait
// point. Counters are cumulative, so they are read before the step they measure.
constexpr uint32_t kAeTargetFpsRange = 0x00010005;
constexpr uint32_t kFlashKey         = 0x842e; // the framework database key of the flash state

class NodeTransformTest : public KivTest::RequestHarness {
protected:
    // Stored under the request's own id in the input pool, so it has to be set before that request
    // is submitted and does not carry over to the next one. Leaving the call out is how a test
    // produces a request without a scene mode.
    void SetSceneMode(KivTest::TestRequest& request, int32_t mode)
    {
        SetTag(kCapture, "cameraSceneMode", ChiTagInputPoolFlag, request.RequestId(), mode);
    }

    // Writes the range as a pair with the lower bound fixed at 15. The node's time limit follows
    // the upper bound: {15, 60} is logged as "fps: 60".
    void SetFrameRate(KivTest::TestRequest& request, int32_t maximum)
    {
        host->Metadata().SetValues<int32_t>(kAeTargetFpsRange | ChiTagInputPoolFlag, request.RequestId(),
                                            {15, maximum});
    }

    // Looks at the newest bridge of the instance and counts over its whole life, so a test that
    // sends several requests to one node has to take the count beforehand and compare the
    // difference.
    static size_t CountOps(uint32_t instanceId, BridgeCall::Op op)
    {
        size_t count                      = 0;
        const KivSim::BridgeRecord bridge = SimFramework::Bridges(instanceId).back();
        for (const BridgeCall& call : bridge.calls) {
            count += call.op == op ? 1 : 0;
        }
        return count;
    }

    static bool Contains(const KivTest::LogLine& line, const std::string& text)
    {
        return line.tag == "ChiX" && line.message.find(text) != std::string::npos;
    }

    // Position of the first Android line that contains `text`, or the end.
    static size_t FirstLine(const KivTest::LogCapture& capture, const std::string& text)
    {
        // Indices are comparable within one capture as long as it is not cleared in between. A
        // text that is absent gets lines.size(), which ranks after every real line, so an absent
        // left-hand text makes an EXPECT_LT on two positions fail.
        const std::vector<KivTest::LogLine> lines = capture.WithTag("ChiX");
        for (size_t i = 0; i < lines.size(); ++i) {
            if (lines[i].message.find(text) != std::string::npos) {
                return i;
            }
        }
        return lines.size();
    }

    // The flash state the node writes to the framework database at the end of
    // each request, after its publication: how many requests have got there.
    static size_t RequestsPastPublication()
    {
        // The writes pile up in the database of the camera across requests and nodes, so callers
        // note the value first and expect it to grow by one, or to stay put while a request is
        // held.
        size_t count = 0;
        for (const KivSim::SimDatabase::Write& write : SimFramework::Database(kCameraId)->Writes()) {
            count += write.key == kFlashKey ? 1 : 0;
        }
        return count;
    }

    // Monitored transforms run on the node's pool, plain ones on the host thread.
    bool RanOnThePool(const TakenFrame& taken) const
    {
        // Compares with the thread that runs the test, so it is meaningful just for requests
        // submitted from that thread. A plain transform of a request submitted on a separate
        // std::thread would also differ from this id and look pooled.
        return taken.callerThread != std::this_thread::get_id();
    }
};

TEST_F(NodeTransformTest, AMonitoredTransformThatTimesOutIsWaitedForByTheFlushAndTheRequestCompletes)
{
    CHIHANDLE node = StartNode(257);
    RecordFrames(257);
    auto latch = std::make_shared<SimLatch>();
    TransformScript held;
    // With this latch the transform stops inside the framework until Open(), which makes it
    // outlast the 16 ms limit however fast the machine is.
    held.hold = latch;
    // The late transform still asks for the output while the request waits in the pool's flush.
    held.requestOutput = true;
    SimFramework::SetTransformScript(257, held);
    auto slow = MakeRequest(node, 1);
    SetSceneMode(*slow, 0);
    SetFrameRate(*slow, 60);
    PublishTimestamp(1);

    KivTest::NodeLogCapture capture;
    KivSim::SimRequestOutcome outcome;
    const size_t completed = RequestsPastPublication();
    // Read before the host thread starts. Read afterwards, the count might already include this
    // request, and waiting for late + 1 would then wait for an arrival that does not come.
    const uint32_t late    = SimWaitPoints::Reached("monitored transform late");
    std::thread hostThread([&] { outcome = driver->Submit(**slow); });
    // The late transform is held until the node has given up waiting for it,
    // so the request's time-out cannot be beaten by an early return.
    ASSERT_TRUE(SimWaitPoints::WaitReached("monitored transform late", late + 1));
    ASSERT_TRUE(latch->WaitArrived());
    // The flush of the pool waits for the late transform, so the request is still in progress.
    EXPECT_EQ(SimFramework::Bridges(257).back().transforms, 0u);
    EXPECT_EQ(RequestsPastPublication(), completed);
    // Has to come before the join: the request is waiting for the held transform, so joining first
    // would block both threads for good.
    latch->Open();
    // The outcome is written by the host thread without a lock; the join is what makes reading it
    // below well defined.
    hostThread.join();
    EXPECT_EQ(outcome.state, SimRequestState::Served);
    EXPECT_EQ(RequestsPastPublication(), completed + 1);
    // The late transform had finished before the request returned.
    EXPECT_EQ(SimFramework::Bridges(257).back().transforms, 1u);
    EXPECT_EQ(SimFramework::Bridges(257).back().outputsSupplied, 1u);
    EXPECT_TRUE(
        LoggedOnceInBothSinks(capture, NodeLevel::Verbose, "TransformFrameToStats",
                              "check current frameNumber: 1001, fps: 60, need monitor timeout (16ms)"));
    EXPECT_TRUE(LoggedOnceInBothSinks(capture, NodeLevel::Verbose, "TransformFrameToStats",
                                      "TransformFrameToStats (IN)"));
    EXPECT_TRUE(LoggedOnceInBothSinks(capture, NodeLevel::Verbose, "TransformFrameToStats",
                                      "TransformFrameToStats (OUT)"));
    EXPECT_TRUE(LoggedOnceInBothSinks(capture, NodeLevel::Verbose, "TransformFrameToStats",
                                      "current frameNumber: 1001, timeout occured (16ms)"));
    EXPECT_LT(FirstLine(capture, "timeout occured"), FirstLine(capture, "exit m_frameNumber 1001."));

    // The flushed pool starts a worker again for the next monitored transform.
    SimFramework::SetTransformScript(257, TransformScript{});
    // The default script holds nothing and scene mode 0 asks for monitoring again, so this request
    // shows whether the pool still accepts work after it was flushed. It goes through Serve on the
    // test's thread, which the thread comparison below relies on.
    auto next = MakeRequest(node, 2);
    SetSceneMode(*next, 0);
    ASSERT_EQ(Serve(*next).state, SimRequestState::Served);
    const std::vector<TakenFrame> frames = Frames();
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_TRUE(RanOnThePool(frames[1]));
    // One transform from the late request plus one from this one; a late job run twice or dropped
    // would change the sum.
    EXPECT_EQ(SimFramework::Bridges(257).back().transforms, 2u);

    // Nothing of the late job is left to touch the node once it is gone.
    EXPECT_EQ(host->DestroyNode(node), CDKResultSuccess);
}

// When present is false no range is written and maximum goes unused. The line field holds the tail
// of the expected log text, which follows the request id.
struct FrameRateCase {
    const char* name;
    bool present;
    int32_t maximum;
    const char* line;
};

// The short limit belongs to the value 60 itself, not to high rates in general: 120 fps gets 33 ms
// just as 30 fps does, and a missing range is read as 0 and also ends at 33 ms.
TEST_F(NodeTransformTest, TheTimeLimitIs16msAt60FramesPerSecondAnd33msOtherwise)
{
    const std::vector<FrameRateCase> cases = {
        {"60 fps", true, 60, "fps: 60, need monitor timeout (16ms)"},
        {"30 fps", true, 30, "fps: 30, need monitor timeout (33ms)"},
        {"120 fps", true, 120, "fps: 120, need monitor timeout (33ms)"},
        {"no range", false, 0, "fps: 0, need monitor timeout (33ms)"},
    };
    CHIHANDLE node = StartNode(257);
    uint64_t frame = 1;
    for (const FrameRateCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto request = MakeRequest(node, frame++);
        SetSceneMode(*request, 0);
        if (c.present) {
            SetFrameRate(*request, c.maximum);
        }
        // A fresh capture for each case, because the check below wants the line exactly once and
        // all four cases run on the same node.
        KivTest::NodeLogCapture capture;
        ASSERT_EQ(Serve(*request).state, SimRequestState::Served);
        EXPECT_TRUE(LoggedOnceInBothSinks(
            capture, NodeLevel::Verbose, "TransformFrameToStats",
            "check current frameNumber: " + std::to_string(request->RequestId()) + ", " + c.line));
    }
}

TEST_F(NodeTransformTest, OnlySceneModes0_19_23And28AreMonitored)
{
    struct Case {
        int32_t mode; // INT32_MIN: no scene mode value
        bool monitored;
    };
    // The unmonitored values include direct neighbours of the monitored ones, 18 next to 19 and 27
    // and 29 around 28, so a range test in place of the exact list would be caught. A request with
    // no scene mode at all is also left unmonitored.
    const std::vector<Case> cases = {{0, true},   {19, true},  {23, true},  {28, true},  {5, false},
                                     {1, false},  {18, false}, {27, false}, {29, false}, {-1, false},
                                     {32, false}, {51, false}, {55, false}, {60, false}, {INT32_MIN, false}};
    CHIHANDLE node                = StartNode(257);
    RecordFrames(257);
    uint64_t frame = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        auto request = MakeRequest(node, frame++);
        if (c.mode != INT32_MIN) {
            SetSceneMode(*request, c.mode);
        }
        KivTest::NodeLogCapture capture;
        ASSERT_EQ(Serve(*request).state, SimRequestState::Served);
        EXPECT_EQ(
            CountNodeLog(capture, NodeLevel::Verbose, "TransformFrameToStats", "TransformFrameToStats (IN)")
                .android,
            c.monitored ? 1 : 0);
        // The counter has already moved on, so frame - 1 is the number of requests served so far:
        // after the first case frame is 2 and one frame is expected. This makes sure that back()
        // below belongs to the current case and not to an earlier one.
        ASSERT_EQ(Frames().size(), frame - 1);
        EXPECT_EQ(RanOnThePool(Frames().back()), c.monitored);
    }
}

// Both ways of flushing must start the same pause. Scene mode 0 would be monitored without the
// flush, so frames 1 to 4 running on the test's thread and frame 5 on the pool is the effect of
// the flush alone.
TEST_F(NodeTransformTest, TheFourRequestsAfterAFlushAreNotMonitoredAndTheFifthIs)
{
    for (const bool flushAll : {true, false}) {
        SCOPED_TRACE(flushAll ? "flush all" : "flush request");
        // A new node for each way of flushing, so that the second round starts its count from its
        // own flush and not from what the first round left behind.
        CHIHANDLE node = StartNode(257);
        RecordFrames(257);
        if (flushAll) {
            host->FlushAll(node);
        } else {
            ASSERT_EQ(host->FlushRequest(node, 120), CDKResultSuccess);
        }
        KivTest::NodeLogCapture capture;
        for (uint64_t frame = 1; frame <= 5; ++frame) {
            auto request = MakeRequest(node, frame);
            SetSceneMode(*request, 0);
            ASSERT_EQ(Serve(*request).state, SimRequestState::Served);
        }
        const std::vector<TakenFrame> frames = Frames();
        ASSERT_EQ(frames.size(), 5u);
        for (size_t i = 0; i < 4; ++i) {
            EXPECT_FALSE(RanOnThePool(frames[i])) << i;
        }
        EXPECT_TRUE(RanOnThePool(frames[4]));
        // The text is matched as the node writes it, spelling included. Four lines for five
        // requests confirm that the fifth was not turned down.
        EXPECT_EQ(CountNodeLog(capture, NodeLevel::Verbose, "DecideTimeoutMonitor",
                               "m_nodeInstanceId 257, current frame not enable tiemout monitor.")
                      .android,
                  4);
        ASSERT_EQ(host->StreamOff(node), CDKResultSuccess);
        ASSERT_EQ(host->DestroyNode(node), CDKResultSuccess);
        SimFramework::SetTransformHook(257, nullptr);
        // The round that follows expects five frames again, so the list has to start empty.
        ClearFrames();
    }
}

TEST_F(NodeTransformTest, ARequestWaitsForStreamOnAndAFlushIssuedMeanwhileWaitsForTheRequest)
{
    // The last argument leaves the stream off, so the request submitted below has something to
    // wait for; the stream on is given by hand later.
    CHIHANDLE node = StartNode(256, 0, false);
    auto request   = MakeRequest(node, 1);
    PublishTimestamp(1);
    KivTest::NodeLogCapture capture;
    KivSim::SimRequestOutcome outcome;
    // Taken before the host thread exists, so that waits + 1 can be reached by nothing but this
    // request's own arrival at the wait.
    const uint32_t waits = SimWaitPoints::Reached("stream-on wait");
    std::thread hostThread([&] { outcome = driver->Submit(**request); });
    // The node reports the point while it holds m_streamMutex, so the stream
    // on below, which takes that mutex, comes after the wait has begun.
    ASSERT_TRUE(SimWaitPoints::WaitReached("stream-on wait", waits + 1));
    // Needs a thread of its own: the flush blocks until the request has ended, and the request
    // can't end before the stream on that this thread gives next.
    std::thread flushThread([&] { host->FlushAll(node); });
    EXPECT_EQ(CountOps(256, BridgeCall::Op::Transform), 0u);
    ASSERT_EQ(host->StreamOn(node), CDKResultSuccess);
    hostThread.join();
    flushThread.join();
    EXPECT_EQ(outcome.state, SimRequestState::Served);
    EXPECT_TRUE(LoggedOnceInBothSinks(capture, NodeLevel::Debug, "WaitForStreamOn",
                                      "[KIVProc] node=[256] go on transform frame"));
    // The flush took the process mutex only after the request had ended.
    EXPECT_LT(FirstLine(capture, "exit m_frameNumber 1001. m_nodeInstanceId = 256"),
              FirstLine(capture, "KIVNode flushAll m_hChiSession"));
    // Held in one local copy so that both searches return iterators into the same vector;
    // comparing positions taken from two separate copies would be meaningless.
    const std::vector<BridgeCall> calls = SimFramework::Bridges(256).back().calls;
    const auto transform = std::find_if(calls.begin(), calls.end(), [](const BridgeCall& call) {
        return call.op == BridgeCall::Op::Transform;
    });
    const auto flush     = std::find_if(calls.begin(), calls.end(),
                                        [](const BridgeCall& call) { return call.op == BridgeCall::Op::Flush; });
    // Both entries must exist before their positions are compared. A missing flush would come back
    // as end(), which lies after the transform and would satisfy the order check.
    ASSERT_NE(transform, calls.end());
    ASSERT_NE(flush, calls.end());
    EXPECT_LT(transform - calls.begin(), flush - calls.begin());
}

TEST_F(NodeTransformTest, ForePpCompletesOnlyAfterTheFrameworkReturnedItsFrame)
{
    CHIHANDLE node = StartNode(259);
    for (uint64_t frame = 1; frame <= 2; ++frame) {
        SCOPED_TRACE(frame);
        // A latch that has been opened no longer holds anything back, so each round brings its
        // own. It is placed on the return of the frame and not on the transform: the framework has
        // done its work and just the hand-back is outstanding.
        auto latch = std::make_shared<SimLatch>();
        TransformScript script;
        script.holdReturn = latch;
        SimFramework::SetTransformScript(259, script);
        auto request = MakeRequest(node, frame);
        PublishTimestamp(frame);
        KivSim::SimRequestOutcome outcome;
        const size_t completed = RequestsPastPublication();
        std::thread hostThread([&] { outcome = driver->Submit(**request); });
        ASSERT_TRUE(latch->WaitArrived());
        // Held at its return: the request cannot have gone past its wait (the
        // second time round this shows the flag was consumed by the first).
        EXPECT_EQ(RequestsPastPublication(), completed);
        latch->Open();
        hostThread.join();
        EXPECT_EQ(outcome.state, SimRequestState::Served);
        EXPECT_EQ(RequestsPastPublication(), completed + 1);
        // The hand-back runs on the framework's side, so its count is read once the bridge is
        // idle. It is cumulative for the node: 1 after the first round and 2 after the second.
        SimFramework::WaitBridgesIdle();
        EXPECT_EQ(SimFramework::Bridges(259).back().framesReturned, frame);
    }
}

TEST_F(NodeTransformTest, ASecondForePpRequestWaitsWhileTheFirstWaitsForItsProcessedFrame)
{
    CHIHANDLE node = StartNode(259);
    auto latch     = std::make_shared<SimLatch>();
    TransformScript held;
    held.holdReturn = latch;
    SimFramework::SetTransformScript(259, held);
    // Both requests come right after a flush, so the host orders neither after the other.
    auto first = MakeRequest(node, 10);
    PublishTimestamp(10);
    // Marks frame 9 as the last flushed one, directly before frame 10; further down the mark moves
    // to 10 for frame 11. Without the second mark the host itself would keep frame 11 back until
    // frame 10 was done, and the node's own wait would not be reached.
    ASSERT_TRUE(host->SetLastFlushedFrame(session, 9));
    KivTest::NodeLogCapture capture;
    KivSim::SimRequestOutcome firstOutcome;
    std::thread firstHost([&] { firstOutcome = driver->Submit(**first); });
    ASSERT_TRUE(latch->WaitArrived());

    // The first request has already arrived at its latch, so swapping the script affects the
    // second one alone, which runs through without being held.
    SimFramework::SetTransformScript(259, TransformScript{});
    ASSERT_TRUE(host->SetLastFlushedFrame(session, 10));
    // Cleared while the first request is still held, so its closing line is yet to be written and
    // lands in the same capture as the opening line of the second. The order check at the end
    // depends on both being there.
    capture.Clear();
    auto second = MakeRequest(node, 11);
    PublishTimestamp(11);
    KivSim::SimRequestOutcome secondOutcome;
    const uint32_t waits = SimWaitPoints::Reached("request slot wait");
    std::thread secondHost([&] { secondOutcome = driver->Submit(**second); });
    // The node reports the point while it holds m_processMutex, which the
    // first request needs again to take its processed frame: the second is
    // in its wait before the first can end.
    ASSERT_TRUE(SimWaitPoints::WaitReached("request slot wait", waits + 1));
    // Not started: the platform layer has not been told its frame number.
    const std::vector<uint32_t> started = SimFramework::PlatformFrameNumbers();
    // Frame 11 travels as request 1011, the frame number plus 1000. Finding it here would mean
    // that the second request had passed its wait and begun its work.
    EXPECT_EQ(std::count(started.begin(), started.end(), 1011u), 0);
    EXPECT_TRUE(
        LoggedOnceInBothSinks(capture, NodeLevel::Debug, "OnProcess",
                              "[KIVProc] node=[259] request 1011 waits for request 1010 in progress"));
    latch->Open();
    firstHost.join();
    secondHost.join();
    EXPECT_EQ(firstOutcome.state, SimRequestState::Served);
    EXPECT_EQ(secondOutcome.state, SimRequestState::Served);
    // The second request started only when the first had ended.
    EXPECT_LT(FirstLine(capture, "exit m_frameNumber 1010."),
              FirstLine(capture, "enter m_frameNumber 1011."));
    SimFramework::WaitBridgesIdle();
    EXPECT_EQ(SimFramework::Bridges(259).back().framesReturned, 2u);
}

// The bridge drops a frame it still holds when it is flushed; a request of
// ForePp waiting for that frame goes on instead of holding the node for ever,
// and the next request still waits for its own frame.
TEST_F(NodeTransformTest, AFlushWhileForePpWaitsForItsFrameLetsTheRequestGoOn)
{
    CHIHANDLE node = StartNode(259);
    auto latch     = std::make_shared<SimLatch>();
    TransformScript held;
    held.holdReturn = latch;
    SimFramework::SetTransformScript(259, held);
    auto first = MakeRequest(node, 1);
    PublishTimestamp(1);
    KivTest::NodeLogCapture capture;
    KivSim::SimRequestOutcome firstOutcome;
    std::thread firstHost([&] { firstOutcome = driver->Submit(**first); });
    // The frame's return is held, so the request is in its wait for the
    // processed frame or on its way there; a flush that comes before that
    // wait waits for the process mutex, which the wait gives up.
    ASSERT_TRUE(latch->WaitArrived());

    host->FlushAll(node);
    // Joined while the latch is still closed. The request can therefore have ended through the
    // flush alone, since its frame has not come back.
    firstHost.join();
    EXPECT_EQ(firstOutcome.state, SimRequestState::Served);
    EXPECT_TRUE(LoggedOnceInBothSinks(capture, NodeLevel::Warn, "WaitForProcessedFrame",
                                      "node[259] frame 1001 dropped by a flush, its processed frame is not "
                                      "waited for"));
    // Lets the late return of frame 1001 through and waits until the bridge has dealt with it, so
    // that it is over before the next request begins and can't be taken for that request's frame.
    latch->Open();
    SimFramework::WaitBridgesIdle();

    // The next request is held at its own frame's return until that comes.
    auto nextLatch = std::make_shared<SimLatch>();
    TransformScript nextHeld;
    nextHeld.holdReturn = nextLatch;
    SimFramework::SetTransformScript(259, nextHeld);
    auto second = MakeRequest(node, 2);
    PublishTimestamp(2);
    // The drop line of the first request is removed here, and the check at the end finds none for
    // frame 1002.
    capture.Clear();
    KivSim::SimRequestOutcome secondOutcome;
    const size_t completed = RequestsPastPublication();
    std::thread secondHost([&] { secondOutcome = driver->Submit(**second); });
    ASSERT_TRUE(nextLatch->WaitArrived());
    // The second request has not moved on although frame 1001 did come back in the meantime:
    // neither the earlier flush nor that late return counts as its processed frame.
    EXPECT_EQ(RequestsPastPublication(), completed);
    nextLatch->Open();
    secondHost.join();
    EXPECT_EQ(secondOutcome.state, SimRequestState::Served);
    EXPECT_EQ(RequestsPastPublication(), completed + 1);
    EXPECT_EQ(
        KivTest::CountNodeLog(capture, NodeLevel::Warn, "WaitForProcessedFrame",
                              "node[259] frame 1002 dropped by a flush, its processed frame is not waited "
                              "for")
            .android,
        0);
}

TEST_F(NodeTransformTest, AForePpFrameTheBridgeRefusedIsNotWaitedFor)
{
    CHIHANDLE node = StartNode(259);
    TransformScript refusing;
    // A refused frame has no hand-back to wait for, so the node must notice the refusal and skip
    // its wait. The request is served on this thread, which means that a wait entered by mistake
    // would leave the test hanging here.
    refusing.refuse = true;
    SimFramework::SetTransformScript(259, refusing);
    auto request = MakeRequest(node, 1);
    KivTest::NodeLogCapture capture;
    ASSERT_EQ(Serve(*request).state, SimRequestState::Served);
    EXPECT_TRUE(LoggedOnceInBothSinks(
        capture, NodeLevel::Warn, "OnProcess",
        "node[259] frame 1001 not taken by the bridge, no processed frame to wait for"));
    EXPECT_EQ(SimFramework::Bridges(259).back().transforms, 0u);
}

// The decision field is the log text up to the request id, which the test appends because it
// differs from case to case.
struct UrgentCase {
    const char* name;
    int32_t sceneMode;
    std::vector<uint8_t> urgent; // empty: no value
    uint8_t thumbnail;
    bool skipped;
    const char* decision;
};

// Skipping takes three things together: scene mode 23, an urgent value of 1 and a thumbnail value
// of 1. The first case has them all and the others each change one. A missing urgent value is
// logged as 0, like an explicit 0, but with an extra warning.
TEST_F(NodeTransformTest, AnUrgentCaptureInSceneMode23WithAPreviewThumbnailIsNotTransformed)
{
    const std::vector<UrgentCase> cases = {
        {"skipped", 23, {1}, 1, true, "urgentCapSkip:1, isSkip 1 requestId "},
        {"scene mode 22", 22, {1}, 1, false, "urgentCapSkip:1, isSkip 0 requestId "},
        {"no urgent capture", 23, {0}, 1, false, "urgentCapSkip:0, isSkip 0 requestId "},
        {"no preview thumbnail", 23, {1}, 0, false, "urgentCapSkip:1, isSkip 0 requestId "},
        {"no urgent value", 23, {}, 1, false, "urgentCapSkip:0, isSkip 0 requestId "},
    };
    CHIHANDLE node = StartNode(256);
    uint64_t frame = 1;
    for (const UrgentCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto request = MakeRequest(node, frame++);
        SetSceneMode(*request, c.sceneMode);
        if (!c.urgent.empty()) {
            // One byte, as the catalogue declares it.
            SetTagBytes(kCapture, "urgentcap-skip", ChiTagInputPoolFlag, request->RequestId(), c.urgent);
        }
        SetTag(kCapabilities, "isThumbnailUsePreviewFrame", ChiTagStaticPoolFlag, request->RequestId(),
               c.thumbnail);
        // All cases share one node and its bridge, so the count grows from case to case and just
        // the difference tells whether this request was transformed.
        const size_t before = CountOps(256, BridgeCall::Op::Transform);
        KivTest::NodeLogCapture capture;
        ASSERT_EQ(Serve(*request).state, SimRequestState::Served);
        EXPECT_EQ(CountOps(256, BridgeCall::Op::Transform) - before, c.skipped ? 0u : 1u);
        EXPECT_TRUE(LoggedOnceInBothSinks(capture, NodeLevel::Info, "IsSkipUrgentCapFrame",
                                          c.decision + std::to_string(request->RequestId())));
        EXPECT_EQ(
            CountNodeLog(capture, NodeLevel::Warn, "IsSkipUrgentCapFrame", "Get urgentCapSkip fail!").android,
            c.urgent.empty() ? 1 : 0);
    }
}

TEST_F(NodeTransformTest, WithFlagBit1TheUrgentCaptureIsReadWithoutTheInputPool)
{
    CHIHANDLE node = StartNode(256, ChiNodeFlagPlainInputMetadata);
    auto request   = MakeRequest(node, 1);
    SetSceneMode(*request, 23);
    // Written with no pool flag, while the scene mode above still goes to the input pool. Since
    // the skip needs both values, zero transforms shows that the flag changes where the urgent
    // value is read and leaves the scene mode readable.
    SetTagBytes(kCapture, "urgentcap-skip", 0, request->RequestId(), {1});
    SetTag(kCapabilities, "isThumbnailUsePreviewFrame", ChiTagStaticPoolFlag, request->RequestId(),
           uint8_t{1});
    ASSERT_EQ(Serve(*request).state, SimRequestState::Served);
    EXPECT_EQ(CountOps(256, BridgeCall::Op::Transform), 0u);
}

struct BypassCase {
    const char* name;
    bool supplied; // the framework asks for the output buffer
    uint32_t isBypassNeeded;
};

TEST_F(NodeTransformTest, TheHostBypassIsAskedForOnlyWhenTheFrameworkWroteNoOutput)
{
    const std::vector<BypassCase> cases = {{"nothing supplied", false, 1}, {"output supplied", true, 0}};
    CHIHANDLE node                      = StartNode(258, ChiNodeFlagHostBypass);
    uint64_t frame                      = 1;
    for (const BypassCase& c : cases) {
        SCOPED_TRACE(c.name);
        TransformScript script;
        script.requestOutput = c.supplied;
        SimFramework::SetTransformScript(258, script);
        auto request                             = MakeRequest(node, frame++);
        // Filled with 7, a value the node is not expected to write, so that the 0 or 1 read later
        // must have come from the node and not from the record's initial state.
        request->Bypass().isBypassNeeded         = 7;
        request->Bypass().selectedInputPortIndex = 7;
        ASSERT_EQ(Serve(*request).state, SimRequestState::Served);
        const void* bypass = &request->Bypass();
        // Read at byte offsets 4 and 8 instead of through the fields, so the check covers the
        // layout of the record that the host sees as well as the values.
        EXPECT_EQ(ChiRecord::LoadAt<uint32_t>(bypass, 4), c.isBypassNeeded);
        EXPECT_EQ(ChiRecord::LoadAt<uint32_t>(bypass, 8), 0u);
        // The host serves the outputs: nothing is copied into them.
        EXPECT_EQ(std::count(request->outputs[0]->Plane(0, 0),
                             request->outputs[0]->Plane(0, 0) + request->outputs[0]->PlaneSize(0), 0),
                  static_cast<long>(request->outputs[0]->PlaneSize(0)));
    }
}

TEST_F(NodeTransformTest, AMissingBypassRecordOrOutputArrayIsNotWrittenThrough)
{
    CHIHANDLE node              = StartNode(258, ChiNodeFlagHostBypass);
    auto request                = MakeRequest(node, 1);
    request->Info().pBypassData = nullptr;
    KivTest::NodeLogCapture capture;
    ASSERT_EQ(Serve(*request).state, SimRequestState::Served);
    EXPECT_TRUE(LoggedOnceInBothSinks(capture, NodeLevel::Warn, "SetBypass",
                                      "no bypass record to write, outputs left to the host"));

    // The second half uses a node without the bypass flag, because that is the kind that copies
    // outputs itself and so has to look at the output array.
    CHIHANDLE copying                 = StartNode(260);
    auto outputless                   = MakeRequest(copying, 1, 2, 2);
    // The array pointer is taken away while the count of two outputs stays, which is the
    // combination the warning reports.
    outputless->Info().phOutputBuffer = nullptr;
    ASSERT_EQ(Serve(*outputless).state, SimRequestState::Served);
    EXPECT_TRUE(LoggedOnceInBothSinks(capture, NodeLevel::Warn, "CompleteOutputs",
                                      "2 outputs without an output array, none copied"));
}

struct CompletionCase {
    const char* name;
    uint32_t flags;
    bool supplied;
    bool stabilised;
    const char* expected; // "input", "zero" or "framework"
};

// A copy of the input is the default. Flag bit 0 or an output already written by the framework
// prevents it, and a stabilised frame brings it back even over the framework's own data.
TEST_F(NodeTransformTest, OutputsAreCopiedUnlessTheFrameworkWroteThemOrTheNodeMayNotCopy)
{
    const std::vector<CompletionCase> cases = {
        {"copied", 0, false, false, "input"},
        {"flag bit 0: left alone", ChiNodeFlagNoOutputCopy, false, false, "zero"},
        {"framework wrote output 0", 0, true, false, "framework"},
        {"stabilised: copied over what the framework wrote", 0, true, true, "input"},
    };
    uint64_t frame = 1;
    for (const CompletionCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The flags are handed over when the node is started, so each case needs its own node,
        // destroyed at the end of the loop.
        CHIHANDLE node = StartNode(260, c.flags);
        TransformScript script;
        script.requestOutput = c.supplied;
        // A byte that is neither zero nor the input's pattern, so the content of output 0 tells
        // who wrote it last.
        script.outputFill    = uint8_t{0x33};
        if (c.stabilised) {
            // Runs during the transform and marks the input frame itself, so the node finds the
            // flag set when it decides about the outputs afterwards.
            script.action = [](KivSim::TransformContext& context) {
                std::static_pointer_cast<ZqCamera::Frame>(context.input)->SetStabFlag(true);
            };
        }
        SimFramework::SetTransformScript(260, script);
        auto request = MakeRequest(node, frame++, 2, 2);
        ASSERT_EQ(Serve(*request).state, SimRequestState::Served);
        const size_t size        = request->outputs[0]->PlaneSize(0);
        const uint8_t* output    = request->outputs[0]->Plane(0, 0);
        // Sorts the first plane of output 0 by its content: equal to the input, zero throughout,
        // or filled with 0x33. Anything mixed, such as a partial copy, becomes "other" and matches
        // no expected value.
        const std::string actual = std::memcmp(output, request->inputs[0]->Plane(0, 0), size) == 0   ? "input"
                                   : std::count(output, output + size, 0) == static_cast<long>(size) ? "zero"
                                   : std::count(output, output + size, 0x33) == static_cast<long>(size)
                                       ? "framework"
                                       : "other";
        EXPECT_EQ(actual, c.expected);
        ASSERT_EQ(host->DestroyNode(node), CDKResultSuccess);
    }
}

TEST_F(NodeTransformTest, MagicMomentCapturesOfOtherInstancesDoNotPublishButTheSmallImageAlwaysDoes)
{
    struct Case {
        const char* name;
        uint32_t instanceId;
        bool magicMoment;
        bool published;
    };
    // Magic moment stops publication on 256 but not on 257. The first case has the same instance
    // without the tag, which shows that 256 does publish otherwise.
    const std::vector<Case> cases = {{"PostIpp", 256, false, true},
                                     {"PostIpp, magic moment", 256, true, false},
                                     {"StatIpp, magic moment", 257, true, true}};
    const uint32_t tofTag         = host->TagId(kCapture, "tofSensorAbnormal");
    uint64_t frame                = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CHIHANDLE node = StartNode(c.instanceId);
        ZqCamera::EventMeta meta;
        meta.tagId       = 0xc0000034;
        meta.type        = 1;
        meta.count       = 1;
        meta.int32Values = {7};
        // Delivered after the start of the node and before the request, so that there is a value
        // to publish. Exactly one receiver means that the node of the previous case no longer
        // listens.
        ASSERT_EQ(SimFramework::DeliverEvent(SimFramework::MakeMetaEvent(0x2002, meta)).receivers, 1u);
        auto request = MakeRequest(node, frame++);
        if (c.magicMoment) {
            SetTag(kCapture, "enableMagicMoment", ChiTagInputPoolFlag, request->RequestId(), uint8_t{1});
        }
        ASSERT_EQ(Serve(*request).state, SimRequestState::Served);
        // Published entries stay in the host's store from case to case, so they are counted by
        // request id; counting the whole list would mix in earlier cases.
        size_t published = 0;
        for (const auto& tag : host->Metadata().Published(tofTag)) {
            published += tag.requestId == request->RequestId() ? 1 : 0;
        }
        EXPECT_EQ(published, c.published ? 1u : 0u);
        ASSERT_EQ(host->StreamOff(node), CDKResultSuccess);
        ASSERT_EQ(host->DestroyNode(node), CDKResultSuccess);
    }
}

TEST_F(NodeTransformTest, TheFlashStateOfTheCaptureReachesTheDatabase)
{
    CHIHANDLE node = StartNode(256);
    auto flash     = MakeRequest(node, 1);
    SetTag("com.qti.stats_control", "is_flash_snapshot", 0, flash->RequestId(), int32_t{1});
    ASSERT_EQ(Serve(*flash).state, SimRequestState::Served);
    EXPECT_EQ(SimFramework::Database(kCameraId)->Int32(0x842e), 1);

    // Carries no flash tag. The node must still write 0, otherwise the 1 of the flash capture
    // would stay in the database and be taken as the state of this one.
    auto plain = MakeRequest(node, 2);
    KivTest::NodeLogCapture capture;
    ASSERT_EQ(Serve(*plain).state, SimRequestState::Served);
    EXPECT_EQ(SimFramework::Database(kCameraId)->Int32(0x842e), 0);
    EXPECT_TRUE(LoggedOnceInBothSinks(capture, NodeLevel::Verbose, "GetIsFlashOnCapture",
                                      "ERROR! get tag data failed."));
}

TEST_F(NodeTransformTest, TheBufferSupplyWrapsOutputZeroDuringARequestAndNothingBetweenRequests)
{
    CHIHANDLE node = StartNode(256);
    RecordFrames(256);
    TransformScript script;
    script.requestOutput = true;
    SimFramework::SetTransformScript(256, script);
    auto request = MakeRequest(node, 1, 1, 2);
    ASSERT_EQ(Serve(*request).state, SimRequestState::Served);
    ASSERT_EQ(Frames().size(), 1u);
    ASSERT_NE(Frames()[0].output, nullptr);
    const auto buffers = Frames()[0].output->getCameraBuffers();
    // The request has two outputs, but the supplied frame wraps a single buffer, and its address
    // is the first plane of output 0.
    ASSERT_EQ(buffers.size(), 1u);
    EXPECT_EQ(buffers[0]->GetAddr(), request->outputs[0]->Plane(0, 0));

    // The request is over and its record may be gone: nothing is offered.
    request.reset();
    EXPECT_EQ(SimFramework::RequestOutput(256), nullptr);
    // The supply during the request counted once; the refused one after its end leaves the number
    // unchanged.
    EXPECT_EQ(SimFramework::Bridges(256).back().outputsSupplied, 1u);
}

// The framework may ask for the output on a thread of its own once
// TransformFrame has returned, while the request is still completing: the
// request thread and that thread share no lock, so the request slot and the
// supplied flag must be ordered by themselves (a fault here shows under TSan).
TEST_F(NodeTransformTest, ABufferSupplyAfterTheTransformReturnedRacesWithNothing)
{
    constexpr uint64_t kRequests = 40;
    CHIHANDLE node               = StartNode(256);
    std::mutex suppliersMutex;
    std::vector<std::thread> suppliers;
    std::atomic<uint32_t> offered{0};
    TransformScript script;
    // No processed frame comes back in this test, so the supplier threads are what overlaps with
    // the completion of a request.
    script.returnFrame = TransformScript::Return::None;
    script.action      = [&](KivSim::TransformContext&) {
        std::lock_guard<std::mutex> lock(suppliersMutex);
        // Each transform starts a supplier and returns without waiting for it, so the question for
        // the output may arrive during the request or after its end. The thread borrows just the
        // atomic counter, which outlives it because of the join below.
        suppliers.emplace_back([&offered] {
            if (SimFramework::RequestOutput(256) != nullptr) {
                offered.fetch_add(1);
            }
        });
    };
    SimFramework::SetTransformScript(256, script);

    // Every record stays alive until the last supplier has answered.
    std::vector<std::unique_ptr<KivTest::TestRequest>> requests;
    for (uint64_t frame = 1; frame <= kRequests; ++frame) {
        requests.push_back(MakeRequest(node, frame));
        ASSERT_EQ(Serve(*requests.back()).state, SimRequestState::Served);
    }
    {
        // Holding the mutex across the joins can't deadlock: it guards the vector, and the
        // supplier threads themselves do not take it.
        std::lock_guard<std::mutex> lock(suppliersMutex);
        for (std::thread& supplier : suppliers) {
            supplier.join();
        }
        EXPECT_EQ(suppliers.size(), kRequests);
    }
    // A supply that came during its request was counted by the bridge.
    EXPECT_EQ(SimFramework::Bridges(256).back().outputsSupplied, offered.load());
    // How many suppliers get a buffer depends on timing, so any number from 0 to 40 is valid; what
    // must agree is the node's answers and the bridge's count.
    EXPECT_LE(offered.load(), kRequests);
}

TEST_F(NodeTransformTest, TheSmallImageOfTheMasterCameraCarriesTheDigitalZoomWindowAndTimeIndex)
{
    struct Case {
        const char* name;
        int32_t master;
        uint32_t cropValues;
        RectItem expected;
    };
    const std::vector<Case> cases = {{"master camera", 1, 12, {10, 20, 300, 200}},
                                     {"not the master", 0, 12, {0, 0, 0, 0}},
                                     {"crop regions too short", 1, 6, {0, 0, 0, 0}}};
    // One node serves all three cases, so zeros in the later two also show that the window of the
    // first request is not carried over.
    CHIHANDLE node                = StartNode(257);
    RecordFrames(257);
    uint64_t frame = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto request = MakeRequest(node, frame++);
        // Scene mode 5 is not monitored, so the transform runs without a time limit and the
        // recorded frame belongs to this request.
        SetSceneMode(*request, 5);
        SetTag(kMultiCamera, "MasterCamera", ChiTagInputPoolFlag, request->RequestId(), c.master);
        std::vector<int32_t> crop(c.cropValues, 0);
        // The window sits in elements 4 to 7. With 12 values these become 10, 20, 300 and 200;
        // with 6 values just the 10 and the 20 fit, and the node is expected to take nothing
        // instead of half a window.
        for (uint32_t i = 4; i < 8 && i < c.cropValues; ++i) {
            crop[i] = std::vector<int32_t>{10, 20, 300, 200}[i - 4];
        }
        host->Metadata().SetValues<int32_t>(host->TagId("com.qti.cropregions", "crop_regions") |
                                                ChiTagInputPoolFlag,
                                            request->RequestId(), crop);
        SetTag(kCapture, "timeIndex", ChiTagInputPoolFlag, request->RequestId(), int64_t{99});
        KivTest::NodeLogCapture capture;
        ASSERT_EQ(Serve(*request).state, SimRequestState::Served);
        const RectItem region = Frames().back().frame->GetDzWindowCropRegion();
        EXPECT_EQ(region.left, c.expected.left);
        EXPECT_EQ(region.top, c.expected.top);
        EXPECT_EQ(region.width, c.expected.width);
        EXPECT_EQ(region.height, c.expected.height);
        // The time index 99 is supplied in all three cases, but it is expected on the frame just
        // where the window is, so one condition decides about both.
        const bool set = c.expected.width != 0;
        EXPECT_EQ(Frames().back().frame->GetSensorTimeIndex(), set ? 99u : 0u);
        EXPECT_EQ(CountNodeLog(capture, NodeLevel::Warn, "GetDzWindowCropRegion",
                               "timeIndex:99 dzWindowNoMargin: 10 20 300 200")
                      .android,
                  set ? 1 : 0);
    }
}

TEST_F(NodeTransformTest, OisSamplesAreAskedForOnlyInTheListedSceneModesOfTheMasterCamera)
{
    struct Case {
        const char* name;
        std::vector<uint32_t> modes;
        int32_t master;
        bool asked;
    };
    // The value 0xffffffff ends the list: in the second case mode 5 comes after it and does not
    // count. The third list has no end mark and simply lacks mode 5, and the last one lists it for
    // a camera that is not the master.
    const std::vector<Case> cases = {{"listed", {3, 5, 0xffffffff}, 1, true},
                                     {"listed after the end mark", {3, 0xffffffff, 5}, 1, false},
                                     {"not listed", {3, 4}, 1, false},
                                     {"not the master", {5}, 0, false}};
    CHIHANDLE node                = StartNode(257);
    uint64_t frame                = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto request = MakeRequest(node, frame++);
        SetSceneMode(*request, 5);
        host->Metadata().SetValues<uint32_t>(host->TagId(kCapabilities, "supporStreamGetOIS") |
                                                 ChiTagStaticPoolFlag,
                                             request->RequestId(), c.modes);
        SetTag(kMultiCamera, "MasterCamera", ChiTagInputPoolFlag, request->RequestId(), c.master);
        host->Metadata().SetValues<int32_t>(host->TagId(kMultiCamera, "MultiCameraIds") | ChiTagInputPoolFlag,
                                            request->RequestId(), {4, 6});
        SetTag("org.quic.camera.qtimer", "timestamp", 0, request->RequestId(), int64_t{1000000000});
        // Registrations add up over the cases, so the number before the request is noted and the
        // difference must be 1 or 0.
        const size_t before = SimFramework::NcsLog().registeredCameras.size();
        ASSERT_EQ(Serve(*request).state, SimRequestState::Served);
        const std::vector<uint32_t> registered = SimFramework::NcsLog().registeredCameras;
        ASSERT_EQ(registered.size() - before, c.asked ? 1u : 0u);
        if (c.asked) {
            // The ids are {4, 6}; the samples are asked for the first of them.
            EXPECT_EQ(registered.back(), 4u);
        }
    }
}

} // namespace

// A framework may hand back on 257 the frame it was supplied with: its first
// buffer wraps the host's output of a request that has ended. Queued into the
// pool, it would be handed to a later request as its small image.
TEST_F(NodeTransformTest, AProcessedFrameOn257MadeFromTheOutputDoesNotEnterTheTinyPool)
{
    CHIHANDLE node = StartNode(257);
    RecordFrames(257);
    TransformScript supplied;
    supplied.requestOutput = true;
    // Makes the framework return the frame built around output 0, whose memory belongs to the
    // host, in place of one from the node's own buffers.
    supplied.returnFrame   = TransformScript::Return::Output;
    SimFramework::SetTransformScript(257, supplied);
    auto first = MakeRequest(node, 1);
    SetSceneMode(*first, 5);
    KivTest::NodeLogCapture capture;
    ASSERT_EQ(Serve(*first).state, SimRequestState::Served);
    // The frame may be handed back after the request has returned, so the warning is looked for
    // once the bridge has finished.
    SimFramework::WaitBridgesIdle();
    EXPECT_EQ(CountNodeLog(capture, NodeLevel::Warn, "PutTinyBuffer",
                           "a buffer the pool did not make is not given back")
                  .android,
              1);
    // A snapshot of the first 256 bytes, compared again at the end. The first request stays alive
    // until then, because the comparison reads its output plane.
    const std::vector<uint8_t> output(first->outputs[0]->Plane(0, 0), first->outputs[0]->Plane(0, 0) + 256);

    // Enough requests to cycle through every queued buffer.
    SimFramework::SetTransformScript(257, TransformScript{});
    // Eleven more requests, frames 2 to 12, with the default script, so nothing new is offered to
    // the pool from an output.
    for (uint64_t frame = 2; frame <= 12; ++frame) {
        SCOPED_TRACE(frame);
        auto next = MakeRequest(node, frame);
        SetSceneMode(*next, 5);
        ASSERT_EQ(Serve(*next).state, SimRequestState::Served);
        SimFramework::WaitBridgesIdle();
        EXPECT_EQ(Frames().back().frame->getCameraBuffers().size(), 1u);
    }
    // Turning the foreign buffer away must not cost the pool one of its own: none of the requests
    // may have found the queue empty.
    EXPECT_EQ(
        CountNodeLog(capture, NodeLevel::Error, "GetBuffer", "get camera buff from Queue failed").android, 0);
    EXPECT_EQ(std::vector<uint8_t>(first->outputs[0]->Plane(0, 0), first->outputs[0]->Plane(0, 0) + 256),
              output);
}
