#pragma once
// A region service wired to the stand-in host the way the node wires it: a
// host session, the host's function table, the node's vendor catalogue
// registered, and the framework's vendor-tag locator answering from the
// host, so that the inner-to-host conversion finds the maker's tags. Tests
// seed host metadata here and read back what the service published.
//
// Thread-bound: one test thread uses a fixture.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "feature/node/KIVNode/KIVNodeFaceUtil.h"
#include "feature/node/KIVNode/TagMapRelation.h"
#include "feature/node/KIVNode/VendorTagCatalogue.h"
#include "platform/chi/ChiCameraConfig.h"
#include "sim/framework/SimFramework.h"
#include "sim/host/SimCameraConfigs.h"
#include "sim/host/SimHost.h"
#include "tests/support/NodeLog.h"

namespace KivTest {

constexpr uint32_t kInputFlag   = 0x08000000u;
constexpr uint32_t kUsecaseFlag = 0x04000000u;
constexpr uint32_t kSessionFlag = 0x20000000u;

struct CameraConfigEntry {
    uint32_t cameraId;
    uint32_t activeW;
    uint32_t activeH;
    uint32_t sensorW;
    uint32_t sensorH;
};

inline bool SameRect(const CHIRectangle& a, const CHIRectangle& b)
{
    return a.left == b.left && a.top == b.top && a.width == b.width && a.height == b.height;
}

inline std::string RectText(const CHIRectangle& r)
{
    return "(" + std::to_string(r.left) + ", " + std::to_string(r.top) + ", " + std::to_string(r.width) +
           ", " + std::to_string(r.height) + ")";
}

template <typename T> std::vector<T> AsValues(const std::vector<uint8_t>& bytes)
{
    std::vector<T> values(bytes.size() / sizeof(T));
    if (!values.empty()) {
        std::memcpy(values.data(), bytes.data(), values.size() * sizeof(T));
    }
    return values;
}

class FaceUtilFixture : public ::testing::Test {
protected:
    FaceUtilFixture()
    {
        Kiv::Adapter::Node::VendorTagCatalogue::SortByInnerId();
        EXPECT_EQ(m_host.VendorTags().RegisterCatalogue(KivSim::SimHost::kNodeComponent,
                                                        Kiv::Adapter::Node::VendorTagCatalogue::Info()),
                  CDKResultSuccess);
        // The relation is built once per process; every fixture's host
        // numbers the tags the same way, so the first build serves all.
        KivSim::SimFramework::SetVendorTagLocator([](const char* section, const char* tag, uint32_t* id) {
            KivSim::SimHost* host = KivSim::SimHost::Current();
            return host != nullptr ? host->LocateVendorTag(section, tag, id) : CDKResultEFailed;
        });
        m_session   = m_host.CreateSession(0);
        m_interface = m_host.BuildInterface();
    }

    uint32_t Tag(const char* section, const char* tag) const
    {
        const uint32_t id = m_host.TagId(section, tag);
        EXPECT_NE(id, 0u) << section << "." << tag;
        return id;
    }
    uint32_t MakerTag(const char* tag) const { return Tag("com.zentavo.capture.metadata", tag); }
    static uint32_t HostId(uint32_t inner)
    {
        return ZqCamera::TagMapRelation::Instance()->ConvertInnerEnum2OutEnum(inner);
    }

    void SetConfigs(uint32_t count, const std::vector<CameraConfigEntry>& entries)
    {
        std::vector<KivSim::SimCameraEntry> cameras;
        for (const CameraConfigEntry& entry : entries) {
            cameras.push_back(KivSim::PlainCamera(entry.cameraId, entry.activeW, entry.activeH, entry.sensorW,
                                                  entry.sensorH));
        }
        KivSim::PublishPhysicalCameraConfigs(
            m_host,
            KivSim::PhysicalCameraConfigsValue(count, cameras, ChiPhysicalCameraConfigsLayout::kMaxEntries),
            {kUsecaseFlag});
    }

    void SetSensorMode(uint32_t modeIndex, uint32_t width, uint32_t height)
    {
        const std::vector<uint8_t> record = KivSim::SensorModeInfoValue(modeIndex, width, height);
        m_host.Metadata().Set(Tag("org.codeaurora.qcamera3.sensor_meta_data", "sensor_mode_info") |
                                  kInputFlag,
                              0, record.data(), record.size());
    }

    // The IFE crop the small image was cut from, for every request.
    void SetAppliedCrop(const CHIRectangle& map)
    {
        std::vector<int32_t> record(12, 0);
        std::memcpy(record.data() + 8, &map, sizeof(map));
        m_host.Metadata().SetValues(Tag("org.quic.camera.ifecropinfo", "AppliedCrop"), 0, record);
    }

    // Active array 4000 x 3000, sensor 4000 x 3000, small image 320 x 240 cut
    // from the whole sensor output: the worked geometry of the service.
    void InitStandard(uint32_t tinyW = 320, uint32_t tinyH = 240)
    {
        SetConfigs(1, {{0, 4000, 3000, 4000, 3000}});
        ASSERT_EQ(m_util.Init(BindSession(&m_interface, m_session)), CDKResultSuccess);
        SetAppliedCrop({0, 0, 4000, 3000});
        m_util.StartRequest(tinyW, tinyH);
    }

    void SetMaster(uint32_t master)
    {
        const uint32_t ids[2] = {0, 0};
        m_host.Metadata().Set(Tag("com.qti.chi.multicamerainfo", "MultiCameraIds") | kInputFlag, 0, ids,
                              sizeof(ids));
        m_host.Metadata().SetValue(Tag("com.qti.chi.multicamerainfo", "MasterCamera") | kInputFlag, 0,
                                   master);
        m_host.Metadata().SetValue(Tag("com.qti.chi.multicamerainfo", "ActiveCameraMask") | kInputFlag, 0,
                                   uint32_t{0x3});
    }

    std::vector<KivSim::SimMetadataStore::PublishedTag> Published(uint32_t hostTag)
    {
        return m_host.Metadata().Published(hostTag);
    }
    size_t SetCallCount() { return m_host.Metadata().SetMetadataCalls().size(); }

    // Whether the node wrote `message` from `function` to the Android log.
    bool Logged(const std::string& function, const std::string& message) const
    {
        const std::string tail = function + "() " + message + "\n";
        for (const KivTest::LogLine& line : m_log.WithTag("ChiX")) {
            if (line.message.size() >= tail.size() &&
                line.message.compare(line.message.size() - tail.size(), tail.size(), tail) == 0) {
                return true;
            }
        }
        return false;
    }
    size_t CountLogged(const std::string& fragment) const
    {
        size_t count = 0;
        for (const KivTest::LogLine& line : m_log.WithTag("ChiX")) {
            if (line.message.find(fragment) != std::string::npos) {
                ++count;
            }
        }
        return count;
    }

    // A host session over `table`, kept by the fixture for the services it serves.
    const Kiv::Adapter::Node::HostSession& BindSession(const ChiNodeInterface* table, CHIHANDLE session)
    {
        m_sessions.push_back(std::make_unique<Kiv::Adapter::Node::HostSession>());
        m_sessions.back()->Bind(table, session);
        return *m_sessions.back();
    }

    // The host answers tag lookups with `lookup` from now on. Ids are asked
    // once per session, so every session asks again, as a new one would.
    void SetTagLookup(CDKResult (*lookup)(ChiVendorTagBaseInfo*))
    {
        m_interface.pGetVendorTagBase = lookup;
        for (const auto& session : m_sessions) {
            session->Bind(session->GivenTable(), session->Handle());
        }
    }

    KivTest::NodeLogCapture m_log;
    KivSim::SimHost m_host;
    CHIHANDLE m_session = nullptr;
    ChiNodeInterface m_interface{};
    std::vector<std::unique_ptr<Kiv::Adapter::Node::HostSession>> m_sessions;
    Kiv::Adapter::Node::KIVNodeFaceUtil m_util;
};

} // namespace KivTest
