#pragma once
// A CHI image list backed by heap memory, as the host allocates buffers for
// a node's ports. Tests and tools build the inputs and outputs of requests
// from it.
//
// Layout: plane 0 is `width` x `height` with `stride` bytes per row and
// `sliceHeight` rows allocated; plane 1 (when there are two planes) is the
// half-height chroma plane with the same stride and half the slice height.
// Plane sizes are stride x slice rows. Every image of the list has its own
// memory. Thread-bound; the memory lives as long as the object.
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
};

class SimImageList {
public:
    explicit SimImageList(const SimImageShape& shape);
    SimImageList(const SimImageList&)            = delete;
    SimImageList& operator=(const SimImageList&) = delete;

    ChiImageList* List() { return &m_list; }
    const SimImageShape& Shape() const { return m_shape; }
    uint8_t* Plane(uint32_t image, uint32_t plane);
    size_t PlaneSize(uint32_t plane) const;

    // Writes a pattern that differs per image, plane, row and column, so that
    // a copy that drops, shifts or mixes rows shows.
    void FillPattern(uint8_t seed);
    uint8_t PatternAt(uint8_t seed, uint32_t image, uint32_t plane, uint32_t row, uint32_t column) const;

private:
    SimImageShape m_shape;
    ChiImageList m_list{};
    std::vector<std::unique_ptr<uint8_t[]>> m_memory; // one block per image and plane
};

} // namespace KivSim
