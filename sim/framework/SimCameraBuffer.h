#pragma once
// Camera buffers of the stand-in library: heap memory of its own, or a
// wrapped host image (internal).
#include <cstdint>
#include <memory>
#include <string>

#include "platform/kiv/CameraBuffer.h"

namespace KivSim {

struct BufferShape {
    uint32_t width       = 0;
    uint32_t height      = 0;
    uint32_t stride      = 0;
    uint32_t sliceHeight = 0;
    uint32_t format      = 0;
    uint32_t size        = 0; // bytes reachable from the address
};

// Immutable after creation, hence thread-safe; the memory it describes is
// not guarded (the frame's owner decides who writes it).
class SimCameraBuffer : public ZqCamera::ICameraBuffer {
public:
    // Memory of the library, zero-filled; null when it cannot be had.
    static std::shared_ptr<SimCameraBuffer> Allocate(const BufferShape& shape, const char* name);
    // Someone else's memory; the buffer never frees it.
    static std::shared_ptr<SimCameraBuffer> Wrap(const BufferShape& shape, void* address, int32_t fd,
                                                 const char* name);

    uint32_t GetWidth() const override { return m_shape.width; }
    uint32_t GetHeight() const override { return m_shape.height; }
    uint32_t GetSize() const override { return m_shape.size; }
    uint32_t GetStride() const override { return m_shape.stride; }
    uint32_t GetSliceHeight() const override { return m_shape.sliceHeight; }
    uint32_t GetFormat() const override { return m_shape.format; }
    int32_t GetFd(uint32_t plane) const override;
    void* GetAddr() const override { return m_address; }
    std::shared_ptr<ZqCamera::BufferHandle> GetHandle() const override { return m_handle; }
    int32_t IsDeletable() const override { return m_storage ? 1 : 0; }
    const char* GetName() const override { return m_name.c_str(); }

    SimCameraBuffer(const BufferShape& shape, std::unique_ptr<uint8_t[]> storage, void* address, int32_t fd,
                    const char* name);

private:
    BufferShape m_shape;
    std::unique_ptr<uint8_t[]> m_storage; // null for wrapped memory
    void* m_address;
    std::shared_ptr<ZqCamera::BufferHandle> m_handle; // owned by the buffer, lent out by GetHandle
    std::string m_name;
};

// What a stand-in transform writes as its processed image: the luma rows of
// `from` into `to`, the narrower width and the fewer rows, stopping at the first
// row that either buffer's size does not hold. Nothing when an address is null.
void CopyLumaRows(const ZqCamera::ICameraBuffer& from, const ZqCamera::ICameraBuffer& to);

// Largest buffer the stand-in hands out; larger requests fail as an
// allocator without that much memory would.
constexpr uint64_t kMaxBufferBytes = 256ull * 1024 * 1024;

} // namespace KivSim
