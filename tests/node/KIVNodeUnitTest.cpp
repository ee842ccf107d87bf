// The node object linked in directly, for what the host cannot see from
// outside: the node's own flags word and the event callback.
#include <gtest/gtest.h>

#include "sim/framework/SimFramework.h"
#include "tests/support/KIVNodeTestPeer.h"
#include "tests/support/LinkedNodeHarness.h"
#include "tests/support/NodeLog.h"

using KivTest::KIVNodeTestPeer;

namespace {

using Kiv::Adapter::Node::KIVNode;
using KivSim::SimFramework;

class KIVNodeUnitTest : public KivTest::LinkedNodeHarness {
protected:
    KIVNode* Create(uint32_t instanceId, uint32_t flags, const char* property)
    {
        ChiNodeProperty prop   = {1, property};
        ChiNodeCreateInfo info = {};
        info.nodeInstanceId    = instanceId;
        info.nodeFlags         = flags;
        info.nodePropertyCount = 1;
        info.pNodeProperties   = &prop;
        info.requestIdOffset   = 0x1122334455667788ull;
        return LinkedNodeHarness::Create(info);
    }
};

TEST_F(KIVNodeUnitTest, CreationCopiesTheCreateInfoAndStartsFromTheInitialState)
{
    KIVNode* node = Create(258, 0x0B, "2048");
    // Bit 7 goes only to the host's create info, never into the node's word.
    EXPECT_EQ((node->*KIVNodeTestPeer::m_identity).m_nodeFlags, 0x0Bu);
    EXPECT_EQ((node->*KIVNodeTestPeer::m_identity).m_nodeInstanceId, 258u);
    EXPECT_EQ((node->*KIVNodeTestPeer::m_identity).m_cameraId, 5);
    EXPECT_EQ((node->*KIVNodeTestPeer::m_identity).m_hChiSession, session);
    EXPECT_EQ((node->*KIVNodeTestPeer::m_identity).m_requestIdOffset, 0x1122334455667788ull);
    EXPECT_EQ((node->*KIVNodeTestPeer::m_cameras).m_numPhysicalCameras, 1u);
    {
        KivLock lock(KIVNodeTestPeer::ProcessMutex(*node));
        EXPECT_EQ((node->*KIVNodeTestPeer::m_skipMonitorFrames), 0);
    }
    EXPECT_NE((node->*KIVNodeTestPeer::m_threadPool), nullptr);
    {
        KivLock lock(KIVNodeTestPeer::TinyPoolMutex(*node));
        EXPECT_EQ((node->*KIVNodeTestPeer::m_tinyBufferPool), nullptr);
    }
    {
        KivLock lock(KIVNodeTestPeer::NodeMutex(*node));
        EXPECT_NE((node->*KIVNodeTestPeer::m_metadataCache), nullptr);
        EXPECT_EQ((node->*KIVNodeTestPeer::m_results).m_faceRectsCount, 1u);
    }
    EXPECT_EQ((node->*KIVNodeTestPeer::m_identity).m_extStreamInfo.streamId, -1);
    EXPECT_FALSE((node->*KIVNodeTestPeer::m_identity).m_hasExtStreamInfo);
    EXPECT_FALSE((node->*KIVNodeTestPeer::m_stream).m_streamOn);
}

// The cache belongs to publication; the node's mutex is taken as publication takes it.
size_t CachedEvents(KIVNode* node)
{
    KivLock lock(KIVNodeTestPeer::NodeMutex(*node));
    return (node->*KIVNodeTestPeer::m_metadataCache)->Size();
}

TEST_F(KIVNodeUnitTest, ReceiveEventTakesMetadataEventsAndRefusesOthers)
{
    KIVNode* node = Create(260, 0, nullptr);
    ZqCamera::EventMeta meta;
    meta.tagId       = 0xc0000010;
    meta.type        = 1;
    meta.int32Values = {1, 2};

    KivTest::NodeLogCapture capture;
    EXPECT_EQ(node->ReceiveEvent(nullptr), -22);
    EXPECT_EQ(node->ReceiveEvent(SimFramework::MakeMetaEvent(0x1234, meta)), -22);
    EXPECT_TRUE(KivTest::LoggedOnceInBothSinks(capture, KivTest::NodeLevel::Error, "ReceiveEvent",
                                               "unknow event id = 4660"));
    EXPECT_EQ(CachedEvents(node), 0u);

    EXPECT_EQ(node->ReceiveEvent(SimFramework::MakeMetaEvent(0x2002, meta)), 0);
    EXPECT_EQ(node->ReceiveEvent(SimFramework::MakeMetaEvent(0x2004, meta)), 0);
    EXPECT_EQ(CachedEvents(node), 1u);

    // Without a cache the event is dropped, and still taken.
    {
        KivLock lock(KIVNodeTestPeer::NodeMutex(*node));
        (node->*KIVNodeTestPeer::m_metadataCache).reset();
    }
    EXPECT_EQ(node->ReceiveEvent(SimFramework::MakeMetaEvent(0x2002, meta)), 0);
}

TEST_F(KIVNodeUnitTest, StreamOffClearsTheCacheAndTheFaceRectanglesOnly)
{
    KIVNode* node = Create(260, 0, nullptr);
    {
        KivLock lock(KIVNodeTestPeer::NodeMutex(*node));
        (node->*KIVNodeTestPeer::m_results).m_faceRects[0]       = 7;
        (node->*KIVNodeTestPeer::m_results).m_faceEulerAngles[0] = 8;
        (node->*KIVNodeTestPeer::m_results).m_faceRolls[0]       = 9;
        (node->*KIVNodeTestPeer::m_results).m_facePortrait[0]    = 10;
        ZqCamera::EventMeta meta;
        meta.tagId = 0xc0000010;
        (node->*KIVNodeTestPeer::m_metadataCache)->Add(meta);
    }

    ChiNodeOnStreamOffInfo off = {};
    off.size                   = sizeof(off);
    off.hNodeSession           = node;
    ASSERT_EQ(KIVNode::KIVNodeStreamOff(&off), CDKResultSuccess);
    KivLock lock(KIVNodeTestPeer::NodeMutex(*node));
    EXPECT_EQ((node->*KIVNodeTestPeer::m_metadataCache)->Size(), 0u);
    EXPECT_EQ((node->*KIVNodeTestPeer::m_results).m_faceRectsCount, 0u);
    EXPECT_EQ((node->*KIVNodeTestPeer::m_results).m_faceRects[0], 0);
    EXPECT_EQ((node->*KIVNodeTestPeer::m_results).m_faceEulerAngles[0], 8);
    EXPECT_EQ((node->*KIVNodeTestPeer::m_results).m_faceRolls[0], 9);
    EXPECT_EQ((node->*KIVNodeTestPeer::m_results).m_facePortrait[0], 10);
}

TEST_F(KIVNodeUnitTest, FlushExemptsTheNextFourRequestsFromTheTimeOut)
{
    KIVNode* node = Create(257, 0, nullptr);
    KIVNode::KIVNodeFlushAll(node);
    {
        KivLock lock(KIVNodeTestPeer::ProcessMutex(*node));
        EXPECT_EQ((node->*KIVNodeTestPeer::m_skipMonitorFrames), 4);
        (node->*KIVNodeTestPeer::m_skipMonitorFrames) = 0;
    }
    ChiNodeFlushRequestInfo flush = {};
    flush.size                    = sizeof(flush);
    flush.hNodeSession            = node;
    flush.frameNum                = 120;
    EXPECT_EQ(KIVNode::KIVNodeFlushRequest(&flush), CDKResultSuccess);
    KivLock lock(KIVNodeTestPeer::ProcessMutex(*node));
    EXPECT_EQ((node->*KIVNodeTestPeer::m_skipMonitorFrames), 4);
}

} // namespace
