// The frame's attribute and side-buffer operations with hostile sizes: OIS
// records of any count, depth and custom buffers of any length and name, the
// fixed-size copies (jitter data, TNR matrix, portrait results), the EXIF
// block, indexed reads of the camera mask, physical ids and the two extra
// parameter slots. What the caller hands in lies between guard bytes and
// holds exactly what the call claims; every read back is checked against
// what went in.
#include <map>

#include "feature/frame/FrameImpl.h"
#include "fuzz/FuzzHost.h"
#include "fuzz/FuzzOracle.h"

namespace {

using KivFuzz::GuardedBytes;
using KivFuzz::Input;
using KivFuzz::NodeWarnings;
using ZqCamera::FrameImpl;

// Caps the work one input can cause; a shorter input ends the loop sooner, when its bytes run out.
constexpr int kMaxSteps = 40;

// The frame starts without camera buffers, and no step here gives it physical ids, which is why
// Indexed can expect every physical id lookup to miss.
std::shared_ptr<FrameImpl> NewFrame()
{
    return std::make_shared<FrameImpl>(std::vector<std::shared_ptr<ZqCamera::ICameraBuffer>>{});
}

// Repeats a pattern of up to 16 input bytes over the whole block, so a large buffer costs little
// input: three bytes a, b, c give a b c a b c and so on. With the input dry, each byte is its own
// index cut to 8 bits, so byte 256 is 0 again. An empty block still uses up its pattern bytes.
void Fill(GuardedBytes& bytes, Input& input)
{
    const std::vector<uint8_t> pattern = input.TakeBytes(16);
    for (size_t i = 0; i < bytes.size(); ++i) {
        bytes.data()[i] = pattern.empty() ? static_cast<uint8_t>(i) : pattern[i % pattern.size()];
    }
}

void OisData(FrameImpl& frame, Input& input)
{
    // Gives -4 to 315, so negative and zero counts come up as well as large ones.
    const int count = static_cast<int>(input.Take<uint16_t>() % 320) - 4;
    GuardedBytes records(count > 0 ? static_cast<size_t>(count) * FrameImpl::kOisRecordBytes : 0);
    Fill(records, input);
    // A count of zero or less goes with either null or a pointer to an empty block. That pointer
    // lies right on the trailing guard, so ASan reports even a one-byte read. For a positive count
    // the bool is not drawn from the input.
    frame.SetOISData(count > 0 || input.TakeBool() ? records.data() : nullptr, count);
    void* stored  = nullptr;
    // Starts outside the allowed range, so a getter that leaves the count unwritten fails the
    // check below.
    int storedCnt = -1;
    frame.GetOISData(&stored, storedCnt);
    KIV_FUZZ_CHECK(storedCnt >= 0 && storedCnt <= FrameImpl::kMaxOisRecords, "OIS count out of range: %lld",
                   static_cast<long long>(storedCnt));
    const auto* area = static_cast<const uint8_t*>(stored);
    for (int i = 0; i < storedCnt; ++i) {
        const uint8_t* record = area + static_cast<size_t>(i) * FrameImpl::kOisRecordBytes;
        // Fill puts pattern bytes in these positions too, so finding zeros shows that the frame
        // cleared them instead of copying the record whole.
        for (int b = 8; b < 16; ++b) {
            KIV_FUZZ_CHECK(record[b] == 0, "OIS bytes 8-15 kept: %lld", static_cast<long long>(b));
        }
        for (int b = 32; b < FrameImpl::kOisRecordBytes; ++b) {
            KIV_FUZZ_CHECK(record[b] == 0, "OIS bytes 32-95 kept: %lld", static_cast<long long>(b));
        }
    }
}

void DepthBuffer(FrameImpl& frame, Input& input)
{
    // Gives -2 to 4097.
    const int length = static_cast<int>(input.Take<uint16_t>() % 4100) - 2;
    GuardedBytes data(length > 0 ? static_cast<size_t>(length) : 0);
    Fill(data, input);
    // Warnings are cumulative; clearing them ties the count read below to this attach and its read
    // back.
    NodeWarnings::Get().Clear();
    frame.attachDepthBuffer(length > 0 || input.TakeBool() ? data.data() : nullptr, length);
    void* address = nullptr;
    int stored    = -1;
    frame.getDepthBuffer(&address, &stored);
    if (length < 1) {
        KIV_FUZZ_CHECK((NodeWarnings::Get().Count() != 0),
                       "a depth buffer of no length was refused silently: %lld",
                       static_cast<long long>(length));
        return;
    }
    // A positive length may be refused too, as long as the frame warns. Only a silent attach has
    // to read back with the same length and bytes.
    if (!(NodeWarnings::Get().Count() != 0)) {
        KIV_FUZZ_CHECK(address != nullptr && stored == length,
                       "an attached depth buffer reads back wrong: %lld", static_cast<long long>(stored));
        KIV_FUZZ_CHECK(std::memcmp(address, data.data(), data.size()) == 0,
                       "the depth buffer lost its bytes");
    }
}

// Checks the frame against `attached`, a model of the names and bytes it should hold. The model
// outlives the call, so a lookup can also hit a buffer from an earlier step.
void CustomBuffer(FrameImpl& frame, Input& input, std::map<std::string, std::vector<uint8_t>>& attached)
{
    const int length       = static_cast<int>(input.Take<uint16_t>() % 2100) - 2;
    const std::string name = input.TakeText(12);
    GuardedBytes data(length > 0 ? static_cast<size_t>(length) : 0);
    Fill(data, input);
    NodeWarnings::Get().Clear();
    frame.attachCustomBuffer(length > 0 || input.TakeBool() ? data.data() : nullptr, length, name.c_str());
    if (length < 1) {
        KIV_FUZZ_CHECK((NodeWarnings::Get().Count() != 0),
                       "a custom buffer of no length was refused silently: %lld",
                       static_cast<long long>(length));
    } else if (!(NodeWarnings::Get().Count() != 0)) {
        // Overwrites the entry of a name already in use, so attaching twice under one name must
        // replace the bytes and leave the count as it was.
        attached[name] = std::vector<uint8_t>(data.data(), data.data() + data.size());
    }
    const std::string asked = input.TakeBool() ? name : input.TakeText(12);
    // Marker values for both outputs: if the name is unknown they must come back unchanged.
    void* address           = reinterpret_cast<void*>(0x1);
    int found               = -7;
    // Cleared again, or a warning from the attach above would pass for the one the lookup owes.
    NodeWarnings::Get().Clear();
    frame.GetCustomBufferByName(asked.c_str(), &address, found);
    auto kept = attached.find(asked);
    if (kept == attached.end()) {
        KIV_FUZZ_CHECK(found == -7 && address == reinterpret_cast<void*>(0x1),
                       "an unknown name wrote the outputs");
        KIV_FUZZ_CHECK((NodeWarnings::Get().Count() != 0), "an unknown custom buffer name was not logged");
    } else {
        KIV_FUZZ_CHECK(found == static_cast<int>(kept->second.size()), "custom buffer length: %lld",
                       static_cast<long long>(found));
        KIV_FUZZ_CHECK(std::memcmp(address, kept->second.data(), kept->second.size()) == 0,
                       "custom buffer bytes");
    }
    // Holds after a refused attach as well, so a refusal that still added an entry is caught here.
    KIV_FUZZ_CHECK(frame.GetCustomBufferSize() == static_cast<int>(attached.size()),
                   "custom buffer count: %lld", static_cast<long long>(frame.GetCustomBufferSize()));
}

void FixedCopies(FrameImpl& frame, Input& input)
{
    // Both blocks are exactly 32 bytes between guards, so a copy that runs longer on either side
    // hits poisoned memory.
    GuardedBytes jitterIn(32);
    GuardedBytes jitterOut(32);
    Fill(jitterIn, input);
    frame.SetJitterData(jitterIn.data());
    frame.GetJitterData(jitterOut.data());
    KIV_FUZZ_CHECK(std::memcmp(jitterIn.data(), jitterOut.data(), 32) == 0, "jitter data");

    // Zeroed first because the input may have fewer bytes left than the matrix holds; the rest
    // then compares as zeros.
    HMatrixBetweenFrames matrix{};
    const std::vector<uint8_t> bytes = input.TakeBytes(sizeof(matrix.bytes));
    std::copy(bytes.begin(), bytes.end(), matrix.bytes);
    KIV_FUZZ_CHECK(frame.SetTnrMatrix(matrix) == 0, "TNR matrix set");
    HMatrixBetweenFrames back{};
    KIV_FUZZ_CHECK(frame.GetTnrMatrix(back) == 0, "TNR matrix get");
    KIV_FUZZ_CHECK(std::memcmp(&back, &matrix, sizeof(matrix)) == 0, "TNR matrix");

    fDResultForPortraitInfoN portrait{};
    portrait.faceCount = input.Take<int32_t>();
    frame.SetFacePortraitInfo(portrait);
    KIV_FUZZ_CHECK(frame.GetFacePortraitInfoStatus(), "portrait flag");
    KIV_FUZZ_CHECK(frame.GetFacePortraitInfo().faceCount == portrait.faceCount, "portrait count");

    // The frame owns the block from here on, and frees it when it is
    // replaced or when the frame goes.
    const uint32_t exifSize = input.Take<uint8_t>() % 64;
    // Size 0 still gets a one-byte block, so the frame receives a real pointer with an empty
    // length.
    auto* exif              = new unsigned char[exifSize == 0 ? 1 : exifSize];
    frame.SetCaptureExifs({exif, exifSize});
    unsigned char* out = nullptr;
    // Sizes here stay below 64, so 99 shows up a getter that did not write the size.
    unsigned int size  = 99;
    frame.GetCaptureExifs(&out, size);
    KIV_FUZZ_CHECK(size == exifSize, "EXIF size %u", size);
    // The getter must return the very block handed in, not a copy, and null when the size was 0.
    KIV_FUZZ_CHECK(exifSize == 0 ? out == nullptr : out == exif, "EXIF block");
}

void Indexed(FrameImpl& frame, Input& input)
{
    // Zero to five entries, each at most 255, so the cast to int in the comparison below loses
    // nothing.
    std::vector<unsigned int> mask(input.Take<uint8_t>() % 6);
    for (unsigned int& m : mask) {
        m = input.Take<uint8_t>();
    }
    frame.SetPhysicalCameraMask(mask);
    const int index    = input.Take<int8_t>();
    const bool withOut = input.TakeBool();
    int sensor         = -5;
    const bool inside  = index >= 0 && static_cast<size_t>(index) < mask.size();
    // Success needs both an output pointer and an index inside the mask. With three entries, index
    // 2 answers 0, while 3, -1 or a null output answers -1.
    const int got      = frame.getBufferSensorId(withOut ? &sensor : nullptr, index);
    KIV_FUZZ_CHECK(got == (withOut && inside ? 0 : -1), "sensor id answer: %lld",
                   static_cast<long long>(got));
    if (got == 0) {
        KIV_FUZZ_CHECK(sensor == static_cast<int>(mask[static_cast<size_t>(index)]), "sensor id");
    }
    NodeWarnings::Get().Clear();
    KIV_FUZZ_CHECK(frame.GetPhysicalCameraID(input.Take<int8_t>()) == 0, "physical id of an empty list");
    KIV_FUZZ_CHECK((NodeWarnings::Get().Count() != 0), "an index outside the physical ids was not logged");

    int slot        = 0;
    const int which = input.Take<int8_t>();
    // Only slots 0 and 1 exist; any other index must be ignored on set and read back as null. The
    // address is only compared here, not followed.
    frame.setExParamsData(which, &slot);
    void* const back = frame.getExParamsData(which);
    KIV_FUZZ_CHECK((which == 0 || which == 1) ? back == &slot : back == nullptr, "extra parameter slot: %lld",
                   static_cast<long long>(which));
}

} // namespace

// Each input gets a fresh frame and an empty model, so a failure depends on that input alone. One
// byte picks each operation; an operation that runs out of bytes goes on with zeros.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    (void)KivFuzz::NodeWarnings::Get(); // installs the log counter on the first input
    Input input(data, size);
    std::shared_ptr<FrameImpl> frame = NewFrame();
    std::map<std::string, std::vector<uint8_t>> attached;
    for (int step = 0; step < kMaxSteps && !input.Empty(); ++step) {
        switch (input.Take<uint8_t>() % 6) {
        case 0:
            OisData(*frame, input);
            break;
        case 1:
            DepthBuffer(*frame, input);
            break;
        case 2:
            CustomBuffer(*frame, input, attached);
            break;
        case 3:
            FixedCopies(*frame, input);
            break;
        case 4:
            Indexed(*frame, input);
            break;
        default:
            if (input.TakeBool()) {
                // Frame and model must be emptied together, as the next CustomBuffer step compares
                // their counts.
                frame->detachCustomBuffer();
                attached.clear();
            } else {
                std::map<std::string, std::shared_ptr<ZqCamera::ICameraBuffer>> more;
                const std::string name = input.TakeText(8);
                more[name]             = nullptr;
                frame->insertCustomBuffer(more);
                // Adding 0u makes the int count unsigned for the comparison with size_t; a
                // negative count turns into a huge number and fails.
                KIV_FUZZ_CHECK(frame->GetCustomBufferNames().size() == frame->GetCustomBufferSize() + 0u,
                               "names and count disagree");
                // If the name was already attached, the model stays as it is, so later lookups
                // require that the null buffer did not replace the old bytes.
                if (attached.count(name) == 0) {
                    // A null buffer under a new name: forget the frame's
                    // entries to keep the model simple.
                    frame->detachCustomBuffer();
                    attached.clear();
                }
            }
            break;
        }
    }
    return 0;
}
