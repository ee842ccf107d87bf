#include "sim/host/SimImageList.h"

#include <algorithm>

namespace KivSim {

namespace {

// Planes after the first have half the rows, rounded down: 48 gives 24.
uint32_t PlaneRows(const SimImageShape& shape, uint32_t plane)
{
    return plane == 0 ? shape.sliceHeight : shape.sliceHeight / 2;
}

} // namespace

SimImageShape SimImageShape::Of(uint32_t format, uint32_t width, uint32_t height, uint32_t stride,
                                uint32_t sliceHeight)
{
    SimImageShape shape;
    shape.format      = format;
    shape.width       = width;
    shape.height      = height;
    shape.stride      = stride;
    shape.sliceHeight = sliceHeight;
    shape.planes      = (format == ChiFormatYUV420NV21 || format == ChiFormatUBWCNV12) ? 2 : 1;
    return shape;
}

SimImageShape SimImageShape::PaddedNv12(uint32_t width, uint32_t height)
{
    const auto align = [](uint32_t value, uint32_t to) { return (value + to - 1) / to * to; };
    SimImageShape shape;
    shape.format      = ChiFormatYUV420NV12;
    shape.width       = width;
    shape.height      = height;
    shape.stride      = align(width, 128);
    shape.sliceHeight = align(height, 64);
    shape.planes      = 2;
    shape.images      = 1;
    return shape;
}

SimImageList::SimImageList(const SimImageShape& shape) : m_shape(shape)
{
    m_shape.planes      = std::clamp(m_shape.planes, 1u, ChiImageListMaxPlanes);
    m_shape.images      = std::clamp(m_shape.images, 1u, ChiImageListMaxImages);
    m_shape.stride      = std::max(m_shape.stride, m_shape.width);
    m_shape.sliceHeight = std::max(m_shape.sliceHeight, m_shape.height);

    m_list.size           = sizeof(m_list);
    m_list.format.width   = m_shape.width;
    m_list.format.height  = m_shape.height;
    m_list.format.format  = m_shape.format;
    m_list.numberOfPlanes = m_shape.planes;
    m_list.imageCount     = m_shape.images;
    for (uint32_t plane = 0; plane < m_shape.planes; ++plane) {
        ChiPlaneLayout& layout  = m_list.format.planes[plane];
        layout.width            = m_shape.width;
        layout.height           = plane == 0 ? m_shape.height : m_shape.height / 2;
        layout.planeStride      = m_shape.stride;
        layout.sliceHeight      = PlaneRows(m_shape, plane);
        m_list.planeSize[plane] = static_cast<uint64_t>(m_shape.stride) * PlaneRows(m_shape, plane);
    }
    for (uint32_t image = 0; image < m_shape.images; ++image) {
        ChiImage& record = m_list.pImageList[image];
        record.size      = sizeof(record);
        record.fd        = -1;
        for (uint32_t plane = 0; plane < m_shape.planes; ++plane) {
            const size_t bytes = PlaneSize(plane);
            m_memory.push_back(std::make_unique<uint8_t[]>(bytes + kGuardBytes));
            std::fill_n(m_memory.back().get() + bytes, kGuardBytes, kGuardByte);
            record.pAddr[plane] = m_memory.back().get();
        }
    }
}

uint8_t* SimImageList::Plane(uint32_t image, uint32_t plane)
{
    return const_cast<uint8_t*>(static_cast<const SimImageList*>(this)->Plane(image, plane));
}

const uint8_t* SimImageList::Plane(uint32_t image, uint32_t plane) const
{
    if (image >= m_shape.images || plane >= m_shape.planes) {
        return nullptr;
    }
    return m_memory[image * m_shape.planes + plane].get();
}

bool SimImageList::GuardsIntact() const
{
    for (uint32_t image = 0; image < m_shape.images; ++image) {
        for (uint32_t plane = 0; plane < m_shape.planes; ++plane) {
            const uint8_t* guard = Plane(image, plane) + PlaneSize(plane);
            if (!std::all_of(guard, guard + kGuardBytes, [](uint8_t byte) { return byte == kGuardByte; })) {
                return false;
            }
        }
    }
    return true;
}

size_t SimImageList::PlaneSize(uint32_t plane) const
{
    return plane < m_shape.planes ? static_cast<size_t>(m_shape.stride) * PlaneRows(m_shape, plane) : 0;
}

uint8_t SimImageList::PatternAt(uint8_t seed, uint32_t image, uint32_t plane, uint32_t row,
                                uint32_t column) const
{
    // The sum is cut to its low 8 bits. Seed 10, image 0, plane 1, row 2, column 3 gives 10 + 37 +
    // 26 + 21 = 94.
    return static_cast<uint8_t>(seed + image * 71u + plane * 37u + row * 13u + column * 7u);
}

void SimImageList::FillPattern(uint8_t seed)
{
    for (uint32_t image = 0; image < m_shape.images; ++image) {
        for (uint32_t plane = 0; plane < m_shape.planes; ++plane) {
            uint8_t* base = Plane(image, plane);
            for (uint32_t row = 0; row < PlaneRows(m_shape, plane); ++row) {
                // Runs over the whole stride, so padding bytes carry the pattern too.
                for (uint32_t column = 0; column < m_shape.stride; ++column) {
                    base[static_cast<size_t>(row) * m_shape.stride + column] =
                        PatternAt(seed, image, plane, row, column);
                }
            }
        }
    }
}

} // namespace KivSim
