// Frame processing through the loaded library, first half: what the
// framework database learns, the inputs as camera buffers in frame order,
// and the frame's attributes as the framework receives them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "platform/chi/ChiRecord.h"
#include "tests/support/NodeLog.h"
#include "tests/support/RequestHarness.h"

namespace {

using KivSim::SimDatabase;
using KivSim::SimFramework;
using KivSim::SimRequestState;
using KivTest::LoggedOnceInBothSinks;
using KivTest::NodeLevel;

class NodeFrameProcessingTest : public KivTest::RequestHarness {
protected:
    static std::vector<uint32_t> WrittenKeys()
    {
        std::vector<uint32_t> keys;
        for (const SimDatabase::Write& write : SimFramework::Database(kCameraId)->Writes()) {
            keys.push_back(write.key);
        }
        return keys;
    }

    uint32_t ReadsOf(const char* section, const char* tag)
    {
        const uint32_t id = host->TagId(section, tag);
        uint32_t count    = 0;
        for (const KivSim::SimMetadataStore::ReadRecord& read : host->Metadata().Reads()) {
            count += (read.tag & ~ChiTagPoolMask) == id ? 1 : 0;
        }
        return count;
    }
};

struct DatabaseCase {
    const char* name;
    uint32_t instanceId;
    uint32_t cameras;
    std::vector<uint32_t> keys;
};

TEST_F(NodeFrameProcessingTest, EachInstanceTellsTheDatabaseItsOwnKeysInStepOrder)
{
    const std::vector<DatabaseCase> cases = {
        {"PostIpp, one camera", 256, 1, {0x8405, 0x8431, 0x8432, 0x842e}},
        {"PostIpp, two cameras", 256, 2, {0x8405, 0x8431, 0x8432, 0x8433, 0x842e}},
        {"PreviewVideoIpp", 260, 1, {0x8431, 0x8432, 0x842e}},
        {"PreviewVideoIpp, two cameras", 260, 2, {0x8431, 0x8432, 0x8433, 0x842e}},
        {"StatIpp", 257, 1, {0x8406, 0x842e}},
        {"PostPp", 258, 2, {0x842e}},
    };
    for (const DatabaseCase& c : cases) {
        SCOPED_TRACE(c.name);
        SimFramework::Database(kCameraId)->Clear();
        CHIHANDLE node = StartNode(c.instanceId);
        if (c.cameras == 2) {
            ASSERT_EQ(SetCameras(node, {{3, 77}, {5, 99}}), CDKResultSuccess);
        }
        auto request = MakeRequest(node, 1);
        ASSERT_EQ(Serve(*request).state, SimRequestState::Served);
        EXPECT_EQ(WrittenKeys(), c.keys);
        ASSERT_EQ(host->DestroyNode(node), CDKResultSuccess);
    }
}

TEST_F(NodeFrameProcessingTest, TheInputSizeAndTheCameraSwitchValuesReachTheDatabase)
{
    CHIHANDLE node = StartNode(256);
    ASSERT_EQ(SetCameras(node, {{3, 77}, {5, 99}}), CDKResultSuccess);
    KivSim::SimImageShape shape;
    shape.width  = 320;
    shape.height = 240;
    shape.stride = 384;
    auto first   = MakeRequest(node, 1, 1, 1, shape);
    SetTag(kCapture, "SATSwitchCameraFlag", 0, first->RequestId(), int32_t{1});
    std::vector<uint8_t> zoom(64, 0);
    const uint32_t master = 5;
    std::memcpy(zoom.data(), &master, sizeof(master));
    SetTagBytes("com.qti.chi.multicameraoutputmetadata", "OutputMetadataOpticalZoom", 0, first->RequestId(),
                zoom);

    KivTest::NodeLogCapture capture;
    ASSERT_EQ(Serve(*first).state, SimRequestState::Served);
    std::shared_ptr<SimDatabase> database = SimFramework::Database(kCameraId);
    EXPECT_EQ(database->Dimension(0x8405), std::make_pair(320u, 240u));
    EXPECT_EQ(database->Uint32(0x8431), 1u);
    EXPECT_EQ(database->Uint32(0x8432), 5u);
    EXPECT_EQ(database->Int32(0x8433), 99);
    EXPECT_TRUE(
        LoggedOnceInBothSinks(capture, NodeLevel::Info, "UpdateCameraSwitch", "get tag data masterCamId 5"));

    // Without new values the earlier ones are told again; an unknown
    // master camera has no entry to report.
    auto second = MakeRequest(node, 2);
    std::memset(zoom.data(), 0, zoom.size());
    const uint32_t unknown = 7;
    std::memcpy(zoom.data(), &unknown, sizeof(unknown));
    SetTagBytes("com.qti.chi.multicameraoutputmetadata", "OutputMetadataOpticalZoom", 0, second->RequestId(),
                zoom);
    ASSERT_EQ(Serve(*second).state, SimRequestState::Served);
    EXPECT_EQ(database->Uint32(0x8431), 1u);
    EXPECT_EQ(database->Uint32(0x8432), 7u);
    EXPECT_EQ(database->Int32(0x8433), -1);
}

TEST_F(NodeFrameProcessingTest, WithoutADatabaseNothingIsWrittenAndTheFrameIsStillMade)
{
    SimFramework::SetDatabaseAvailable(kCameraId, false);
    CHIHANDLE node = StartNode(256);
    RecordFrames(256);
    auto request = MakeRequest(node, 1);
    ASSERT_EQ(Serve(*request).state, SimRequestState::Served);
    EXPECT_TRUE(SimFramework::Database(kCameraId)->Writes().empty());
    ASSERT_EQ(Frames().size(), 1u);
    EXPECT_EQ(Frames()[0].frame->getCameraBuffers().size(), 1u);
}

TEST_F(NodeFrameProcessingTest, TheSmallImageSizeIsPublishedAsTinySizeForTheRequest)
{
    CHIHANDLE node = StartNode(257);
    KivSim::SimImageShape shape;
    shape.width  = 160;
    shape.height = 120;
    auto request = MakeRequest(node, 4, 1, 1, shape);
    ASSERT_EQ(Serve(*request).state, SimRequestState::Served);
    const std::vector<KivSim::SimMetadataStore::PublishedTag> published =
        host->Metadata().Published(host->TagId(kCapture, "tinysize"));
    ASSERT_EQ(published.size(), 1u);
    EXPECT_EQ(published[0].requestId, request->RequestId());
    ASSERT_EQ(published[0].count, 2u);
    uint32_t size[2] = {};
    ASSERT_EQ(published[0].bytes.size(), sizeof(size));
    std::memcpy(size, published[0].bytes.data(), sizeof(size));
    EXPECT_EQ(size[0], 160u);
    EXPECT_EQ(size[1], 120u);
    EXPECT_EQ(SimFramework::Database(kCameraId)->Dimension(0x8406), std::make_pair(160u, 120u));
}

TEST_F(NodeFrameProcessingTest, AnInputWhoseOrderFieldIsZeroGoesToTheFrontOfTheBufferList)
{
    CHIHANDLE node = StartNode(256);
    RecordFrames(256);
    auto request                                = MakeRequest(node, 1, 2, 1);
    request->inputs[0]->List()->bufferListOrder = 1;
    request->inputs[1]->List()->bufferListOrder = 0;
    KivTest::NodeLogCapture capture;
    ASSERT_EQ(Serve(*request).state, SimRequestState::Served);
    ASSERT_EQ(Frames().size(), 1u);
    const auto buffers = Frames()[0].frame->getCameraBuffers();
    ASSERT_EQ(buffers.size(), 2u);
    EXPECT_EQ(buffers[0]->GetAddr(), request->inputs[1]->Plane(0, 0));
    EXPECT_EQ(buffers[1]->GetAddr(), request->inputs[0]->Plane(0, 0));
    EXPECT_TRUE(
        LoggedOnceInBothSinks(capture, NodeLevel::Info, "ConvertInputFrame", "push_back camBuffer----1"));
    EXPECT_TRUE(
        LoggedOnceInBothSinks(capture, NodeLevel::Info, "ConvertInputFrame", "insert camBuffer----0"));
    EXPECT_TRUE(
        LoggedOnceInBothSinks(capture, NodeLevel::Info, "ConvertInputFrame", "camBufferVec size is : 2"));
}

TEST_F(NodeFrameProcessingTest, AFailedConversionEndsTheLoopWithTheBuffersMadeSoFar)
{
    CHIHANDLE node = StartNode(256);
    RecordFrames(256);
    auto request                                       = MakeRequest(node, 1, 3, 1);
    request->inputs[1]->List()->pImageList[0].pAddr[0] = nullptr;
    KivTest::NodeLogCapture capture;
    ASSERT_EQ(Serve(*request).state, SimRequestState::Served);
    ASSERT_EQ(Frames().size(), 1u);
    const auto buffers = Frames()[0].frame->getCameraBuffers();
    ASSERT_EQ(buffers.size(), 1u);
    EXPECT_EQ(buffers[0]->GetAddr(), request->inputs[0]->Plane(0, 0));
    EXPECT_TRUE(LoggedOnceInBothSinks(capture, NodeLevel::Warn, "ConvertInputFrame",
                                      "node[256] input camBuffer convert faile"));
}

TEST_F(NodeFrameProcessingTest, TheFrameCarriesTheRequestsNumbersTypeAndMetadataRecord)
{
    CHIHANDLE node = StartNode(258, ChiNodeFlagPlainInputMetadata);
    RecordFrames(258);
    auto typed = MakeRequest(node, 6);
    SetTag(kCapture, "FrameType", 0, typed->Frame(), int32_t{7});
    auto untyped = MakeRequest(node, 7);
    KivTest::NodeLogCapture capture;
    ASSERT_EQ(Serve(*typed).state, SimRequestState::Served);
    ASSERT_EQ(Serve(*untyped).state, SimRequestState::Served);
    EXPECT_TRUE(LoggedOnceInBothSinks(capture, NodeLevel::Verbose, "GetFrameType",
                                      "ERROR! get frameType failed, requestId = 7."));

    const std::vector<TakenFrame> frames = Frames();
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[0].frame->GetAEFrameType(), 7);
    EXPECT_EQ(frames[1].frame->GetAEFrameType(), -1);
    EXPECT_EQ(frames[0].frame->GetInstanceId(), 258u);
    EXPECT_EQ(frames[0].frame->getFrameNum(0), static_cast<int>(typed->RequestId()));
    EXPECT_EQ(frames[0].frame->GetChiFrameNum(0), typed->Frame());
    // The framework reads the request's metadata through the frame: by frame
    // number, in the node's session, and (flag bit 1) without the input pool.
    const void* read =
        frames[0].frame->GetMetaData(host->TagId(kCapture, "FrameType"), ChiMetadataDynamic, 0, 0, true);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(ChiRecord::LoadAt<int32_t>(read, 0), 7);
    EXPECT_TRUE(LoggedOnceInBothSinks(capture, NodeLevel::Verbose, "BuildFrame",
                                      "node[258] get frameType hal requestId 6, frameType 7, set success"));
}

TEST_F(NodeFrameProcessingTest, ForePpNamesItsJpegFromTheRequestAndKeepsTheNameUntilANewOne)
{
    CHIHANDLE node = StartNode(259);
    RecordFrames(259);
    // The framework returns each frame at once, which releases the wait for it.
    const std::string named = "IMG_0001.jpg";
    auto first              = MakeRequest(node, 1);
    std::vector<uint8_t> value(named.begin(), named.end());
    value.resize(512, 0);
    SetTagBytes(kCapture, "zq-jpeg-filename", ChiTagInputPoolFlag, first->RequestId(), value);
    auto second = MakeRequest(node, 2);
    // No terminator: the name is what the host holds, and no byte more.
    auto third = MakeRequest(node, 3);
    SetTagBytes(kCapture, "zq-jpeg-filename", ChiTagInputPoolFlag, third->RequestId(),
                {'a', 'b', 'c', 'd', 'e'});
    auto fourth = MakeRequest(node, 4);
    SetTagBytes(kCapture, "zq-jpeg-filename", ChiTagInputPoolFlag, fourth->RequestId(),
                std::vector<uint8_t>(512, 'z'));
    for (auto* request : {first.get(), second.get(), third.get(), fourth.get()}) {
        ASSERT_EQ(Serve(*request).state, SimRequestState::Served);
    }
    const std::vector<TakenFrame> frames = Frames();
    ASSERT_EQ(frames.size(), 4u);
    const std::vector<std::string> expected = {named, named, "abcde", std::string(512, 'z')};
    for (size_t i = 0; i < frames.size(); ++i) {
        std::string name;
        frames[i].frame->getJpegName(name);
        EXPECT_EQ(name, expected[i]) << i;
    }
}

TEST_F(NodeFrameProcessingTest, ASingleCameraTakesEntryZeroWithoutAskingForTheMetadataOwner)
{
    CHIHANDLE node = StartNode(258);
    RecordFrames(258);
    ASSERT_EQ(SetCameras(node, {{3, 0, 11, 1u << 8}}), CDKResultSuccess);
    auto request = MakeRequest(node, 1);
    KivTest::NodeLogCapture capture;
    ASSERT_EQ(Serve(*request).state, SimRequestState::Served);
    EXPECT_EQ(ReadsOf("com.qti.chi.metadataOwnerInfo", "MetadataOwner"), 0u);
    unsigned int index = 0;
    unsigned int cfa   = 0;
    Frames()[0].frame->GetSensorModeIndex(&index);
    Frames()[0].frame->GetColorFilterArrayType(&cfa);
    EXPECT_EQ(index, 11u);
    EXPECT_EQ(cfa, 1u);
    EXPECT_TRUE(LoggedOnceInBothSinks(capture, NodeLevel::Info, "SetSensorModeAttributes",
                                      "seamless sensorModeIndex 11 ColorFilterArrayType 1"));
}

TEST_F(NodeFrameProcessingTest, TheMetadataOwnerPicksTheCameraEntryOrTheRequestGoesWithoutASensorMode)
{
    CHIHANDLE node = StartNode(258);
    RecordFrames(258);
    ASSERT_EQ(SetCameras(node, {{3, 0, 11, 0}, {5, 0, 22, 1u << 8}}), CDKResultSuccess);
    auto owned = MakeRequest(node, 1);
    SetTag("com.qti.chi.metadataOwnerInfo", "MetadataOwner", ChiTagInputPoolFlag, owned->Frame(),
           uint32_t{5});
    auto orphan = MakeRequest(node, 2);
    SetTag("com.qti.chi.metadataOwnerInfo", "MetadataOwner", ChiTagInputPoolFlag, orphan->Frame(),
           uint32_t{9});
    KivTest::NodeLogCapture capture;
    ASSERT_EQ(Serve(*owned).state, SimRequestState::Served);
    ASSERT_EQ(Serve(*orphan).state, SimRequestState::Served);

    const std::vector<TakenFrame> frames = Frames();
    ASSERT_EQ(frames.size(), 2u);
    unsigned int index = 0;
    unsigned int cfa   = 0;
    frames[0].frame->GetSensorModeIndex(&index);
    frames[0].frame->GetColorFilterArrayType(&cfa);
    EXPECT_EQ(index, 22u);
    EXPECT_EQ(cfa, 1u);
    // No entry belongs to camera 9: neither entry 0 nor any other is taken.
    frames[1].frame->GetSensorModeIndex(&index);
    EXPECT_EQ(index, 0u);
    EXPECT_TRUE(LoggedOnceInBothSinks(capture, NodeLevel::Error, "SetSensorModeAttributes",
                                      "camera -1, exceeds max supported linked cameras 4"));
}

TEST_F(NodeFrameProcessingTest, InputsAreMadeCoherentBeforeTheFrameworkReadsThemAndCleanedAfter)
{
    CHIHANDLE node = StartNode(258, ChiNodeFlagNoOutputCopy);
    auto request   = MakeRequest(node, 1, 2, 2);
    host->ClearRecords();
    ASSERT_EQ(Serve(*request).state, SimRequestState::Served);
    const std::vector<KivSim::SimHost::CacheOp> ops = host->CacheOps();
    ASSERT_EQ(ops.size(), 4u);
    ChiImageList* in0                                                         = request->inputs[0]->List();
    ChiImageList* in1                                                         = request->inputs[1]->List();
    const std::vector<std::tuple<ChiImageList*, uint32_t, uint32_t>> expected = {
        {in0, 1, 0}, {in1, 1, 0}, {in0, 0, 1}, {in1, 0, 1}};
    for (size_t i = 0; i < ops.size(); ++i) {
        EXPECT_EQ(std::make_tuple(ops[i].buffer, ops[i].invalidate, ops[i].clean), expected[i]) << i;
    }
}

TEST_F(NodeFrameProcessingTest, TheDissolveHandsEveryConvertedInputToThePreviewManager)
{
    CHIHANDLE node = StartNode(260);
    auto fused     = MakeRequest(node, (1ull << 32) + 3);
    SetTag(kCapture, "enableDissolve", ChiTagInputPoolFlag, fused->RequestId(), int32_t{1});
    auto plain = MakeRequest(node, (1ull << 32) + 4);
    KivTest::NodeLogCapture capture;
    ASSERT_EQ(Serve(*fused).state, SimRequestState::Served);
    ASSERT_EQ(Serve(*plain).state, SimRequestState::Served);
    const std::vector<Kiv::PreviewFrame> previews = SimFramework::PreviewFrames();
    ASSERT_EQ(previews.size(), 1u);
    EXPECT_EQ(previews[0].frameNumber, 3u);
    EXPECT_EQ(previews[0].width, 64u);
    EXPECT_EQ(previews[0].dataAddr, reinterpret_cast<uint64_t>(fused->inputs[0]->Plane(0, 0)));
    EXPECT_TRUE(LoggedOnceInBothSinks(capture, NodeLevel::Verbose, "IsEnableFusion", "isFusion 1"));
    EXPECT_TRUE(
        LoggedOnceInBothSinks(capture, NodeLevel::Warn, "IsEnableFusion", "Get enableDissolve fail!"));
}

} // namespace
