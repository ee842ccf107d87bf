// Per-request publication on the small-image instance (257), the node part
// linked in directly with the stand-in host behind the function table:
//   Typical   the event mix of a preview frame: face rectangles, auto-track,
//             SOT, AF (second version), two ordinary tags for the batch.
//   NoEvents  the baseline: a request for which nothing new arrived, which
//             still republishes the four face tags, the stored tracking
//             values and an empty batch.
// The events are put into the node's cache with the clock stopped; what is
// timed is PublishMetaData alone, the stand-in host's copying of every value
// included (a host copies during the call too). Each row runs with every log
// level on (all_logs) and with errors and warnings only, as a phone ships
// (phone_logs); the lines go to a logger that drops them. The request
// benchmark registers these rows after its own and ends its table with
// Typical / NoEvents for each.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <type_traits>
#include <vector>

#include "bench/FigureReporter.h"
#include "bench/PublicationBench.h"
#include "feature/node/KIVNode/KIVNode.h"
#include "feature/node/KIVNode/VendorTagCatalogue.h"
#include "platform/chi/ChiLog.h"
#include "sim/framework/SimFramework.h"
#include "sim/host/SimCameraConfigs.h"
#include "sim/host/SimHost.h"
#include "tests/support/KIVNodeTestPeer.h"

using KivTest::KIVNodeTestPeer;

namespace {

using Kiv::Adapter::Node::KIVNode;
using KivSim::SimFramework;

constexpr uint64_t kRequestId = 4242;

template <typename T> ZqCamera::EventMeta Meta(uint32_t tag, uint32_t type, std::vector<T> values)
{
    ZqCamera::EventMeta meta;
    meta.tagId = tag;
    meta.type  = type;
    meta.count = static_cast<uint32_t>(values.size());
    if constexpr (std::is_same_v<T, int32_t>) {
        meta.int32Values = std::move(values);
    } else if constexpr (std::is_same_v<T, int64_t>) {
        meta.int64Values = std::move(values);
    } else {
        meta.byteValues = std::move(values);
    }
    return meta;
}

std::vector<ZqCamera::EventMeta> TypicalEvents()
{
    std::vector<int32_t> faces(150, 0);
    faces[0] = 2;
    for (size_t i = 3; i < 11; ++i) {
        faces[i] = static_cast<int32_t>(40 + i);
    }
    std::vector<int64_t> track(1443, 0);
    track[0] = 2;
    for (size_t i = 1; i < 25; ++i) {
        track[i] = static_cast<int64_t>(10 + i);
    }
    std::vector<uint8_t> focus(7012, 0);
    return {
        Meta<int32_t>(0xc0000010, 1, faces),
        Meta<int64_t>(0xc00201b5, 3, track),
        Meta<int64_t>(0xc00201b7, 3, {1, 20, 20, 60, 60, 0, 0}),
        Meta<uint8_t>(0xc00201c0, 0, focus),
        Meta<int32_t>(0xc0040019, 1, {1920, 1080}), // "magicMoment.resolution"
        Meta<int32_t>(0xc0040005, 1, {1280, 720}),  // "zqPreviewStreamSize"
    };
}

// One host, one streamed-on node of instance 257, for one benchmark run:
// the request rows before it set up hosts and the framework of their own.
class PublicationSession {
public:
    PublicationSession()
    {
        g_enableChxLogs = ChiLogLevelError | ChiLogLevelWarn;
        SimFramework::Reset();
        Kiv::Adapter::Node::VendorTagCatalogue::SortByInnerId();
        (void)m_host.VendorTags().RegisterCatalogue(KivSim::SimHost::kNodeComponent,
                                                    Kiv::Adapter::Node::VendorTagCatalogue::Info());
        SimFramework::SetVendorTagLocator([this](const char* section, const char* tag, uint32_t* id) {
            return m_host.LocateVendorTag(section, tag, id);
        });
        g_chiNodeInterface = m_host.BuildInterface();
        m_session          = m_host.CreateSession(0);

        KivSim::SimCameraEntry camera;
        camera.activeArray        = {0, 0, 4000, 3000};
        camera.sensorOutputWidth  = 4000;
        camera.sensorOutputHeight = 3000;
        KivSim::PublishPhysicalCameraConfigs(m_host, KivSim::PhysicalCameraConfigsValue({camera}),
                                             {ChiTagUsecasePoolFlag, ChiTagSessionPoolFlag});
        const uint32_t ids[2] = {0, 0};
        SetTag("com.qti.chi.multicamerainfo", "MultiCameraIds", ids, sizeof(ids));
        const uint32_t master = 1;
        SetTag("com.qti.chi.multicamerainfo", "MasterCamera", &master, sizeof(master));
        const uint32_t mask = 1;
        SetTag("com.qti.chi.multicamerainfo", "ActiveCameraMask", &mask, sizeof(mask));
        // The small image was cut from the whole sensor output, without stabilisation.
        std::vector<int32_t> crop(12, 0);
        crop[10] = 4000;
        crop[11] = 3000;
        (void)m_host.SetTagValue("org.quic.camera.ifecropinfo", "AppliedCrop", 0, 0, crop.data(),
                                 crop.size() * sizeof(int32_t));
        const uint32_t eisCorrection = 0;
        m_host.SetUsecaseProperty("UsecasePreviewPathEISCorrection", &eisCorrection, sizeof(eisCorrection));
        const int32_t scene = 0;
        SetTag("com.zentavo.capture.metadata", "cameraSceneMode", &scene, sizeof(scene));

        ChiNodeCreateInfo info = {};
        info.size              = sizeof(info);
        info.hChiSession       = m_session;
        info.nodeInstanceId    = 257;
        (void)KIVNode::CreateKIVNode(&info);
        m_node                   = static_cast<KIVNode*>(info.hNodeSession);
        ChiNodeOnStreamOnInfo on = {};
        on.size                  = sizeof(on);
        on.hNodeSession          = m_node;
        (void)KIVNode::KIVNodeStreamOn(&on);
        (m_node->*KIVNodeTestPeer::m_faceUtil).StartRequest(320, 240);
    }

    ~PublicationSession()
    {
        ChiNodeDestroyInfo info = {};
        info.size               = sizeof(info);
        info.hNodeSession       = m_node;
        (void)KIVNode::DestroyKIVNode(&info);
        g_chiNodeInterface = {};
    }
    PublicationSession(const PublicationSession&)            = delete;
    PublicationSession& operator=(const PublicationSession&) = delete;

    KIVNode& Node() { return *m_node; }

    // Forgets what the last publication left in the host, clock stopped.
    void ForgetPublications()
    {
        m_host.Metadata().ReleaseNumber(kRequestId);
        m_host.ClearRecords();
    }

private:
    void SetTag(const char* section, const char* tag, const void* data, size_t bytes)
    {
        (void)m_host.SetTagValue(section, tag, ChiTagInputPoolFlag, 0, data, bytes);
    }

    KivSim::SimHost m_host;
    CHIHANDLE m_session = nullptr;
    KIVNode* m_node     = nullptr;
};

void Publish(benchmark::State& state, const std::vector<ZqCamera::EventMeta>& events, uint32_t levels)
{
    PublicationSession bench;
    g_enableChxLogs = levels;
    for (auto _ : state) {
        state.PauseTiming();
        bench.ForgetPublications();
        {
            KivLock lock(KIVNodeTestPeer::NodeMutex(bench.Node()));
            for (const ZqCamera::EventMeta& event : events) {
                (bench.Node().*KIVNodeTestPeer::m_metadataCache)->Add(event);
            }
        }
        state.ResumeTiming();
        bench.Node().PublishMetaData(kRequestId);
    }
    g_enableChxLogs = ChiLogAllLevels;
}

constexpr uint32_t kPhoneLogs = ChiLogLevelError | ChiLogLevelWarn;

const struct {
    const char* suffix;
    uint32_t levels;
} kLogSettings[] = {{"all_logs", ChiLogAllLevels}, {"phone_logs", kPhoneLogs}};

} // namespace

namespace Bench {

void RegisterPublicationBenchmarks()
{
    for (const auto& setting : kLogSettings) {
        const uint32_t levels = setting.levels;
        benchmark::RegisterBenchmark(
            (std::string("PublishMetaData/257/Typical/") + setting.suffix).c_str(),
            [levels](benchmark::State& state) { Publish(state, TypicalEvents(), levels); })
            ->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark((std::string("PublishMetaData/257/NoEvents/") + setting.suffix).c_str(),
                                     [levels](benchmark::State& state) { Publish(state, {}, levels); })
            ->Unit(benchmark::kMicrosecond);
    }
}

void PrintPublicationRatio(const std::vector<RunFigures>& runs)
{
    std::map<std::string, double> realTime;
    for (const RunFigures& run : runs) {
        if (run.iteration) {
            realTime[run.name] = run.realTime;
        }
    }
    for (const auto& setting : kLogSettings) {
        auto typical  = realTime.find(std::string("PublishMetaData/257/Typical/") + setting.suffix);
        auto baseline = realTime.find(std::string("PublishMetaData/257/NoEvents/") + setting.suffix);
        if (typical != realTime.end() && baseline != realTime.end() && baseline->second > 0) {
            std::printf(
                "\nPublishMetaData/257 %s: Typical %.2f us, NoEvents %.2f us, Typical / NoEvents %.2f\n",
                setting.suffix, typical->second, baseline->second, typical->second / baseline->second);
        }
    }
}

} // namespace Bench
