#include "tools/kivnode-sim/SessionDriver.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <future>
#include <memory>
#include <set>

#include "sim/framework/SimCallClock.h"
#include "sim/framework/SimFramework.h"
#include "sim/host/SimCameraConfigs.h"
#include "sim/host/SimCameraFrame.h"
#include "sim/host/SimDualCamera.h"
#include "sim/host/SimHost.h"
#include "sim/host/SimImageList.h"
#include "sim/host/SimRequestDriver.h"
#include "sim/host/SimSceneView.h"
#include "tools/kivnode-sim/CameraPlan.h"
#include "tools/kivnode-sim/CameraSetup.h"
#include "tools/kivnode-sim/CatalogueRegistration.h"
#include "tools/kivnode-sim/FootageScene.h"
#include "tools/kivnode-sim/FrameworkScript.h"
#include "tools/kivnode-sim/HostThread.h"
#include "tools/kivnode-sim/InstanceNames.h"
#include "tools/kivnode-sim/PhoneSetup.h"
#include "tools/kivnode-sim/SessionTap.h"
#include "tools/kivnode-sim/StopSignal.h"

namespace KivNodeSim {
namespace {

// Android tags the host sets per request.
constexpr uint32_t kSensorTimestampTag  = 0x000e0010;
constexpr uint32_t kAeTargetFpsRangeTag = 0x00010005;
constexpr const char* kCaptureSection   = "com.zentavo.capture.metadata";
constexpr uint8_t kOutputSentinel       = 0x5a;
// A request that has not come back by then is stuck inside the node.
constexpr std::chrono::seconds kRequestDeadline{20};
constexpr int kMaxRounds = 4;
// Frames whose host values stay in the store after the frame went to the
// sinks: a late framework thread of a timed-out transform may still read them.
constexpr uint32_t kReleaseLag = 2;

KivSim::SimImageShape ShapeFor(const Size& size)
{
    return KivSim::SimImageShape::PaddedNv12(size.width, size.height);
}

// The scene mode the host reports: the session's, unless a fault renumbers it.
int32_t HostSceneMode(const Scenario& s, uint32_t frame)
{
    const int32_t mode = SceneModeAt(s, frame);
    return mode == s.faults.sceneModeRemap.from ? s.faults.sceneModeRemap.to : mode;
}

struct NodeState {
    ScenarioInstance instance;
    CHIHANDLE handle = nullptr;
    std::unique_ptr<KivSim::SimImageList> input;
    std::unique_ptr<KivSim::SimImageList> output;
    std::unique_ptr<KivSim::SimRequestDriver> driver;
    std::unique_ptr<HostThread> thread;
};

// One frame's requests while they are served and until the frame goes to
// the sinks; a deque, so that the records keep their addresses.
struct PendingFrame {
    uint32_t frame = 0;
    std::deque<RequestRecord> requests;
    std::vector<SwitchWrite> switchWrites;
};

// One session. Threads: the calling thread ("host control") sets up, flushes,
// switches streams and tears down, and between frames appends the frame's
// request records and hands completed frames to the sinks; each node's HostThread serves that node's
// requests; the framework's bridge, return and event threads run the FrameworkScript. A request record is
// written by the host thread serving it and, through the tap and under its mutex, by framework threads while
// it is being served; the calling thread reads it only after the frame's requests have all returned. Each
// frame runs in two phases: the analysis node first (its framework results then reach every node's cache),
// then the others side by side on their own threads.
class Session {
public:
    Session(const Scenario& scenario, const SessionOptions& options)
        : m_scenario(scenario), m_options(options), m_plan(PlanCameras(scenario))
    {
        if (options.trace != nullptr && options.trace->IsOpen()) {
            m_trace = std::make_unique<SessionTrace>(*options.trace);
        }
        m_record.scenario = scenario;
    }

    // False when a request never came back; the session must then be abandoned as it is.
    bool Run()
    {
        if (!Setup()) {
            // Nothing was served; the tap lets go of the host and the trace.
            SessionTap::Instance().End(&m_record);
            return true;
        }
        bool streaming = true;
        for (uint32_t frame = 1; frame <= m_scenario.frames; ++frame) {
            if (StopSignal::Requested()) {
                m_record.interrupted = true;
                break;
            }
            for (const StreamCycle& cycle : m_scenario.streamCycles) {
                if (cycle.onBeforeFrame == frame) {
                    SwitchStreams(true);
                    streaming = true;
                }
            }
            if (std::count(m_scenario.flushBeforeFrames.begin(), m_scenario.flushBeforeFrames.end(), frame) !=
                0) {
                Flush(frame);
            }
            if (m_footage && !m_footage->Next()) {
                EndOfFootage(frame);
                break;
            }
            if (!RunFrame(frame)) {
                return false;
            }
            m_record.framesPlayed = frame;
            HandOut(false);
            for (const StreamCycle& cycle : m_scenario.streamCycles) {
                if (cycle.offAfterFrame == frame && streaming) {
                    SwitchStreams(false);
                    streaming = false;
                }
            }
            if (m_options.progress) {
                m_options.progress(frame, m_scenario.frames);
            }
        }
        if (streaming) {
            SwitchStreams(false);
        }
        Teardown();
        return true;
    }

    SessionRecord& Record() { return m_record; }

private:
    bool Setup()
    {
        SessionTap& tap = SessionTap::Instance();
        KivSim::SimFramework::Reset();
        KivSim::SimCallClock::Enable(true);
        m_host = std::make_unique<KivSim::SimHost>();
        m_record.nodePath =
            m_options.nodePath.empty() ? KivSim::SimHost::DefaultNodePath() : m_options.nodePath;
        if (!m_host->OpenNodeLibrary(m_record.nodePath) || !m_host->CallNodeEntry()) {
            m_record.setupError = m_host->LastError();
            m_record.setupFault = SetupFault::Environment;
            return false;
        }
        tap.Begin(m_host.get(), m_host->BuildInterface(), m_trace.get());
        tap.NameThisThread("host control");
        if (!m_host->HandOverInterface(tap.Wrapped())) {
            m_record.setupError = "the node did not take the host's function table";
            m_record.setupFault = SetupFault::Environment;
            return false;
        }
        m_record.setupFault =
            RegisterNodeCatalogue(*m_host, m_scenario.faults.shrunkTagCounts, &m_record.setupError);
        if (m_record.setupFault != SetupFault::None) {
            return false;
        }
        // The tap reads the node's catalogue as the host registered it.
        tap.Begin(m_host.get(), m_host->BuildInterface(), m_trace.get());
        tap.NameThisThread("host control");
        m_record.loaded       = true;
        KivSim::SimHost* host = m_host.get();
        KivSim::SimFramework::SetVendorTagLocator([host](const char* section, const char* tag, uint32_t* id) {
            return host->LocateVendorTag(section, tag, id);
        });
        m_session = m_host->CreateSession(m_scenario.cameraId);
        CameraSetup camera;
        camera.cameraId     = m_scenario.cameraId;
        camera.activeWidth  = m_scenario.sensor.width;
        camera.activeHeight = m_scenario.sensor.height;
        camera.sensorWidth  = m_scenario.sensor.width;
        camera.sensorHeight = m_scenario.sensor.height;
        PublishCameraConfiguration(*m_host, camera);
        PublishSensorAndMultiCamera(*m_host, camera);
        // Capabilities and usecase values of a preview without stabilisation.
        const uint8_t thumbnailFromPreview = 0;
        m_host->SetTagValue("com.zentavo.device.capabilities", "isThumbnailUsePreviewFrame",
                            ChiTagStaticPoolFlag, 0, &thumbnailFromPreview, sizeof(thumbnailFromPreview));
        const int32_t previewEisCorrection = 0;
        m_host->SetUsecaseProperty("UsecasePreviewPathEISCorrection", &previewEisCorrection,
                                   sizeof(previewEisCorrection));
        PublishPhoneSetup(*m_host, m_scenario);

        if (!HasGroundTruth(m_scenario)) {
            m_footage = OpenFootage(m_scenario.scene, &m_record.setupError);
            if (!m_footage) {
                return false;
            }
            m_record.footage = m_footage->Describe();
        }
        m_framework = std::make_unique<FrameworkScript>(m_scenario, *m_host);
        if (m_scenario.detector == DetectorKind::Footage) {
            m_analyser = FootageAnalyser::Create(m_scenario, &m_record.setupError);
            if (!m_analyser) {
                return false;
            }
            m_framework->SetFootageAnalyser(m_analyser.get());
        }
        m_framework->Install();
        for (uint32_t instance : m_scenario.faults.bridgeInitFails) {
            KivSim::SimFramework::SetInitBridgeResult(instance, false);
        }

        const Clock start = tap.Now();
        for (const ScenarioInstance& instance : m_scenario.instances) {
            auto node      = std::make_unique<NodeState>();
            node->instance = instance;
            KivSim::SimNodeCreateParams params;
            params.instanceId                      = instance.id;
            const KivSim::SimNodeCreateResult made = m_host->CreateNode(m_session, params);
            m_record.createResults[instance.id]    = made.result;
            if (made.result != CDKResultSuccess) {
                continue;
            }
            node->handle    = made.hNodeSession;
            const Size size = instance.role == InstanceRole::Analysis  ? m_scenario.analysis
                              : instance.role == InstanceRole::Capture ? m_scenario.sensor
                                                                       : m_scenario.preview;
            node->input     = std::make_unique<KivSim::SimImageList>(ShapeFor(size));
            node->output    = std::make_unique<KivSim::SimImageList>(ShapeFor(size));
            node->driver    = std::make_unique<KivSim::SimRequestDriver>(*m_host);
            node->thread    = std::make_unique<HostThread>("host " + std::to_string(instance.id));
            SetBufferProperties(*node, size);
            m_nodes.push_back(std::move(node));
        }
        tap.Span("host control", "create nodes and negotiate buffers", "host", start, tap.Now());
        SwitchStreams(true);
        return true;
    }

    void SetBufferProperties(NodeState& node, const Size& size)
    {
        if (m_host->Callbacks().pSetBufferInfo == nullptr) {
            return;
        }
        ChiNodeSetBufferPropertiesInfo info{};
        info.size         = sizeof(info);
        info.hNodeSession = node.handle;
        info.format       = ChiFormatYUV420NV12;
        info.width        = size.width;
        info.height       = size.height;
        m_host->Callbacks().pSetBufferInfo(&info);
    }

    void SwitchStreams(bool on)
    {
        SessionTap& tap   = SessionTap::Instance();
        const Clock start = tap.Now();
        for (const auto& node : m_nodes) {
            if (on) {
                m_host->StreamOn(node->handle);
            } else {
                m_host->StreamOff(node->handle);
            }
        }
        tap.Span("host control", on ? "stream on" : "stream off", "host", start, tap.Now());
    }

    void Flush(uint32_t frame)
    {
        SessionTap& tap   = SessionTap::Instance();
        const Clock start = tap.Now();
        // Nothing is in flight between frames; the host reports the last frame it let go.
        m_host->SetLastFlushedFrame(m_session, frame - 1, frame - 1);
        const std::vector<uint32_t>& skipped = m_scenario.faults.flushSkips;
        for (const auto& node : m_nodes) {
            if (std::find(skipped.begin(), skipped.end(), node->instance.id) == skipped.end()) {
                m_host->FlushAll(node->handle);
            }
        }
        tap.Span("host control", "flush all", "host", start, tap.Now(), {{"before frame", frame}});
        tap.Mark("host control", "flush", start);
    }

    void PublishFrameSettings(uint32_t frame)
    {
        const int32_t scene = HostSceneMode(m_scenario, frame);
        m_host->SetTagValue(kCaptureSection, "cameraSceneMode", ChiTagInputPoolFlag, frame, &scene,
                            sizeof(scene));
        const int32_t fpsRange[2] = {static_cast<int32_t>(m_scenario.fps),
                                     static_cast<int32_t>(m_scenario.fps)};
        m_host->Metadata().Set(kAeTargetFpsRangeTag | ChiTagInputPoolFlag, frame, fpsRange, sizeof(fpsRange));
        const int64_t timeIndex = frame;
        m_host->SetTagValue(kCaptureSection, "timeIndex", ChiTagInputPoolFlag, frame, &timeIndex,
                            sizeof(timeIndex));
        // One camera, or the pair's master: what the camera reports for the frame.
        const KivSim::SimCameraFrame camera = CameraFrame(frame);
        PublishCameraFrame(*m_host, frame, camera, CameraRequest(camera, camera.master));
        if (camera.secondRunning) {
            const uint64_t second = SecondCameraRequestId(frame);
            // The other camera's request carries the frame's settings under its own request id.
            m_host->SetTagValue(kCaptureSection, "cameraSceneMode", ChiTagInputPoolFlag, second, &scene,
                                sizeof(scene));
            m_host->Metadata().Set(kAeTargetFpsRangeTag | ChiTagInputPoolFlag, second, fpsRange,
                                   sizeof(fpsRange));
            m_host->SetTagValue(kCaptureSection, "timeIndex", ChiTagInputPoolFlag, second, &timeIndex,
                                sizeof(timeIndex));
            PublishCameraFrame(*m_host, second, camera, CameraRequest(camera, camera.second));
        }
        // No dissolve, no urgent-capture skip: what a preview sets on every request.
        const int32_t noDissolve   = 0;
        const uint8_t noUrgentSkip = 0;
        m_host->SetTagValue(kCaptureSection, "enableDissolve", ChiTagInputPoolFlag, frame, &noDissolve,
                            sizeof(noDissolve));
        m_host->SetTagValue(kCaptureSection, "urgentcap-skip", ChiTagInputPoolFlag, frame, &noUrgentSkip,
                            sizeof(noUrgentSkip));
        if (const CaptureRequest* capture = CaptureAt(m_scenario, frame)) {
            m_host->SetTagValue(kCaptureSection, "zq-jpeg-filename", ChiTagInputPoolFlag, frame,
                                capture->jpegName.c_str(), capture->jpegName.size() + 1);
        }
        m_timestampSet = false;
    }

    // The sensor timestamp arrives after the node first asked for it.
    void PublishTimestamp(uint32_t frame)
    {
        std::lock_guard<std::mutex> lock(m_timestampMutex);
        if (m_timestampSet) {
            return;
        }
        const int64_t timestamp = static_cast<int64_t>(frame) * 1000000000LL / m_scenario.fps;
        m_host->Metadata().Set(kSensorTimestampTag, frame, &timestamp, sizeof(timestamp));
        m_timestampSet = true;
    }

    void SetTouch(const TouchRequest* touch)
    {
        const uint32_t tag = m_host->TagId(kCaptureSection, "tryTrackObj");
        if (touch == nullptr) {
            m_host->Metadata().Erase(tag | ChiTagSessionPoolFlag, 0);
            return;
        }
        const int64_t dx        = m_scenario.faults.touchOffsetX;
        const int64_t dy        = m_scenario.faults.touchOffsetY;
        const int64_t values[8] = {1,
                                   0,
                                   touch->region.left + dx,
                                   touch->region.top + dy,
                                   touch->region.right + dx,
                                   touch->region.bottom + dy,
                                   0,
                                   0};
        m_host->Metadata().Set(tag | ChiTagSessionPoolFlag, 0, values, sizeof(values));
    }

    // The frame's camera values as the host reports them, faults included.
    KivSim::SimCameraFrame CameraFrame(uint32_t frame) const
    {
        KivSim::SimCameraFrame camera = CameraFrameOf(m_plan, frame);
        if (m_scenario.faults.switchFlagDropped) {
            camera.switchFlag = 0;
        }
        return camera;
    }

    KivSim::SimCameraRequest CameraRequest(const KivSim::SimCameraFrame& camera, uint32_t cameraId) const
    {
        KivSim::SimCameraRequest request;
        request.cameraId = cameraId;
        request.master   = cameraId == camera.master || m_scenario.faults.secondCameraAsMaster;
        if (m_scenario.cameras == CameraRig::Dual) {
            request.streamCrop = true;
            request.sensorMode = KivSim::SimDualCamera::SensorModeOf(camera.master);
        } else {
            request.sensorMode =
                KivSim::SensorModeInfoValue(0, m_scenario.sensor.width, m_scenario.sensor.height);
        }
        return request;
    }

    // Footage that ends before the scenario does, or cannot be read on: the
    // session ends with the last frame played, and the record's scenario
    // keeps only what happened up to there.
    void EndOfFootage(uint32_t frame)
    {
        if (!m_footage->Error().empty()) {
            m_record.footageError = m_footage->Error();
        }
        Scenario& played = m_record.scenario;
        played.frames    = frame - 1;
        auto after       = [&played](uint32_t f) { return f > played.frames; };
        played.touches.erase(std::remove_if(played.touches.begin(), played.touches.end(),
                                            [&](const TouchRequest& t) { return after(t.frame); }),
                             played.touches.end());
        played.captures.erase(std::remove_if(played.captures.begin(), played.captures.end(),
                                             [&](const CaptureRequest& c) { return after(c.frame); }),
                              played.captures.end());
        played.flushBeforeFrames.erase(
            std::remove_if(played.flushBeforeFrames.begin(), played.flushBeforeFrames.end(), after),
            played.flushBeforeFrames.end());
        played.slowAnalysisFrames.erase(
            std::remove_if(played.slowAnalysisFrames.begin(), played.slowAnalysisFrames.end(), after),
            played.slowAnalysisFrames.end());
    }

    void Render(NodeState& node, const RequestRecord& record)
    {
        if (m_footage) {
            m_footage->Render(*node.input);
            std::memset(node.output->Plane(0, 0), kOutputSentinel, node.output->PlaneSize(0));
            return;
        }
        const KivSim::SimCameraFrame camera = CameraFrameOf(m_plan, record.frame);
        KivSim::SimSceneView::Render(*node.input, SceneObjectsAt(m_scenario, record.frame),
                                     record.secondCamera ? camera.secondView : camera.masterView,
                                     record.frame);
        std::memset(node.output->Plane(0, 0), kOutputSentinel, node.output->PlaneSize(0));
    }

    void Serve(NodeState& node, RequestRecord& record)
    {
        SessionTap& tap = SessionTap::Instance();
        Render(node, record);
        record.inputDigest       = Digest(node.input->Plane(0, 0), node.input->PlaneSize(0));
        const uint32_t requestId = record.secondCamera ? SecondCameraRequestId(record.frame) : record.frame;
        KivSim::SimRequest request(node.handle, record.frame, requestId, {node.input->List()},
                                   {node.output->List()});
        record.sent       = true;
        record.hostThread = node.thread->Name();
        tap.SetCurrentRequest(&record);
        record.start = tap.Now();
        KivSim::SimRequestOutcome outcome;
        for (int round = 0; round < kMaxRounds; ++round) {
            const Clock start = tap.Now();
            outcome           = round == 0 ? node.driver->Submit(request) : node.driver->Resume(request);
            const Clock end   = tap.Now();
            {
                KivLock lock(tap.Mutex());
                for (const KivSim::SimProcessCall& call : outcome.calls) {
                    record.calls.push_back(ProcessCall{call.sequenceIn, call.sequenceOut, call.count,
                                                       call.sequential, call.result, start, end});
                    record.insideNode += call.insideNs;
                    record.insideNodeCpu += call.insideCpuNs;
                    record.standInTime += call.standInNs;
                }
            }
            const bool last = outcome.state != KivSim::SimRequestState::WaitingForProperty;
            tap.Span(
                record.hostThread, last ? "process request" : "dependency call", "request", start, end,
                {{"frame", record.frame}, {"instance", record.instance}, {"calls", outcome.calls.size()}});
            if (last) {
                break;
            }
            PublishTimestamp(record.frame);
        }
        record.end = tap.Now();
        tap.SetCurrentRequest(nullptr);
        {
            KivLock lock(tap.Mutex());
            record.state       = outcome.state;
            record.servedCount = request.Served() ? 1 : 0;
            record.bypassSet   = request.Bypass().isBypassNeeded != 0;
            record.outputMatchesInput =
                std::memcmp(node.output->Plane(0, 0), node.input->Plane(0, 0), node.input->PlaneSize(0)) == 0;
        }
        tap.Served(record);
    }

    bool Wait(std::vector<std::pair<std::future<void>, RequestRecord*>>& jobs)
    {
        const auto deadline = std::chrono::steady_clock::now() + kRequestDeadline;
        for (auto& job : jobs) {
            if (job.first.wait_until(deadline) != std::future_status::ready) {
                m_record.aborted     = true;
                m_record.abortReason = "instance " + std::to_string(job.second->instance) + ", frame " +
                                       std::to_string(job.second->frame) +
                                       ": the process call did not return within " +
                                       std::to_string(kRequestDeadline.count()) + " s";
                return false;
            }
        }
        return true;
    }

    bool RunFrame(uint32_t frame)
    {
        PublishFrameSettings(frame);
        const TouchRequest* touch = nullptr;
        for (const TouchRequest& t : m_scenario.touches) {
            if (t.frame == frame) {
                touch = &t;
            }
        }
        m_pending.emplace_back();
        PendingFrame& pending = m_pending.back();
        pending.frame         = frame;
        // The analysis node first: what the framework finds in the small image
        // is then cached in every node before their requests of this frame.
        for (int phase = 0; phase < 2; ++phase) {
            if (phase == 0 && touch != nullptr) {
                SetTouch(touch);
            }
            std::vector<std::pair<std::future<void>, RequestRecord*>> jobs;
            for (const auto& node : m_nodes) {
                const bool analysis = node->instance.role == InstanceRole::Analysis;
                if (analysis != (phase == 0) || !SendsRequest(m_scenario, node->instance, frame)) {
                    continue;
                }
                // On a transition frame the analysis node also gets the other camera's small image.
                const bool second = analysis && CameraFrameOf(m_plan, frame).secondRunning;
                for (int camera = 0; camera < (second ? 2 : 1); ++camera) {
                    pending.requests.emplace_back();
                    RequestRecord* record = &pending.requests.back();
                    record->instance      = node->instance.id;
                    record->frame         = frame;
                    record->secondCamera  = camera == 1;
                    record->camera        = record->secondCamera ? CameraFrameOf(m_plan, frame).second
                                                                 : CameraFrameOf(m_plan, frame).master;
                    if (Dropped(node->instance.id, frame)) {
                        record->path = RequestPath::NotSent;
                        continue;
                    }
                    NodeState* state = node.get();
                    jobs.emplace_back(state->thread->Post([this, state, record] { Serve(*state, *record); }),
                                      record);
                }
            }
            if (!Wait(jobs)) {
                return false;
            }
            if (phase == 0 && touch != nullptr) {
                SetTouch(nullptr);
            }
        }
        // The switch writes first: counting the transforms forgets the framework's records.
        NoteCameraSwitchWrites(pending);
        CountTransforms(pending);
        return true;
    }

    // Hands the completed frames to the sinks, oldest first. A frame whose
    // analysis transform the framework has not finished yet (one that timed
    // out) waits for it, and so do the frames after it; at the end
    // (`final`) every frame goes.
    void HandOut(bool final)
    {
        SessionTap& tap = SessionTap::Instance();
        while (!m_pending.empty()) {
            PendingFrame& pending = m_pending.front();
            CompletedFrame done;
            done.frame      = pending.frame;
            done.analysis   = m_framework->TakeAnalysisOf(pending.frame);
            done.masterView = CameraFrameOf(m_plan, pending.frame).masterView;
            const bool awaitsAnalysis =
                std::any_of(pending.requests.begin(), pending.requests.end(), [](const RequestRecord& r) {
                    return r.instance == kAnalysisInstance && r.transforms > 0;
                });
            if (!done.analysis && awaitsAnalysis && !final) {
                return;
            }
            for (RequestRecord& request : pending.requests) {
                // Only a monitored transform can time out; the tap notes the frame, not the node.
                const bool timedOut = request.monitored && tap.ReportedTimeout(request.frame);
                done.rows.push_back(MakeFrameRow(m_scenario, request, timedOut));
                done.requests.push_back(std::move(request));
            }
            done.switchWrites = std::move(pending.switchWrites);
            m_pending.pop_front();
            done.unattributed = tap.TakeUnattributed();
            for (FrameSink* sink : m_options.sinks) {
                sink->OnFrame(done);
            }
            if (done.frame > kReleaseLag) {
                // The tap took what the tool needs of these requests as they were served.
                m_host->ReleaseThrough(done.frame - kReleaseLag);
            }
        }
    }

    // What the preview nodes wrote into the framework's database about the
    // camera switch while serving this frame.
    void NoteCameraSwitchWrites(PendingFrame& pending)
    {
        std::shared_ptr<KivSim::SimDatabase> database =
            KivSim::SimFramework::Database(static_cast<int32_t>(m_scenario.cameraId));
        for (const KivSim::SimDatabase::Write& write : database->Writes()) {
            if (IsCameraSwitchKey(write.key) && write.bytes.size() >= sizeof(int32_t)) {
                int32_t value = 0;
                std::memcpy(&value, write.bytes.data(), sizeof(value));
                pending.switchWrites.push_back({pending.frame, write.key, value});
            }
        }
        database->ClearWrites();
    }

    bool Dropped(uint32_t instance, uint32_t frame) const
    {
        for (const DroppedRequest& d : m_scenario.faults.droppedRequests) {
            if (d.instance == instance && d.frame == frame) {
                return true;
            }
        }
        return false;
    }

    void Teardown()
    {
        SessionTap& tap = SessionTap::Instance();
        KivSim::SimFramework::WaitBridgesIdle();
        KivSim::SimFramework::WaitEventsDelivered();
        const Clock start = tap.Now();
        for (const auto& node : m_nodes) {
            node->thread.reset();
            m_record.destroyResults[node->instance.id] = m_host->DestroyNode(node->handle);
        }
        tap.Span("host control", "destroy nodes", "host", start, tap.Now());
        m_framework->Uninstall();
        HandOut(true);
        KivSim::SimFramework::SetVendorTagLocator(nullptr);
        KivSim::SimCallClock::Enable(false);
        m_record.duration = tap.Now();
        tap.End(&m_record);
    }

    // The path each request of the frame took. The bridge notes a transform
    // when it is called, so a frame's are all there once its requests returned;
    // the framework's records are then forgotten, taken.
    void CountTransforms(PendingFrame& pending)
    {
        std::map<std::pair<uint32_t, uint32_t>, uint32_t> transforms; // by instance and request number
        for (const KivSim::BridgeRecord& bridge : KivSim::SimFramework::Bridges()) {
            for (const KivSim::BridgeCall& call : bridge.calls) {
                if (call.op == KivSim::BridgeCall::Op::Transform && call.result) {
                    ++transforms[{bridge.instanceId, static_cast<uint32_t>(call.arg)}];
                }
            }
        }
        KivSim::SimFramework::ClearRecords();
        for (RequestRecord& request : pending.requests) {
            const uint32_t number =
                request.secondCamera ? SecondCameraRequestId(request.frame) : request.frame;
            request.transforms = transforms[{request.instance, number}];
            if (!request.sent) {
                request.path = RequestPath::NotSent;
            } else if (request.state == KivSim::SimRequestState::Failed) {
                request.path = RequestPath::Refused;
            } else if (request.state != KivSim::SimRequestState::Served) {
                request.path = RequestPath::Unserved;
            } else if (request.transforms > 0) {
                request.path = RequestPath::Framework;
            } else if (request.bypassSet) {
                request.path = RequestPath::Bypass;
            } else if (request.outputMatchesInput) {
                request.path = RequestPath::Copy;
            } else {
                request.path = RequestPath::Skipped;
            }
        }
    }

    const Scenario& m_scenario;
    const SessionOptions& m_options;
    const CameraPlan m_plan;
    SessionRecord m_record;
    std::unique_ptr<SessionTrace> m_trace; // the tap writes to it between Begin and End
    std::unique_ptr<KivSim::SimHost> m_host;
    CHIHANDLE m_session = nullptr;
    std::unique_ptr<KivSim::SimSceneSource> m_footage; // footage sessions only
    std::unique_ptr<FootageAnalyser> m_analyser;       // the footage detector, lent to m_framework
    std::unique_ptr<FrameworkScript> m_framework;
    std::vector<std::unique_ptr<NodeState>> m_nodes;
    std::deque<PendingFrame> m_pending; // served, not yet handed out; oldest first
    std::mutex m_timestampMutex;
    bool m_timestampSet = false; // guarded by m_timestampMutex
};

} // namespace

uint64_t Digest(const uint8_t* data, size_t bytes, uint64_t seed)
{
    uint64_t hash = 0xcbf29ce484222325ull ^ seed;
    size_t i      = 0;
    for (; i + 8 <= bytes; i += 8) {
        uint64_t word = 0;
        std::memcpy(&word, data + i, 8);
        hash = (hash ^ word) * 0x100000001b3ull;
        hash ^= hash >> 29;
    }
    for (; i < bytes; ++i) {
        hash = (hash ^ data[i]) * 0x100000001b3ull;
    }
    return hash;
}

SessionRecord RunSession(const Scenario& scenario, const SessionOptions& options)
{
    auto session = std::make_unique<Session>(scenario, options);
    SessionRecord record;
    if (!session->Run()) {
        // A host thread is stuck inside the node: nothing of the session can be
        // torn down safely, so it is left as it is and only its record is taken.
        KivSim::SimCallClock::Enable(false);
        record = session->Record();
        SessionTap::Instance().End(&record);
        (void)session.release();
    } else {
        record = std::move(session->Record());
    }
    for (FrameSink* sink : options.sinks) {
        sink->OnEnd(record);
    }
    return record;
}

} // namespace KivNodeSim
