// A long camera session against the built node, to show that nothing grows
// while the camera stays open: the default scenario's nodes (256 preview,
// 257 analysis, 260 preview, 259 capture) serve requests through the
// callback table of the dlopened library, the framework reports results
// through its event agency between requests, and every node is flushed now
// and then. Run by hand (README); not part of ctest.
//
//   node_soak [REQUESTS]     default 1000000
//
// Prints the resident memory after 10% of the requests and at the end, and
// fails when it grew by more than 1 MiB, when a request was not served, or
// when a node did not come and go cleanly. The stand-ins forget what they
// recorded after each frame, so what is measured is the node.
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/android/Android.h"
#include "platform/kiv/Event.h"
#include "sim/framework/SimFramework.h"
#include "sim/host/SimHost.h"
#include "sim/host/SimImageList.h"
#include "sim/host/SimRequestDriver.h"
#include "tools/kivnode-sim/CameraSetup.h"

namespace {

using KivSim::SimFramework;

constexpr uint32_t kCameraId            = 0;
constexpr uint32_t kSensorTimestampTag  = 0x000e0010;
constexpr uint32_t kZoomRatioTag        = 0x0001002f;
constexpr uint32_t kAutoTrackSot        = 0xc00201b7;
constexpr uint32_t kFaceRects           = 0xc0000010;
constexpr uint32_t kFramesBetweenFlush  = 997;
constexpr uint32_t kFramesBetweenEvents = 3;
constexpr size_t kAllowedGrowth         = 1u << 20;
// AddressSanitizer keeps freed memory in quarantine and grows its shadow, so
// its build is judged by LeakSanitizer at exit instead of by resident memory.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kJudgeResidentMemory = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kJudgeResidentMemory = false;
#else
constexpr bool kJudgeResidentMemory = true;
#endif
#else
constexpr bool kJudgeResidentMemory = true;
#endif

struct SoakNode {
    uint32_t instanceId = 0;
    CHIHANDLE handle    = nullptr;
    std::unique_ptr<KivSim::SimImageList> input;
    std::unique_ptr<KivSim::SimImageList> output;
    std::unique_ptr<KivSim::SimRequestDriver> driver;
};

// The node's WARN and ERROR lines: counted, the first few shown. Lower
// levels are not written at all, so the soak measures the node, not the log.
std::atomic<uint64_t> g_nodeWarnings{0};

void CountNodeWarnings(const struct __android_logger_data* data, const char* message)
{
    if (data->priority < ANDROID_LOG_WARN || data->tag == nullptr || std::strcmp(data->tag, "ChiX") != 0) {
        return;
    }
    if (g_nodeWarnings.fetch_add(1) < 10) {
        std::fprintf(stderr, "%s", message);
    }
}

size_t ResidentBytes()
{
    unsigned long pages    = 0;
    unsigned long resident = 0;
    FILE* statm            = std::fopen("/proc/self/statm", "r");
    if (statm == nullptr) {
        return 0;
    }
    if (std::fscanf(statm, "%lu %lu", &pages, &resident) != 2) {
        resident = 0;
    }
    std::fclose(statm);
    return static_cast<size_t>(resident) * static_cast<size_t>(sysconf(_SC_PAGESIZE));
}

KivSim::SimImageShape Shape(uint32_t width, uint32_t height)
{
    KivSim::SimImageShape shape;
    shape.width       = width;
    shape.height      = height;
    shape.stride      = width;
    shape.sliceHeight = height;
    shape.format      = ChiFormatYUV420NV12;
    shape.planes      = 2;
    return shape;
}

// Results as the framework reports them for the analysis image: a face
// rectangle list and a tracked object.
void PostResults(uint32_t frame)
{
    ZqCamera::EventMeta faces;
    faces.tagId       = kFaceRects;
    faces.type        = 1;
    faces.count       = 4;
    const int32_t x   = static_cast<int32_t>(frame % 200);
    faces.int32Values = {x, 40, x + 60, 100};
    SimFramework::PostEvent(SimFramework::MakeMetaEvent(Kiv::KIV_EVENT_METADATA, faces));

    ZqCamera::EventMeta sot;
    sot.tagId       = kAutoTrackSot;
    sot.type        = 3;
    sot.count       = 7;
    sot.int64Values = {1, x, 40, x + 60, 100, 0, 0};
    SimFramework::PostEvent(SimFramework::MakeMetaEvent(Kiv::KIV_EVENT_METADATA_PARTIAL, sot));
    SimFramework::WaitEventsDelivered();
}

class Soak {
public:
    bool Start()
    {
        SimFramework::Reset();
        if (!m_host.LoadNode()) {
            std::fprintf(stderr, "soak: %s\n", m_host.LastError().c_str());
            return false;
        }
        KivSim::SimHost* host = &m_host;
        SimFramework::SetVendorTagLocator([host](const char* section, const char* tag, uint32_t* id) {
            return host->LocateVendorTag(section, tag, id);
        });
        m_session = m_host.CreateSession(kCameraId);
        KivNodeSim::CameraSetup camera;
        camera.cameraId = kCameraId;
        KivNodeSim::PublishCameraConfiguration(m_host, camera);
        KivNodeSim::PublishSensorAndMultiCamera(m_host, camera);

        for (uint32_t instanceId : {256u, 257u, 260u, 259u}) {
            SoakNode node;
            node.instanceId = instanceId;
            KivSim::SimNodeCreateParams params;
            params.instanceId                      = instanceId;
            const KivSim::SimNodeCreateResult made = m_host.CreateNode(m_session, params);
            if (made.result != CDKResultSuccess) {
                std::fprintf(stderr, "soak: instance %u not created (%d)\n", instanceId, made.result);
                return false;
            }
            node.handle                   = made.hNodeSession;
            const KivSim::SimImageShape s = instanceId == 257 ? Shape(320, 240) : Shape(640, 480);
            node.input                    = std::make_unique<KivSim::SimImageList>(s);
            node.output                   = std::make_unique<KivSim::SimImageList>(s);
            node.input->FillPattern(static_cast<uint8_t>(instanceId));
            node.driver = std::make_unique<KivSim::SimRequestDriver>(m_host);
            ChiNodeSetBufferPropertiesInfo properties{};
            properties.size         = sizeof(properties);
            properties.hNodeSession = node.handle;
            properties.format       = ChiFormatYUV420NV12;
            properties.width        = s.width;
            properties.height       = s.height;
            (void)m_host.Callbacks().pSetBufferInfo(&properties);
            if (m_host.StreamOn(node.handle) != CDKResultSuccess) {
                std::fprintf(stderr, "soak: instance %u did not stream on\n", instanceId);
                return false;
            }
            m_nodes.push_back(std::move(node));
        }
        return true;
    }

    // One frame: settings, results of the analysis image, one request per
    // node; then the host and the framework let go of the frame.
    void Frame(uint32_t frame, uint64_t* served, uint64_t* failed)
    {
        if (frame % kFramesBetweenFlush == 0) {
            m_host.SetLastFlushedFrame(m_session, frame - 1, frame - 1);
            for (const SoakNode& node : m_nodes) {
                m_host.FlushAll(node.handle);
            }
        }
        const int64_t timestamp = static_cast<int64_t>(frame) * 33333333;
        const float zoom        = 1.0f;
        m_host.Metadata().Set(kSensorTimestampTag, frame, &timestamp, sizeof(timestamp));
        m_host.Metadata().Set(kZoomRatioTag | ChiTagInputPoolFlag, frame, &zoom, sizeof(zoom));
        if (frame % kFramesBetweenEvents == 0) {
            PostResults(frame);
        }
        for (SoakNode& node : m_nodes) {
            KivSim::SimRequest request(node.handle, frame, frame, {node.input->List()},
                                       {node.output->List()});
            const KivSim::SimRequestOutcome outcome = node.driver->Submit(request);
            if (outcome.state == KivSim::SimRequestState::Served && request.Served()) {
                ++*served;
            } else {
                ++*failed;
                if (*failed <= 10) {
                    std::fprintf(stderr, "soak: instance %u frame %u not served (state %d, result %d)\n",
                                 node.instanceId, frame, static_cast<int>(outcome.state), outcome.result);
                }
            }
        }
        SimFramework::WaitBridgesIdle();
        m_host.Metadata().ReleaseNumber(frame);
        m_host.ClearRecords();
        SimFramework::ClearRecords();
    }

    bool Stop()
    {
        bool clean = true;
        for (const SoakNode& node : m_nodes) {
            clean = m_host.StreamOff(node.handle) == CDKResultSuccess && clean;
            clean = m_host.DestroyNode(node.handle) == CDKResultSuccess && clean;
        }
        m_nodes.clear();
        SimFramework::WaitEventsDelivered();
        SimFramework::SetVendorTagLocator(nullptr);
        return clean;
    }

private:
    KivSim::SimHost m_host;
    CHIHANDLE m_session = nullptr;
    std::vector<SoakNode> m_nodes;
};

} // namespace

int main(int argc, char** argv)
{
    const uint64_t requests = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 1000000;
    const uint64_t frames   = (requests + 3) / 4;
    __android_log_set_minimum_priority(ANDROID_LOG_WARN);
    __android_log_set_logger(&CountNodeWarnings);
    Soak soak;
    if (!soak.Start()) {
        return 1;
    }
    uint64_t served                = 0;
    uint64_t failed                = 0;
    size_t atTenPercent            = 0;
    const auto start               = std::chrono::steady_clock::now();
    const uint64_t tenPercentFrame = frames / 10 == 0 ? 1 : frames / 10;
    for (uint64_t frame = 1; frame <= frames; ++frame) {
        soak.Frame(static_cast<uint32_t>(frame), &served, &failed);
        if (frame == tenPercentFrame) {
            atTenPercent = ResidentBytes();
        }
    }
    const size_t atEnd   = ResidentBytes();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const bool clean     = soak.Stop();

    const long long growth = static_cast<long long>(atEnd) - static_cast<long long>(atTenPercent);
    std::printf("soak: %llu requests in %.1f s (%.0f per second), %llu served, %llu not served\n",
                static_cast<unsigned long long>(served + failed), seconds, (served + failed) / seconds,
                static_cast<unsigned long long>(served), static_cast<unsigned long long>(failed));
    std::printf("soak: %llu node lines at WARN or ERROR (the first ten above)\n",
                static_cast<unsigned long long>(g_nodeWarnings.load()));
    std::printf(
        "soak: resident memory %.2f MiB after 10%%, %.2f MiB at the end, growth %lld KiB (limit %zu KiB)\n",
        atTenPercent / 1048576.0, atEnd / 1048576.0, growth / 1024, kAllowedGrowth / 1024);
    if (!kJudgeResidentMemory) {
        std::printf("soak: resident memory not judged in a sanitizer build\n");
    }
    const bool ok =
        failed == 0 && clean && (!kJudgeResidentMemory || growth <= static_cast<long long>(kAllowedGrowth));
    std::printf("soak: %s\n", ok ? "passed" : "FAILED");
    return ok ? 0 : 1;
}
