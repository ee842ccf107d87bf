#pragma once
// Camera-buffer library: the buffers that carry image memory between the
// node and the imaging framework, and the conversions from CHI image lists.
#include <cstdint>
#include <memory>

#include "platform/kiv/KivApi.h"

struct ChiImageList;

namespace ZqCamera {

// Native description of a buffer's memory, as the graphics allocator would
// hand it out. The buffer owns it; holders of a plain pointer borrow it for
// as long as they hold a share of the buffer.
struct BufferHandle {
    uint32_t numFds; // valid entries of fds
    int32_t fds[4];  // one per plane, -1 when the plane has no descriptor
    uint64_t size;   // bytes reachable through the buffer's address
};

// One camera buffer. The shape (width, height, stride, slice height, format)
// never changes after creation, so every query is thread-safe; the memory
// behind GetAddr() is written by whoever the owner of the frame allows.
class ICameraBuffer {
public:
    virtual ~ICameraBuffer() = default;

    virtual uint32_t GetWidth() const           = 0;
    virtual uint32_t GetHeight() const          = 0;
    virtual uint32_t GetSize() const            = 0; // bytes reachable from GetAddr()
    virtual uint32_t GetStride() const          = 0; // bytes per row of plane 0
    virtual uint32_t GetSliceHeight() const     = 0; // rows of plane 0 before plane 1 starts
    virtual uint32_t GetFormat() const          = 0; // format code of the camera-buffer library
    virtual int32_t GetFd(uint32_t plane) const = 0; // -1 when the plane has none
    virtual void* GetAddr() const               = 0; // plane 0, null when unmapped
    // The returned object is owned by the buffer; it lives as long as the buffer.
    virtual std::shared_ptr<BufferHandle> GetHandle() const = 0;
    // 1 when the holder may delete the buffer's memory early (it is the
    // library's own allocation); 0 for memory that belongs to someone else,
    // for example a wrapped host image.
    virtual int32_t IsDeletable() const = 0;
    virtual const char* GetName() const = 0;
};

class KIVFW_API CameraBufferConvert {
public:
    // Wraps image 0 of the list without copying: the buffer's memory is the
    // host's. Null when the list is null, holds no image, has no plane-0
    // memory or claims more planes or images than a list can hold.
    static std::shared_ptr<ICameraBuffer> ConvertChiImageListToCameraBuffer(ChiImageList* imageList,
                                                                            const char* name);
    // A new buffer of the library's own memory, shaped after image 0 of the
    // list (same description, room for every plane). Null on failure.
    static std::shared_ptr<ICameraBuffer> ChiImageToNewBuffer(ChiImageList* imageList, const char* name);
    // Copies image 0's planes, one after the other, into the buffer.
    // 0 on success; non-zero when an argument is missing or the image does not
    // fit the buffer (nothing is copied then).
    static int32_t CopyImageToTinyBuffer(ChiImageList* imageList, std::shared_ptr<ICameraBuffer> buffer);
};

class KIVFW_API CameraBufferInterface {
public:
    // Zero-filled buffer of the library's own memory. Format 0x101 is a byte
    // blob of width x height bytes; other formats get 3/2 bytes per pixel.
    // Null for an empty or oversized request.
    static std::shared_ptr<ICameraBuffer> AllocCamBuffer(uint32_t width, uint32_t height, uint32_t format,
                                                         uint64_t usage, const char* name);
};

} // namespace ZqCamera
