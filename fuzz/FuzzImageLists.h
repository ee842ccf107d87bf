#pragma once
// Image lists as a careless or hostile host hands them over, for the fuzz
// targets: a list allocated as a host does (SimImageList: exactly sized
// planes, guard bands after them), then its record edited as the input says
// (any format code, plane layouts whose rows run past their planes or wrap
// 32 bits, plane sizes smaller than their memory, missing plane addresses,
// counts beyond the record, any image size). A plane is never stated larger
// than its memory: the stated size is all a node can know of it.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "fuzz/FuzzHost.h"
#include "sim/host/SimImageList.h"

namespace KivFuzz {

inline constexpr uint32_t kFormats[] = {ChiFormatYUV420NV12, ChiFormatYUV420NV21, ChiFormatUBWCNV12,
                                        ChiFormatBlob};

inline uint32_t TakeFormat(Input& input)
{
    const uint8_t pick = input.Take<uint8_t>();
    return pick < 4 * 60 ? kFormats[pick % 4] : pick;
}

// A list as a host allocates it, then its record edited as the input says.
inline std::unique_ptr<KivSim::SimImageList> TakeImageList(Input& input)
{
    KivSim::SimImageShape shape;
    shape.format = TakeFormat(input);
    // Small memory: the hostile values go into the record, not the allocation.
    shape.width          = 1u + input.Take<uint8_t>() % 64u;
    shape.height         = 1u + input.Take<uint8_t>() % 64u;
    shape.stride         = shape.width + input.Take<uint8_t>() % 32u;
    shape.sliceHeight    = shape.height + input.Take<uint8_t>() % 8u;
    const uint8_t counts = input.Take<uint8_t>();
    shape.planes         = 1u + counts % 4u;
    shape.images         = 1u + (counts / 4u) % 4u;
    auto list            = std::make_unique<KivSim::SimImageList>(shape);
    list->FillPattern(input.Take<uint8_t>());

    ChiImageList* record = list->List();
    const uint32_t edits = input.Take<uint32_t>();
    for (uint32_t plane = 0; plane < ChiImageListMaxPlanes; ++plane) {
        ChiPlaneLayout& layout = record->format.planes[plane];
        const uint32_t bits    = edits >> (plane * 5);
        if (bits & 1u) {
            layout.height = input.Take<uint32_t>();
        }
        if (bits & 2u) {
            layout.planeStride = input.Take<uint32_t>();
        }
        if (bits & 4u) {
            layout.sliceHeight = input.Take<uint32_t>();
        }
        if ((bits & 8u) && plane < shape.planes) {
            const uint64_t shrink = input.Take<uint16_t>();
            record->planeSize[plane] =
                list->PlaneSize(plane) - std::min<uint64_t>(shrink, list->PlaneSize(plane));
        }
        if (bits & 16u) {
            for (uint32_t image = 0; image < shape.images; ++image) {
                record->pImageList[image].pAddr[plane] = nullptr;
            }
        }
    }
    if (edits & (1u << 20)) {
        record->numberOfPlanes = input.Take<uint8_t>();
    }
    if (edits & (1u << 21)) {
        record->imageCount = input.Take<uint8_t>();
    }
    if (edits & (1u << 22)) {
        record->format.width  = input.Take<uint32_t>();
        record->format.height = input.Take<uint32_t>();
    }
    return list;
}

inline std::vector<uint8_t> RecordBytes(const ChiImageList* list)
{
    const auto* bytes = reinterpret_cast<const uint8_t*>(list);
    return {bytes, bytes + sizeof(*list)};
}

// Every byte of every plane's memory.
inline std::vector<std::vector<uint8_t>> Pixels(const KivSim::SimImageList& list)
{
    std::vector<std::vector<uint8_t>> planes;
    for (uint32_t image = 0; image < list.Shape().images; ++image) {
        for (uint32_t plane = 0; plane < list.Shape().planes; ++plane) {
            const uint8_t* bytes = list.Plane(image, plane);
            planes.emplace_back(bytes, bytes + list.PlaneSize(plane));
        }
    }
    return planes;
}

// True when no byte of `list` past what its record stated before the call
// (`before`, `pixels`: the record and the memory as they were) was written.
inline bool StatedTailsUntouched(const KivSim::SimImageList& list, const ChiImageList& before,
                                 const std::vector<std::vector<uint8_t>>& pixels)
{
    const std::vector<std::vector<uint8_t>> after = Pixels(list);
    size_t index                                  = 0;
    for (uint32_t image = 0; image < list.Shape().images; ++image) {
        for (uint32_t plane = 0; plane < list.Shape().planes; ++plane, ++index) {
            const uint64_t stated = plane < before.numberOfPlanes ? before.planeSize[plane] : 0;
            const size_t from     = static_cast<size_t>(std::min<uint64_t>(stated, list.PlaneSize(plane)));
            if (!std::equal(pixels[index].begin() + from, pixels[index].end(), after[index].begin() + from)) {
                return false;
            }
        }
    }
    return true;
}

} // namespace KivFuzz
