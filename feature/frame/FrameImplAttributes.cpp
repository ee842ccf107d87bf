// FrameImpl plain attributes: the get/set pairs the framework uses to pass
// per-frame facts along, and the interface operations this frame accepts
// without supporting them (each leaves the frame as it was and gives a fixed
// answer, so framework code written for richer frames keeps running).
#include <utility>

#include "feature/frame/FrameImpl.h"
#include "feature/frame/KivFrameLog.h"

namespace ZqCamera {

// Holds a frame's loose facts in FrameImpl members: a setter overwrites its member, and the
// matching getter reads back whatever was stored last. Values come back in one of three ways: as
// the return value, through a reference, or through a pointer that is tested for null before it is
// written. Rectangles go out through the shared WriteRect helper, and the camera lookups test an
// index against a vector's size before reading it. No order of calls is enforced, so a getter
// called before its setter gives whatever the member already held. The operations in the last part
// touch no members, so nothing passed to them can be read back later.
int FrameImpl::getFrameNum(int)
{
    return m_frameNumber;
}

// The argument is ignored, so every value passed gives the same number. This number is stored
// apart from the one getFrameNum returns, and setting either leaves the other unchanged.
unsigned long FrameImpl::GetChiFrameNum(int)
{
    return m_chiFrameNumber;
}

void FrameImpl::SetChiFrameNumber(unsigned long chiFrameNumber)
{
    m_chiFrameNumber = chiFrameNumber;
}

void FrameImpl::SetFrameNumber(int frameNumber)
{
    m_frameNumber = frameNumber;
}

// The two slots are stored in reverse: index 0 reads m_exParams[1] and index 1 reads
// m_exParams[0]. setExParamsData uses the same mapping, so callers get back what they stored under
// the same index. Change both methods together, and remember the reversal in code that reads the
// array directly. Another index gives nullptr, which looks the same as a slot holding a null
// pointer.
void* FrameImpl::getExParamsData(int index)
{
    if (index == 0 || index == 1) {
        return m_exParams[1 - index];
    }
    return nullptr;
}

// An index other than 0 or 1 is dropped without a log or a return code. Only the pointer is kept,
// not the data behind it, so that data must stay valid for as long as someone may fetch and use
// it.
void FrameImpl::setExParamsData(int index, void* data)
{
    if (index == 0 || index == 1) {
        m_exParams[1 - index] = data;
    }
}

void FrameImpl::setSatChangeCameraId(unsigned int cameraId)
{
    m_satChangeCameraId = cameraId;
}

unsigned int FrameImpl::getSatChangeCameraId()
{
    return m_satChangeCameraId;
}

void FrameImpl::setSatOutputBufferNum(unsigned int number)
{
    m_satOutputBufferNum = number;
}

unsigned int FrameImpl::getSatOutputBufferNum()
{
    return m_satOutputBufferNum;
}

int FrameImpl::getCurRequestState()
{
    return m_curRequestState;
}

void FrameImpl::setCurRequestState(int state)
{
    m_curRequestState = state;
}

void FrameImpl::SetPrecaptureFlag(int flag)
{
    m_precaptureFlag = flag;
}

int FrameImpl::GetPrecaptureFlag()
{
    return m_precaptureFlag;
}

void FrameImpl::SetStreamId(unsigned long streamId)
{
    m_streamId = streamId;
}

unsigned long FrameImpl::GetStreamId() const
{
    return m_streamId;
}

// Stores the pointer itself and copies no coordinates. Later changes to the caller's array
// therefore show through GetPreCaptureCropRegion, and the array has to outlive its last reader.
void FrameImpl::SetPreCaptureCropRegion(int* region)
{
    m_preCaptureCropRegion = region;
}

int* FrameImpl::GetPreCaptureCropRegion()
{
    return m_preCaptureCropRegion;
}

void FrameImpl::setGrade(int grade)
{
    m_grade = grade;
}

void FrameImpl::GetGrade(int& grade)
{
    grade = m_grade;
}

void FrameImpl::setDropFlagForJpeg(bool drop)
{
    m_dropFlagForJpeg = drop;
}

// On null this logs and returns. With a void result the caller gets no other signal, and the same
// holds for the void getters below that take a pointer.
void FrameImpl::getDropFlagForJpeg(bool* drop)
{
    if (drop == nullptr) {
        KIV_FRAME_LOGE("input ptr is null");
        return;
    }
    *drop = m_dropFlagForJpeg;
}

void FrameImpl::setDualMatchFlag(bool match)
{
    m_dualMatchFlag = match;
}

void FrameImpl::getDualMatchFlag(bool* match)
{
    if (match == nullptr) {
        KIV_FRAME_LOGE("input ptr is null");
        return;
    }
    *match = m_dualMatchFlag;
}

void FrameImpl::SetSensorModeIndex(unsigned int index)
{
    m_sensorModeIndex = index;
}

void FrameImpl::GetSensorModeIndex(unsigned int* index)
{
    if (index == nullptr) {
        KIV_FRAME_LOGE("input ptr is null");
        return;
    }
    *index = m_sensorModeIndex;
}

void FrameImpl::SetColorFilterArrayType(unsigned int type)
{
    m_colorFilterArrayType = type;
}

void FrameImpl::GetColorFilterArrayType(unsigned int* type)
{
    if (type == nullptr) {
        KIV_FRAME_LOGE("input ptr is null");
        return;
    }
    *type = m_colorFilterArrayType;
}

void FrameImpl::SetSensorStageMode(int mode)
{
    m_sensorStageMode = mode;
}

void FrameImpl::GetSensorStageMode(int* mode)
{
    if (mode == nullptr) {
        KIV_FRAME_LOGE("input ptr is null");
        return;
    }
    *mode = m_sensorStageMode;
}

void FrameImpl::SetidcgDgainType(bool type)
{
    m_idcgDgainType = type;
}

void FrameImpl::GetidcgDgainType(bool* type)
{
    if (type == nullptr) {
        KIV_FRAME_LOGE("input idcgDgainType is null");
        return;
    }
    *type = m_idcgDgainType;
}

void FrameImpl::SetBpp(unsigned int bpp)
{
    m_bpp = bpp;
}

void FrameImpl::GetBpp(unsigned int* bpp)
{
    if (bpp == nullptr) {
        KIV_FRAME_LOGE("input pBpp is null");
        return;
    }
    *bpp = m_bpp;
}

void FrameImpl::SetVideoInsensorzoomType(bool type)
{
    m_videoInsensorZoomType = type;
}

void FrameImpl::GetVideoInsensorzoomType(bool* type)
{
    if (type == nullptr) {
        KIV_FRAME_LOGD("input videoInsensorzoomTag is null");
        return;
    }
    *type = m_videoInsensorZoomType;
}

void FrameImpl::SetBshutterCapintent(unsigned int intent)
{
    m_bshutterCapintent = intent;
}

void FrameImpl::GetBshutterCapintent(unsigned int* intent)
{
    if (intent == nullptr) {
        KIV_FRAME_LOGE("input bshutterIntent is null");
        return;
    }
    *intent = m_bshutterCapintent;
}

// Despite the general name, this writes the value that getDropFlag reads. It is separate from the
// bool set by setDropFlagForJpeg, and neither setter updates the other.
void FrameImpl::setFlag(unsigned int flag)
{
    m_dropFlag = flag;
}

// Unlike the void getters above, this one reports a null output to the caller: -1 with nothing
// written, or 0 once the flag is stored.
int FrameImpl::getDropFlag(unsigned int* flag)
{
    if (flag == nullptr) {
        KIV_FRAME_LOGE("input ptr is null");
        return -1;
    }
    *flag = m_dropFlag;
    return 0;
}

// Copies the name into the caller's string, replacing its contents. The output is a reference, so
// there is no null case and the result is always 0.
int FrameImpl::getJpegName(std::string& name) const
{
    name = m_jpegName;
    return 0;
}

// The string is taken by value and moved into the member, so a caller passing a temporary avoids a
// second copy of the text.
void FrameImpl::SetJpegName(std::string name)
{
    m_jpegName = std::move(name);
}

// Reads a sequence id held separately from the one getSeqId returns; SetSeqId does not change it.
int FrameImpl::getRefindexSeqId(int& seqId)
{
    seqId = m_refindexSeqId;
    return 0;
}

void FrameImpl::SetRefindexSeqId(int seqId)
{
    m_refindexSeqId = seqId;
}

int FrameImpl::getSeqId(int& seqId)
{
    seqId = m_seqId;
    return 0;
}

void FrameImpl::SetSeqId(int seqId)
{
    m_seqId = seqId;
}

void FrameImpl::setCaptureIntent(unsigned char intent)
{
    m_captureIntent = intent;
}

void FrameImpl::getCaptureIntent(unsigned char& intent) const
{
    intent = m_captureIntent;
}

// The argument is only read, but the non-const reference means a temporary or a const object
// cannot be passed.
void FrameImpl::SetEISWorkModes(zq::HardwareModulesWorkMode& modes)
{
    m_eisWorkModes = modes;
}

int FrameImpl::GetEISWorkModes(zq::HardwareModulesWorkMode& modes)
{
    modes = m_eisWorkModes;
    return 0;
}

void FrameImpl::SetZoomRatio(float ratio)
{
    m_zoomRatio = ratio;
}

int FrameImpl::GetZoomRatio(float& ratio)
{
    ratio = m_zoomRatio;
    return 0;
}

// Keeps only the pointer, so GetORBData returns the same object and not a copy. The pack must
// remain valid while a reader may still use it.
void FrameImpl::SetORBData(ORBDataPack* data)
{
    m_orbData = data;
}

ORBDataPack* FrameImpl::GetORBData()
{
    return m_orbData;
}

void FrameImpl::SetSnapshotType(std::string type)
{
    m_snapshotType = std::move(type);
}

// Returns a copy, so changing the result does not alter the frame.
std::string FrameImpl::GetSnapshotType() const
{
    return m_snapshotType;
}

void FrameImpl::SetMagicMomentTime(long time)
{
    m_magicMomentTime = time;
}

long FrameImpl::GetMagicMomentTime() const
{
    return m_magicMomentTime;
}

void FrameImpl::SetMagicMomentDeleteTime(long time)
{
    m_magicMomentDeleteTime = time;
}

long FrameImpl::GetMagicMomentDeleteTime() const
{
    return m_magicMomentDeleteTime;
}

void FrameImpl::SetMagicCaptureTime(long time)
{
    m_magicCaptureTime = time;
}

long FrameImpl::GetMagicCaptureTime() const
{
    return m_magicCaptureTime;
}

void FrameImpl::SetPicSize(unsigned int size)
{
    m_picSize = size;
}

unsigned int FrameImpl::GetPicSize() const
{
    return m_picSize;
}

void FrameImpl::SetAEFrameType(int type)
{
    m_aeFrameType = type;
}

int FrameImpl::GetAEFrameType()
{
    return m_aeFrameType;
}

void FrameImpl::SetLivePhotoTimeStamp(long timestamp)
{
    m_livePhotoTimeStamp = timestamp;
}

long FrameImpl::GetLivePhotoTimeStamp()
{
    return m_livePhotoTimeStamp;
}

void FrameImpl::SetFrameOffset(int offset)
{
    m_frameOffset = offset;
}

int FrameImpl::GetFrameOffset()
{
    return m_frameOffset;
}

unsigned int FrameImpl::GetStreamType() const
{
    return m_streamType;
}

void FrameImpl::SetStreamType(unsigned int type)
{
    m_streamType = type;
}

void FrameImpl::SetsensorsetModeId(int modeId)
{
    m_sensorSetModeId = modeId;
}

int FrameImpl::GetsensorsetModeId(int* modeId)
{
    // A null output is refused rather than written through.
    if (modeId == nullptr) {
        return -1;
    }
    *modeId = m_sensorSetModeId;
    return 0;
}

namespace {
// Copies a rectangle all or nothing. The four pointers are tested before the first write, so with
// a null height the call returns -1 and left, top and width keep their old values. Keep the test
// ahead of the writes, because both rectangle getters pass this result straight to their callers.
int WriteRect(const ChiRect& rect, unsigned int* left, unsigned int* top, unsigned int* width,
              unsigned int* height)
{
    if (left == nullptr || top == nullptr || width == nullptr || height == nullptr) {
        return -1;
    }
    *left   = rect.left;
    *top    = rect.top;
    *width  = rect.width;
    *height = rect.height;
    return 0;
}
} // namespace

void FrameImpl::SetframeDimension(ChiRect dimension)
{
    m_frameDimension = dimension;
}

int FrameImpl::GetframeDimension(unsigned int* left, unsigned int* top, unsigned int* width,
                                 unsigned int* height)
{
    return WriteRect(m_frameDimension, left, top, width, height);
}

void FrameImpl::SetcropInfo(ChiRect crop)
{
    m_cropInfo = crop;
}

int FrameImpl::GetcropInfo(unsigned int* left, unsigned int* top, unsigned int* width, unsigned int* height)
{
    return WriteRect(m_cropInfo, left, top, width, height);
}

void FrameImpl::SetCurrentVideoState(unsigned int state)
{
    m_currentVideoState = state;
}

unsigned int FrameImpl::GetCurrentVideoState()
{
    return m_currentVideoState;
}

zq::FRAME_BUFFER_STATE FrameImpl::GetOnOffStreamState()
{
    return m_onOffStreamState;
}

void FrameImpl::SetOnOffStreamState(zq::FRAME_BUFFER_STATE state)
{
    m_onOffStreamState = state;
}

void FrameImpl::SetFrameCaptureType(unsigned int type)
{
    m_frameCaptureType = type;
}

unsigned int FrameImpl::GetFrameCaptureType()
{
    return m_frameCaptureType;
}

void FrameImpl::SetStreamGetOisDataStatus(bool status)
{
    m_streamGetOisDataStatus = status;
}

bool FrameImpl::GetStreamGetOisDataStatus()
{
    return m_streamGetOisDataStatus;
}

void FrameImpl::SetInstanceId(unsigned int instanceId)
{
    m_instanceId = instanceId;
}

unsigned int FrameImpl::GetInstanceId() const
{
    return m_instanceId;
}

void FrameImpl::SetCaptureTimerMode(bool mode)
{
    m_captureTimerMode = mode;
}

bool FrameImpl::IsCaptureTimerMode()
{
    return m_captureTimerMode;
}

void FrameImpl::SetRemosaicFlag(bool flag)
{
    m_remosaicFlag = flag;
}

bool FrameImpl::GetRemosaicFlag()
{
    return m_remosaicFlag;
}

void FrameImpl::SetMotionSpeed(float speed)
{
    m_motionSpeed = speed;
}

float FrameImpl::GetMotionSpeed()
{
    return m_motionSpeed;
}

void FrameImpl::SetStabFlag(bool flag)
{
    m_stabFlag = flag;
}

bool FrameImpl::GetStabFlag()
{
    return m_stabFlag;
}

void FrameImpl::SetDzWindowCropRegion(RectItem region)
{
    m_dzWindowCropRegion = region;
}

RectItem FrameImpl::GetDzWindowCropRegion()
{
    return m_dzWindowCropRegion;
}

void FrameImpl::SetSensorTimeIndex(unsigned long timeIndex)
{
    m_sensorTimeIndex = timeIndex;
}

unsigned long FrameImpl::GetSensorTimeIndex()
{
    return m_sensorTimeIndex;
}

void FrameImpl::SetSelectThumbNailTime(unsigned long time)
{
    m_selectThumbNailTime = time;
    // The value is logged after the store, so the line shows what the frame now holds. The cast
    // makes the argument match %lld, whatever the width of unsigned long on the platform.
    KIV_FRAME_LOGI("%s : %lld", __func__, static_cast<long long>(m_selectThumbNailTime));
}

unsigned long FrameImpl::GetSelectThumbNailTime()
{
    KIV_FRAME_LOGI("%s : %lld", __func__, static_cast<long long>(m_selectThumbNailTime));
    return m_selectThumbNailTime;
}

// Replaces the whole list. Although called a mask, it is used as a list with one value per index,
// which getBufferSensorId looks up; GetPhysicalCameraID reads a different vector.
void FrameImpl::SetPhysicalCameraMask(std::vector<unsigned int> mask)
{
    m_physicalCameraMask = std::move(mask);
}

// Valid indexes run from 0 to size - 1: with three entries, 2 succeeds and 3 returns -1. An empty
// list refuses every index. On failure *sensorId is not written, so check the result before using
// it.
int FrameImpl::getBufferSensorId(int* sensorId, int index)
{
    if (sensorId == nullptr || index < 0 || static_cast<size_t>(index) >= m_physicalCameraMask.size()) {
        return -1;
    }
    *sensorId = static_cast<int>(m_physicalCameraMask[static_cast<size_t>(index)]);
    return 0;
}

// Reads m_physicalCameraIds, which SetPhysicalCameraMask does not touch. A bad index logs and
// returns 0, so a stored id of 0 cannot be told from a failure by the return value alone.
unsigned int FrameImpl::GetPhysicalCameraID(int index)
{
    if (index < 0 || static_cast<size_t>(index) >= m_physicalCameraIds.size()) {
        KIV_FRAME_LOGE("%s error index(%d), physicalid size is %d", __func__, index,
                       static_cast<int>(m_physicalCameraIds.size()));
        return 0;
    }
    return m_physicalCameraIds[static_cast<size_t>(index)];
}

void FrameImpl::SetPostInstanceId(std::vector<unsigned int> instanceIds)
{
    m_postInstanceIds = std::move(instanceIds);
}

// Gives direct access to the frame's own vector, so edits through the reference change the frame.
// Copy it if the list must survive a later SetPostInstanceId or the frame itself.
std::vector<unsigned int>& FrameImpl::GetPostInstanceId()
{
    return m_postInstanceIds;
}

// Accepted and ignored.

long FrameImpl::GetImageTimestamp()
{
    return 0;
}

// Reports 0 but discards the value, so GetImageTimestamp still answers 0 afterwards.
int FrameImpl::SetImageTimestamp(const long&)
{
    return 0;
}

long FrameImpl::getMultiTimestamp(int)
{
    return 0;
}

// Fixed at 0 and unrelated to the stored frame number, which getFrameNum returns.
int FrameImpl::getFrameIndex()
{
    return 0;
}

void* FrameImpl::getMetadata()
{
    return nullptr;
}

// No count is kept here or in release, so pairing the two calls does not extend or end the frame's
// lifetime.
int FrameImpl::addRef(const char*)
{
    return 0;
}

void FrameImpl::release(const char*) {}

// No copy is made, so callers must handle a null result.
zq::ZqaIppFrame* FrameImpl::clone(const char*)
{
    return nullptr;
}

// The attach calls below keep no pointer and take no ownership, so the caller stays responsible
// for the buffer it passed.
void FrameImpl::attachWaterMarkBuffer(void*, int, const char*) {}
void FrameImpl::detachWaterMarkBuffer() {}
void FrameImpl::attachJpegHdrBuffer(void*, int, const char*) {}
void FrameImpl::detachJpegHdrBuffer() {}
void FrameImpl::attachGraphicBuffer(zq::ZqaIppFrame*) {}
void FrameImpl::detachGraphicBuffer() {}

// Empty even after attachGraphicBuffer, so test the pointer before using it.
std::shared_ptr<zq::ZqaIppFrame> FrameImpl::GetAttachedGraphicBuffer()
{
    return std::shared_ptr<zq::ZqaIppFrame>();
}

void FrameImpl::setPpMemStatListener(zq::ZqaPpMemStatListenerInterface*) {}
void FrameImpl::setRefMonitor(zq::BufferRefMonitorInterface*, const char*) {}
void FrameImpl::setSnapShotTag(const char*, int) {}
void FrameImpl::setSnapShotHiddenTag(const char*, int) {}
void FrameImpl::copyMetaData(zq::ZqaIppFrame*) {}
void FrameImpl::updateMdBufferInfo() {}
void FrameImpl::attachAllFocusFrameInfoBuffer(zq::ZqaIppFrame*) {}
void FrameImpl::detachAllFocusFrameInfoBuffer() {}
void FrameImpl::cacheSync() {}

unsigned long FrameImpl::getPHYS(int)
{
    return 0;
}

unsigned long FrameImpl::getIOVA(int)
{
    return 0;
}

int FrameImpl::getBufferSize(int)
{
    return 0;
}

// Returns 0 without writing the output. Elsewhere in this class 0 comes with a filled output, so
// callers should initialise their variables first; the same applies to the other calls below that
// return 0 and take output arguments.
int FrameImpl::getRawType(int*, int)
{
    return 0;
}

int FrameImpl::getBufferSensorPosition(int*, int)
{
    return 0;
}

int FrameImpl::getBufferOptMask(unsigned int*)
{
    return 0;
}

void* FrameImpl::getDepthAddr(int)
{
    return nullptr;
}

void* FrameImpl::getDeptIOVA(int)
{
    return nullptr;
}

void* FrameImpl::getDepthGraphicBuffer(int)
{
    return nullptr;
}

int FrameImpl::getDeptBufferSizeInfo(unsigned int*, unsigned int*, unsigned int*, unsigned int*, int*, int)
{
    return 0;
}

int FrameImpl::getDeptTimestamp(long*, int)
{
    return 0;
}

void FrameImpl::getGraphicBufferAddressAndSize(void**, unsigned int*, unsigned int*, unsigned int*, int*) {}
void FrameImpl::setBufferOptMask(const unsigned int&) {}

// Answers -1, while the two crop region queries after it answer 0. None of the three touches the
// buffer passed in.
int FrameImpl::getCaptureInfo(void*, int, int)
{
    return -1;
}

int FrameImpl::GetRaw2YuvOutYuvCropRegion(void*, int, int)
{
    return 0;
}

int FrameImpl::getCaptureCropRegionInfo(void*, int, int)
{
    return 0;
}

void FrameImpl::getCustomBufferByName(const char*, void**) {}

int FrameImpl::getPQSettingMode(std::string&, int)
{
    return 0;
}

void FrameImpl::setCropValidSizeInfo(int, int, int) {}
void FrameImpl::setCropRoiInfo(int, int, int, int) {}
void FrameImpl::setActualSize(unsigned int, unsigned int) {}
void FrameImpl::setFixSizeMask() {}
// The bool is left as the caller had it, so give it a value before the call.
void FrameImpl::getInterpolateFlag(bool*) {}

int FrameImpl::GetDownScaleBufferOffset(unsigned int&)
{
    return 0;
}

void FrameImpl::GetSensorCropROI(eis_sensor_crop_region&) {}

unsigned long FrameImpl::GetDevIOVA(zq::CameraBufDevType, int)
{
    return 0;
}

int FrameImpl::GetVideoStatus()
{
    return 0;
}

std::vector<capture_exif_info> FrameImpl::GetRawCaptureExifs()
{
    return std::vector<capture_exif_info>();
}

void FrameImpl::GetDumpExifJpgName(std::string&) {}
void FrameImpl::SetPipelineId(unsigned int) {}

// Always 0 and consults neither camera list; getBufferSensorId is the lookup that uses stored
// values.
int FrameImpl::GetBufferPhySensorId(int)
{
    return 0;
}

} // namespace ZqCamera
