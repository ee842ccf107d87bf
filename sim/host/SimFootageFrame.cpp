/*
 * Converts footage between raw YUV 4:2:0 buffers and a tightly packed frame, and scales such a
 * frame into the images of a list. In the packed frame both luma and chroma rows are `width` bytes
 * long, and chroma is interleaved with Cb first; the raw readers and writers translate stride,
 * slice height and chroma order to and from that form. FillImageList takes a centred crop with the
 * list's aspect ratio, maps each destination pixel to a span of source pixels and writes their
 * mean. Even sizes and even crop origins run through all of it, because one chroma pair covers two
 * by two luma pixels.
 */
#include "sim/host/SimFootageFrame.h"

#include <algorithm>
#include <cstring>

namespace KivSim {
namespace {

// The source span [first, last) under each of `size` destination pixels, for
// a window of `window` pixels starting at `origin`: never empty, so that an
// enlargement repeats pixels instead of leaving holes.
struct Span {
    uint32_t first = 0, last = 0;
};

std::vector<Span> Spans(uint32_t origin, uint32_t window, uint32_t size)
{
    std::vector<Span> spans(size);
    for (uint32_t i = 0; i < size; ++i) {
        // The products are 64-bit so that large windows do not overflow. A window of 10 over 4
        // pixels gives 0-2, 2-5, 5-7 and 7-10: neighbouring spans meet without gaps and the last
        // ends at the window's edge.
        const uint64_t first = origin + static_cast<uint64_t>(i) * window / size;
        const uint64_t last  = origin + static_cast<uint64_t>(i + 1) * window / size;
        // With a window of 4 over 8 pixels, pixel 0 would get 0-0 and is widened to 0-1, and pixel
        // 1 gets 0-1 too, so each source pixel appears twice. For a window of at least one pixel
        // the widened span still ends inside it.
        spans[i] = Span{static_cast<uint32_t>(first), static_cast<uint32_t>(std::max(last, first + 1))};
    }
    return spans;
}

// Mean of the samples of one channel under a destination pixel; `step` is
// the distance between samples of the channel in a row (2 for a Cb or Cr of
// an interleaved plane), `offset` its first byte.
uint8_t Mean(const uint8_t* plane, size_t rowBytes, uint32_t step, uint32_t offset, const Span& x,
             const Span& y)
{
    // 32 bits are enough for spans of up to about 16.8 million samples of 255.
    uint32_t sum = 0;
    for (uint32_t row = y.first; row < y.last; ++row) {
        const uint8_t* line = plane + static_cast<size_t>(row) * rowBytes + offset;
        for (uint32_t column = x.first; column < x.last; ++column) {
            sum += line[static_cast<size_t>(column) * step];
        }
    }
    const uint32_t count = (x.last - x.first) * (y.last - y.first);
    // Adding half the count rounds to the nearest value: samples 10 and 11 give (21 + 1) / 2 = 11.
    // The count is not 0 because Spans makes no empty span.
    return static_cast<uint8_t>((sum + count / 2) / count);
}

} // namespace

// Odd sizes are rounded down, so 5 x 3 becomes 4 x 2 with 8 luma and 4 chroma bytes. Chroma 128 is
// the neutral value, which makes the picture colourless.
SimFootageFrame SimFootageFrame::Grey(uint32_t width, uint32_t height, uint8_t luma)
{
    SimFootageFrame frame;
    frame.width  = width & ~1u;
    frame.height = height & ~1u;
    frame.luma.assign(static_cast<size_t>(frame.width) * frame.height, luma);
    frame.chroma.assign(static_cast<size_t>(frame.width) * frame.height / 2, 128);
    return frame;
}

size_t SimRawLayout::FrameBytes() const
{
    // Padding counts as well: a stride of 1920 and a slice height of 1088 take 3133440 bytes. The
    // total is the same for all three formats, as I420's two chroma planes of half stride and half
    // slice height add up to one interleaved plane.
    return static_cast<size_t>(stride) * sliceHeight * 3 / 2;
}

std::string SimRawLayout::Problem() const
{
    if (width == 0 || height == 0 || width % 2 != 0 || height % 2 != 0) {
        return "width and height must be even and not 0";
    }
    if (stride < width) {
        return "the stride is smaller than the width";
    }
    if (sliceHeight < height) {
        return "the slice height is smaller than the height";
    }
    // Chroma has half as many rows as the slice height, hence the even number. I420 also halves
    // the stride for its chroma rows, while an interleaved chroma row uses the full stride, so an
    // odd stride is accepted there.
    if (sliceHeight % 2 != 0 || (format == SimRawFormat::I420 && stride % 2 != 0)) {
        return format == SimRawFormat::I420 ? "I420 needs an even stride and slice height"
                                            : "the slice height must be even";
    }
    return "";
}

const char* RawFormatName(SimRawFormat format)
{
    switch (format) {
    case SimRawFormat::NV12:
        return "nv12";
    case SimRawFormat::NV21:
        return "nv21";
    case SimRawFormat::I420:
        return "i420";
    }
    return "?";
}

bool RawFormatFromName(const std::string& name, SimRawFormat* format)
{
    std::string lower = name;
    // std::tolower is defined only for values an unsigned char can hold (and EOF), so the
    // parameter type keeps negative chars away from it.
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return std::tolower(c); });
    for (SimRawFormat f : {SimRawFormat::NV12, SimRawFormat::NV21, SimRawFormat::I420}) {
        if (lower == RawFormatName(f)) {
            *format = f;
            return true;
        }
    }
    return false;
}

// On failure the frame is left untouched, as all checks come before the first write. `size` may
// exceed the frame's bytes; the surplus is not read.
bool FrameFromRaw(const uint8_t* data, size_t size, const SimRawLayout& layout, SimFootageFrame* frame)
{
    if (data == nullptr || !layout.Problem().empty() || size < layout.FrameBytes()) {
        return false;
    }
    const uint32_t w = layout.width, h = layout.height;
    frame->width  = w;
    frame->height = h;
    frame->luma.resize(static_cast<size_t>(w) * h);
    frame->chroma.resize(static_cast<size_t>(w) * h / 2);
    for (uint32_t y = 0; y < h; ++y) {
        std::memcpy(&frame->luma[static_cast<size_t>(y) * w], data + static_cast<size_t>(y) * layout.stride,
                    w);
    }
    // Chroma starts after sliceHeight rows, not after `height`: rows of padding may lie between
    // the picture and its chroma.
    const uint8_t* chroma = data + static_cast<size_t>(layout.stride) * layout.sliceHeight;
    for (uint32_t y = 0; y < h / 2; ++y) {
        uint8_t* out = &frame->chroma[static_cast<size_t>(y) * w];
        if (layout.format == SimRawFormat::I420) {
            const size_t planeBytes = static_cast<size_t>(layout.stride / 2) * (layout.sliceHeight / 2);
            const uint8_t* cb       = chroma + static_cast<size_t>(y) * (layout.stride / 2);
            // The whole Cb plane, padding included, precedes the Cr plane, so the same row of Cr
            // lies exactly one plane further on.
            const uint8_t* cr       = cb + planeBytes;
            for (size_t x = 0; x < w / 2; ++x) {
                out[2 * x]     = cb[x];
                out[2 * x + 1] = cr[x];
            }
            continue;
        }
        const uint8_t* in = chroma + static_cast<size_t>(y) * layout.stride;
        const bool swap   = layout.format == SimRawFormat::NV21;
        for (size_t x = 0; x < w / 2; ++x) {
            // NV21 stores Cr before Cb; swapping the two keeps the frame in Cb, Cr order whatever
            // the source.
            out[2 * x]     = in[2 * x + (swap ? 1 : 0)];
            out[2 * x + 1] = in[2 * x + (swap ? 0 : 1)];
        }
    }
    return true;
}

// The inverse of FrameFromRaw. It returns an empty vector when the layout has a problem or its
// size differs from the frame's; otherwise the frame's planes must hold width x height luma bytes
// and half as many chroma bytes.
std::vector<uint8_t> FrameToRaw(const SimFootageFrame& frame, const SimRawLayout& layout)
{
    std::vector<uint8_t> raw;
    if (!layout.Problem().empty() || layout.width != frame.width || layout.height != frame.height) {
        return raw;
    }
    // Zeroing first gives the padding of both luma and chroma a fixed value, since the copies
    // below write only picture bytes.
    raw.assign(layout.FrameBytes(), 0);
    const uint32_t w = frame.width, h = frame.height;
    for (uint32_t y = 0; y < h; ++y) {
        std::memcpy(&raw[static_cast<size_t>(y) * layout.stride], &frame.luma[static_cast<size_t>(y) * w], w);
    }
    uint8_t* chroma = raw.data() + static_cast<size_t>(layout.stride) * layout.sliceHeight;
    for (uint32_t y = 0; y < h / 2; ++y) {
        const uint8_t* in = &frame.chroma[static_cast<size_t>(y) * w];
        if (layout.format == SimRawFormat::I420) {
            const size_t planeBytes = static_cast<size_t>(layout.stride / 2) * (layout.sliceHeight / 2);
            uint8_t* cb             = chroma + static_cast<size_t>(y) * (layout.stride / 2);
            uint8_t* cr             = cb + planeBytes;
            for (size_t x = 0; x < w / 2; ++x) {
                cb[x] = in[2 * x];
                cr[x] = in[2 * x + 1];
            }
            continue;
        }
        uint8_t* out    = chroma + static_cast<size_t>(y) * layout.stride;
        const bool swap = layout.format == SimRawFormat::NV21;
        for (size_t x = 0; x < w / 2; ++x) {
            out[2 * x + (swap ? 1 : 0)] = in[2 * x];
            out[2 * x + (swap ? 0 : 1)] = in[2 * x + 1];
        }
    }
    return raw;
}

// The largest centred window with the list's aspect ratio, up to rounding to even sizes. A 4000 x
// 3000 frame for a 1920 x 1080 list keeps its width and gets the height 4000 * 1080 / 1920 = 2250;
// the top is 375, rounded down to 374. A zero in any size gives the whole frame back.
SimCropWindow CropFor(uint32_t width, uint32_t height, uint32_t listWidth, uint32_t listHeight)
{
    SimCropWindow crop{0, 0, width, height};
    if (width == 0 || height == 0 || listWidth == 0 || listHeight == 0) {
        return crop;
    }
    // Wider than the list: keep the full height; taller: keep the full width.
    if (static_cast<uint64_t>(width) * listHeight > static_cast<uint64_t>(height) * listWidth) {
        crop.width = static_cast<uint32_t>(static_cast<uint64_t>(height) * listWidth / listHeight) & ~1u;
    } else {
        crop.height = static_cast<uint32_t>(static_cast<uint64_t>(width) * listHeight / listWidth) & ~1u;
    }
    // The division binds before the mask. An even origin lets FillImageList halve it for chroma
    // without shifting colour against luma.
    crop.left = (width - crop.width) / 2 & ~1u;
    crop.top  = (height - crop.height) / 2 & ~1u;
    return crop;
}

// Every image of the list gets the same picture, so the spans are computed once ahead of the loop.
void FillImageList(const SimFootageFrame& frame, SimImageList& list)
{
    const SimImageShape& shape = list.Shape();
    const SimCropWindow crop   = CropFor(frame.width, frame.height, shape.width, shape.height);
    // A crop under two pixels or planes shorter than the frame's size claims turn off both
    // sampling loops; the images then stay black from the fills below.
    const bool usable          = crop.width >= 2 && crop.height >= 2 &&
                        frame.luma.size() >= size_t{frame.width} * frame.height &&
                        frame.chroma.size() >= size_t{frame.width} * frame.height / 2;
    const std::vector<Span> columns       = Spans(crop.left, crop.width, shape.width);
    const std::vector<Span> rows          = Spans(crop.top, crop.height, shape.height);
    const std::vector<Span> chromaColumns = Spans(crop.left / 2, crop.width / 2, shape.width / 2);
    const std::vector<Span> chromaRows    = Spans(crop.top / 2, crop.height / 2, shape.height / 2);
    const bool crFirst                    = shape.format == ChiFormatYUV420NV21;
    for (uint32_t image = 0; image < shape.images; ++image) {
        uint8_t* luma = list.Plane(image, 0);
        if (luma == nullptr) {
            continue;
        }
        // Clearing the whole plane also covers the bytes the loop does not write, such as row
        // padding.
        std::memset(luma, 0, list.PlaneSize(0));
        for (uint32_t y = 0; usable && y < shape.height; ++y) {
            uint8_t* row = luma + static_cast<size_t>(y) * shape.stride;
            for (uint32_t x = 0; x < shape.width; ++x) {
                row[x] = Mean(frame.luma.data(), frame.width, 1, 0, columns[x], rows[y]);
            }
        }
        // A list with a single plane gets luma only.
        uint8_t* chroma = shape.planes > 1 ? list.Plane(image, 1) : nullptr;
        if (chroma == nullptr) {
            continue;
        }
        std::memset(chroma, 128, list.PlaneSize(1));
        for (uint32_t y = 0; usable && y < shape.height / 2; ++y) {
            uint8_t* row = chroma + static_cast<size_t>(y) * shape.stride;
            for (size_t x = 0; x < shape.width / 2; ++x) {
                // Spans count chroma pairs, so step 2 moves from pair to pair and offset 0 or 1
                // picks Cb or Cr. A row of width / 2 pairs is again `width` bytes long.
                const uint8_t cb =
                    Mean(frame.chroma.data(), frame.width, 2, 0, chromaColumns[x], chromaRows[y]);
                const uint8_t cr =
                    Mean(frame.chroma.data(), frame.width, 2, 1, chromaColumns[x], chromaRows[y]);
                row[2 * x]     = crFirst ? cr : cb;
                row[2 * x + 1] = crFirst ? cb : cr;
            }
        }
    }
}

} // namespace KivSim
