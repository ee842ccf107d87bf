// The per-request reads against the stand-in NCS service, the stand-in
// host's metadata and the framework database.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "feature/frame/FrameImpl.h"
#include "sim/framework/SimFramework.h"
#include "tests/support/KIVNodeTestPeer.h"
#include "tests/support/LinkedNodeHarness.h"
#include "tests/support/NodeLog.h"

using KivTest::KIVNodeTestPeer;

namespace {

using Kiv::Adapter::Node::CameraConfig;
using Kiv::Adapter::Node::KIVNode;
using KivSim::NcsRecord;
using KivSim::NcsScript;
using KivSim::SimFramework;
using KivTest::NodeLevel;
using QvKiv::ChiFramework::ChiNCSSample;

// A node object of its own, outside the create callback: only the fields a
// read uses are set.
class KIVNodeRequestReadsTest : public KivTest::LinkedNodeHarness {
protected:
    KIVNodeRequestReadsTest() : LinkedNodeHarness(0) {}

    void SetUp() override { (node.*KIVNodeTestPeer::m_host).Bind(&g_chiNodeInterface, session); }

    KIVNode node{KIVNodeTestPeer::Identity(257, session)};
};

// ---- OIS samples ------------------------------------------------------------

class KIVNodeOisTest : public KIVNodeRequestReadsTest {
protected:
    static constexpr uint32_t kCamera    = 2;
    static constexpr uint64_t kTimestamp = 5000000000ull;
    static constexpr uint64_t kWindow    = 66000000ull;
    static constexpr size_t kRecordSize  = 96;

    void SetUp() override
    {
        KIVNodeRequestReadsTest::SetUp();
        frame->SetFrameNumber(42);
    }

    // `count` samples spread evenly inside the window around kTimestamp.
    static std::vector<ChiNCSSample> SamplesInWindow(uint32_t count)
    {
        std::vector<ChiNCSSample> samples;
        for (uint32_t i = 0; i < count; ++i) {
            const uint64_t at = kTimestamp - kWindow + (2 * kWindow * i) / count;
            samples.push_back({0.5f + i, -0.25f - i, 7.f, 8.f, at});
        }
        return samples;
    }

    // The frame's records as they were stored.
    std::vector<uint8_t> FrameRecords(int* count) const
    {
        void* data = nullptr;
        frame->GetOISData(&data, *count);
        const auto* bytes = static_cast<const uint8_t*>(data);
        return std::vector<uint8_t>(bytes, bytes + static_cast<size_t>(*count) * kRecordSize);
    }

    static uint64_t TimestampOf(const std::vector<uint8_t>& records, size_t i)
    {
        uint64_t value = 0;
        std::memcpy(&value, records.data() + i * kRecordSize, sizeof(value));
        return value;
    }
    static double DoubleAt(const std::vector<uint8_t>& records, size_t i, size_t at)
    {
        double value = 0;
        std::memcpy(&value, records.data() + i * kRecordSize + at, sizeof(value));
        return value;
    }

    void ExpectFrameUntouched() const
    {
        int count  = -1;
        void* data = nullptr;
        frame->GetOISData(&data, count);
        EXPECT_EQ(count, 0);
        EXPECT_FALSE(frame->GetStreamGetOisDataStatus());
    }

    std::shared_ptr<ZqCamera::FrameImpl> frame =
        std::make_shared<ZqCamera::FrameImpl>(std::vector<std::shared_ptr<ZqCamera::ICameraBuffer>>{});
};

TEST_F(KIVNodeOisTest, TakesAtMostTwoHundredFiftySixSamplesOfTheWindowAndGivesEverythingBack)
{
    const std::vector<ChiNCSSample> samples = SamplesInWindow(300);
    SimFramework::SetNcsSamples(kCamera, samples);

    KivTest::NodeLogCapture capture;
    node.GetOisData(frame, kTimestamp, kCamera);

    const NcsRecord log = SimFramework::NcsLog();
    ASSERT_EQ(log.registeredCameras, std::vector<uint32_t>{kCamera});
    EXPECT_EQ(log.sensorTypes, std::vector<uint32_t>{6});
    ASSERT_EQ(log.windows.size(), 1u);
    EXPECT_EQ(log.windows[0].first, kTimestamp - kWindow);
    EXPECT_EQ(log.windows[0].second, kTimestamp + kWindow);
    EXPECT_EQ(log.windowCounts, std::vector<uint32_t>{300});
    ASSERT_EQ(log.sampleReads.size(), 256u);
    EXPECT_EQ(log.sampleReads.back(), 255u);
    EXPECT_EQ(log.puts, 1u);
    EXPECT_EQ(log.outstandingData, 0u);
    EXPECT_EQ(log.unregistered.size(), 1u);
    EXPECT_EQ(log.registeredServices, 0u);

    EXPECT_TRUE(frame->GetStreamGetOisDataStatus());
    int count                          = 0;
    const std::vector<uint8_t> records = FrameRecords(&count);
    ASSERT_EQ(count, 256);
    for (size_t i : {size_t{0}, size_t{1}, size_t{255}}) {
        EXPECT_EQ(TimestampOf(records, i), samples[i].timestamp);
        EXPECT_EQ(DoubleAt(records, i, 16), static_cast<double>(samples[i].x));
        EXPECT_EQ(DoubleAt(records, i, 24), static_cast<double>(samples[i].y));
        EXPECT_EQ(DoubleAt(records, i, 8), 0.0);
        EXPECT_EQ(DoubleAt(records, i, 32), 0.0);
    }
    EXPECT_TRUE(LoggedOnceInBothSinks(capture, NodeLevel::Info, "GetOisData",
                                      "NCS OisData m_oisDataSize: 256, framenum:42"));
}

TEST_F(KIVNodeOisTest, ASampleTheServiceDoesNotAnswerStaysZeroAndStillCounts)
{
    SimFramework::SetNcsSamples(kCamera, SamplesInWindow(3));
    NcsScript script;
    script.missingSamples = {1};
    SimFramework::SetNcsScript(script);

    node.GetOisData(frame, kTimestamp, kCamera);

    int count                          = 0;
    const std::vector<uint8_t> records = FrameRecords(&count);
    ASSERT_EQ(count, 3);
    EXPECT_NE(TimestampOf(records, 0), 0u);
    EXPECT_EQ(TimestampOf(records, 1), 0u);
    EXPECT_EQ(DoubleAt(records, 1, 16), 0.0);
    EXPECT_NE(TimestampOf(records, 2), 0u);
}

TEST_F(KIVNodeOisTest, AFailedRegistrationLeavesTheFrameAndUnregistersNothing)
{
    SimFramework::SetNcsSamples(kCamera, SamplesInWindow(3));
    NcsScript script;
    script.registerResult = -5;
    SimFramework::SetNcsScript(script);

    KivTest::NodeLogCapture capture;
    node.GetOisData(frame, kTimestamp, kCamera);

    ExpectFrameUntouched();
    const NcsRecord log = SimFramework::NcsLog();
    EXPECT_TRUE(log.windows.empty());
    EXPECT_TRUE(log.unregistered.empty());
    EXPECT_TRUE(LoggedOnceInBothSinks(capture, NodeLevel::Error, "GetOisData",
                                      "no available NCS OIS service for cameraId : 2"));
}

TEST_F(KIVNodeOisTest, WithoutTheServiceNothingIsAsked)
{
    NcsScript script;
    script.opsAvailable = false;
    SimFramework::SetNcsScript(script);

    KivTest::NodeLogCapture capture;
    node.GetOisData(frame, kTimestamp, kCamera);

    ExpectFrameUntouched();
    EXPECT_TRUE(SimFramework::NcsLog().registeredCameras.empty());
    char expected[100];
    std::snprintf(expected, sizeof(expected), "invalid param. ncsOps.pNcsRegisterService %p", nullptr);
    EXPECT_TRUE(LoggedOnceInBothSinks(capture, NodeLevel::Error, "GetOisData", expected));
}

TEST_F(KIVNodeOisTest, AnEmptyWindowLeavesTheFrameButGivesItsDataBackAndUnregisters)
{
    // No data at all.
    NcsScript script;
    script.nullWindowHandle = true;
    SimFramework::SetNcsScript(script);
    SimFramework::SetNcsSamples(kCamera, SamplesInWindow(3));
    node.GetOisData(frame, kTimestamp, kCamera);
    ExpectFrameUntouched();
    NcsRecord log = SimFramework::NcsLog();
    EXPECT_EQ(log.puts, 0u);
    EXPECT_EQ(log.unregistered.size(), 1u);
    EXPECT_EQ(log.registeredServices, 0u);

    // Data with no sample in it: the handle still goes back.
    SimFramework::Reset();
    SimFramework::SetNcsSamples(kCamera, {ChiNCSSample{1.f, 1.f, 1.f, 1.f, kTimestamp + kWindow + 1}});
    node.GetOisData(frame, kTimestamp, kCamera);
    ExpectFrameUntouched();
    log = SimFramework::NcsLog();
    EXPECT_EQ(log.windowCounts, std::vector<uint32_t>{0});
    EXPECT_TRUE(log.sampleReads.empty());
    EXPECT_EQ(log.puts, 1u);
    EXPECT_EQ(log.outstandingData, 0u);
    EXPECT_EQ(log.unregistered.size(), 1u);
    EXPECT_EQ(log.registeredServices, 0u);
}

TEST_F(KIVNodeOisTest, ATimestampWhoseWindowLeavesTheRangeTakesNoSamples)
{
    for (const uint64_t timestamp :
         {uint64_t{0}, kWindow - 1, kWindow, UINT64_MAX - kWindow + 1, UINT64_MAX}) {
        SimFramework::Reset();
        SimFramework::SetNcsSamples(
            kCamera, {ChiNCSSample{1.f, 1.f, 1.f, 1.f, 0}, ChiNCSSample{1.f, 1.f, 1.f, 1.f, UINT64_MAX}});
        auto fresh =
            std::make_shared<ZqCamera::FrameImpl>(std::vector<std::shared_ptr<ZqCamera::ICameraBuffer>>{});
        node.GetOisData(fresh, timestamp, kCamera);
        const NcsRecord log = SimFramework::NcsLog();
        EXPECT_TRUE(log.windows.empty()) << timestamp;
        EXPECT_EQ(log.unregistered.size(), 1u) << timestamp;
        // Registered, so the frame learns the service answered, with no samples.
        EXPECT_TRUE(fresh->GetStreamGetOisDataStatus()) << timestamp;
        int count  = -1;
        void* data = nullptr;
        fresh->GetOISData(&data, count);
        EXPECT_EQ(count, 0) << timestamp;
    }
    // The edges that still fit take their window.
    for (const uint64_t timestamp : {kWindow + 1, UINT64_MAX - kWindow}) {
        SimFramework::Reset();
        node.GetOisData(frame, timestamp, kCamera);
        const NcsRecord log = SimFramework::NcsLog();
        ASSERT_EQ(log.windows.size(), 1u) << timestamp;
        EXPECT_EQ(log.windows[0].first, timestamp - kWindow);
        EXPECT_EQ(log.windows[0].second, timestamp + kWindow);
    }
}

TEST_F(KIVNodeOisTest, AFailedUnregistrationIsReported)
{
    SimFramework::SetNcsSamples(kCamera, SamplesInWindow(2));
    NcsScript script;
    script.unregisterResult = -1;
    SimFramework::SetNcsScript(script);

    KivTest::NodeLogCapture capture;
    node.GetOisData(frame, kTimestamp, kCamera);
    EXPECT_TRUE(LoggedOnceInBothSinks(capture, NodeLevel::Warn, "GetOisData",
                                      "Error! ncs ois service unregister failed."));
    int count = 0;
    (void)FrameRecords(&count);
    EXPECT_EQ(count, 2);
}

// ---- Sensor mode ------------------------------------------------------------

class KIVNodeSensorModeTest : public KIVNodeRequestReadsTest {
protected:
    static constexpr uint64_t kFrame = 77;

    void SetSensorMode(uint32_t modeIndex, size_t bytes = CameraConfig::kSensorModeSize)
    {
        std::vector<uint8_t> record(bytes, 0x5A);
        if (bytes >= 8) {
            std::memcpy(record.data() + 4, &modeIndex, sizeof(modeIndex));
        }
        ASSERT_TRUE(host.SetTagValue("org.codeaurora.qcamera3.sensor_meta_data", "sensor_mode_info",
                                     ChiTagInputPoolFlag, kFrame, record.data(), record.size()));
    }

    // The node's camera table and the fields around it, byte for byte.
    std::vector<uint8_t> TableAndNeighbours() const
    {
        std::vector<uint8_t> bytes(
            reinterpret_cast<const uint8_t*>((node.*KIVNodeTestPeer::m_cameras).m_cameraConfigs),
            reinterpret_cast<const uint8_t*>((node.*KIVNodeTestPeer::m_cameras).m_cameraConfigs) +
                sizeof((node.*KIVNodeTestPeer::m_cameras).m_cameraConfigs));
        const auto* after =
            reinterpret_cast<const uint8_t*>(&(node.*KIVNodeTestPeer::m_cameras).m_numPhysicalCameras);
        bytes.insert(bytes.end(), after,
                     after + sizeof((node.*KIVNodeTestPeer::m_cameras).m_numPhysicalCameras));
        const auto* instance =
            reinterpret_cast<const uint8_t*>(&(node.*KIVNodeTestPeer::m_identity).m_nodeInstanceId);
        bytes.insert(bytes.end(), instance, instance + sizeof(uint32_t));
        return bytes;
    }
};

TEST_F(KIVNodeSensorModeTest, RefreshesOnlyTheChosenEntry)
{
    (node.*KIVNodeTestPeer::m_cameras).m_numPhysicalCameras = 2;
    SetSensorMode(3);
    const KIVNode& view             = node;
    const CameraConfig entry0Before = (view.*KIVNodeTestPeer::m_cameras).m_cameraConfigs[0];

    KivTest::NodeLogCapture capture;
    node.UpdateSensorModeData(kFrame, 1);

    EXPECT_EQ(std::memcmp(&(view.*KIVNodeTestPeer::m_cameras).m_cameraConfigs[0], &entry0Before,
                          sizeof(CameraConfig)),
              0);
    EXPECT_EQ((view.*KIVNodeTestPeer::m_cameras).m_cameraConfigs[1].SensorModeIndex(), 3u);
    EXPECT_EQ(
        (view.*KIVNodeTestPeer::m_cameras).m_cameraConfigs[1].Read<uint8_t>(CameraConfig::kSensorModeAt),
        0x5A);
    EXPECT_EQ((view.*KIVNodeTestPeer::m_cameras)
                  .m_cameraConfigs[1]
                  .Read<uint8_t>(CameraConfig::kSensorModeAt + 631),
              0x5A);
    // Only the sensor mode record of the entry changes.
    EXPECT_EQ(
        (view.*KIVNodeTestPeer::m_cameras).m_cameraConfigs[1].Read<uint8_t>(CameraConfig::kSensorModeAt - 1),
        0);
    EXPECT_EQ((view.*KIVNodeTestPeer::m_cameras)
                  .m_cameraConfigs[1]
                  .Read<uint8_t>(CameraConfig::kSensorModeAt + 632),
              0);
    EXPECT_TRUE(LoggedOnceInBothSinks(capture, NodeLevel::Info, "UpdateSensorModeData",
                                      "Using vendor tag com.qti.sensorbps mode index 3"));
    const auto reads = host.Metadata().Reads();
    ASSERT_FALSE(reads.empty());
    EXPECT_EQ(reads.back().op, KivSim::SimMetadataStore::ReadOp::DataList);
    EXPECT_EQ(reads.back().number, kFrame);
    EXPECT_EQ(reads.back().tag & ChiTagPoolMask, ChiTagInputPoolFlag);
    EXPECT_EQ(reads.back().type, ChiMetadataDynamic);
}

TEST_F(KIVNodeSensorModeTest, AnIndexOutsideTheValidEntriesWritesNothing)
{
    SetSensorMode(3);
    for (const auto& [cameras, index] :
         std::vector<std::pair<uint32_t, uint32_t>>{{4, 4}, {4, 0xFFFFFFFFu}, {2, 2}, {1, 1}, {0, 1}}) {
        (node.*KIVNodeTestPeer::m_cameras).m_numPhysicalCameras = cameras;
        const std::vector<uint8_t> before                       = TableAndNeighbours();
        KivTest::NodeLogCapture capture;
        node.UpdateSensorModeData(kFrame, index);
        EXPECT_EQ(before, TableAndNeighbours()) << cameras << " cameras, index " << index;
        EXPECT_EQ(KivTest::CountNodeLog(capture, NodeLevel::Info, "UpdateSensorModeData",
                                        "Using vendor tag com.qti.sensorbps mode index 3")
                      .android,
                  0);
    }
    // With no camera configured yet, entry 0 is the one the node works with.
    (node.*KIVNodeTestPeer::m_cameras).m_numPhysicalCameras = 0;
    node.UpdateSensorModeData(kFrame, 0);
    EXPECT_EQ((node.*KIVNodeTestPeer::m_cameras).m_cameraConfigs[0].SensorModeIndex(), 3u);
}

TEST_F(KIVNodeSensorModeTest, AMissingOrShortRecordKeepsTheEntry)
{
    (node.*KIVNodeTestPeer::m_cameras).m_cameraConfigs[0].bytes[CameraConfig::kSensorModeIndexAt] = 9;
    {
        KivTest::NodeLogCapture capture;
        node.UpdateSensorModeData(kFrame, 0);
        EXPECT_TRUE(
            LoggedOnceInBothSinks(capture, NodeLevel::Verbose, "UpdateSensorModeData",
                                  "ERROR! Sensor mode index vendor tag not provided! Using default 0!"));
    }
    SetSensorMode(3, CameraConfig::kSensorModeSize - 1);
    node.UpdateSensorModeData(kFrame, 0);
    EXPECT_EQ((node.*KIVNodeTestPeer::m_cameras).m_cameraConfigs[0].SensorModeIndex(), 9u);
    EXPECT_EQ(
        (node.*KIVNodeTestPeer::m_cameras).m_cameraConfigs[0].Read<uint8_t>(CameraConfig::kSensorModeAt), 0);
}

// ---- Capture intent ---------------------------------------------------------

struct CaptureIntentCase {
    std::vector<std::pair<uint32_t, uint8_t>> database;
    uint8_t before;
    uint8_t expected;
};

class KIVNodeCaptureIntentTest : public KIVNodeRequestReadsTest,
                                 public ::testing::WithParamInterface<CaptureIntentCase> {};

TEST_P(KIVNodeCaptureIntentTest, ReadsTheIntentAndLetsAnyRelayoutModeMakeItTwo)
{
    std::shared_ptr<KivSim::SimDatabase> database = SimFramework::Database(11);
    for (const auto& [key, value] : GetParam().database) {
        database->SetByteValue(key, value);
    }
    KivLock lock(KIVNodeTestPeer::ProcessMutex(node));
    (node.*KIVNodeTestPeer::m_persistent).m_captureIntent = GetParam().before;

    KivTest::NodeLogCapture capture;
    node.GetCaptureIntent(database);

    EXPECT_EQ((node.*KIVNodeTestPeer::m_persistent).m_captureIntent, GetParam().expected);
    EXPECT_TRUE(LoggedOnceInBothSinks(capture, NodeLevel::Debug, "GetCaptureIntent",
                                      "m_captureIntent[" + std::to_string(GetParam().expected) + "]"));
}

INSTANTIATE_TEST_SUITE_P(
    Databases, KIVNodeCaptureIntentTest,
    ::testing::Values(CaptureIntentCase{{{0x3011, 1}}, 0, 1},                  // the intent alone
                      CaptureIntentCase{{{0x3011, 1}, {0xc0020184, 1}}, 0, 2}, // super camera relayout
                      CaptureIntentCase{{{0x3011, 3}, {0xc0020080, 4}}, 0, 2}, // light painting relayout
                      CaptureIntentCase{{{0x3011, 3}, {0xc002014d, 1}}, 0, 2}, // capture trigger
                      CaptureIntentCase{{{0x3011, 0}, {0xc0020184, 0}}, 5, 0}, // found and 0
                      CaptureIntentCase{{}, 5, 5},                             // nothing found: kept
                      CaptureIntentCase{{{0xc0020080, 1}}, 5, 2}));            // relayout without intent

TEST_F(KIVNodeRequestReadsTest, WithoutADatabaseTheIntentOfThePreviousRequestStays)
{
    KivLock lock(KIVNodeTestPeer::ProcessMutex(node));
    (node.*KIVNodeTestPeer::m_persistent).m_captureIntent = 4;
    KivTest::NodeLogCapture capture;
    node.GetCaptureIntent(nullptr);
    EXPECT_EQ((node.*KIVNodeTestPeer::m_persistent).m_captureIntent, 4);
    EXPECT_TRUE(
        LoggedOnceInBothSinks(capture, NodeLevel::Warn, "GetCaptureIntent", "dbProxy is nullptr 257."));
}

} // namespace
