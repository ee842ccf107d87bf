// FrameImpl side buffers and inline side data: depth, RGB-D, luma and
// reference buffers, the warp pair, named custom buffers (under
// m_customBufferMutex), OIS samples, the EXIF block, the TNR matrix, jitter
// and the face portrait result.
#include <cstring>
#include <utility>

#include "feature/frame/FrameImpl.h"
#include "feature/frame/KivFrameLog.h"

namespace ZqCamera {

namespace {
// Bytes of an OIS sample record the frame keeps: the timestamp, then x and y.
constexpr size_t kOisTimestampOffset = 0;
constexpr size_t kOisTimestampBytes  = 8;
// Bytes 8 to 15 of a record are left out of the copy on purpose of this offset: the timestamp
// fills bytes 0 to 7 and the position bytes 16 to 31. The skipped bytes read as zero in the
// frame's copy because SetOISData clears the array first.
constexpr size_t kOisPositionOffset  = 16;
constexpr size_t kOisPositionBytes   = 16;
} // namespace

// Copies caller memory into a freshly allocated buffer, so the source may be released once the
// call returns. The length goes in as the first dimension with 1 as the second, and the getters
// read it back through GetWidth(). Callers must have ruled out null data and lengths below 1,
// since the length is cast to unsigned here. operation is the caller's name, for the log.
std::shared_ptr<ICameraBuffer> FrameImpl::MakeSideBuffer(const void* data, int length, const char* name,
                                                         const char* operation)
{
    std::shared_ptr<ICameraBuffer> buffer = CameraBufferInterface::AllocCamBuffer(
        static_cast<uint32_t>(length), 1, kSideBufferFormat, kSideBufferUsage, name);
    if (!buffer || buffer->GetAddr() == nullptr) {
        KIV_FRAME_LOG_AS(ANDROID_LOG_ERROR, operation, "%s() alloc depthBuffer failed", operation);
        return nullptr;
    }
    if (memcpy_s(buffer->GetAddr(), buffer->GetSize(), data, static_cast<rsize_t>(length)) != 0) {
        KIV_FRAME_LOG_AS(ANDROID_LOG_ERROR, operation, "%s() memcpy_s error!", operation);
        return nullptr;
    }
    return buffer;
}

void FrameImpl::attachDepthBuffer(void* data, int length)
{
    if (data == nullptr || length < 1) {
        KIV_FRAME_LOGE("%s() paras error!", __func__);
        return;
    }
    // The result is assigned without a test, so a failed allocation or copy also drops the depth
    // buffer held so far. Refused arguments return earlier and leave it in place.
    m_depthBuffer = MakeSideBuffer(data, length, "DepthBuffer", __func__);
}

void FrameImpl::detachDepthBuffer()
{
    m_depthBuffer.reset();
}

// Hands out a raw address that carries no ownership. A later attach or detach gives up the frame's
// share of the buffer, so the address must not be used after that. With no buffer attached the
// caller gets null and 0.
void FrameImpl::getDepthBuffer(void** address, int* length)
{
    if (address == nullptr || length == nullptr) {
        KIV_FRAME_LOGE("%s() paras error!", __func__);
        return;
    }
    if (m_depthBuffer) {
        *address = m_depthBuffer->GetAddr();
        *length  = static_cast<int>(m_depthBuffer->GetWidth());
    } else {
        *address = nullptr;
        *length  = 0;
    }
}

// Shares the two buffers without copying pixels. Both halves are required, so a refused call
// leaves the earlier pair together. size is only checked for being positive; it is not stored, and
// getRGBDBuffer reports a size taken from the buffers.
void FrameImpl::attachRGBDBuffer(std::shared_ptr<ICameraBuffer> color, std::shared_ptr<ICameraBuffer> depth,
                                 int size)
{
    if (!color || !depth || size < 1) {
        KIV_FRAME_LOGE("%s() paras error!", __func__);
        return;
    }
    m_rgbdColorBuffer = std::move(color);
    m_rgbdDepthBuffer = std::move(depth);
}

void FrameImpl::detachRGBDBuffer()
{
    m_rgbdColorBuffer.reset();
    m_rgbdDepthBuffer.reset();
}

void FrameImpl::getRGBDBuffer(void** color, void** depth, int* size)
{
    if (color == nullptr || depth == nullptr || size == nullptr) {
        KIV_FRAME_LOGE("%s() paras error!", __func__);
        return;
    }
    *color = m_rgbdColorBuffer ? m_rgbdColorBuffer->GetAddr() : nullptr;
    if (m_rgbdColorBuffer) {
        *size = static_cast<int>(m_rgbdColorBuffer->GetSize());
    }
    *depth = m_rgbdDepthBuffer ? m_rgbdDepthBuffer->GetAddr() : nullptr;
    // The framework sizes its RGB-D work by the depth half.
    *size = m_rgbdDepthBuffer ? static_cast<int>(m_rgbdDepthBuffer->GetSize()) : 0;
}

// The JPEG size is kept beside the buffer because GetLumBuffer reports this number and not the
// buffer's own size. It is stored as given, without a range check.
void FrameImpl::AttachLumBuffer(std::shared_ptr<ICameraBuffer> buffer, int jpegSize)
{
    if (!buffer) {
        KIV_FRAME_LOGE("%s() paras error!", __func__);
        return;
    }
    m_lumBuffer    = std::move(buffer);
    m_lumaJpegSize = jpegSize;
}

void FrameImpl::DetachLumBuffer()
{
    // Only the buffer is let go; m_lumaJpegSize keeps its value. GetLumBuffer tests the buffer
    // first and so reports 0 after this, while GetAttachLumaJpegSize still returns the last size.
    m_lumBuffer.reset();
}

int FrameImpl::GetAttachLumaJpegSize()
{
    return m_lumaJpegSize;
}

void FrameImpl::GetLumBuffer(void** address, int* size)
{
    if (address == nullptr || size == nullptr) {
        KIV_FRAME_LOGE("%s() paras error!", __func__);
        return;
    }
    if (m_lumBuffer) {
        *address = m_lumBuffer->GetAddr();
        *size    = m_lumaJpegSize;
    } else {
        *address = nullptr;
        *size    = 0;
    }
}

// Returns a share of the buffer, so unlike the raw address from GetLumBuffer it stays usable after
// DetachLumBuffer.
std::shared_ptr<ICameraBuffer> FrameImpl::GetLumPtr()
{
    return m_lumBuffer;
}

// Null is refused, so this call can replace the reference but not clear it. The raw and body mask
// setters below follow the same rule.
void FrameImpl::AttachRefYuvBuffer(std::shared_ptr<ICameraBuffer> buffer)
{
    if (!buffer) {
        KIV_FRAME_LOGE("%s() paras error!", __func__);
        return;
    }
    m_refYuvBuffer = std::move(buffer);
}

std::shared_ptr<ICameraBuffer> FrameImpl::GetRefYuvBuffer()
{
    return m_refYuvBuffer;
}

void FrameImpl::AttachRefRawBuffer(std::shared_ptr<ICameraBuffer> buffer)
{
    if (!buffer) {
        KIV_FRAME_LOGE("%s() paras error!", __func__);
        return;
    }
    m_refRawBuffer = std::move(buffer);
}

std::shared_ptr<ICameraBuffer> FrameImpl::GetRefRawBuffer()
{
    return m_refRawBuffer;
}

void FrameImpl::AttachRefBodyMaskBuffer(std::shared_ptr<ICameraBuffer> buffer)
{
    if (!buffer) {
        KIV_FRAME_LOGE("%s() paras error!", __func__);
        return;
    }
    m_refBodyMaskBuffer = std::move(buffer);
}

std::shared_ptr<ICameraBuffer> FrameImpl::GetRefBodyMaskBuffer()
{
    return m_refBodyMaskBuffer;
}

// Only info is mandatory. A null roi is accepted and replaces the earlier one, so a region from a
// previous attach is never paired with new warp info. The unnamed index is ignored: the frame
// holds a single pair.
void FrameImpl::AttachWarpInfo(std::shared_ptr<vdh_warp_info> info, std::shared_ptr<vdh_warp_roi> roi, int)
{
    if (!info) {
        KIV_FRAME_LOGE("frame %p, %s: attach warp info is null", static_cast<void*>(this), __func__);
        return;
    }
    m_warpInfo = std::move(info);
    m_warpRoi  = std::move(roi);
}

void FrameImpl::DetachWarpInfo(int)
{
    m_warpInfo.reset();
    m_warpRoi.reset();
}

// Both outputs are overwritten even when nothing is attached, so they can come back null. roi may
// be null while info is set, and needs its own check.
void FrameImpl::GetWarpInfo(std::shared_ptr<vdh_warp_info>& info, std::shared_ptr<vdh_warp_roi>& roi, int)
{
    info = m_warpInfo;
    roi  = m_warpRoi;
}

void FrameImpl::attachCustomBuffer(void* data, int length, const char* name)
{
    // A nameless buffer could not be keyed; refuse it like missing data.
    if (data == nullptr || length < 1 || name == nullptr) {
        KIV_FRAME_LOGE("%s() paras error!", __func__);
        return;
    }
    std::shared_ptr<ICameraBuffer> buffer = MakeSideBuffer(data, length, name, __func__);
    if (!buffer) {
        return;
    }
    KivLock lock(m_customBufferMutex);
    m_customBuffers[name] = std::move(buffer);
}

void FrameImpl::insertCustomBuffer(std::map<std::string, std::shared_ptr<ICameraBuffer>> buffers)
{
    KivLock lock(m_customBufferMutex);
    m_customBuffers.insert(buffers.begin(), buffers.end());
}

std::map<std::string, std::shared_ptr<ICameraBuffer>> FrameImpl::GetCustomBuffer()
{
    // Copying the map while another thread attaches would read a tree in
    // mid-rebalance, so the copy takes the map's mutex like every other user.
    KivLock lock(m_customBufferMutex);
    return m_customBuffers;
}

void FrameImpl::detachCustomBuffer()
{
    KivLock lock(m_customBufferMutex);
    m_customBuffers.clear();
}

std::vector<std::string> FrameImpl::GetCustomBufferNames()
{
    KivLock lock(m_customBufferMutex);
    std::vector<std::string> names;
    names.reserve(m_customBuffers.size());
    for (const auto& entry : m_customBuffers) {
        names.push_back(entry.first);
    }
    return names;
}

void FrameImpl::GetCustomBufferByName(const char* name, void** address, int& length)
{
    if (name == nullptr || address == nullptr) {
        KIV_FRAME_LOGE("%s() paras error!", __func__);
        return;
    }
    KivLock lock(m_customBufferMutex);
    for (const auto& entry : m_customBuffers) {
        if (entry.first == name) {
            if (entry.second) {
                *address = entry.second->GetAddr();
                length   = static_cast<int>(entry.second->GetWidth());
            } else {
                *address = nullptr;
                length   = 0;
            }
            return;
        }
    }
    KIV_FRAME_LOGE("%s not found error!", name);
}

int FrameImpl::GetCustomBufferSize()
{
    KivLock lock(m_customBufferMutex);
    return static_cast<int>(m_customBuffers.size());
}

void FrameImpl::SetOISData(void* data, int count)
{
    if (data == nullptr || count <= 0) {
        KIV_FRAME_LOGI("%s : no input ois data", __func__);
        return;
    }
    // Surplus records at the end of the input are dropped, so the loop below cannot run past the
    // frame's array. The input must hold at least this many records, spaced kOisRecordBytes apart.
    m_oisCount = count < kMaxOisRecords ? count : kMaxOisRecords;
    // Clearing the whole array removes the tail of a longer earlier batch and zeroes the bytes
    // inside each record that the loop does not copy.
    if (memset_s(m_oisData, sizeof(m_oisData), 0, sizeof(m_oisData)) != 0) {
        KIV_FRAME_LOGE("%s : memset failed", __func__);
        return;
    }
    const uint8_t* input = static_cast<const uint8_t*>(data);
    for (int i = 0; i < m_oisCount; ++i) {
        const size_t offset = static_cast<size_t>(i) * kOisRecordBytes;
        uint8_t* record     = m_oisData + offset;
        // Space left from this record to the end of the array. Each copy subtracts its own offset
        // from it, so the bound given to memcpy_s shrinks along with the destination.
        const size_t room   = sizeof(m_oisData) - offset;
        if (memcpy_s(record + kOisTimestampOffset, room - kOisTimestampOffset,
                     input + offset + kOisTimestampOffset, kOisTimestampBytes) != 0 ||
            memcpy_s(record + kOisPositionOffset, room - kOisPositionOffset,
                     input + offset + kOisPositionOffset, kOisPositionBytes) != 0) {
            KIV_FRAME_LOGE("%s : memcpy_s failed", __func__);
            return;
        }
    }
}

// Gives out a pointer into the frame's own array, not a copy; the next SetOISData rewrites the
// bytes behind it. A null data pointer yields a count of 0.
void FrameImpl::GetOISData(void** data, int& count)
{
    if (data == nullptr) {
        count = 0;
        return;
    }
    *data = m_oisData;
    count = m_oisCount;
}

void FrameImpl::SetCaptureExifs(capture_exif_info exif)
{
    // The frame owns the block it holds. Replacing it frees the earlier one
    // (unless the same block is handed in again), so neither a leak nor a
    // second free can follow from setting the EXIF twice.
    if (m_captureExif.data != nullptr && m_captureExif.data != exif.data) {
        delete[] m_captureExif.data;
    }
    // Copies the structure, not the bytes it points to, so ownership of the block passes to the
    // frame and the caller must not free it. The block has to come from new[] to match the
    // delete[] above. Passing null data releases the old block and leaves the frame without one.
    m_captureExif = exif;
}

void FrameImpl::GetCaptureExifs(unsigned char** data, unsigned int& size)
{
    size = m_captureExif.size;
    // With a size of 0 *data is not written, so the caller has to look at size before using the
    // pointer. The block still belongs to the frame.
    if (size != 0 && data != nullptr) {
        *data = m_captureExif.data;
    }
}

int FrameImpl::SetTnrMatrix(HMatrixBetweenFrames matrix)
{
    return memcpy_s(&m_tnrMatrix, sizeof(m_tnrMatrix), &matrix, sizeof(matrix));
}

int FrameImpl::GetTnrMatrix(HMatrixBetweenFrames& matrix) const
{
    // memcpy_s treats overlapping source and destination as an error and may clear the
    // destination, which here would wipe the frame's own matrix. Copying onto itself is therefore
    // reported as success without a copy.
    if (&matrix == &m_tnrMatrix) {
        return 0;
    }
    return memcpy_s(&matrix, sizeof(matrix), &m_tnrMatrix, sizeof(m_tnrMatrix));
}

void FrameImpl::SetJitterData(void* data)
{
    // A refused bounded copy clears its destination; a missing source must
    // not wipe the jitter already held.
    if (data == nullptr) {
        KIV_FRAME_LOGE("%s : memcpy_s failed", __func__);
        return;
    }
    // Reads a fixed kJitterBytes from data, so the caller must supply at least that many; no
    // length is passed that could be checked. GetJitterData requires the same room in its
    // destination.
    if (memcpy_s(m_jitterData, sizeof(m_jitterData), data, kJitterBytes) != 0) {
        KIV_FRAME_LOGE("%s : memcpy_s failed", __func__);
    }
}

void FrameImpl::GetJitterData(void* data)
{
    // A null destination is skipped rather than written through.
    if (data != nullptr) {
        std::memcpy(data, m_jitterData, kJitterBytes);
    }
}

void FrameImpl::SetFacePortraitInfo(fDResultForPortraitInfoN info)
{
    m_facePortraitInfo      = info;
    // Marks the stored result as usable. Nothing in the portrait methods here sets the flag back,
    // so later calls only replace the result.
    m_facePortraitInfoValid = true;
}

// Returns a copy whether or not a result was ever stored; GetFacePortraitInfoStatus is what tells
// the two cases apart.
fDResultForPortraitInfoN FrameImpl::GetFacePortraitInfo()
{
    return m_facePortraitInfo;
}

bool FrameImpl::GetFacePortraitInfoStatus()
{
    return m_facePortraitInfoValid;
}

} // namespace ZqCamera
