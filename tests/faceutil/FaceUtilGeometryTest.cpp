// Initialisation, sensor geometry and the multi-camera query of the region
// service, against the stand-in host.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

#include "tests/faceutil/FaceUtilFixture.h"
#include "tests/support/KIVNodeFaceUtilTestPeer.h"

namespace {

using Kiv::Adapter::Node::KIVNodeFaceUtil;
using KivTest::CameraConfigEntry;
using KivTest::FaceUtilFixture;
using KivTest::kInputFlag;
using KivTest::RectText;
using KivTest::SameRect;

// Stands in for the host's tag lookup. It returns without filling in a location, and its result
// code is the 1 that appears in the expected log messages.
CDKResult RefuseEveryTag(ChiVendorTagBaseInfo*)
{
    return CDKResultEFailed;
}

// Adds no setup of its own, so the tests choose the configuration before they call Init.
class FaceUtilGeometryTest : public FaceUtilFixture {};

TEST_F(FaceUtilGeometryTest, InitRefusesANullArgumentAndChangesNothing)
{
    EXPECT_EQ(m_util.Init(BindSession(nullptr, m_session)), CDKResultEInvalidArg);
    EXPECT_EQ(m_util.Init(BindSession(&m_interface, nullptr)), CDKResultEInvalidArg);
    EXPECT_EQ((m_util.*KivTest::KIVNodeFaceUtilTestPeer::m_host)->Handle(), nullptr);
    EXPECT_EQ((m_util.*KivTest::KIVNodeFaceUtilTestPeer::m_host)->Table()->pGetMetadata, nullptr);
    EXPECT_EQ(CountLogged("Init()  ERROR pNodeInterface = "), 2u);
}

// Pairs one camera configuration with the rectangle, as left, top, width and height, that Init
// must derive from it.
struct CamifInitCase {
    CameraConfigEntry config;
    CHIRectangle camif;
};

TEST_F(FaceUtilGeometryTest, InitReadsTheConfigurationAndComputesTheCamifMap)
{
    const CamifInitCase cases[] = {
        {{0, 4000, 3000, 2000, 1500}, {0, 0, 4000, 3000}},
        {{0, 4000, 3000, 1920, 1080}, {0, 375, 3999, 2250}},
        {{0, 4000, 3000, 0, 1500}, {2000, 0, 0, 3000}},
    };
    for (const CamifInitCase& c : cases) {
        KIVNodeFaceUtil util;
        SetConfigs(1, {c.config});
        ASSERT_EQ(util.Init(BindSession(&m_interface, m_session)), CDKResultSuccess);
        EXPECT_EQ((util.*KivTest::KIVNodeFaceUtilTestPeer::m_activeArrayWidth), c.config.activeW);
        EXPECT_EQ((util.*KivTest::KIVNodeFaceUtilTestPeer::m_activeArrayHeight), c.config.activeH);
        EXPECT_EQ((util.*KivTest::KIVNodeFaceUtilTestPeer::m_sensorWidth), c.config.sensorW);
        EXPECT_EQ((util.*KivTest::KIVNodeFaceUtilTestPeer::m_sensorHeight), c.config.sensorH);
        EXPECT_TRUE(SameRect((util.*KivTest::KIVNodeFaceUtilTestPeer::m_camifMap), c.camif))
            << RectText((util.*KivTest::KIVNodeFaceUtilTestPeer::m_camifMap));
        EXPECT_EQ((util.*KivTest::KIVNodeFaceUtilTestPeer::m_host)->Handle(), m_session);
        EXPECT_FLOAT_EQ((util.*KivTest::KIVNodeFaceUtilTestPeer::m_marginRatio).x, -1.0f);
        EXPECT_FLOAT_EQ((util.*KivTest::KIVNodeFaceUtilTestPeer::m_marginRatio).y, -1.0f);
    }
    EXPECT_TRUE(Logged("UpdateSensorModeData",
                       " CAMIF Map in ActiveArray [left:0, top:375, width:3999, height:2250]"));
}

TEST_F(FaceUtilGeometryTest, ZeroActiveArrayFailsTheReadButNotInit)
{
    SetConfigs(1, {{0, 0, 3000, 2000, 1500}});
    EXPECT_EQ(m_util.Init(BindSession(&m_interface, m_session)), CDKResultSuccess);
    EXPECT_TRUE(Logged("UpdateSensorModeData", " Invalid ActiveArraySize:0x3000"));
    EXPECT_EQ(m_util.UpdateSensorModeData(), CDKResultEFailed);
    // The sensor size and the map stay as they were.
    EXPECT_EQ((m_util.*KivTest::KIVNodeFaceUtilTestPeer::m_sensorWidth), 0u);
    EXPECT_TRUE(SameRect((m_util.*KivTest::KIVNodeFaceUtilTestPeer::m_camifMap), {0, 0, 0, 0}));
}

TEST_F(FaceUtilGeometryTest, MissingConfigurationFailsWithInvalidState)
{
    ASSERT_EQ(m_util.Init(BindSession(&m_interface, m_session)), CDKResultSuccess);
    EXPECT_EQ(m_util.UpdateSensorModeData(), CDKResultEInvalidState);
    EXPECT_TRUE(Logged("UpdateSensorModeData", " ERROR fetch PhysicalCameraConfigs fail"));
    SetTagLookup(RefuseEveryTag);
    EXPECT_EQ(m_util.UpdateSensorModeData(), CDKResultEInvalidState);
    EXPECT_TRUE(Logged("UpdateSensorModeData", " ERROR PhysicalCameraConfigs result = 1"));
}

// The count is what the host claims to have, which can differ from the nine entries that are
// really stored.
struct SearchCase {
    const char* name;
    uint32_t sessionCamera;
    uint32_t count;
    uint32_t expectedActiveW; // each entry's active width names it
};

TEST_F(FaceUtilGeometryTest, ConfigurationSearchLooksAtMostNineEntries)
{
    std::vector<CameraConfigEntry> entries;
    for (uint32_t i = 0; i < 9; ++i) {
        entries.push_back({10 + i, 1000 + i, 750, 1000, 750});
    }
    const SearchCase cases[] = {
        {"first", 10, 9, 1000},     {"third", 12, 9, 1002},        {"last", 18, 9, 1008},
        {"no match", 99, 9, 1000},  {"beyond count", 14, 3, 1000}, {"count 0", 12, 0, 1000},
        {"count 50", 18, 50, 1008},
    };
    for (const SearchCase& c : cases) {
        ASSERT_TRUE(m_host.SetSessionCameraId(m_session, c.sessionCamera));
        SetConfigs(c.count, entries);
        KIVNodeFaceUtil util;
        ASSERT_EQ(util.Init(BindSession(&m_interface, m_session)), CDKResultSuccess);
        EXPECT_EQ((util.*KivTest::KIVNodeFaceUtilTestPeer::m_cameraId), c.sessionCamera) << c.name;
        EXPECT_EQ((util.*KivTest::KIVNodeFaceUtilTestPeer::m_activeArrayWidth), c.expectedActiveW) << c.name;
    }
}

// Values the host holds fewer elements of than the service reads count as
// absent; each is logged with the tag it came from.
TEST_F(FaceUtilGeometryTest, ShortHostValuesReadAsAbsent)
{
    const uint32_t configsTag =
        Tag("com.qti.chi.cameraconfiguration", "PhysicalCameraConfigs") | KivTest::kUsecaseFlag;
    const uint32_t modeTag =
        Tag("org.codeaurora.qcamera3.sensor_meta_data", "sensor_mode_info") | KivTest::kInputFlag;
    char shortWarning[96];

    // The count claims three cameras, the value holds two: the third, the
    // session's camera, is never looked at.
    ASSERT_TRUE(m_host.SetSessionCameraId(m_session, 12));
    std::vector<KivSim::SimCameraEntry> held(2);
    for (uint32_t i = 0; i < 2; ++i) {
        held[i].cameraId    = 10 + i;
        held[i].activeArray = {0, 0, static_cast<int32_t>(1000 + i), 0};
    }
    const std::vector<uint8_t> twoCameras = KivSim::PhysicalCameraConfigsValue(3, held, 2);
    m_host.Metadata().Set(configsTag, 0, twoCameras.data(), twoCameras.size());
    ASSERT_EQ(m_util.Init(BindSession(&m_interface, m_session)), CDKResultSuccess);
    EXPECT_EQ((m_util.*KivTest::KIVNodeFaceUtilTestPeer::m_activeArrayWidth), 1000u)
        << "no match among the entries held: the first one";
    EXPECT_TRUE(Logged("UpdateSensorModeData", " PhysicalCameraConfigs claims 3 cameras, holds 2"));

    // One byte, not even the count; the count alone, which claims a camera
    // but holds no entry to fall back to (the service once read the first
    // entry past the end of the value).
    const std::vector<uint8_t> oneByte(1, 1);
    const std::vector<uint8_t> countOnly = KivSim::PhysicalCameraConfigsValue(1, {}, 0);
    for (const std::vector<uint8_t>* bytes : {&oneByte, &countOnly}) {
        m_host.Metadata().Set(configsTag, 0, bytes->data(), bytes->size());
        (m_util.*KivTest::KIVNodeFaceUtilTestPeer::m_activeArrayWidth) = 77;
        EXPECT_EQ(m_util.UpdateSensorModeData(), CDKResultEInvalidState) << bytes->size() << " bytes";
        EXPECT_EQ((m_util.*KivTest::KIVNodeFaceUtilTestPeer::m_activeArrayWidth), 77u)
            << "nothing taken from a value without an entry";
        std::snprintf(shortWarning, sizeof(shortWarning),
                      "tag 0x%x holds %zu values, 992 needed; read as no value", configsTag, bytes->size());
        EXPECT_TRUE(Logged("RequireCount", shortWarning)) << shortWarning;
    }
    EXPECT_TRUE(Logged("UpdateSensorModeData", " ERROR fetch PhysicalCameraConfigs fail"));

    // A sensor mode record shorter than the 632 bytes the service copies.
    const std::vector<uint8_t> shortMode(20, 7);
    m_host.Metadata().Set(modeTag, 0, shortMode.data(), shortMode.size());
    m_util.UpdateSensorDimen();
    EXPECT_TRUE(Logged("UpdateSensorDimen", "Sensor mode index vendor tag not provided"));
    std::snprintf(shortWarning, sizeof(shortWarning),
                  "tag 0x%x holds 20 values, 632 needed; read as no value", modeTag);
    EXPECT_TRUE(Logged("RequireCount", shortWarning));
}

TEST_F(FaceUtilGeometryTest, UpdateSensorDimenFollowsTheSensorMode)
{
    SetConfigs(1, {{0, 4000, 3000, 4000, 3000}});
    ASSERT_EQ(m_util.Init(BindSession(&m_interface, m_session)), CDKResultSuccess);

    m_util.UpdateSensorDimen();
    EXPECT_TRUE(Logged("UpdateSensorDimen", "Sensor mode index vendor tag not provided"));
    EXPECT_TRUE(Logged("UpdateSensorDimen", "UpdateSensorDimen [0,0]"));
    EXPECT_EQ((m_util.*KivTest::KIVNodeFaceUtilTestPeer::m_sensorWidth), 4000u);
    EXPECT_TRUE(SameRect((m_util.*KivTest::KIVNodeFaceUtilTestPeer::m_camifMap), {0, 0, 4000, 3000}));

    SetSensorMode(5, 1920, 1080);
    m_util.UpdateSensorDimen();
    EXPECT_EQ((m_util.*KivTest::KIVNodeFaceUtilTestPeer::m_sensorWidth), 1920u);
    EXPECT_EQ((m_util.*KivTest::KIVNodeFaceUtilTestPeer::m_sensorHeight), 1080u);
    EXPECT_TRUE(SameRect((m_util.*KivTest::KIVNodeFaceUtilTestPeer::m_camifMap), {0, 375, 3999, 2250}))
        << RectText((m_util.*KivTest::KIVNodeFaceUtilTestPeer::m_camifMap));
    EXPECT_TRUE(Logged("UpdateSensorDimen", "Using vendor tag com.qti.sensorbps mode index 5"));
    EXPECT_TRUE(Logged("UpdateSensorDimen", "UpdateSensorDimen [1920,1080]"));
}

// The four flags say which tags the host publishes, the next four fields hold their values, and
// the last four are the expected outputs.
struct MultiCameraCase {
    const char* name;
    bool ids, master, lpm, mask;
    uint32_t masterValue;
    uint32_t lpmEnabled, slaveOperational;
    uint32_t maskValue;
    int multi;
    unsigned running, current;
    int isMaster;
};

TEST_F(FaceUtilGeometryTest, MultiCameraInfoFromTheHostTags)
{
    SetConfigs(1, {{0, 4000, 3000, 4000, 3000}});
    ASSERT_EQ(m_util.Init(BindSession(&m_interface, m_session)), CDKResultSuccess);
    const MultiCameraCase cases[] = {
        {"nothing published", false, false, false, false, 0, 0, 0, 0, 0, 1, 0, 1},
        {"all, low power, slave off", true, true, true, true, 1, 1, 0, 0x7, 1, 1, 2, 1},
        {"all, low power, slave on", true, true, true, true, 1, 1, 1, 0x7, 1, 3, 2, 1},
        {"slave camera", true, true, true, true, 0, 1, 0, 0x3, 1, 2, 2, 0},
        {"no low-power data", true, true, false, true, 1, 0, 0, 0x3, 1, 2, 2, 1},
        {"no mask", true, true, true, false, 1, 1, 0, 0, 0, 1, 0, 1},
        {"no ids", false, true, true, true, 1, 1, 0, 0x3, 0, 1, 0, 1},
        {"no master", true, false, true, true, 1, 1, 0, 0x3, 0, 1, 0, 1},
    };
    const uint32_t idsTag    = Tag("com.qti.chi.multicamerainfo", "MultiCameraIds") | kInputFlag;
    const uint32_t masterTag = Tag("com.qti.chi.multicamerainfo", "MasterCamera") | kInputFlag;
    const uint32_t lpmTag    = Tag("com.qti.chi.multicamerainfo", "LowPowerMode") | kInputFlag;
    const uint32_t maskTag   = Tag("com.qti.chi.multicamerainfo", "ActiveCameraMask") | kInputFlag;
    for (const MultiCameraCase& c : cases) {
        m_host.Metadata().Clear();
        const uint32_t ids[2] = {2, 5};
        const uint32_t lpm[2] = {c.lpmEnabled, c.slaveOperational};
        if (c.ids) {
            m_host.Metadata().Set(idsTag, 0, ids, sizeof(ids));
        }
        if (c.master) {
            m_host.Metadata().SetValue(masterTag, 0, c.masterValue);
        }
        if (c.lpm) {
            m_host.Metadata().Set(lpmTag, 0, lpm, sizeof(lpm));
        }
        if (c.mask) {
            m_host.Metadata().SetValue(maskTag, 0, c.maskValue);
        }
        int multi        = 7;
        unsigned running = 7;
        unsigned current = 7;
        int master       = 7;
        m_util.GetMultiCameraInfo(&multi, &running, &current, &master);
        EXPECT_EQ(multi, c.multi) << c.name;
        EXPECT_EQ(running, c.running) << c.name;
        EXPECT_EQ(current, c.current) << c.name;
        EXPECT_EQ(master, c.isMaster) << c.name;
    }
    EXPECT_TRUE(
        Logged("GetMultiCameraInfo",
               " Node::KivNode : isMultiCameraUsecase = 1, numberOfCamerasRunning=1, isMasterCamera=1"));
}

TEST_F(FaceUtilGeometryTest, MultiCameraInfoWithMissingArgumentsOrTags)
{
    SetConfigs(1, {{0, 4000, 3000, 4000, 3000}});
    ASSERT_EQ(m_util.Init(BindSession(&m_interface, m_session)), CDKResultSuccess);
    SetMaster(0);

    // A null output is skipped and the others get the defaults.
    int multi        = 7;
    unsigned current = 7;
    int master       = 7;
    m_util.GetMultiCameraInfo(&multi, nullptr, &current, &master);
    EXPECT_EQ(multi, 0);
    EXPECT_EQ(current, 0u);
    EXPECT_EQ(master, 1);
    EXPECT_TRUE(Logged("GetMultiCameraInfo", " Invalid input args"));

    // A tag the host cannot locate leaves every output untouched.
    SetTagLookup(RefuseEveryTag);
    unsigned running = 7;
    multi = master = 7;
    current        = 7;
    m_util.GetMultiCameraInfo(&multi, &running, &current, &master);
    EXPECT_EQ(multi, 7);
    EXPECT_EQ(running, 7u);
    EXPECT_EQ(current, 7u);
    EXPECT_EQ(master, 7);
    EXPECT_TRUE(Logged("GetMultiCameraInfo", " failed to get cameraIdTag vendor tag location result = 1"));
}

} // namespace
