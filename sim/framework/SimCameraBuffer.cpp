/*
 * Builds camera buffers over host memory or over fresh zeroed storage, and copies pixels between
 * image lists and buffers. The converters check the image list first, then add up its plane sizes
 * with saturating arithmetic and refuse a zero or too large total before they wrap or allocate.
 * Only image 0 of a list is read, however many images it holds. Failures come back as a null
 * pointer or a negative code, and the size limit must be checked before a size is narrowed to 32
 * bits.
 */
#include "sim/framework/SimCameraBuffer.h"
#include "sim/framework/SimCallClock.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>

#include "platform/android/Android.h"
#include "platform/chi/ChiImageList.h"
#include "sim/framework/SimTimeline.h"

namespace KivSim {

// Storage is null for wrapped memory, so the buffer then owns only its handle and name, and the
// address must outlive it. A null name becomes "Unknown".
SimCameraBuffer::SimCameraBuffer(const BufferShape& shape, std::unique_ptr<uint8_t[]> storage, void* address,
                                 int32_t fd, const char* name)
    : m_shape(shape), m_storage(std::move(storage)), m_address(address),
      m_handle(std::make_shared<ZqCamera::BufferHandle>()), m_name(name != nullptr ? name : "Unknown")
{
    // A negative fd means there is none: the count is 0, yet the value is still stored in slot 0,
    // which is what GetFd answers from.
    m_handle->numFds = fd >= 0 ? 1 : 0;
    m_handle->fds[0] = fd;
    m_handle->fds[1] = m_handle->fds[2] = m_handle->fds[3] = -1;
    m_handle->size                                         = shape.size;
}

int32_t SimCameraBuffer::GetFd(uint32_t plane) const
{
    // One allocation backs every plane.
    return plane < 4 ? m_handle->fds[0] : -1;
}

// Returns null for an empty or oversized shape and when memory runs out.
std::shared_ptr<SimCameraBuffer> SimCameraBuffer::Allocate(const BufferShape& shape, const char* name)
{
    if (shape.size == 0 || shape.size > kMaxBufferBytes) {
        return nullptr;
    }
    // The trailing parentheses zero the bytes, and nothrow turns a failed allocation into a null
    // pointer instead of an exception.
    std::unique_ptr<uint8_t[]> storage(new (std::nothrow) uint8_t[shape.size]());
    if (!storage) {
        return nullptr;
    }
    // Taken before the move below, which may empty the pointer before the other arguments are
    // evaluated.
    void* address = storage.get();
    return std::make_shared<SimCameraBuffer>(shape, std::move(storage), address, -1, name);
}

// Checks the address but not the size: the caller must have bounded shape.size to what is really
// reachable there.
std::shared_ptr<SimCameraBuffer> SimCameraBuffer::Wrap(const BufferShape& shape, void* address, int32_t fd,
                                                       const char* name)
{
    if (address == nullptr) {
        return nullptr;
    }
    return std::make_shared<SimCameraBuffer>(shape, nullptr, address, fd, name);
}

namespace {

// A list the library can describe: one to four planes, one to eight images.
bool IsDescribable(const ChiImageList* list)
{
    return list != nullptr && list->numberOfPlanes >= 1 && list->numberOfPlanes <= ChiImageListMaxPlanes &&
           list->imageCount >= 1 && list->imageCount <= ChiImageListMaxImages;
}

// Plane sizes come from the host record; a sum that would wrap around is
// answered as the largest size, which no buffer holds.
uint64_t AddPlaneBytes(uint64_t total, uint64_t bytes)
{
    return bytes > UINT64_MAX - total ? UINT64_MAX : total + bytes;
}

uint64_t TotalPlaneBytes(const ChiImageList* list)
{
    uint64_t total = 0;
    for (uint32_t plane = 0; plane < list->numberOfPlanes; ++plane) {
        total = AddPlaneBytes(total, list->planeSize[plane]);
    }
    return total;
}

// Width, height, stride and slice height describe plane 0 alone, while size may span several
// planes. The caller must have checked size against the limit, since the cast would drop high
// bits.
BufferShape ShapeOf(const ChiImageList* list, uint64_t size)
{
    const ChiPlaneLayout& plane0 = list->format.planes[0];
    BufferShape shape;
    shape.width       = plane0.width;
    shape.height      = plane0.height;
    shape.stride      = plane0.planeStride;
    shape.sliceHeight = plane0.sliceHeight;
    shape.format      = list->format.format;
    shape.size        = static_cast<uint32_t>(size);
    return shape;
}

// Bytes reachable from plane 0 of image 0: all planes when they follow one
// another in memory, else plane 0 alone, so a writer never runs past it.
uint64_t ReachableBytes(const ChiImageList* list)
{
    // With plane sizes 100 and 50, a second plane at base + 100 gives 150 bytes; at base + 128
    // there is a gap, so the answer is 100.
    const ChiImage& image = list->pImageList[0];
    const uintptr_t base  = reinterpret_cast<uintptr_t>(image.pAddr[0]);
    uint64_t offset       = 0;
    for (uint32_t plane = 0; plane < list->numberOfPlanes; ++plane) {
        if (reinterpret_cast<uintptr_t>(image.pAddr[plane]) != base + offset) {
            return list->planeSize[0];
        }
        offset = AddPlaneBytes(offset, list->planeSize[plane]);
        // A saturated total can't serve as an offset for the next address comparison, so it is
        // returned at once, for the caller to refuse as too large.
        if (offset == UINT64_MAX) {
            return offset;
        }
    }
    return offset;
}

} // namespace

// Copies the area common to both buffers, taking width as bytes per row, and leaves the rest of
// the target as it was. The two must not overlap, as memcpy requires.
void CopyLumaRows(const ZqCamera::ICameraBuffer& from, const ZqCamera::ICameraBuffer& to)
{
    if (from.GetAddr() == nullptr || to.GetAddr() == nullptr) {
        return;
    }
    const uint32_t rows  = std::min(from.GetHeight(), to.GetHeight());
    const uint32_t bytes = std::min(from.GetWidth(), to.GetWidth());
    for (uint32_t y = 0; y < rows; ++y) {
        const uint64_t source = static_cast<uint64_t>(y) * from.GetStride();
        const uint64_t target = static_cast<uint64_t>(y) * to.GetStride();
        // A row needs only its visible bytes, not a full stride. With stride 8, width 6 and size
        // 20, rows 0 and 1 end at 6 and 14, but row 2 would end at 22, so copying stops after two
        // rows.
        if (source + bytes > from.GetSize() || target + bytes > to.GetSize()) {
            break;
        }
        std::memcpy(static_cast<uint8_t*>(to.GetAddr()) + target,
                    static_cast<const uint8_t*>(from.GetAddr()) + source, bytes);
    }
}

} // namespace KivSim

namespace ZqCamera {

// The result aliases the host's pixels: nothing is copied, and writes through it land in the image
// list's memory, which must stay valid as long as the buffer is used.
std::shared_ptr<ICameraBuffer> CameraBufferConvert::ConvertChiImageListToCameraBuffer(ChiImageList* imageList,
                                                                                      const char* name)
{
    KIVSIM_TIMED_CALL();
    KIVSIM_NOTE_FRAMEWORK("framework.buffers.ConvertChiImageListToCameraBuffer list=%p",
                          static_cast<void*>(imageList));
    if (!KivSim::IsDescribable(imageList) || imageList->pImageList[0].pAddr[0] == nullptr) {
        return nullptr;
    }
    const uint64_t size = KivSim::ReachableBytes(imageList);
    if (size == 0 || size > KivSim::kMaxBufferBytes) {
        return nullptr;
    }
    return KivSim::SimCameraBuffer::Wrap(KivSim::ShapeOf(imageList, size), imageList->pImageList[0].pAddr[0],
                                         imageList->pImageList[0].fd, name);
}

// Gives an empty, zeroed buffer with room for all planes of one image. No pixels are copied and no
// plane address is read, so the list's addresses may be null here.
std::shared_ptr<ICameraBuffer> CameraBufferConvert::ChiImageToNewBuffer(ChiImageList* imageList,
                                                                        const char* name)
{
    KIVSIM_TIMED_CALL();
    KIVSIM_NOTE_FRAMEWORK("framework.buffers.ChiImageToNewBuffer list=%p", static_cast<void*>(imageList));
    if (!KivSim::IsDescribable(imageList)) {
        return nullptr;
    }
    const uint64_t size = KivSim::TotalPlaneBytes(imageList);
    if (size == 0 || size > KivSim::kMaxBufferBytes) {
        return nullptr;
    }
    return KivSim::SimCameraBuffer::Allocate(KivSim::ShapeOf(imageList, size), name);
}

// Packs the planes of image 0 back to back, even if they lie apart in the source. Returns 0 on
// success, -1 for an unusable list, buffer or plane address, -2 when the planes don't fit and -3
// when a copy fails. A failure inside the loop leaves earlier planes already written.
int32_t CameraBufferConvert::CopyImageToTinyBuffer(ChiImageList* imageList,
                                                   std::shared_ptr<ICameraBuffer> buffer)
{
    KIVSIM_TIMED_CALL();
    KIVSIM_NOTE_FRAMEWORK("framework.buffers.CopyImageToTinyBuffer list=%p", static_cast<void*>(imageList));
    if (!KivSim::IsDescribable(imageList) || !buffer || buffer->GetAddr() == nullptr) {
        return -1;
    }
    const uint64_t total = KivSim::TotalPlaneBytes(imageList);
    // Because the whole total fits, offset never passes the buffer's size and the subtraction in
    // the loop can't wrap.
    if (total > buffer->GetSize()) {
        return -2;
    }
    const ChiImage& image = imageList->pImageList[0];
    uint8_t* destination  = static_cast<uint8_t*>(buffer->GetAddr());
    uint64_t offset       = 0;
    for (uint32_t plane = 0; plane < imageList->numberOfPlanes; ++plane) {
        const uint64_t bytes = imageList->planeSize[plane];
        // Skipped before the address check, so an empty plane may have a null address.
        if (bytes == 0) {
            continue;
        }
        if (image.pAddr[plane] == nullptr) {
            return -1;
        }
        if (memcpy_s(destination + offset, buffer->GetSize() - offset, image.pAddr[plane], bytes) != 0) {
            return -3;
        }
        offset += bytes;
    }
    return 0;
}

std::shared_ptr<ICameraBuffer> CameraBufferInterface::AllocCamBuffer(uint32_t width, uint32_t height,
                                                                     uint32_t format, uint64_t /*usage*/,
                                                                     const char* name)
{
    constexpr uint32_t kBlobFormat = 0x101;
    const uint64_t pixels          = static_cast<uint64_t>(width) * height;
    // The blob format takes one byte per pixel, the others one and a half, rounded up: 640 x 480
    // gives 460800 bytes, and 5 x 3 gives (45 + 1) / 2 = 23.
    const uint64_t size            = format == kBlobFormat ? pixels : (pixels * 3 + 1) / 2;
    if (size == 0 || size > KivSim::kMaxBufferBytes) {
        return nullptr;
    }
    KivSim::BufferShape shape;
    shape.width       = width;
    shape.height      = height;
    shape.stride      = width;
    shape.sliceHeight = height;
    shape.format      = format;
    shape.size        = static_cast<uint32_t>(size);
    return KivSim::SimCameraBuffer::Allocate(shape, name);
}

} // namespace ZqCamera
