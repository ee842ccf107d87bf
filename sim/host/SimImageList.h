#pragma once
// A CHI image list backed by heap memory, as the host allocates buffers for
// a node's ports. Tests and tools build the inputs and outputs of requests
// from it.
//
// Layout: plane 0 is `width` x `height` with `stride` bytes per row and
// `sliceHeight` rows allocated; plane 1 (when there are two planes) is the
// half-height chroma plane with the same stride and half the slice height.
// Plane sizes are stride x slice rows. Every image of the list has its own
// memory, one block per plane, each followed by a guard band the list can
// check afterwards, so a writer that runs past a plane shows even without a
// sanitizer. Tests may edit the record through List() to describe what no
// real allocation would (more rows than a plane holds, counts beyond the
// record); the memory stays as constructed. Thread-bound; the memory lives
// as long as the object.
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/chi/Chi.h"

namespace KivSim {

struct SimImageShape {
    uint32_t width       = 64;
    uint32_t height      = 48;
    uint32_t stride      = 64; // bytes per row, at least width
    uint32_t sliceHeight = 48; // rows, at least height
    uint32_t format      = ChiFormatYUV420NV21;
    uint32_t planes      = 2; // 1 to 4
    uint32_t images      = 1; // 1 to 8

    // The layouts the node's copy knows: NV12 (format 1) describes its luma
    // plane only, NV21 and UBWC NV12 (3, 4) luma and chroma, a blob (5) one
    // opaque plane.
    static SimImageShape Of(uint32_t format, uint32_t width, uint32_t height, uint32_t stride,
                            uint32_t sliceHeight);
    // A preview or analysis buffer as a phone's host allocates it: NV12 with
    // both planes, rows padded to 128 bytes and planes to 64 rows.
    static SimImageShape PaddedNv12(uint32_t width, uint32_t height);
};

class SimImageList {
public:
    explicit SimImageList(const SimImageShape& shape);
    SimImageList(const SimImageList&)            = delete;
    SimImageList& operator=(const SimImageList&) = delete;

    ChiImageList* List() { return &m_list; }
    const SimImageShape& Shape() const { return m_shape; }
    uint8_t* Plane(uint32_t image, uint32_t plane);
    const uint8_t* Plane(uint32_t image, uint32_t plane) const;
    size_t PlaneSize(uint32_t plane) const; // bytes of memory behind each image's plane
    // True while nothing was written past the end of any plane.
    bool GuardsIntact() const;

    // Writes a pattern that differs per image, plane, row and column, so that
    // a copy that drops, shifts or mixes rows shows.
    void FillPattern(uint8_t seed);
    uint8_t PatternAt(uint8_t seed, uint32_t image, uint32_t plane, uint32_t row, uint32_t column) const;

private:
    static constexpr size_t kGuardBytes = 256;
    static constexpr uint8_t kGuardByte = 0xA5;

    SimImageShape m_shape;
    ChiImageList m_list{};
    // One block per image and plane, PlaneSize() bytes and then the guard band.
    std::vector<std::unique_ptr<uint8_t[]>> m_memory;
};

} // namespace KivSim
