// FrameImpl: construction, destruction, the image-buffer list and the
// attribute copy between frames.
//
// Design overview
// - A frame owns shares of its image buffers, of its side buffers (depth,
//   RGB-D, luma, reference, custom), of its warp pair and of the request's
//   metadata record. Everything else is held inline, so creating a request
//   frame costs one allocation (make_shared) plus the buffer list.
// - Threads: the node builds a frame on a host thread and hands it to the
//   framework, whose threads read and write it and hand it back. Only frame
//   control (m_frameCtrlMutex + m_frameCtrlCond, FrameImplControl.cpp) and the
//   custom-buffer map (m_customBufferMutex) are shared concurrently.
// - Lock order: the two mutexes are never held together.
// - Destruction runs the delete callback while every member is intact and
//   releases the buffers last, so a callback may still read the frame.
#include "feature/frame/FrameImpl.h"

#include <cstring>
#include <utility>

#include "feature/frame/KivFrameLog.h"
#include "platform/kiv/KIVProxy.h"

namespace ZqCamera {

FrameImpl::FrameImpl(std::vector<std::shared_ptr<ICameraBuffer>> buffers)
    : FrameImpl(std::move(buffers), std::shared_ptr<KivFrameMetadata>())
{
}

FrameImpl::FrameImpl(std::vector<std::shared_ptr<ICameraBuffer>> buffers,
                     std::shared_ptr<KivFrameMetadata> meta)
    : m_buffers(std::move(buffers)), m_halMeta(std::move(meta))
{
    Kiv::Adapter::Common::PFNKIVMETADATAOPSPROVIDER provider =
        Kiv::Adapter::Common::KIVProxy::GetInstance()->GetMetadataOpsProvider();
    if (provider != nullptr) {
        provider(&m_metadataOps);
    }
    if (memset_s(&m_tnrMatrix, sizeof(m_tnrMatrix), 0, sizeof(m_tnrMatrix)) != 0) {
        KIV_FRAME_LOGE("%s : memset failed", __func__);
    }
}

FrameImpl::~FrameImpl()
{
    // No other owner exists any more, so nobody can hold the frame: clearing
    // the flag without the mutex lets InvalidateFrame below finish at once.
    m_busyFlag = false;
    if (m_captureExif.data != nullptr) {
        delete[] m_captureExif.data;
        m_captureExif.data = nullptr;
    }
    if (m_deleteCallback) {
        m_deleteCallback(*this);
    }
    m_halMeta.reset();
    InvalidateFrame();
}

bool FrameImpl::IndexInRange(int index) const
{
    return index >= 0 && static_cast<size_t>(index) < m_buffers.size();
}

ICameraBuffer* FrameImpl::BufferAt(int index) const
{
    return IndexInRange(index) ? m_buffers[static_cast<size_t>(index)].get() : nullptr;
}

ICameraBuffer* FrameImpl::CheckedBuffer(int index, const char* operation, const char* emptyName) const
{
    if (!IndexInRange(index)) {
        KIV_FRAME_LOG_AS(ANDROID_LOG_ERROR, operation, "%s getBuffer failed", operation);
        return nullptr;
    }
    ICameraBuffer* buffer = BufferAt(index);
    if (buffer == nullptr) {
        KIV_FRAME_LOG_AS(ANDROID_LOG_ERROR, operation, "%s %s failed", operation, emptyName);
    }
    return buffer;
}

int FrameImpl::getType()
{
    return 0;
}

int FrameImpl::getBufferCount()
{
    return static_cast<int>(m_buffers.size());
}

void* FrameImpl::getBuffer(int index)
{
    ICameraBuffer* buffer = BufferAt(index);
    if (buffer == nullptr) {
        KIV_FRAME_LOGE("%s getBuffer failed", __func__);
        return nullptr;
    }
    return buffer->GetAddr();
}

int FrameImpl::getFrameSizeInfo(unsigned int* width, unsigned int* height, unsigned int* size, int index)
{
    if (!IndexInRange(index)) {
        KIV_FRAME_LOGE("%s getBuffer failed %d, %zu", __func__, index, m_buffers.size());
        return -1;
    }
    ICameraBuffer* buffer = BufferAt(index);
    if (buffer == nullptr) {
        KIV_FRAME_LOGE("%s getFrameSizeInfo failed", __func__);
        return -1;
    }
    // A caller may ask for only some of the three values.
    if (width != nullptr) {
        *width = buffer->GetWidth();
    }
    if (height != nullptr) {
        *height = buffer->GetHeight();
    }
    if (size != nullptr) {
        *size = buffer->GetSize();
    }
    return 0;
}

std::vector<std::shared_ptr<ICameraBuffer>> FrameImpl::getCameraBuffers() const
{
    return m_buffers;
}

int FrameImpl::getFormat(int* format, int index)
{
    ICameraBuffer* buffer = CheckedBuffer(index, __func__, "getFormat");
    if (buffer == nullptr) {
        return -1;
    }
    // Camera-buffer format code to the framework's image format code.
    struct FormatPair {
        uint32_t bufferFormat;
        int frameworkFormat;
    };
    static constexpr FormatPair kFormats[] = {
        {266, 12}, {269, 0},   {270, 1},  {274, 5},  {275, 13}, {276, 6},
        {277, 11}, {1022, 11}, {280, 14}, {281, 15}, {282, 16},
    };
    const uint32_t code = buffer->GetFormat();
    for (const FormatPair& pair : kFormats) {
        if (pair.bufferFormat == code) {
            if (format != nullptr) {
                *format = pair.frameworkFormat;
            }
            break;
        }
    }
    return 0;
}

int FrameImpl::getStride(int index)
{
    ICameraBuffer* buffer = CheckedBuffer(index, __func__, "getFrameSizeInfo");
    if (buffer == nullptr) {
        return -1;
    }
    return static_cast<int>(buffer->GetStride());
}

int FrameImpl::getSliceHeight(int index)
{
    ICameraBuffer* buffer = CheckedBuffer(index, __func__, "getSliceHeight");
    if (buffer == nullptr) {
        return -1;
    }
    return static_cast<int>(buffer->GetSliceHeight());
}

int FrameImpl::getShareFd(int index)
{
    ICameraBuffer* buffer = BufferAt(index);
    if (buffer == nullptr) {
        KIV_FRAME_LOGE("invalid index=%d, bufCount=%zu or buffer is null", index, m_buffers.size());
        return 0;
    }
    return buffer->GetFd(0);
}

ICameraBuffer* FrameImpl::getGraphicBuffer(int index)
{
    ICameraBuffer* buffer = BufferAt(index);
    if (buffer == nullptr) {
        KIV_FRAME_LOGE("invalid index=%d, bufCount=%zu or buffer is null", index, m_buffers.size());
        return nullptr;
    }
    return buffer;
}

void FrameImpl::getActualSize(unsigned int* width, unsigned int* height)
{
    ICameraBuffer* buffer = BufferAt(0);
    if (buffer == nullptr) {
        KIV_FRAME_LOGE("%s getActualSize failed", __func__);
        return;
    }
    if (width != nullptr) {
        *width = buffer->GetWidth();
    }
    if (height != nullptr) {
        *height = buffer->GetHeight();
    }
}

void FrameImpl::addBuffer(std::shared_ptr<ICameraBuffer> buffer)
{
    m_buffers.push_back(std::move(buffer));
}

int FrameImpl::InsertBuffer(unsigned int index, std::shared_ptr<ICameraBuffer> buffer)
{
    if (index > m_buffers.size()) {
        KIV_FRAME_LOGE("insertBuffer: invalid index %u!", index);
        return -1;
    }
    m_buffers.insert(m_buffers.begin() + static_cast<std::ptrdiff_t>(index), std::move(buffer));
    return 0;
}

void FrameImpl::deleteBuffer(std::shared_ptr<zq::ZqaIppFrame> frame, int index)
{
    if (!IndexInRange(index) || !frame) {
        return;
    }
    // The deletable question goes to the frame the caller names (normally
    // this one); an index that frame does not hold is refused as a whole.
    std::vector<std::shared_ptr<ICameraBuffer>> buffers = frame->getCameraBuffers();
    if (static_cast<size_t>(index) >= buffers.size()) {
        return;
    }
    const std::shared_ptr<ICameraBuffer>& entry = buffers[static_cast<size_t>(index)];
    const int32_t deletable                     = entry ? entry->IsDeletable() : 0;
    buffers.clear();
    if (deletable == 1 && m_deleteBufferCallback) {
        // Frames handed to deleteBuffer are frames of this library.
        m_deleteBufferCallback(*static_cast<Frame*>(frame.get()), index);
    }
    m_buffers.erase(m_buffers.begin() + index);
}

std::shared_ptr<Frame> FrameImpl::KivCreateFrame(std::shared_ptr<ICameraBuffer> buffer)
{
    std::vector<std::shared_ptr<ICameraBuffer>> buffers{std::move(buffer)};
    return std::make_shared<FrameImpl>(std::move(buffers));
}

void FrameImpl::SetDeleteCallback(std::function<void(Frame&)> callback)
{
    m_deleteCallback = std::move(callback);
}

void FrameImpl::SetDeleteBuffer(std::function<void(Frame&, int)> callback)
{
    m_deleteBufferCallback = std::move(callback);
}

void FrameImpl::attachBuffers(zq::ZqaIppFrame* source, bool copyOis)
{
    if (source == nullptr) {
        KIV_FRAME_LOGE("%s() frameImpl is null!", __func__);
        return;
    }
    // Every frame the framework holds was made by this library.
    FrameImpl* src   = static_cast<FrameImpl*>(source);
    const bool other = src != this;

    m_frameNumber    = src->m_frameNumber;
    m_chiFrameNumber = src->m_chiFrameNumber;
    m_jpegName       = src->m_jpegName;
    m_streamId       = src->m_streamId;
    src->GetWarpInfo(m_warpInfo, m_warpRoi, 0);
    m_instanceId = src->m_instanceId;
    m_halMeta    = src->m_halMeta;
    if (other) {
        m_physicalCameraIds  = src->m_physicalCameraIds;
        m_physicalCameraMask = src->m_physicalCameraMask;
    }
    m_snapshotType          = src->m_snapshotType;
    m_magicMomentDeleteTime = src->m_magicMomentDeleteTime;
    m_magicCaptureTime      = src->m_magicCaptureTime;
    m_magicMomentTime       = src->m_magicMomentTime;

    // The source's map is read under the source's own mutex, then this
    // frame's is written under its own; never both at once, so that two
    // frames copying from each other cannot deadlock.
    std::map<std::string, std::shared_ptr<ICameraBuffer>> sourceBuffers;
    if (other) {
        KivLock sourceLock(src->m_customBufferMutex);
        sourceBuffers = src->m_customBuffers;
    }
    KivLock lock(m_customBufferMutex);
    if (other) {
        m_customBuffers = std::move(sourceBuffers);
    }
    m_colorFilterArrayType  = src->m_colorFilterArrayType;
    m_bpp                   = src->m_bpp;
    m_idcgDgainType         = src->m_idcgDgainType;
    m_videoInsensorZoomType = src->m_videoInsensorZoomType;
    m_bshutterCapintent     = src->m_bshutterCapintent;
    m_sensorModeIndex       = src->m_sensorModeIndex;
    m_precaptureFlag        = src->GetPrecaptureFlag();

    m_sensorSetModeId = src->m_sensorSetModeId;
    m_frameDimension  = src->m_frameDimension;
    m_cropInfo        = src->m_cropInfo;
    if (other) {
        m_postInstanceIds = src->m_postInstanceIds;
    }

    m_currentVideoState  = src->m_currentVideoState;
    m_onOffStreamState   = src->m_onOffStreamState;
    m_frameCaptureType   = src->m_frameCaptureType;
    m_captureTimestamp   = src->m_captureTimestamp;
    m_livePhotoTimeStamp = src->m_livePhotoTimeStamp;
    m_frameOffset        = src->m_frameOffset;
    m_remosaicFlag       = src->m_remosaicFlag;

    if (copyOis) {
        // Onto itself there is nothing to copy.
        if (other && memcpy_s(m_oisData, sizeof(m_oisData), src->m_oisData, sizeof(src->m_oisData)) != 0) {
            KIV_FRAME_LOGE("%s : memcpy_s failed", __func__);
        }
        m_oisCount = src->m_oisCount;
        KIV_FRAME_LOGD("%s() OisData size = %d!", __func__, m_oisCount);
    }

    m_selectThumbNailTime = src->m_selectThumbNailTime;
    if (other) {
        std::memcpy(m_jitterData, src->m_jitterData, sizeof(m_jitterData));
    }
    m_facePortraitInfoValid = src->m_facePortraitInfoValid;
    m_facePortraitInfo      = src->m_facePortraitInfo;

    m_motionSpeed            = src->m_motionSpeed;
    m_streamGetOisDataStatus = src->m_streamGetOisDataStatus;
    m_stabFlag               = src->m_stabFlag;
}

} // namespace ZqCamera
