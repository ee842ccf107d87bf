#pragma once
// One frame of real footage as the stand-in host holds it before it fills a
// request's buffers: full resolution, NV12 (a luma plane, then Cb Cr pairs
// at half resolution in both axes), rows packed. Footage of every kind (a
// decoded video, a raw dump off a device) is brought into this one form, and
// FillImageList brings it into whatever image list a node's port has.
//
// Raw layouts are the ones camera engineers pull off a device: a luma plane
// of `stride` bytes per row and `sliceHeight` rows, then the chroma: one
// interleaved plane of the same stride and half the slice height (NV12 Cb
// first, NV21 Cr first), or for I420 a Cb and then a Cr plane, each of half
// the stride and half the slice height. One frame is stride x sliceHeight x
// 3 / 2 bytes in all three.
//
// Plain values and pure functions; any thread.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "sim/host/SimImageList.h"

namespace KivSim {

struct SimFootageFrame {
    uint32_t width  = 0;         // even
    uint32_t height = 0;         // even
    std::vector<uint8_t> luma;   // width x height
    std::vector<uint8_t> chroma; // width x height / 2: Cb Cr pairs

    // A frame of one flat grey, for tests and for a source that has nothing to show.
    static SimFootageFrame Grey(uint32_t width, uint32_t height, uint8_t luma = 128);
};

enum class SimRawFormat { NV12, NV21, I420 };

struct SimRawLayout {
    SimRawFormat format  = SimRawFormat::NV12;
    uint32_t width       = 0;
    uint32_t height      = 0;
    uint32_t stride      = 0;
    uint32_t sliceHeight = 0;

    size_t FrameBytes() const;
    // Empty when the layout can hold a frame; otherwise what is wrong with it.
    std::string Problem() const;
};

const char* RawFormatName(SimRawFormat format);
bool RawFormatFromName(const std::string& name, SimRawFormat* format);

// Reads one frame of `layout` from `size` bytes; false when the layout is
// unusable or the bytes are fewer than one frame.
bool FrameFromRaw(const uint8_t* data, size_t size, const SimRawLayout& layout, SimFootageFrame* frame);
// The frame in a raw layout of its own size; padding bytes are 0.
std::vector<uint8_t> FrameToRaw(const SimFootageFrame& frame, const SimRawLayout& layout);

// The part of a `width` x `height` frame that an image of the list's size
// shows: the largest centred window of the list's aspect ratio, so that every
// stream of a session sees the same field of view.
struct SimCropWindow {
    uint32_t left = 0, top = 0, width = 0, height = 0;
};
SimCropWindow CropFor(uint32_t width, uint32_t height, uint32_t listWidth, uint32_t listHeight);

// Crops and scales the frame into every image of the list (each destination
// pixel the mean of the source pixels under it), within the list's strides;
// padding and rows past the height are 0, chroma padding 128. A list with
// one plane gets luma only; a second plane gets chroma in the order of the
// list's format (NV21 Cr first, anything else Cb first).
void FillImageList(const SimFootageFrame& frame, SimImageList& list);

} // namespace KivSim
