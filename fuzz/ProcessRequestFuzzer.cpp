// Process requests as a careless or hostile host might send them, through
// the callback table of ChiNodeEntry, to the node of any instance id: the
// request record (its size, counts that claim fewer buffers than the arrays
// hold, missing arrays and entries, any frame numbers and request id), the
// dependency record (input buffers reported pending), the bypass record
// (missing), hostile image lists (FuzzImageLists.h), and every host value
// the request reads made hostile by the input (HostileHost). The framework
// may not support the camera, which sends the request down the copy path.
//
// What must hold: a call that answers non-zero says why at WARN or ERROR;
// no input list, record or pixels, is written; nothing is written past a
// plane's stated size or into a guard band; nothing is published with more
// values than the host registered for its tag.
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "fuzz/FuzzHost.h"
#include "fuzz/FuzzImageLists.h"
#include "fuzz/FuzzNodes.h"
#include "fuzz/FuzzOracle.h"
#include "fuzz/HostileHost.h"
#include "sim/host/SimRequestDriver.h"

namespace {

using KivSim::SimFramework;
using KivSim::SimImageList;

constexpr uint32_t kSensorTimestampTag = 0x000e0010;
constexpr uint32_t kMaxBuffers         = 3;

struct Lists {
    std::vector<std::unique_ptr<SimImageList>> lists;
    std::vector<ChiImageList> records;             // as sent
    std::vector<std::vector<uint8_t>> recordBytes; // as sent
    std::vector<std::vector<std::vector<uint8_t>>> pixels;
    std::vector<CHINODEBUFFERHANDLE> handles;

    void Take(KivFuzz::Input& input, uint32_t count, uint8_t missing)
    {
        for (uint32_t i = 0; i < count; ++i) {
            lists.push_back(KivFuzz::TakeImageList(input));
            records.push_back(*lists.back()->List());
            recordBytes.push_back(KivFuzz::RecordBytes(lists.back()->List()));
            pixels.push_back(KivFuzz::Pixels(*lists.back()));
            handles.push_back((missing >> i) & 1u ? nullptr : lists.back()->List());
        }
    }
    bool GuardsIntact() const
    {
        for (const auto& list : lists) {
            if (!list->GuardsIntact()) {
                return false;
            }
        }
        return true;
    }
};

// A record shorter than the request record, in memory of exactly its size:
// nothing beyond its stated size may be read.
void SendShortRecord(const ChiNodeProcessRequestInfo& info, uint32_t size)
{
    std::vector<uint8_t> memory(size);
    std::memcpy(memory.data(), &info, size);
    std::memcpy(memory.data(), &size, sizeof(size));
    KivFuzz::NodeWarnings& warnings = KivFuzz::NodeWarnings::Get();
    warnings.Clear();
    const CDKResult result = KivFuzz::FuzzHost::Get().host.Callbacks().pProcessRequest(
        reinterpret_cast<ChiNodeProcessRequestInfo*>(memory.data()));
    KIV_FUZZ_CHECK(result == CDKResultSuccess || warnings.Count() > 0,
                   "a %u-byte request record was answered %d without a reason", size, result);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    KivFuzz::FuzzHost& fuzz         = KivFuzz::FuzzHost::Get();
    KivFuzz::NodeWarnings& warnings = KivFuzz::NodeWarnings::Get();
    // What earlier inputs published is gone; the camera is configured again.
    fuzz.host.Metadata().Clear();
    KivFuzz::SeedCameraConfiguration(fuzz.host);
    KivFuzz::Input input(data, size);
    const uint32_t instanceId =
        KivFuzz::FuzzNodes::kFirstInstance + input.Take<uint8_t>() % KivFuzz::FuzzNodes::kInstances;
    const CHIHANDLE node = KivFuzz::FuzzNodes::Get().Node(instanceId);
    if (node == nullptr) {
        return 0;
    }

    const uint8_t counts  = input.Take<uint8_t>();
    const uint8_t missing = input.Take<uint8_t>();
    Lists inputs;
    Lists outputs;
    inputs.Take(input, counts % (kMaxBuffers + 1), missing);
    outputs.Take(input, (counts / 4) % (kMaxBuffers + 1), missing >> 4);

    const uint64_t frame     = 1 + input.Take<uint16_t>();
    const uint32_t requestId = input.Take<uint32_t>();
    KivSim::SimRequest request(node, frame, requestId, inputs.handles, outputs.handles);
    ChiNodeProcessRequestInfo& info = request.Info();
    info.chiFrameNumber             = input.Take<uint64_t>();
    const uint16_t edits            = input.Take<uint16_t>();
    if (edits & 1u) {
        info.inputNum = info.inputNum == 0 ? 0 : input.Take<uint8_t>() % info.inputNum;
    }
    if (edits & 2u) {
        info.outputNum = info.outputNum == 0 ? 0 : input.Take<uint8_t>() % info.outputNum;
    }
    if (edits & 4u) {
        info.phInputBuffer = nullptr;
    }
    if (edits & 8u) {
        info.phOutputBuffer = nullptr;
    }
    if (edits & 16u) {
        info.pBypassData = nullptr;
    }
    const bool timestamp = (edits & 32u) == 0;
    const bool supported = (edits & 64u) == 0;
    KivSim::SimRequestDriver driver(fuzz.host);
    if (edits & 128u) {
        driver.SetInputBuffersPending(input.Take<uint8_t>() % 3);
    }
    if (edits & 256u) {
        (void)fuzz.host.SetLastFlushedFrame(fuzz.session, input.Take<uint16_t>(), 0);
    }
    // At least the size field itself, short of the whole record.
    const uint32_t shortSize =
        (edits & 512u)
            ? sizeof(uint32_t) + input.Take<uint8_t>() % (ChiNodeProcessRequestInfoSize - sizeof(uint32_t))
            : 0;

    SimFramework::SetKivCapabilitySupported(0, supported);
    if (timestamp) {
        const int64_t value = static_cast<int64_t>(frame) * 33333333;
        fuzz.host.Metadata().Set(kSensorTimestampTag, frame, &value, sizeof(value));
    }
    warnings.Clear();
    KivFuzz::HostileHost::Begin(&input);
    if (shortSize != 0) {
        SendShortRecord(info, shortSize);
    }
    warnings.Clear();
    const KivSim::SimRequestOutcome outcome = driver.Submit(request);
    SimFramework::WaitBridgesIdle();
    KivFuzz::HostileHost::End();

    KIV_FUZZ_CHECK(outcome.result == CDKResultSuccess || warnings.Count() > 0,
                   "instance %u answered request %u with %d and said nothing", instanceId, requestId,
                   outcome.result);
    KIV_FUZZ_CHECK(inputs.GuardsIntact() && outputs.GuardsIntact(), "a write ran past a plane's memory");
    for (size_t i = 0; i < inputs.lists.size(); ++i) {
        KIV_FUZZ_CHECK(KivFuzz::RecordBytes(inputs.lists[i]->List()) == inputs.recordBytes[i] &&
                           KivFuzz::Pixels(*inputs.lists[i]) == inputs.pixels[i],
                       "input %zu of instance %u was written", i, instanceId);
    }
    for (size_t i = 0; i < outputs.lists.size(); ++i) {
        KIV_FUZZ_CHECK(
            KivFuzz::StatedTailsUntouched(*outputs.lists[i], outputs.records[i], outputs.pixels[i]),
            "output %zu of instance %u was written past a plane's stated size", i, instanceId);
    }
    KivFuzz::CheckPublishedCounts(fuzz.host);

    SimFramework::SetKivCapabilitySupported(0, true);
    fuzz.host.Metadata().ReleaseNumber(frame);
    fuzz.host.Metadata().ReleaseNumber(requestId);
    fuzz.host.ClearRecords();
    SimFramework::ClearRecords();
    warnings.Clear();
    return 0;
}
