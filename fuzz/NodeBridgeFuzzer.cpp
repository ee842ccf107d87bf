// The two bridge callbacks as a framework calls them, on its own threads:
// output-buffer requests outside any request, processed frames of any shape
// (none, no buffers, several buffers of odd sizes) for every instance, with
// stream on and off, flushes and destruction in between. A request for an
// output outside a request gets none; a frame returned to the analysis node
// without its pool is reported; once a node is destroyed the bridge holds no
// callback of it.
#include "feature/frame/FrameImpl.h"
#include "fuzz/FuzzHost.h"
#include "fuzz/FuzzOracle.h"

namespace {

using KivFuzz::Input;
using KivFuzz::LibraryHost;
using KivFuzz::NodeWarnings;

constexpr int kMaxSteps = 32;

std::shared_ptr<ZqCamera::Frame> TakeFrame(Input& input)
{
    const uint8_t buffers = input.Take<uint8_t>() % 5;
    if (buffers == 4) {
        return nullptr;
    }
    std::vector<std::shared_ptr<ZqCamera::ICameraBuffer>> list;
    for (uint8_t i = 0; i < buffers; ++i) {
        const uint32_t width  = 1 + input.Take<uint8_t>();
        const uint32_t height = 1 + input.Take<uint8_t>() % 8;
        list.push_back(
            ZqCamera::CameraBufferInterface::AllocCamBuffer(width, height, 0x101, 0x1000000000ull, "fuzz"));
    }
    auto frame = std::make_shared<ZqCamera::FrameImpl>(list);
    frame->SetInstanceId(256 + input.Take<uint8_t>() % 10);
    frame->SetFrameNumber(input.Take<int32_t>());
    return frame;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    LibraryHost& fuzz = LibraryHost::Get();
    fuzz.BeginInput();
    Input input(data, size);
    std::vector<std::pair<CHIHANDLE, uint32_t>> nodes; // node and its instance
    for (int step = 0; step < kMaxSteps && !input.Empty(); ++step) {
        const uint8_t op = input.Take<uint8_t>() % 6;
        if (op == 0 || nodes.empty()) {
            if (nodes.size() < 4) {
                const uint32_t instance = input.TakeBool() ? 257 : 256 + input.Take<uint8_t>() % 10;
                if (CHIHANDLE node = fuzz.CreateNode(instance)) {
                    nodes.emplace_back(node, instance);
                }
            }
            continue;
        }
        const size_t pick       = input.Take<uint8_t>() % nodes.size();
        const CHIHANDLE node    = nodes[pick].first;
        const uint32_t instance = nodes[pick].second;
        const bool newest       = [&] {
            for (size_t i = pick + 1; i < nodes.size(); ++i) {
                if (nodes[i].second == instance) {
                    return false;
                }
            }
            return true;
        }();
        switch (op) {
        case 1:
            KIV_FUZZ_CHECK(KivSim::SimFramework::RequestOutput(instance) == nullptr,
                           "an output buffer handed out outside a request");
            break;
        case 2: {
            std::shared_ptr<ZqCamera::Frame> frame = TakeFrame(input);
            const bool withBuffer                  = frame != nullptr && !frame->getCameraBuffers().empty();
            NodeWarnings::Get().Clear();
            KIV_FUZZ_CHECK(KivSim::SimFramework::ReturnFrame(instance, frame),
                           "a live node's bridge took no frame");
            if (instance == 257 && withBuffer && newest) {
                KIV_FUZZ_CHECK((NodeWarnings::Get().Count() != 0),
                               "a buffer returned without a pool was not reported");
            }
            break;
        }
        case 3: {
            ChiNodeOnStreamOnInfo on{static_cast<uint32_t>(sizeof(on)), 0, node};
            ChiNodeOnStreamOffInfo off{static_cast<uint32_t>(sizeof(off)), 0, node};
            (void)(input.TakeBool() ? fuzz.Callbacks().pOnStreamOn(&on)
                                    : fuzz.Callbacks().pOnStreamOff(&off));
            break;
        }
        case 4:
            fuzz.Callbacks().pFlushAll(node);
            break;
        default:
            fuzz.DestroyNode(node);
            nodes.erase(nodes.begin() + static_cast<long>(pick));
            bool another = false;
            for (const auto& other : nodes) {
                another = another || other.second == instance;
            }
            if (!another) {
                KIV_FUZZ_CHECK(!KivSim::SimFramework::ReturnFrame(instance, TakeFrame(input)),
                               "a destroyed node's callback was still called");
            }
            break;
        }
    }
    KivSim::SimFramework::WaitBridgesIdle();
    fuzz.EndInput();
    return 0;
}
