// One request as the two stand-ins and the node's log saw it, in the order
// it happened: the host's calls, the framework's calls and the node's lines
// interleave exactly as the request path orders them.
#include <gtest/gtest.h>

#include <thread>

#include "sim/framework/SimTimeline.h"
#include "tests/support/NodeLog.h"
#include "tests/support/RequestHarness.h"

namespace {

using KivSim::SimFramework;
using KivSim::SimTimeline;
using KivSim::TimelineEntry;

class NodeTimelineTest : public KivTest::RequestHarness {
protected:
    void TearDown() override
    {
        SimTimeline::Stop();
        RequestHarness::TearDown();
    }

    // Index of every needle, each found after the one before; -1 where the
    // order breaks (and for every needle after it).
    static std::vector<long> InOrder(const std::vector<TimelineEntry>& entries,
                                     const std::vector<std::string>& needles)
    {
        std::vector<long> found;
        size_t from = 0;
        for (const std::string& needle : needles) {
            long at = -1;
            for (size_t i = from; i < entries.size(); ++i) {
                if (entries[i].text.find(needle) != std::string::npos) {
                    at = static_cast<long>(i);
                    break;
                }
            }
            found.push_back(at);
            if (at < 0) {
                from = entries.size();
            } else {
                from = static_cast<size_t>(at) + 1;
            }
        }
        return found;
    }
};

TEST_F(NodeTimelineTest, ARequestInterleavesHostFrameworkAndNodeLogInTheOrderOfItsSteps)
{
    const KivTest::AllNodeLevels levels;
    CHIHANDLE node = StartNode(256);
    KivSim::TransformScript script;
    script.requestOutput = true;
    SimFramework::SetTransformScript(256, script);
    auto request = MakeRequest(node, 1);
    PublishTimestamp(1);
    SimTimeline::Start();
    ASSERT_EQ(driver->Submit(**request).state, KivSim::SimRequestState::Served);
    SimFramework::WaitBridgesIdle();
    const std::vector<TimelineEntry> entries = SimTimeline::Entries();

    const std::vector<std::string> steps = {
        "node.ProcessRequest frame=1 sequence=0",
        "host.GetFlushInfo",
        "host.GetMetadata tag=0xe0010 number=1 found=1",
        "input number:1",
        "framework.capability.IsKivCapbilitySupported camera=3",
        "framework.platform.UpdateCameraFrameInfo frame=1001",
        "framework.proxy.GetDatabaseProxy camera=3",
        "framework.db.SetDimension key=0x8405",
        "framework.db.SetUint32 key=0x8431",
        "framework.db.SetUint32 key=0x8432",
        "enter m_frameNumber 1001. m_nodeInstanceId:256",
        "framework.bridge.SetFrameInfo frame=1001 inputs=1",
        "invalidate=1 clean=0",
        "framework.buffers.ConvertChiImageListToCameraBuffer",
        "camBufferVec size is : 1",
        "framework.bridge.TransformFrame instance=256 frame=1001",
        "framework.bridge.callback.GetBuffer instance=256",
        "exit, outFrame = ",
        "invalidate=0 clean=1",
        "in kivnode OnProcess, m_frameNumber 1001, m_nodeInstanceId 256, requestId 1001",
        "framework.db.SetInt32 key=0x842e",
        "exit m_frameNumber 1001. m_nodeInstanceId = 256",
        "node.ProcessRequest returned frame=1 result=0",
    };
    const std::vector<long> found = InOrder(entries, steps);
    for (size_t i = 0; i < steps.size(); ++i) {
        EXPECT_GE(found[i], 0) << "out of order or missing: " << steps[i];
    }

    // The framework asked for the output on a thread of its own, while the
    // host thread was inside TransformFrame.
    for (const TimelineEntry& entry : entries) {
        if (entry.text.find("framework.bridge.callback.GetBuffer") != std::string::npos) {
            EXPECT_NE(entry.thread, std::this_thread::get_id());
        }
        if (entry.text.find("framework.bridge.TransformFrame") != std::string::npos) {
            EXPECT_EQ(entry.thread, std::this_thread::get_id());
        }
    }
}

} // namespace
