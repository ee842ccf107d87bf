#include <gtest/gtest.h>

#include "platform/kiv/CSVEPlatformImpl.h"
#include "platform/kiv/CameraBuffer.h"
#include "platform/kiv/KIVCapability.h"
#include "platform/kiv/PreviewFrame.h"
#include "platform/kiv/QvExtensionModule.h"
#include "sim/framework/SimFramework.h"

namespace {

using KivSim::NcsRecord;
using KivSim::NcsScript;
using KivSim::SimFramework;
using QvKiv::ChiFramework::ChiNCSOps;
using QvKiv::ChiFramework::ChiNCSQuery;
using QvKiv::ChiFramework::ChiNCSSample;
using QvKiv::ChiFramework::ChiNCSService;
using QvKiv::ChiFramework::ChiNCSWindowRequest;
using QvKiv::ChiFramework::ExtStreamInfo;
using QvKiv::ChiFramework::QvExtensionModule;

class ExtensionModuleTest : public ::testing::Test {
protected:
    void SetUp() override { SimFramework::Reset(); }
    void TearDown() override { SimFramework::Reset(); }

    static ChiNCSOps Ops()
    {
        // Zeroed first, so an entry that GetNcsOps does not fill reads as null instead of as stack
        // garbage.
        ChiNCSOps ops{};
        QvExtensionModule::GetInstance()->GetNcsOps(&ops);
        return ops;
    }
};

TEST_F(ExtensionModuleTest, StreamInfoIsAnsweredOnlyForItsCameraAndIntoAWholeRecord)
{
    SimFramework::SetExtStreamInfo(2, ExtStreamInfo{7, 4000, 3000, 35});
    // The -1 presets show whether anything was written. A zero result goes with an untouched
    // record, a nonzero one with a filled record.
    ExtStreamInfo info{-1, -1, -1, -1};
    EXPECT_EQ(QvExtensionModule::GetInstance()->GetExtStreamInfo(0, &info, sizeof(info)), 0);
    EXPECT_EQ(info.width, -1);
    // One byte short of the record is refused outright, not answered with a partial copy.
    EXPECT_EQ(QvExtensionModule::GetInstance()->GetExtStreamInfo(2, &info, sizeof(info) - 1), 0);
    EXPECT_EQ(info.width, -1);
    EXPECT_EQ(QvExtensionModule::GetInstance()->GetExtStreamInfo(2, nullptr, sizeof(info)), 0);
    EXPECT_NE(QvExtensionModule::GetInstance()->GetExtStreamInfo(2, &info, 16), 0);
    EXPECT_EQ(info.streamId, 7);
    EXPECT_EQ(info.width, 4000);
    EXPECT_EQ(info.height, 3000);
    EXPECT_EQ(info.format, 35);
    SimFramework::ClearExtStreamInfo(2);
    EXPECT_EQ(QvExtensionModule::GetInstance()->GetExtStreamInfo(2, &info, 16), 0);
}

TEST_F(ExtensionModuleTest, OisWindowAnswersTheSamplesInsideItUntilGivenBack)
{
    // Timestamps are chosen around the window 100 to 300 used below: 100 sits on its start, 200
    // inside and 301 just past its end.
    SimFramework::SetNcsSamples(5,
                                {ChiNCSSample{1.f, 2.f, 3.f, 4.f, 100}, ChiNCSSample{5.f, 6.f, 7.f, 8.f, 200},
                                 ChiNCSSample{9.f, 9.f, 9.f, 9.f, 301}});
    NcsScript script;
    script.missingSamples = {1};
    SimFramework::SetNcsScript(script);
    ChiNCSOps ops = Ops();
    ASSERT_NE(ops.pNcsRegisterService, nullptr);

    ChiNCSService service{6, 0, 0};
    ASSERT_EQ(ops.pNcsRegisterService(&service, 5), 0);
    EXPECT_NE(service.handle, 0u);

    ChiNCSWindowRequest window{40, 100, 300, 0, 0, 0};
    ChiNCSQuery windowQuery{0, 0, &window, 0, 0};
    // Preset to 99 so that the 2 below must have been written by the call.
    uint32_t count = 99;
    void* data     = ops.pNcsGetData(&service, &windowQuery, &count);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(count, 2u); // 301 lies outside

    // The window's data pointer travels as an integer in a second service record. Single samples
    // are read through that record, not through the registered service.
    ChiNCSService sampleQuery{6, 0, reinterpret_cast<uint64_t>(data)};
    ChiNCSQuery index{1, 0, nullptr, 0, 0};
    auto* first = static_cast<ChiNCSSample*>(ops.pNcsGetData(&sampleQuery, &index, nullptr));
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->timestamp, 100u);
    EXPECT_EQ(first->y, 2.f);
    // The gap still counts towards the window's 2 samples, so a count does not promise that each
    // index yields a sample; readers have to check for null.
    index.sampleIndex = 1;
    EXPECT_EQ(ops.pNcsGetData(&sampleQuery, &index, nullptr), nullptr); // scripted gap
    index.sampleIndex = 2;
    EXPECT_EQ(ops.pNcsGetData(&sampleQuery, &index, nullptr), nullptr); // past the window

    // A window stays outstanding until it is put back, and the refused second put leaves the log
    // at one.
    EXPECT_EQ(SimFramework::NcsLog().outstandingData, 1u);
    EXPECT_EQ(ops.pNcsPutData(&service, data), 0);
    EXPECT_NE(ops.pNcsPutData(&service, data), 0); // given back once only
    index.sampleIndex = 0;
    // Index 0 was readable before the put, so null here means the data pointer is no longer
    // honoured.
    EXPECT_EQ(ops.pNcsGetData(&sampleQuery, &index, nullptr), nullptr);
    EXPECT_EQ(ops.pNcsUnregisterService(service.handle), 0);
    EXPECT_NE(ops.pNcsUnregisterService(service.handle), 0);

    NcsRecord log = SimFramework::NcsLog();
    EXPECT_EQ(log.registeredCameras, std::vector<uint32_t>{5});
    EXPECT_EQ(log.sensorTypes, std::vector<uint32_t>{6});
    EXPECT_EQ(log.windows, (std::vector<std::pair<uint64_t, uint64_t>>{{100, 300}}));
    EXPECT_EQ(log.windowCounts, std::vector<uint32_t>{2});
    // Reads answered with null are logged as well: 1 is the gap, 2 is past the window, and the
    // last 0 came after the put.
    EXPECT_EQ(log.sampleReads, (std::vector<uint32_t>{0, 1, 2, 0}));
    EXPECT_EQ(log.puts, 1u);
    EXPECT_EQ(log.outstandingData, 0u);
    EXPECT_EQ(log.registeredServices, 0u);
}

TEST_F(ExtensionModuleTest, ScriptedServiceFailures)
{
    NcsScript script;
    script.registerResult = -19;
    SimFramework::SetNcsScript(script);
    ChiNCSOps ops = Ops();
    ChiNCSService service{6, 0, 0};
    EXPECT_EQ(ops.pNcsRegisterService(&service, 0), -19);
    EXPECT_EQ(service.handle, 0u);

    // Starting from a fresh script drops the -19, without which the registration below would fail
    // again.
    script                  = NcsScript{};
    script.nullWindowHandle = true;
    script.unregisterResult = -3;
    SimFramework::SetNcsScript(script);
    // Timestamp 10 lies inside the window 0 to 100, so the null answer comes from the script and
    // not from a lack of samples.
    SimFramework::SetNcsSamples(0, {ChiNCSSample{0, 0, 0, 0, 10}});
    ASSERT_EQ(ops.pNcsRegisterService(&service, 0), 0);
    ChiNCSWindowRequest window{40, 0, 100, 0, 0, 0};
    ChiNCSQuery query{0, 0, &window, 0, 0};
    // The count must be overwritten with 0 even though no data comes back.
    uint32_t count = 7;
    EXPECT_EQ(ops.pNcsGetData(&service, &query, &count), nullptr);
    EXPECT_EQ(count, 0u);
    // The scripted error is returned, yet the service is taken off the books all the same.
    EXPECT_EQ(ops.pNcsUnregisterService(service.handle), -3);
    EXPECT_EQ(SimFramework::NcsLog().registeredServices, 0u);

    script              = NcsScript{};
    script.opsAvailable = false;
    SimFramework::SetNcsScript(script);
    // The struct holds copies of the pointers, so it has to be fetched again to see that the table
    // is gone.
    ops = Ops();
    EXPECT_EQ(ops.pNcsRegisterService, nullptr);
    EXPECT_EQ(ops.pNcsGetData, nullptr);
    EXPECT_EQ(ops.pNcsPutData, nullptr);
    EXPECT_EQ(ops.pNcsUnregisterService, nullptr);
}

TEST_F(ExtensionModuleTest, CapabilityPlatformFramesAndPreviewFramesAreRecorded)
{
    auto* capability = Kiv::Adapter::Common::KIVCapability::GetInstance();
    EXPECT_TRUE(capability->IsKivCapbilitySupported(0));
    SimFramework::SetKivCapabilitySupported(1, false);
    EXPECT_FALSE(capability->IsKivCapbilitySupported(1));
    // Only camera 1 was switched off; 0 and 2 show that cameras are supported by default.
    EXPECT_TRUE(capability->IsKivCapbilitySupported(2));

    Kiv::Adapter::CSVE::CSVEPlatformImpl::GetInstance()->UpdateCameraFrameInfo(11);
    Kiv::Adapter::CSVE::CSVEPlatformImpl::GetInstance()->UpdateCameraFrameInfo(12);
    EXPECT_EQ(SimFramework::PlatformFrameNumbers(), (std::vector<uint32_t>{11, 12}));

    std::shared_ptr<ZqCamera::ICameraBuffer> buffer =
        ZqCamera::CameraBufferInterface::AllocCamBuffer(16, 2, 0x101, 0, "preview");
    auto preview         = std::make_shared<Kiv::PreviewFrame>();
    preview->frameNumber = 77;
    preview->width       = 16;
    preview->buffer      = buffer;
    Kiv::PreviewFrameMgr::GetPreviewFrameMgrInstance()->UpdatePreviewFrameDissolve(preview);
    // A null preview is accepted but recorded nowhere, hence the single frame below.
    Kiv::PreviewFrameMgr::GetPreviewFrameMgrInstance()->UpdatePreviewFrameDissolve(nullptr);
    std::vector<Kiv::PreviewFrame> frames = SimFramework::PreviewFrames();
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].frameNumber, 77u);
    EXPECT_EQ(frames[0].width, 16u);
    EXPECT_EQ(frames[0].buffer, buffer);
    SimFramework::ClearPreviewFrames();
    EXPECT_TRUE(SimFramework::PreviewFrames().empty());
    // The manager let go of its shares too.
    frames.clear();
    // The copied frames and preview each hold a share of the buffer. Both must go before a count
    // of 1 can prove that the framework holds none.
    preview.reset();
    EXPECT_EQ(buffer.use_count(), 1);
}

TEST_F(ExtensionModuleTest, AWindowRequestOfAnotherSizeGetsNoData)
{
    SimFramework::SetNcsSamples(0, {ChiNCSSample{0, 0, 0, 0, 50}});
    ChiNCSOps ops = Ops();
    ChiNCSService service{6, 0, 0};
    ASSERT_EQ(ops.pNcsRegisterService(&service, 0), 0);
    ChiNCSWindowRequest window{32, 0, 100, 0, 0, 0};
    ChiNCSQuery query{0, 0, &window, 0, 0};
    uint32_t count = 7;
    EXPECT_EQ(ops.pNcsGetData(&service, &query, &count), nullptr);
    EXPECT_EQ(count, 0u);
    window.size = sizeof(window);
    void* data  = ops.pNcsGetData(&service, &query, &count);
    EXPECT_NE(data, nullptr);
    EXPECT_EQ(count, 1u);
    EXPECT_EQ(ops.pNcsPutData(&service, data), 0);
    EXPECT_EQ(ops.pNcsUnregisterService(service.handle), 0);
}

} // namespace
