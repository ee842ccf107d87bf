// The bridge callbacks as the stand-in bridge calls them, on its own
// threads, for nodes created through the host's create callback; and the
// preview-frame description of the dissolve feature.
#include <gtest/gtest.h>

#include <vector>

#include "feature/frame/FrameImpl.h"
#include "sim/framework/SimFramework.h"
#include "sim/host/SimImageList.h"
#include "tests/support/KIVNodeTestPeer.h"
#include "tests/support/LinkedNodeHarness.h"
#include "tests/support/NodeLog.h"

using KivTest::KIVNodeTestPeer;

namespace {

using Kiv::Adapter::Node::KIVNode;
using KivSim::SimFramework;
using KivSim::SimImageList;
using KivSim::SimImageShape;
using KivTest::NodeLevel;

class KIVNodeBridgeCallbacksTest : public KivTest::LinkedNodeHarness {
protected:
    // The nodes must not point at this fixture's request once it is gone.
    void TearDown() override
    {
        for (KIVNode* node : Nodes()) {
            SetRequestSlot(node, nullptr);
        }
    }

    // A request in progress with the given outputs.
    void BeginRequest(KIVNode* node, std::vector<CHINODEBUFFERHANDLE>& outputs)
    {
        request.size           = sizeof(request);
        request.hNodeSession   = node;
        request.frameNum       = 0x1234567890ull;
        request.requestId      = 31;
        request.outputNum      = static_cast<uint32_t>(outputs.size());
        request.phOutputBuffer = outputs.empty() ? nullptr : outputs.data();
        request.chiFrameNumber = 0x998877ull;
        SetRequestSlot(node, &request);
    }

    static void SetRequestSlot(KIVNode* node, ChiNodeProcessRequestInfo* current)
    {
        Kiv::Adapter::Node::BufferSupplySlot& supply = node->*KIVNodeTestPeer::m_supply;
        KivLock lock(supply.m_supplyMutex);
        supply.m_outputSupplied  = false;
        supply.m_pCurrentRequest = current;
    }

    static bool OutputSupplied(KIVNode* node)
    {
        Kiv::Adapter::Node::BufferSupplySlot& supply = node->*KIVNodeTestPeer::m_supply;
        KivLock lock(supply.m_supplyMutex);
        return supply.m_outputSupplied;
    }

    static std::shared_ptr<ZqCamera::ICameraBuffer> Buffer(uint32_t width)
    {
        return ZqCamera::CameraBufferInterface::AllocCamBuffer(width, 16, 0x101, 0, "test");
    }

    ChiNodeProcessRequestInfo request = {};
};

TEST_F(KIVNodeBridgeCallbacksTest, BetweenRequestsTheSupplyAnswersNoFrame)
{
    KIVNode* node = Create(256);
    EXPECT_EQ(SimFramework::RequestOutput(256), nullptr);
    EXPECT_FALSE(OutputSupplied(node));
    EXPECT_TRUE(host.CacheOps().empty());
}

TEST_F(KIVNodeBridgeCallbacksTest, ARequestWithoutOutputsSuppliesNoFrame)
{
    KIVNode* node = Create(256);
    std::vector<CHINODEBUFFERHANDLE> none;
    BeginRequest(node, none);

    KivTest::NodeLogCapture capture;
    EXPECT_EQ(SimFramework::RequestOutput(256), nullptr);
    EXPECT_FALSE(OutputSupplied(node));
    char expected[64];
    std::snprintf(expected, sizeof(expected), "phOutputBuffer=%p", nullptr);
    EXPECT_TRUE(LoggedOnceInBothSinks(capture, NodeLevel::Verbose, "GetOutputBuffer", expected));
}

TEST_F(KIVNodeBridgeCallbacksTest, TheSupplyWrapsOnlyTheFirstOutputAndMarksItSupplied)
{
    KIVNode* node = Create(262);
    SimImageList first(SimImageShape::Of(ChiFormatYUV420NV21, 64, 48, 64, 48));
    SimImageList second(SimImageShape::Of(ChiFormatYUV420NV21, 64, 48, 64, 48));
    std::vector<CHINODEBUFFERHANDLE> outputs = {first.List(), second.List()};
    BeginRequest(node, outputs);

    std::shared_ptr<ZqCamera::Frame> frame = SimFramework::RequestOutput(262);
    ASSERT_NE(frame, nullptr);
    EXPECT_TRUE(OutputSupplied(node));
    const auto buffers = frame->getCameraBuffers();
    ASSERT_EQ(buffers.size(), 1u);
    EXPECT_EQ(buffers[0]->GetAddr(), first.Plane(0, 0));
    EXPECT_EQ(frame->GetStreamType(), 11u);
    EXPECT_EQ(frame->getFrameNum(0), 31);
    EXPECT_EQ(frame->GetChiFrameNum(0), 0x998877ul);

    const auto ops = host.CacheOps();
    ASSERT_EQ(ops.size(), 2u);
    EXPECT_EQ(ops[0].buffer, first.List());
    EXPECT_EQ(ops[0].invalidate, 1u);
    EXPECT_EQ(ops[0].clean, 0u);
    EXPECT_EQ(ops[1].buffer, first.List());
    EXPECT_EQ(ops[1].invalidate, 0u);
    EXPECT_EQ(ops[1].clean, 1u);

    // The frame reads the request's metadata: its frame number, the node's
    // session, the input settings while bit 1 of the flags is clear.
    host.Metadata().ClearRecords();
    (void)frame->GetMetaData(0x10005, ChiMetadataDynamic, 0, 0, true);
    const auto reads = host.Metadata().Reads();
    ASSERT_EQ(reads.size(), 1u);
    EXPECT_EQ(reads[0].number, 0x1234567890ull);
    EXPECT_EQ(reads[0].session, session);
    EXPECT_EQ(reads[0].tag, 0x10005u | ChiTagInputPoolFlag);
}

TEST_F(KIVNodeBridgeCallbacksTest, WithFlagsBitOneTheFrameReadsPlainMetadata)
{
    KIVNode* node = Create(256, 0x2);
    SimImageList output(SimImageShape::Of(ChiFormatYUV420NV21, 64, 48, 64, 48));
    std::vector<CHINODEBUFFERHANDLE> outputs = {output.List()};
    BeginRequest(node, outputs);
    std::shared_ptr<ZqCamera::Frame> frame = SimFramework::RequestOutput(256);
    ASSERT_NE(frame, nullptr);
    host.Metadata().ClearRecords();
    (void)frame->GetMetaData(0x10005, ChiMetadataDynamic, 0, 0, true);
    const auto reads = host.Metadata().Reads();
    ASSERT_EQ(reads.size(), 1u);
    EXPECT_EQ(reads[0].tag, 0x10005u);
}

TEST_F(KIVNodeBridgeCallbacksTest, AnOutputThatCannotBeWrappedStillGivesAFrame)
{
    KIVNode* node = Create(256);
    SimImageList output(SimImageShape::Of(ChiFormatYUV420NV21, 64, 48, 64, 48));
    output.List()->pImageList[0].pAddr[0]    = nullptr;
    std::vector<CHINODEBUFFERHANDLE> outputs = {output.List()};
    BeginRequest(node, outputs);

    std::shared_ptr<ZqCamera::Frame> frame = SimFramework::RequestOutput(256);
    ASSERT_NE(frame, nullptr);
    EXPECT_TRUE(frame->getCameraBuffers().empty());
    EXPECT_TRUE(OutputSupplied(node));
}

TEST_F(KIVNodeBridgeCallbacksTest, AProcessedFrameSignalsTheRequestAndTheFlagStays)
{
    KIVNode* node = Create(256);
    auto frame =
        std::make_shared<ZqCamera::FrameImpl>(std::vector<std::shared_ptr<ZqCamera::ICameraBuffer>>{});
    KivTest::NodeLogCapture capture;
    ASSERT_TRUE(SimFramework::ReturnFrame(256, frame));
    {
        KivLock lock(KIVNodeTestPeer::ProcessMutex(*node));
        EXPECT_TRUE((node->*KIVNodeTestPeer::m_processed).m_processDone);
    }
    ASSERT_TRUE(SimFramework::ReturnFrame(256, frame));
    {
        KivLock lock(KIVNodeTestPeer::ProcessMutex(*node));
        EXPECT_TRUE((node->*KIVNodeTestPeer::m_processed).m_processDone);
    }
    EXPECT_EQ(
        KivTest::CountNodeLog(capture, NodeLevel::Verbose, "NotifyProcessDone", "enter m_frameNumber 0.")
            .android,
        2);
}

TEST_F(KIVNodeBridgeCallbacksTest, OnTheAnalysisNodeOnlyTheFirstRealBufferGoesBackToThePool)
{
    KIVNode* node = Create(257);
    SimImageList image(SimImageShape::Of(ChiFormatYUV420NV21, 64, 48, 64, 48));
    ChiImageList* list                       = image.List();
    Kiv::Adapter::Node::TinyBufferPool* pool = nullptr;
    {
        KivLock lock(KIVNodeTestPeer::TinyPoolMutex(*node));
        (node->*KIVNodeTestPeer::m_tinyBufferPool) = std::make_unique<Kiv::Adapter::Node::TinyBufferPool>();
        pool                                       = (node->*KIVNodeTestPeer::m_tinyBufferPool).get();
    }
    pool->AllocateBuffer(list);
    ASSERT_EQ(pool->QueuedCount(), 5);

    std::shared_ptr<ZqCamera::ICameraBuffer> first  = pool->GetBuffer(list);
    std::shared_ptr<ZqCamera::ICameraBuffer> second = Buffer(32);
    ASSERT_NE(first, nullptr);
    ASSERT_EQ(pool->QueuedCount(), 4);
    std::weak_ptr<ZqCamera::ICameraBuffer> secondWatch = second;
    auto frame                                         = std::make_shared<ZqCamera::FrameImpl>(
        std::vector<std::shared_ptr<ZqCamera::ICameraBuffer>>{first, std::move(second)});
    first.reset();
    ASSERT_TRUE(SimFramework::ReturnFrame(257, std::move(frame)));
    EXPECT_EQ(pool->QueuedCount(), 5);
    EXPECT_TRUE(secondWatch.expired()) << "the second buffer is not kept by the pool";
    {
        KivLock lock(KIVNodeTestPeer::ProcessMutex(*node));
        EXPECT_FALSE((node->*KIVNodeTestPeer::m_processed).m_processDone);
    }

    // No buffer, or an empty first one: nothing goes back.
    ASSERT_TRUE(SimFramework::ReturnFrame(
        257, std::make_shared<ZqCamera::FrameImpl>(std::vector<std::shared_ptr<ZqCamera::ICameraBuffer>>{})));
    ASSERT_TRUE(SimFramework::ReturnFrame(
        257, std::make_shared<ZqCamera::FrameImpl>(
                 std::vector<std::shared_ptr<ZqCamera::ICameraBuffer>>{nullptr, Buffer(32)})));
    EXPECT_EQ(pool->QueuedCount(), 5);
    for (int i = 0; i < 6; ++i) {
        EXPECT_NE(pool->GetBuffer(list), nullptr) << i;
    }
}

TEST_F(KIVNodeBridgeCallbacksTest, WithoutAPoolTheBufferIsReleased)
{
    KIVNode* node                                  = Create(257);
    std::shared_ptr<ZqCamera::ICameraBuffer> first = Buffer(32);
    std::weak_ptr<ZqCamera::ICameraBuffer> watch   = first;
    KivTest::NodeLogCapture capture;
    node->PutTinyBuffer(std::move(first));
    EXPECT_TRUE(watch.expired());
    EXPECT_TRUE(
        LoggedOnceInBothSinks(capture, NodeLevel::Error, "PutTinyBuffer", "tinybufferPool is nullptr"));
}

TEST_F(KIVNodeBridgeCallbacksTest, APreviewFrameDescribesTheBufferAndHoldsItInPlaceOfTheOldOne)
{
    SimImageList image(SimImageShape::Of(ChiFormatUBWCNV12, 64, 48, 80, 52));
    image.List()->pImageList[0].fd = 9;
    std::shared_ptr<ZqCamera::ICameraBuffer> buffer =
        ZqCamera::CameraBufferConvert::ConvertChiImageListToCameraBuffer(image.List(), "preview");
    ASSERT_NE(buffer, nullptr);
    std::shared_ptr<ZqCamera::ICameraBuffer> old    = Buffer(16);
    std::weak_ptr<ZqCamera::ICameraBuffer> oldWatch = old;
    auto preview                                    = std::make_shared<Kiv::PreviewFrame>();
    preview->buffer                                 = std::move(old);

    Kiv::Adapter::Node::FillPreviewFrameInfo(preview, buffer, 0x700000005ull);

    EXPECT_EQ(preview->frameNumber, 5u);
    EXPECT_EQ(preview->width, buffer->GetWidth());
    EXPECT_EQ(preview->height, 48u);
    EXPECT_EQ(preview->stride, 80u);
    EXPECT_EQ(preview->sliceHeight, 52u);
    EXPECT_EQ(preview->size, buffer->GetSize());
    EXPECT_EQ(preview->format, ChiFormatUBWCNV12);
    EXPECT_EQ(preview->dataAddr, reinterpret_cast<uint64_t>(image.Plane(0, 0)));
    EXPECT_EQ(preview->bufferHandle, buffer->GetHandle().get());
    EXPECT_EQ(preview->fd, buffer->GetFd(0));
    EXPECT_EQ(preview->buffer, buffer);
    EXPECT_TRUE(oldWatch.expired());
}

TEST_F(KIVNodeBridgeCallbacksTest, APreviewFrameWithoutABufferKeepsOnlyTheFrameNumber)
{
    auto preview = std::make_shared<Kiv::PreviewFrame>();
    Kiv::Adapter::Node::FillPreviewFrameInfo(preview, nullptr, 12);
    EXPECT_EQ(preview->frameNumber, 12u);
    EXPECT_EQ(preview->width, 0u);
    EXPECT_EQ(preview->buffer, nullptr);
    Kiv::Adapter::Node::FillPreviewFrameInfo(nullptr, Buffer(16), 12);
}

} // namespace
