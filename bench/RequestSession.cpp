#include "bench/RequestSession.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/android/Android.h"
#include "platform/kiv/Event.h"
#include "sim/framework/SimCameraBuffer.h"
#include "sim/framework/SimDetector.h"
#include "sim/framework/SimFramework.h"
#include "sim/framework/SimTimeline.h"

extern "C" void ChiNodeEntry(ChiNodeCallbacks* pNodeCallbacks);

namespace Bench {
namespace {

constexpr uint32_t kCameraId        = 3;
// Frame number and request id differ, so a value stored under one is not found under the other;
// SetPreviewRequestValues therefore stores under both.
constexpr uint64_t kFrame           = 100;
constexpr uint32_t kRequestId       = 1100;
// The tag an in-session Serve erases and writes back to make the request wait once.
constexpr uint32_t kTimestamp       = 0xE0010;
constexpr const char* kCapture      = "com.zentavo.capture.metadata";
constexpr const char* kMultiCamera  = "com.qti.chi.multicamerainfo";
constexpr uint32_t kBareBridge      = 299;
constexpr uint32_t kStatIppInstance = 257;

} // namespace

void DropLine(const struct __android_logger_data*, const char*) {}

RequestSession::RequestSession(uint32_t instanceId, uint32_t nodeFlags, const KivSim::SimImageShape& shape,
                               bool asInSession, bool outputFromFramework)
    : m_instanceId(instanceId), m_asInSession(asInSession), m_outputFromFramework(outputFromFramework),
      m_input(shape), m_output(shape)
{
    // Clears transform scripts and callbacks left by an earlier session before this one registers
    // its own.
    KivSim::SimFramework::Reset();
    m_host = std::make_unique<KivSim::SimHost>();
    if (!m_host->UseNodeEntry(&ChiNodeEntry)) {
        std::fprintf(stderr, "node: %s\n", m_host->LastError().c_str());
        std::abort();
    }
    KivSim::SimHost* raw = m_host.get();
    // The lambda does not own the host, so the locator must not be used once the destructor has
    // released m_host.
    KivSim::SimFramework::SetVendorTagLocator([raw](const char* section, const char* tag, uint32_t* id) {
        return raw->LocateVendorTag(section, tag, id);
    });
    m_session = m_host->CreateSession(kCameraId);
    KivSim::SimNodeCreateParams params;
    params.instanceId = instanceId;
    params.nodeFlags  = nodeFlags;
    m_node            = m_host->CreateNode(m_session, params).hNodeSession;
    // Without a started node there is nothing to measure, so setup ends the process instead of
    // reporting an error.
    if (m_node == nullptr || m_host->StreamOn(m_node) != CDKResultSuccess) {
        std::abort();
    }
    m_input.FillPattern(3);
    // The request is given the list handles of m_input and m_output. Both are declared before
    // m_request and so are destroyed after it.
    m_request = std::make_unique<KivSim::SimRequest>(m_node, kFrame, kRequestId,
                                                     std::vector<CHINODEBUFFERHANDLE>{m_input.List()},
                                                     std::vector<CHINODEBUFFERHANDLE>{m_output.List()});
    m_driver  = std::make_unique<KivSim::SimRequestDriver>(*m_host);
    // In a session the last flush lies frames back: the node asks to run after its previous request.
    m_host->SetLastFlushedFrame(m_session, asInSession ? 0 : kFrame - 1);
    // Must come before SetRequestValues, which writes both members: the frame rate pair becomes
    // {30, 30} instead of {30, 60}, and the scene mode is stored at all only because it is no
    // longer INT32_MIN.
    if (asInSession && instanceId == kStatIppInstance) {
        m_sceneMode = 0;
        m_maxFps    = 30;
        ReportAutoTrack();
    }
    SetCameraValues();
    SetRequestValues();

    // The same transform is registered twice, once under the node's instance id and once for the
    // bare bridge, so that both sides pay for the same framework work.
    if (outputFromFramework) {
        KivSim::SimFramework::SetTransformScript(instanceId, WriteOutput());
        KivSim::SimFramework::SetTransformScript(kBareBridge, WriteOutput());
        m_bareOutputFrame =
            std::make_shared<ZqCamera::FrameImpl>(std::vector<std::shared_ptr<ZqCamera::ICameraBuffer>>{
                ZqCamera::CameraBufferConvert::ConvertChiImageListToCameraBuffer(m_output.List(),
                                                                                 "Unknown")});
        // The callback keeps this, so the session has to stay alive for as long as the bridge may
        // ask for an output.
        m_bare.RegisterGetBufferCbKiv(kBareBridge, [this] { return BareOutput(); });
    } else {
        // A null frame tells the bridge that there is no output to fill.
        m_bare.RegisterGetBufferCbKiv(kBareBridge, [] { return std::shared_ptr<ZqCamera::Frame>(); });
    }
    m_bare.RegisterProccessCb(kBareBridge, [](std::shared_ptr<ZqCamera::Frame>) {});
    m_bare.InitBridge(kBareBridge, kCameraId);
    m_bare.StartBridge(kBareBridge);
    m_bareFrame = std::make_shared<ZqCamera::FrameImpl>(std::vector<std::shared_ptr<ZqCamera::ICameraBuffer>>{
        ZqCamera::CameraBufferConvert::ConvertChiImageListToCameraBuffer(m_input.List(), "Unknown")});
    m_bareFrame->SetFrameNumber(static_cast<int>(kRequestId));
    // Allocated once here and reused by each replay. Bare also takes a non-null m_bareTiny as the
    // sign to copy the input rather than wrap it.
    if (m_instanceId == kStatIppInstance) {
        m_bareTiny = ZqCamera::CameraBufferConvert::ChiImageToNewBuffer(m_input.List(), "STAT_IPP");
    }
    m_hostTable = m_host->BuildInterface();
    // Comes last because it serves real requests and needs the node, the driver and all stored
    // values in place.
    Record();
}

// The driver was built on a reference to the host, so it goes first. The framework is reset after
// both are gone.
RequestSession::~RequestSession()
{
    m_driver.reset();
    m_host.reset();
    KivSim::SimFramework::Reset();
}

// Writes all request values again, not just the mode. INT32_MIN means "not set": nothing is
// written for it, and a mode stored earlier stays. The recorded calls are not renewed.
void RequestSession::SetSceneMode(int32_t mode)
{
    m_sceneMode = mode;
    SetRequestValues();
}

// A ready request is served by one Submit. In a session Submit must stop at the missing timestamp
// and Resume must finish the request, and the result is the sum of both timings. Any other outcome
// aborts in Expect.
Spent RequestSession::Serve()
{
    m_toolOwnNs = 0;
    if (!m_asInSession) {
        return Timed([this] { Expect(m_driver->Submit(*m_request), KivSim::SimRequestState::Served); });
    }
    // SetRequestValues and the previous Serve both leave the timestamp stored; unless it is
    // erased, the request would have nothing to wait for.
    m_host->Metadata().Erase(kTimestamp, kFrame);
    Spent spent =
        Timed([this] { Expect(m_driver->Submit(*m_request), KivSim::SimRequestState::WaitingForProperty); });
    // Written between the two timed parts, so its cost is not counted, and the store ends up as it
    // was before the call.
    m_host->Metadata().SetValue<int64_t>(kTimestamp, kFrame, 33000000);
    spent += Timed([this] { Expect(m_driver->Resume(*m_request), KivSim::SimRequestState::Served); });
    return spent;
}

void RequestSession::Bare()
{
    for (size_t i = 0; i < m_calls.processCalls; ++i) {
        ChiFlushInfo flush{};
        m_hostTable.pGetFlushInfo(m_session, &flush);
    }
    // Each recorded read becomes a call of its own with one tag, even where the node listed
    // several tags together. The recorded op picks the table entry, and the recorded number may be
    // a frame number or a request id.
    for (const CallList::Read& read : m_calls.reads) {
        uint32_t tag = read.tag;
        ChiTagData data{};
        data.requestId = read.number;
        uint32_t extra = 0;
        ChiMetadataInfo info{};
        info.size         = sizeof(info);
        info.hChiSession  = m_session;
        info.tagNum       = 1;
        info.pTagList     = &tag;
        info.pTagData     = &data;
        info.metadataType = ChiMetadataDynamic;
        info.pPrivData    = &extra;
        (read.op == KivSim::SimMetadataStore::ReadOp::DataList ? m_hostTable.pGetDataList
                                                               : m_hostTable.pGetMetadata)(&info);
        benchmark::DoNotOptimize(data.pData);
    }
    for (const auto& lookup : m_calls.lookups) {
        ChiVendorTagBaseInfo query{};
        query.size           = sizeof(query);
        query.pComponentName = lookup.first.c_str();
        query.pTagName       = lookup.second.c_str();
        m_hostTable.pGetVendorTagBase(&query);
    }
    for (uint32_t listed : m_calls.setMetadataTagCounts) {
        // On the stack, so that the replay itself allocates nothing.
        constexpr uint32_t kMaxTags = 64;
        // Keeps the index inside the two arrays: 5 listed tags give 5, 80 would give 64.
        const uint32_t count        = std::min(listed, kMaxTags);
        uint32_t tags[kMaxTags];
        ChiTagData data[kMaxTags];
        uint32_t size[2] = {m_input.Shape().width, m_input.Shape().height};
        // Only the number of tags follows the recording. Each entry repeats the same tag and the
        // input's width and height; dataSize is 2 because it counts the values, not their 8 bytes.
        for (uint32_t i = 0; i < count; ++i) {
            tags[i]           = m_tinySizeTag;
            data[i]           = ChiTagData{};
            data[i].size      = sizeof(ChiTagData);
            data[i].requestId = kRequestId;
            data[i].pData     = size;
            data[i].dataSize  = 2;
        }
        ChiMetadataInfo info{};
        info.size        = sizeof(info);
        info.hChiSession = m_session;
        info.tagNum      = count;
        info.pTagList    = tags;
        info.pTagData    = data;
        m_hostTable.pSetMetadata(&info);
    }
    for (size_t i = 0; i < m_calls.cacheOps; ++i) {
        m_hostTable.pCacheOps(m_input.List(), 1, 0);
    }
    // Record does not collect these framework calls, so they are made once per replay, whatever
    // m_calls holds.
    Kiv::Adapter::CSVE::CSVEPlatformImpl::GetInstance()->UpdateCameraFrameInfo(kRequestId);
    benchmark::DoNotOptimize(
        Kiv::Adapter::Common::KIVCapability::GetInstance()->IsKivCapbilitySupported(kCameraId));
    std::shared_ptr<QvKiv::IDatabaseProxy> db =
        Kiv::Adapter::Common::KIVProxy::GetInstance()->GetDatabaseProxy(kCameraId);
    // Only the key was recorded, so each write goes out as SetInt32 with the value 1, whichever
    // setter the node used.
    for (uint32_t key : m_calls.databaseWrites) {
        db->SetInt32(key, 1);
    }
    for (uint32_t key : m_calls.databaseReads) {
        uint8_t byte = 0;
        db->GetByte(key, &byte);
    }
    // The framework's input conversion the node asks for: a copy into a
    // pooled small buffer on StatIpp, a camera buffer around the input
    // elsewhere.
    if (m_bareTiny != nullptr) {
        benchmark::DoNotOptimize(
            ZqCamera::CameraBufferConvert::CopyImageToTinyBuffer(m_input.List(), m_bareTiny));
    } else {
        benchmark::DoNotOptimize(
            ZqCamera::CameraBufferConvert::ConvertChiImageListToCameraBuffer(m_input.List(), "Unknown"));
    }
    // The frame was wrapped in the constructor and is reused, so this step costs only the bridge's
    // own work.
    m_bare.SetFrameInfo(Kiv::Adapter::Node::FrameInfo{kRequestId, 1});
    m_bare.TransformFrame(kBareBridge, m_bareFrame);
}

// Releasing the number drops what is stored under the request id, so the values must be written
// again afterwards, not before. Camera values are stored under number 0 and are left alone. The
// final wait lets running transforms finish before the next turn.
void RequestSession::Forget()
{
    m_host->ClearRecords();
    m_host->Metadata().ReleaseNumber(kRequestId);
    SetRequestValues();
    KivSim::SimFramework::WaitBridgesIdle();
}

// A request that ends in another state did different work, so its time would mislead; the process
// is aborted instead.
void RequestSession::Expect(const KivSim::SimRequestOutcome& outcome, KivSim::SimRequestState state)
{
    if (outcome.state != state) {
        std::abort();
    }
    // Serve does not reset this count; Record does so before the run it counts.
    m_lastCalls += outcome.calls.size();
    for (const KivSim::SimProcessCall& call : outcome.calls) {
        m_toolOwnNs += call.insideCpuNs - call.standInNs;
    }
}

void RequestSession::ReportAutoTrack()
{
    KivSim::TransformScript script;
    // About what the session's framework takes to look at the small image
    // (transform_ms of the tool's --frames rows): long enough that the host
    // thread's monitored wait really sleeps, as it does in the session.
    script.processingTime = std::chrono::microseconds(150);
    script.returnFrame    = KivSim::TransformScript::Return::Input;
    // Both events carry the same 40 by 40 box, the face event first.
    script.action         = [](KivSim::TransformContext&) {
        KivSim::SimDetection box;
        box.left   = 60;
        box.top    = 40;
        box.right  = 100;
        box.bottom = 80;
        KivSim::SimFramework::DeliverEvent(KivSim::SimFramework::MakeMetaEvent(
                    Kiv::KIV_EVENT_METADATA, KivSim::SimDetector::FaceRectsEvent({box})));
        KivSim::SimFramework::DeliverEvent(KivSim::SimFramework::MakeMetaEvent(
                    Kiv::KIV_EVENT_METADATA, KivSim::SimDetector::AutoTrackEvent(box, 7, 2)));
    };
    KivSim::SimFramework::SetTransformScript(kStatIppInstance, std::move(script));
}

KivSim::TransformScript RequestSession::WriteOutput()
{
    KivSim::TransformScript script;
    script.requestOutput = true;
    script.returnFrame   = KivSim::TransformScript::Return::Output;
    script.action        = [](KivSim::TransformContext& context) {
        // Gives null both for a missing frame and for one without buffers, so the single check
        // below covers either case.
        const auto first = [](const std::shared_ptr<ZqCamera::Frame>& frame) {
            std::vector<std::shared_ptr<ZqCamera::ICameraBuffer>> buffers;
            if (frame != nullptr) {
                buffers = frame->getCameraBuffers();
            }
            return buffers.empty() ? nullptr : buffers.front();
        };
        const std::shared_ptr<ZqCamera::ICameraBuffer> in =
            first(std::static_pointer_cast<ZqCamera::Frame>(context.input));
        const std::shared_ptr<ZqCamera::ICameraBuffer> out = first(context.output);
        if (!in || !out || in->GetAddr() == nullptr || out->GetAddr() == nullptr) {
            std::abort(); // the figures would leave out the framework's write
        }
        KivSim::CopyLumaRows(*in, *out);
    };
    return script;
}

// Runs only when the session was built with outputFromFramework. The conversion is done for its
// cost and its result is dropped; the frame handed back was wrapped once in the constructor.
std::shared_ptr<ZqCamera::Frame> RequestSession::BareOutput()
{
    m_hostTable.pCacheOps(m_output.List(), 1, 0);
    benchmark::DoNotOptimize(
        ZqCamera::CameraBufferConvert::ConvertChiImageListToCameraBuffer(m_output.List(), "Unknown"));
    m_hostTable.pCacheOps(m_output.List(), 0, 1);
    return m_bareOutputFrame;
}

void RequestSession::SetCameraValues()
{
    const uint32_t ids[2]      = {kCameraId, kCameraId};
    const uint32_t master      = 1;
    const uint32_t lowPower[2] = {0, 0};
    // Camera 3 gives bit 3, so the mask is 8.
    const uint32_t mask        = 1u << kCameraId;
    m_host->SetTagValue(kMultiCamera, "MultiCameraIds", ChiTagInputPoolFlag, 0, ids, sizeof(ids));
    m_host->SetTagValue(kMultiCamera, "MasterCamera", ChiTagInputPoolFlag, 0, &master, sizeof(master));
    m_host->SetTagValue(kMultiCamera, "LowPowerMode", ChiTagInputPoolFlag, 0, lowPower, sizeof(lowPower));
    m_host->SetTagValue(kMultiCamera, "ActiveCameraMask", ChiTagInputPoolFlag, 0, &mask, sizeof(mask));
    const uint8_t thumbnailFromPreview = 0;
    m_host->SetTagValue("com.zentavo.device.capabilities", "isThumbnailUsePreviewFrame", ChiTagStaticPoolFlag,
                        0, &thumbnailFromPreview, sizeof(thumbnailFromPreview));
}

void RequestSession::SetPreviewRequestValues()
{
    const int32_t noSwitch = 0, noDissolve = 0;
    const uint8_t noUrgentSkip = 0;
    // The camera id fills the first four bytes, and the other 60 stay zero.
    uint8_t opticalZoom[64]    = {};
    std::memcpy(opticalZoom, &kCameraId, sizeof(kCameraId));
    const int32_t cropRegions[8] = {0, 0, 0, 0, 0, 0, 4000, 3000};
    // The frame number, 100, is the value under both keys, even where the key is the request id.
    const int64_t timeIndex      = kFrame;
    for (uint64_t number : {uint64_t{kFrame}, uint64_t{kRequestId}}) {
        m_host->SetTagValue(kCapture, "SATSwitchCameraFlag", 0, number, &noSwitch, sizeof(noSwitch));
        m_host->SetTagValue("com.qti.chi.multicameraoutputmetadata", "OutputMetadataOpticalZoom", 0, number,
                            opticalZoom, sizeof(opticalZoom));
        m_host->SetTagValue(kCapture, "enableDissolve", ChiTagInputPoolFlag, number, &noDissolve,
                            sizeof(noDissolve));
        m_host->SetTagValue(kCapture, "urgentcap-skip", ChiTagInputPoolFlag, number, &noUrgentSkip,
                            sizeof(noUrgentSkip));
        m_host->SetTagValue("com.qti.cropregions", "crop_regions", ChiTagInputPoolFlag, number, cropRegions,
                            sizeof(cropRegions));
        m_host->SetTagValue(kCapture, "timeIndex", ChiTagInputPoolFlag, number, &timeIndex,
                            sizeof(timeIndex));
    }
}

void RequestSession::SetRequestValues()
{
    // With the timestamp present a request is ready at once; the in-session Serve takes it away
    // again itself.
    m_host->Metadata().SetValue<int64_t>(kTimestamp, kFrame, 33000000);
    SetPreviewRequestValues();
    // Until a mode is set, neither the scene mode nor the frame rate range is stored.
    if (m_sceneMode != INT32_MIN) {
        m_host->SetTagValue(kCapture, "cameraSceneMode", ChiTagInputPoolFlag, kRequestId, &m_sceneMode,
                            sizeof(m_sceneMode));
        const int32_t fps[2] = {30, m_maxFps};
        m_host->Metadata().Set(0x00010005 | ChiTagInputPoolFlag, kRequestId, fps, sizeof(fps));
    }
}

// Serves the request twice and keeps only the second run, so that work done just for a first
// request stays out of the replay. The first run's records and call count are cleared in between.
void RequestSession::Record()
{
    Serve();
    KivSim::SimFramework::WaitBridgesIdle();
    m_host->ClearRecords();
    m_lastCalls = 0;
    KivSim::SimTimeline::Start();
    Serve();
    KivSim::SimTimeline::Stop();
    m_calls.processCalls = m_lastCalls;
    // Installed after both runs, so their log lines still go out while later ones are dropped.
    __android_log_set_logger(&DropLine);
    for (const auto& read : m_host->Metadata().Reads()) {
        m_calls.reads.push_back({read.op, read.tag, read.number});
    }
    for (const auto& query : m_host->VendorTagQueries()) {
        m_calls.lookups.emplace_back(query.section, query.tag);
    }
    for (const auto& call : m_host->Metadata().SetMetadataCalls()) {
        m_calls.setMetadataTagCounts.push_back(call.tagCount);
        // The last call that listed any tags decides which tag the replay sets.
        if (!call.tags.empty()) {
            m_tinySizeTag = call.tags[0].tagId;
        }
    }
    // Those on the output are the output supply's, which BareOutput makes.
    for (const KivSim::SimHost::CacheOp& op : m_host->CacheOps()) {
        m_calls.cacheOps += op.buffer == m_output.List() ? 0 : 1;
    }
    for (const KivSim::TimelineEntry& entry : KivSim::SimTimeline::Entries()) {
        unsigned key = 0;
        // The timeline holds database calls only as text, so the key is parsed back out:
        // "framework.db.GetByte key=0x1f" is stored as read 31. For writes a matching prefix is
        // enough, so any setter counts.
        if (std::sscanf(entry.text.c_str(), "framework.db.GetByte key=0x%x", &key) == 1) {
            m_calls.databaseReads.push_back(key);
        } else if (entry.text.rfind("framework.db.Set", 0) == 0 &&
                   std::sscanf(entry.text.c_str() + entry.text.find("key="), "key=0x%x", &key) == 1) {
            m_calls.databaseWrites.push_back(key);
        }
    }
    KivSim::SimFramework::WaitBridgesIdle();
    // m_calls holds its own copies, so the records can go and measuring starts with empty ones.
    m_host->ClearRecords();
}

} // namespace Bench
