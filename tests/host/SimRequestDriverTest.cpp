// The host side of the dependency protocol, against the test-only node,
// which waits for the frame's sensor timestamp and then for its previous
// request before it serves a request.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include "sim/host/SimRequestDriver.h"
#include "tests/host/FakeNode.h"

namespace {

using KivSim::SimRequest;
using KivSim::SimRequestDriver;
using KivSim::SimRequestOutcome;
using KivSim::SimRequestState;

constexpr uint32_t kSensorTimestamp = 0xE0010;

class SimRequestDriverTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const std::string path = std::string(KIV_BUILD_DIR) + "/libkivhost-fakenode.so";
        ASSERT_TRUE(host.LoadNode(path)) << host.LastError();
        // RTLD_NOLOAD only succeeds for a library that is already loaded, so the state comes from
        // the very copy the host uses and not from a second one. The dlclose below gives back just
        // the reference taken here; the state pointer stays valid as long as the host keeps the
        // library loaded.
        void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
        ASSERT_NE(library, nullptr);
        state = reinterpret_cast<FakeNodeState* (*)()>(dlsym(library, "FakeNodeStateOf"))();
        dlclose(library);
        // The node publishes under this tag when it serves a request, so it has to be set before
        // the first Submit.
        state->servedTag = host.TagId("com.fake.alpha", "served");
        ASSERT_NE(state->servedTag, 0u);
        node = host.CreateNode(session, {}).hNodeSession;
        ASSERT_NE(node, nullptr);
    }

    // Publishing does not move a waiting request forward by itself; a test has to call Resume
    // afterwards. Frame 5 gets the value 5000, but the tests depend only on the value being there.
    void PublishTimestamp(uint64_t frame)
    {
        host.Metadata().SetValue<int64_t>(kSensorTimestamp, frame, static_cast<int64_t>(frame) * 1000);
    }

    // The order of these members matters: the session is created from the host and the driver
    // refers to it, so the host is built first and destroyed last.
    KivSim::SimHost host;
    CHIHANDLE session    = host.CreateSession(0);
    CHIHANDLE node       = nullptr;
    FakeNodeState* state = nullptr;
    SimRequestDriver driver{host};
};

TEST_F(SimRequestDriverTest, WaitsForTheReportedPropertyThenCallsWithTheNodesSequence)
{
    SimRequest request(node, 5, 105, {}, {});
    // The counter lives in the library, so the test compares against its value from before the
    // request instead of assuming it starts at zero.
    const int served = state->servedRequests;

    // The first call enters with sequence 0 and the node names one missing property, so the driver
    // stops after this single call. Once the timestamp is there, the call with 1 asks for the
    // previous request to be done, and the call with 2 serves the request.
    const SimRequestOutcome first = driver.Submit(request);
    EXPECT_EQ(first.state, SimRequestState::WaitingForProperty);
    ASSERT_EQ(first.calls.size(), 1u);
    EXPECT_EQ(first.calls[0].sequenceIn, 0);
    EXPECT_EQ(first.calls[0].hasDependency, 1u);
    EXPECT_EQ(first.calls[0].count, 1u);
    EXPECT_EQ(first.calls[0].firstProperty, kSensorTimestamp);
    EXPECT_EQ(first.calls[0].firstOffset, 0u);
    EXPECT_EQ(state->servedRequests, served);

    PublishTimestamp(5);
    const SimRequestOutcome second = driver.Resume(request);
    EXPECT_EQ(second.state, SimRequestState::Served);
    ASSERT_EQ(second.calls.size(), 2u);
    EXPECT_EQ(second.calls[0].sequenceIn, 1) << "called again with what the node set";
    EXPECT_EQ(second.calls[0].sequential, 1u);
    EXPECT_EQ(second.calls[1].sequenceIn, 2);
    EXPECT_EQ(state->servedRequests, served + 1);
    EXPECT_TRUE(request.Served());

    const auto published = host.Metadata().Published(state->servedTag);
    ASSERT_EQ(published.size(), 1u);
    // The record carries the frame number 5, not the request id 105.
    EXPECT_EQ(published[0].requestId, 5u);
}

TEST_F(SimRequestDriverTest, ASequentialRunWaitsUntilTheEarlierRequestIsServed)
{
    SimRequest earlier(node, 2, 102, {}, {});
    SimRequest later(node, 3, 103, {}, {});
    // Only the later frame has its timestamp. Its first call gets past the property and moves the
    // sequence straight from 0 to 2, yet the request must wait, because frame 2 on the same node
    // is still unserved.
    PublishTimestamp(3);

    EXPECT_EQ(driver.Submit(earlier).state, SimRequestState::WaitingForProperty);
    const SimRequestOutcome blocked = driver.Submit(later);
    EXPECT_EQ(blocked.state, SimRequestState::WaitingForPrevious);
    ASSERT_EQ(blocked.calls.size(), 1u);
    EXPECT_EQ(blocked.calls[0].sequenceOut, 2);

    PublishTimestamp(2);
    EXPECT_EQ(driver.Resume(earlier).state, SimRequestState::Served);
    // The node already set sequence 2 before the wait, so resuming takes one call and does not
    // start again from 0.
    const SimRequestOutcome resumed = driver.Resume(later);
    EXPECT_EQ(resumed.state, SimRequestState::Served);
    ASSERT_EQ(resumed.calls.size(), 1u);
    EXPECT_EQ(resumed.calls[0].sequenceIn, 2);

    const auto published = host.Metadata().Published(state->servedTag);
    // The published order shows that frame 2 was served before frame 3, although frame 3 had its
    // timestamp first.
    ASSERT_EQ(published.size(), 2u);
    EXPECT_EQ(published[0].requestId, 2u);
    EXPECT_EQ(published[1].requestId, 3u);
}

TEST_F(SimRequestDriverTest, ARequestOfAnotherNodeDoesNotHoldBackASequentialRun)
{
    CHIHANDLE otherNode = host.CreateNode(session, {}).hNodeSession;
    // Frame 8 comes before frame 9 and stays unserved, but it belongs to another node. Previous
    // requests are looked for per node, so frame 9 is served within one Submit: a call with 0,
    // then the serving call.
    SimRequest waiting(otherNode, 8, 108, {}, {});
    SimRequest ready(node, 9, 109, {}, {});
    PublishTimestamp(9);

    EXPECT_EQ(driver.Submit(waiting).state, SimRequestState::WaitingForProperty);
    const SimRequestOutcome outcome = driver.Submit(ready);
    EXPECT_EQ(outcome.state, SimRequestState::Served);
    EXPECT_EQ(outcome.calls.size(), 2u);
}

TEST_F(SimRequestDriverTest, PendingInputBuffersMakeTheNodeReportAgain)
{
    SimRequest request(node, 1, 101, {}, {});
    PublishTimestamp(1);
    // The first call tells the node that input buffers are pending. The node reports a dependency
    // with no properties, so there is nothing to wait for and the driver calls again at once, now
    // with nothing pending and sequence 1.
    driver.SetInputBuffersPending(1);

    const SimRequestOutcome outcome = driver.Submit(request);
    EXPECT_EQ(outcome.state, SimRequestState::Served);
    ASSERT_EQ(outcome.calls.size(), 2u);
    EXPECT_EQ(outcome.calls[0].inputBuffersPending, 1u);
    EXPECT_EQ(outcome.calls[0].hasDependency, 1u);
    EXPECT_EQ(outcome.calls[0].count, 0u);
    EXPECT_EQ(outcome.calls[1].inputBuffersPending, 0u);
    EXPECT_EQ(outcome.calls[1].sequenceIn, 1);
    EXPECT_EQ(state->pendingSeen, 0u);
}

TEST_F(SimRequestDriverTest, ANodeThatNeverStopsReportingIsGivenUpOn)
{
    SimRequest request(node, 1, 101, {}, {});
    PublishTimestamp(1);
    // The number has to stay above kMaxCalls. If the limit were raised past 100, the pending calls
    // would run out and the node could serve the request instead of being given up on.
    driver.SetInputBuffersPending(100);

    const SimRequestOutcome outcome = driver.Submit(request);
    EXPECT_EQ(outcome.state, SimRequestState::GaveUp);
    EXPECT_EQ(outcome.calls.size(), static_cast<size_t>(SimRequestDriver::kMaxCalls));
    EXPECT_FALSE(request.Served());
}

TEST_F(SimRequestDriverTest, TheRecordsAreWhereTheNodeLooks)
{
    int input  = 0;
    int output = 0;
    // The handles are just addresses of two locals, used for comparing. That works because this
    // request is never submitted, so no node follows them.
    SimRequest request(node, 11, 211, {reinterpret_cast<CHINODEBUFFERHANDLE>(&input)},
                       {reinterpret_cast<CHINODEBUFFERHANDLE>(&output)});
    const ChiNodeProcessRequestInfo& info = request.Info();
    // A literal instead of sizeof, so that a change to the record's layout fails here.
    EXPECT_EQ(info.size, 112u);
    EXPECT_EQ(info.hNodeSession, node);
    EXPECT_EQ(info.frameNum, 11u);
    EXPECT_EQ(info.requestId, 211u);
    EXPECT_EQ(info.chiFrameNumber, 11u);
    // Both pointers lead to records reached through the request object, so the request has to
    // outlive any use of the info.
    EXPECT_EQ(info.pDependency, &request.Dependency());
    EXPECT_EQ(info.pBypassData, &request.Bypass());
    ASSERT_EQ(info.inputNum, 1u);
    EXPECT_EQ(info.phInputBuffer[0], reinterpret_cast<CHINODEBUFFERHANDLE>(&input));
    ASSERT_EQ(info.outputNum, 1u);
    EXPECT_EQ(info.phOutputBuffer[0], reinterpret_cast<CHINODEBUFFERHANDLE>(&output));
}

} // namespace
