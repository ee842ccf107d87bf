// Sequences of framework result events, of any tag, type and count
// (FuzzEvents.h), delivered through the framework's event agency on any of
// its threads, between process requests that publish them: well-formed
// requests to the nodes of the preview, analysis and capture instances
// through the callback table of ChiNodeEntry, now and then after a flush.
//
// What must hold: every event is taken (the agency hears 0 from every node
// it delivers to), every request is served, and nothing is published with
// more values than the host registered for its tag, nor for a request other
// than the one being served.
#include <cstdint>
#include <memory>
#include <vector>

#include "fuzz/FuzzEvents.h"
#include "fuzz/FuzzHost.h"
#include "fuzz/FuzzNodes.h"
#include "fuzz/FuzzOracle.h"
#include "sim/host/SimImageList.h"
#include "sim/host/SimRequestDriver.h"

namespace {

using KivSim::SimFramework;

constexpr uint32_t kInstances[]        = {256, 257, 260, 259};
constexpr uint32_t kSensorTimestampTag = 0x000e0010;
constexpr int kMaxSteps                = 24;

KivSim::SimImageShape Shape()
{
    KivSim::SimImageShape shape;
    shape.format = ChiFormatYUV420NV12;
    return shape;
}

void Serve(KivFuzz::FuzzHost& fuzz, CHIHANDLE node, uint32_t instanceId, uint64_t frame)
{
    KivSim::SimImageList in(Shape());
    KivSim::SimImageList out(Shape());
    in.FillPattern(static_cast<uint8_t>(frame));
    const uint32_t requestId = static_cast<uint32_t>(frame) + 1000;
    const int64_t timestamp  = static_cast<int64_t>(frame) * 33333333;
    fuzz.host.Metadata().Set(kSensorTimestampTag, frame, &timestamp, sizeof(timestamp));
    KivSim::SimRequest request(node, frame, requestId, {in.List()}, {out.List()});
    KivSim::SimRequestDriver driver(fuzz.host);
    fuzz.host.ClearRecords();
    const KivSim::SimRequestOutcome outcome = driver.Submit(request);
    SimFramework::WaitBridgesIdle();
    KIV_FUZZ_CHECK(outcome.state == KivSim::SimRequestState::Served && request.Served(),
                   "instance %u did not serve frame %llu (state %d, result %d)", instanceId,
                   static_cast<unsigned long long>(frame), static_cast<int>(outcome.state), outcome.result);
    KivFuzz::CheckPublishedCounts(fuzz.host);
    for (const auto& call : fuzz.host.Metadata().SetMetadataCalls()) {
        for (const auto& tag : call.tags) {
            KIV_FUZZ_CHECK(tag.requestId == requestId || tag.requestId == frame,
                           "instance %u published tag 0x%08x for %llu while serving request %u", instanceId,
                           tag.tagId, static_cast<unsigned long long>(tag.requestId), requestId);
        }
    }
    KIV_FUZZ_CHECK(in.GuardsIntact() && out.GuardsIntact(), "a write ran past a plane's memory");
    fuzz.host.Metadata().ReleaseNumber(frame);
    fuzz.host.Metadata().ReleaseNumber(requestId);
    fuzz.host.ClearRecords();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    KivFuzz::FuzzHost& fuzz = KivFuzz::FuzzHost::Get();
    (void)KivFuzz::NodeWarnings::Get();
    KivFuzz::FuzzNodes& nodes = KivFuzz::FuzzNodes::Get();
    // Frames go on from input to input, as the nodes do; every request is
    // well formed (HostileHost answers honestly outside Begin and End), only
    // the events are hostile.
    static uint64_t frame = 0;

    KivFuzz::Input input(data, size);
    for (int step = 0; step < kMaxSteps && !input.Empty(); ++step) {
        const uint8_t op = input.Take<uint8_t>();
        if (op % 3 != 0) {
            const uint32_t thread = input.Take<uint8_t>() % SimFramework::kEventThreads;
            const uint32_t id     = (op & 0x10u) ? Kiv::KIV_EVENT_METADATA_PARTIAL : Kiv::KIV_EVENT_METADATA;
            const KivSim::EventDelivery delivery = SimFramework::DeliverEventOn(
                thread, SimFramework::MakeMetaEvent(id, KivFuzz::TakeMeta(input)));
            for (int32_t answer : delivery.results) {
                KIV_FUZZ_CHECK(answer == 0, "a metadata event was answered %d", answer);
            }
            continue;
        }
        const uint32_t instanceId = kInstances[(op >> 2) % 4];
        const CHIHANDLE node      = nodes.Node(instanceId);
        if (node == nullptr) {
            continue;
        }
        ++frame;
        if (op & 0x80u) {
            (void)fuzz.host.SetLastFlushedFrame(fuzz.session, frame - 1, frame - 1);
            fuzz.host.FlushAll(node);
        }
        Serve(fuzz, node, instanceId, frame);
    }
    SimFramework::WaitEventsDelivered();
    SimFramework::ClearRecords();
    KivFuzz::NodeWarnings::Get().Clear();
    return 0;
}
