#pragma once
// The library's frame: the image buffers of one capture plus the per-frame
// attributes the imaging framework reads and writes through ZqCamera::Frame.
//
// Thread safety: externally synchronised, except for two groups.
// - Frame control (HoldFrame, ReleaseFrame, InvalidateFrame, ValidateFrame)
//   is thread-safe: m_frameCtrlMutex guards m_validFlag and m_busyFlag, and
//   m_frameCtrlCond wakes an InvalidateFrame waiting for a busy frame.
// - The custom-buffer operations are thread-safe: m_customBufferMutex guards
//   m_customBuffers (and the attribute copy of attachBuffers into this frame).
// Every other accessor is a plain read or write; the node and the framework
// hand a frame over rather than share it for writing.
//
// Always created by std::make_shared (it hands out shared pointers to itself).
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "feature/frame/KivFrameMetadata.h"
#include "platform/KivThreadSafety.h"
#include "platform/chi/Chi.h"
#include "platform/kiv/ChiContextOps.h"
#include "platform/kiv/ZqaIppFrame.h"

namespace ZqCamera {

class FrameImpl final : public Frame, public std::enable_shared_from_this<FrameImpl> {
public:
    static constexpr int kMaxOisRecords         = 256;
    static constexpr int kOisRecordBytes        = 96;
    static constexpr size_t kOisAreaBytes       = static_cast<size_t>(kMaxOisRecords) * kOisRecordBytes;
    static constexpr size_t kJitterBytes        = 32;
    static constexpr uint32_t kSideBufferFormat = 0x101;
    static constexpr uint64_t kSideBufferUsage  = 0x1000000000ull;

    // Delegates to the two-argument constructor with an empty record, so m_halMeta is null in such
    // a frame. It is explicit so that a buffer list does not silently turn into a frame.
    explicit FrameImpl(std::vector<std::shared_ptr<ICameraBuffer>> buffers);
    // Both arguments are taken by value and moved into the members, so a caller that moves its
    // list in pays for no copy. Without a provider from the proxy, m_metadataOps keeps its initial
    // value and construction still succeeds.
    FrameImpl(std::vector<std::shared_ptr<ICameraBuffer>> buffers, std::shared_ptr<KivFrameMetadata> meta);
    // The exif bytes are freed first, then the delete callback runs, then the record is dropped
    // and the frame is invalidated; the members go last. The callback may use the reference it is
    // given but can't take ownership: no shared owner is left, so shared_from_this would throw. An
    // exception leaving the callback would end the process, because destructors are noexcept.
    ~FrameImpl() override;

    // A copy would own the same exif array and free it a second time, and the mutexes can't be
    // copied anyway. attachBuffers is the way to carry attributes over.
    FrameImpl(const FrameImpl&)            = delete;
    FrameImpl& operator=(const FrameImpl&) = delete;

    // zq::ZqaIppFrame, in slot order.
    int getType() override;
    // Counts empty entries too, so an index below the count can still yield a null buffer.
    int getBufferCount() override;
    // Returns the address reported by the buffer, not the buffer object; getGraphicBuffer gives
    // the object. An index outside the list and an empty entry both give null.
    void* getBuffer(int index) override;
    // Any of the three output pointers may be null. On failure the result is -1 and none of the
    // outputs is written.
    int getFrameSizeInfo(unsigned int* width, unsigned int* height, unsigned int* size, int index) override;
    // Returns a copy of the list, and so a share of each buffer. The buffers stay alive for the
    // caller even if this frame deletes its entries, and later changes to the frame don't show in
    // the copy.
    std::vector<std::shared_ptr<ICameraBuffer>> getCameraBuffers() const override;
    int getFrameNum(int index) override;
    unsigned long GetChiFrameNum(int index) override;
    void SetChiFrameNumber(unsigned long chiFrameNumber) override;
    void SetFrameNumber(int frameNumber) override;
    // Translates through a fixed table: buffer code 275 gives 13, while 277 and 1022 both give 11.
    // The -1 result stands for a missing buffer only. A code outside the table leaves *format as
    // it was and still returns 0, so the caller has to set it beforehand.
    int getFormat(int* format, int index) override;
    long getTimestamp(int cameraIndex) override;
    long getRealTimestamp(int cameraIndex) override;
    long GetImageTimestamp() override;
    int SetImageTimestamp(const long& timestamp) override;
    long getMultiTimestamp(int index) override;
    unsigned long GetTimeIndex(int index) override;
    int getFrameIndex() override;
    void* getMetadata() override;
    void* getExParamsData(int index) override;
    void setExParamsData(int index, void* data) override;
    void setSatChangeCameraId(unsigned int cameraId) override;
    unsigned int getSatChangeCameraId() override;
    void setSatOutputBufferNum(unsigned int number) override;
    unsigned int getSatOutputBufferNum() override;
    int getCurRequestState() override;
    void setCurRequestState(int state) override;
    void SetPrecaptureFlag(int flag) override;
    // attachBuffers calls this on the source while holding its own m_customBufferMutex. When a
    // frame is attached to itself both are the same object, so locking that mutex in here would
    // deadlock.
    int GetPrecaptureFlag() override;
    void SetStreamId(unsigned long streamId) override;
    unsigned long GetStreamId() const override;
    void SetPreCaptureCropRegion(int* region) override;
    int* GetPreCaptureCropRegion() override;
    int addRef(const char* who) override;
    void release(const char* who) override;
    zq::ZqaIppFrame* clone(const char* who) override;
    void attachDepthBuffer(void* data, int length) override;
    void detachDepthBuffer() override;
    void getDepthBuffer(void** address, int* length) override;
    void attachRGBDBuffer(std::shared_ptr<ICameraBuffer> color, std::shared_ptr<ICameraBuffer> depth,
                          int size) override;
    void detachRGBDBuffer() override;
    void getRGBDBuffer(void** color, void** depth, int* size) override;
    void attachWaterMarkBuffer(void* data, int length, const char* name) override;
    void detachWaterMarkBuffer() override;
    void attachJpegHdrBuffer(void* data, int length, const char* name) override;
    void detachJpegHdrBuffer() override;
    void attachGraphicBuffer(zq::ZqaIppFrame* frame) override;
    void detachGraphicBuffer() override;
    std::shared_ptr<zq::ZqaIppFrame> GetAttachedGraphicBuffer() override;
    // Takes over the attributes of `source`, including shares of its record, warp pair and custom
    // buffers. Attaching a frame to itself is allowed: the larger containers and the raw memory
    // blocks are then skipped, as memcpy must not be given overlapping ranges. With copyOis false,
    // this frame keeps its own stabilisation records and their count. A new attribute that should
    // travel between frames has to be added there by hand.
    void attachBuffers(zq::ZqaIppFrame* source, bool copyOis) override;
    // Appends without checking, so an empty pointer becomes an empty entry. The queries therefore
    // test the entry as well as the index.
    void addBuffer(std::shared_ptr<ICameraBuffer> buffer) override;
    // An index equal to the count appends: with two entries, 2 is accepted and 3 returns -1.
    // Entries from `index` on move up by one, so indices a caller remembered earlier may now mean
    // another buffer.
    int InsertBuffer(unsigned int index, std::shared_ptr<ICameraBuffer> buffer) override;
    void setGrade(int grade) override;
    void GetGrade(int& grade) override;
    void setPpMemStatListener(zq::ZqaPpMemStatListenerInterface* listener) override;
    void setRefMonitor(zq::BufferRefMonitorInterface* monitor, const char* who) override;
    void setSnapShotTag(const char* tag, int value) override;
    void setSnapShotHiddenTag(const char* tag, int value) override;
    void copyMetaData(zq::ZqaIppFrame* source) override;
    void* getMdBufferAddr(int* key, int index) override;
    void updateMdBufferInfo() override;
    void attachAllFocusFrameInfoBuffer(zq::ZqaIppFrame* frame) override;
    void detachAllFocusFrameInfoBuffer() override;
    void setDropFlagForJpeg(bool drop) override;
    void getDropFlagForJpeg(bool* drop) override;
    void setDualMatchFlag(bool match) override;
    void getDualMatchFlag(bool* match) override;
    // Gives out a plain pointer without a share. It stays good only while this frame or another
    // owner holds the buffer, so a caller that keeps it longer should take a share from
    // getCameraBuffers.
    ICameraBuffer* getGraphicBuffer(int index) override;
    void SetSensorModeIndex(unsigned int index) override;
    void GetSensorModeIndex(unsigned int* index) override;
    void SetColorFilterArrayType(unsigned int type) override;
    void GetColorFilterArrayType(unsigned int* type) override;
    void SetSensorStageMode(int mode) override;
    void GetSensorStageMode(int* mode) override;
    void SetidcgDgainType(bool type) override;
    void GetidcgDgainType(bool* type) override;
    void SetJitterData(void* data) override;
    void GetJitterData(void* data) override;
    void SetBpp(unsigned int bpp) override;
    void GetBpp(unsigned int* bpp) override;
    void cacheSync() override;
    unsigned long getPHYS(int index) override;
    unsigned long getIOVA(int index) override;
    // Returns -1 for an index outside the list or an empty entry. Either case is logged by
    // CheckedBuffer under this method's name.
    int getStride(int index) override;
    int getSliceHeight(int index) override;
    int getBufferSize(int index) override;
    int getShareFd(int index) override;
    void SetVideoInsensorzoomType(bool type) override;
    void GetVideoInsensorzoomType(bool* type) override;
    void* getDepthAddr(int index) override;
    void* getDeptIOVA(int index) override;
    int getDeptBufferSizeInfo(unsigned int* width, unsigned int* height, unsigned int* stride,
                              unsigned int* size, int* format, int index) override;
    int getDeptTimestamp(long* timestamp, int index) override;
    void* getDepthGraphicBuffer(int index) override;
    void getGraphicBufferAddressAndSize(void** address, unsigned int* width, unsigned int* height,
                                        unsigned int* size, int* fd) override;
    int getRawType(int* type, int index) override;
    int getBufferSensorId(int* sensorId, int index) override;
    int getBufferLogicalId(int* logicalId, int index) override;
    int getBufferSensorPosition(int* position, int index) override;
    int getBufferOptMask(unsigned int* mask) override;
    void setBufferOptMask(const unsigned int& mask) override;
    int getCaptureInfo(void* info, int size, int index) override;
    int GetRaw2YuvOutYuvCropRegion(void* region, int size, int index) override;
    int getCaptureCropRegionInfo(void* region, int size, int index) override;
    void insertCustomBuffer(std::map<std::string, std::shared_ptr<ICameraBuffer>> buffers) override;
    // The map comes back by value, so the caller can walk it without the mutex while other threads
    // attach or detach buffers.
    std::map<std::string, std::shared_ptr<ICameraBuffer>> GetCustomBuffer() override;
    void attachCustomBuffer(void* data, int length, const char* name) override;
    void detachCustomBuffer() override;
    std::vector<std::string> GetCustomBufferNames() override;
    // The address comes without a share of the buffer. Once the entry is detached or replaced,
    // only another owner keeps the memory alive; GetCustomBuffer is the call that provides such a
    // share.
    void getCustomBufferByName(const char* name, void** address) override;
    void GetCustomBufferByName(const char* name, void** address, int& length) override;
    int GetCustomBufferSize() override;
    void setFlag(unsigned int flag) override;
    int getDropFlag(unsigned int* flag) override;
    int getPQSettingMode(std::string& mode, int index) override;
    int getJpegName(std::string& name) const override;
    void SetJpegName(std::string name) override;
    int getRefindexSeqId(int& seqId) override;
    void SetRefindexSeqId(int seqId) override;
    int getSeqId(int& seqId) override;
    void SetSeqId(int seqId) override;
    void setCaptureIntent(unsigned char intent) override;
    void getCaptureIntent(unsigned char& intent) const override;
    void setCropValidSizeInfo(int width, int height, int index) override;
    void setCropRoiInfo(int left, int top, int width, int height) override;
    void setActualSize(unsigned int width, unsigned int height) override;
    // Reads entry 0 of the buffer list. If that entry is missing, an error is logged and both
    // outputs stay untouched, so the caller has no other sign of failure. Either pointer may be
    // null.
    void getActualSize(unsigned int* width, unsigned int* height) override;
    void setFixSizeMask() override;
    void SetEISWorkModes(zq::HardwareModulesWorkMode& modes) override;
    int GetEISWorkModes(zq::HardwareModulesWorkMode& modes) override;
    void SetZoomRatio(float ratio) override;
    int GetZoomRatio(float& ratio) override;
    void getInterpolateFlag(bool* flag) override;
    int GetDownScaleBufferOffset(unsigned int& offset) override;
    void GetSensorCropROI(eis_sensor_crop_region& region) override;
    unsigned long GetDevIOVA(zq::CameraBufDevType device, int index) override;
    void AttachWarpInfo(std::shared_ptr<vdh_warp_info> info, std::shared_ptr<vdh_warp_roi> roi,
                        int index) override;
    void DetachWarpInfo(int index) override;
    // attachBuffers passes this frame's own warp members as the outputs. When a frame is attached
    // to itself, outputs and source are the same objects, so the body must not clear an output
    // before it has read the source.
    void GetWarpInfo(std::shared_ptr<vdh_warp_info>& info, std::shared_ptr<vdh_warp_roi>& roi,
                     int index) override;
    int GetVideoStatus() override;
    int SetTnrMatrix(HMatrixBetweenFrames matrix) override;
    int GetTnrMatrix(HMatrixBetweenFrames& matrix) const override;
    std::vector<capture_exif_info> GetRawCaptureExifs() override;
    void SetCaptureExifs(capture_exif_info exif) override;
    void GetCaptureExifs(unsigned char** data, unsigned int& size) override;
    void GetDumpExifJpgName(std::string& name) override;
    void SetPipelineId(unsigned int pipelineId) override;
    int GetBufferPhySensorId(int index) override;

    // ZqCamera::Frame, in slot order.
    unsigned int GetCameraID() override;
    unsigned long GetRequestID() override;
    unsigned int GetPhysicalCameraID(int index) override;
    void SetPhysicalCameraMask(std::vector<unsigned int> mask) override;
    bool IsCaptureTimerMode() override;
    void AttachLumBuffer(std::shared_ptr<ICameraBuffer> buffer, int jpegSize) override;
    void DetachLumBuffer() override;
    int GetAttachLumaJpegSize() override;
    void GetLumBuffer(void** address, int* size) override;
    std::shared_ptr<ICameraBuffer> GetLumPtr() override;
    void DumpChiMetadata(const char* file, unsigned int index) override;
    void ReadChiMetadata(const char* file, unsigned int index) override;
    // Builds a separate frame around one buffer. Nothing of the frame it is called on is used: the
    // new one has no metadata record and starts with default attributes.
    std::shared_ptr<Frame> KivCreateFrame(std::shared_ptr<ICameraBuffer> buffer) override;
    void SetSelectThumbNailTime(unsigned long time) override;
    unsigned long GetSelectThumbNailTime() override;
    void AttachRefYuvBuffer(std::shared_ptr<ICameraBuffer> buffer) override;
    std::shared_ptr<ICameraBuffer> GetRefYuvBuffer() override;
    void AttachRefRawBuffer(std::shared_ptr<ICameraBuffer> buffer) override;
    std::shared_ptr<ICameraBuffer> GetRefRawBuffer() override;
    void AttachRefBodyMaskBuffer(std::shared_ptr<ICameraBuffer> buffer) override;
    void SetMotionSpeed(float speed) override;
    float GetMotionSpeed() override;
    std::shared_ptr<ICameraBuffer> GetRefBodyMaskBuffer() override;
    void SetDzWindowCropRegion(RectItem region) override;
    void SetSensorTimeIndex(unsigned long timeIndex) override;
    void SetStabFlag(bool flag) override;
    bool GetStabFlag() override;
    RectItem GetDzWindowCropRegion() override;
    unsigned long GetSensorTimeIndex() override;
    bool HoldFrame() override;
    bool ReleaseFrame() override;
    // Waits for a busy frame, so a thread that holds the frame must release it before calling this
    // or it would wait for itself. The destructor calls it with m_busyFlag already cleared.
    bool InvalidateFrame() override;
    bool ValidateFrame() override;
    ORBDataPack* GetORBData() override;
    void SetORBData(ORBDataPack* data) override;
    void SetSnapshotType(std::string type) override;
    std::string GetSnapshotType() const override;
    void SetMagicMomentTime(long time) override;
    long GetMagicMomentTime() const override;
    void SetMagicMomentDeleteTime(long time) override;
    long GetMagicMomentDeleteTime() const override;
    void SetMagicCaptureTime(long time) override;
    long GetMagicCaptureTime() const override;
    void SetPicSize(unsigned int size) override;
    unsigned int GetPicSize() const override;
    void SetAEFrameType(int type) override;
    int GetAEFrameType() override;
    void SetLivePhotoTimeStamp(long timestamp) override;
    long GetLivePhotoTimeStamp() override;
    void SetFrameOffset(int offset) override;
    int GetFrameOffset() override;
    unsigned int GetStreamType() const override;
    void SetStreamType(unsigned int type) override;
    int GetsensorsetModeId(int* modeId) override;
    int GetframeDimension(unsigned int* left, unsigned int* top, unsigned int* width,
                          unsigned int* height) override;
    int GetcropInfo(unsigned int* left, unsigned int* top, unsigned int* width,
                    unsigned int* height) override;
    // Asks `frame` whether its buffer at `index` is deletable, runs the buffer callback if so, and
    // then erases the entry at the same index from this frame's own list. The entry is erased even
    // if it was not deletable. The callback runs before the erase, so it must not shorten or
    // reorder the list. Later entries move down: after deleting 1 of three, the old entry 2 is at
    // 1, so a loop that deletes several should run from the highest index. A null frame, or an
    // index missing from either list, changes nothing.
    void deleteBuffer(std::shared_ptr<zq::ZqaIppFrame> frame, int index) override;
    void SetCurrentVideoState(unsigned int state) override;
    unsigned int GetCurrentVideoState() override;
    zq::FRAME_BUFFER_STATE GetOnOffStreamState() override;
    void SetOnOffStreamState(zq::FRAME_BUFFER_STATE state) override;
    void SetFrameCaptureType(unsigned int type) override;
    unsigned int GetFrameCaptureType() override;
    void SetCaptureTimestamp() override;
    long GetCaptureTimestamp() override;
    void SetOISData(void* data, int count) override;
    void GetOISData(void** data, int& count) override;
    void SetBshutterCapintent(unsigned int intent) override;
    void GetBshutterCapintent(unsigned int* intent) override;
    void SetFacePortraitInfo(fDResultForPortraitInfoN info) override;
    fDResultForPortraitInfoN GetFacePortraitInfo() override;
    bool GetFacePortraitInfoStatus() override;
    void SetStreamGetOisDataStatus(bool status) override;
    bool GetStreamGetOisDataStatus() override;
    void* GetDataList(unsigned int tag, ChiMetadataType type, unsigned int extra,
                      unsigned int unused) override;
    void* GetMetaData(unsigned int tag, ChiMetadataType type, unsigned int extra, unsigned int cameraIndex,
                      bool input) override;
    void* GetRealtimeMetaData(unsigned int tag, ChiMetadataType type, unsigned int extra) override;
    void* GetDynamicMetaByCamId(unsigned int tag, ChiMetadataType type, unsigned int extra,
                                unsigned int cameraId) override;
    int SetMetaData(unsigned int tag, void* data, unsigned int size) override;
    void SetMetaTagValue(unsigned int tag, void const* value, unsigned int count, unsigned int typeId,
                         unsigned int index) override;
    void GetVendorTagBase(ChiVendorTagBaseInfo* info) override;
    // Replaces any earlier callback; an empty function switches it off. The callback runs on
    // whichever thread drops the last share of the frame.
    void SetDeleteCallback(std::function<void(Frame&)> callback) override;
    void SetInstanceId(unsigned int instanceId) override;
    unsigned int GetInstanceId() const override;
    void SetCaptureTimerMode(bool mode) override;
    void SetsensorsetModeId(int modeId) override;
    void SetframeDimension(ChiRect dimension) override;
    void SetcropInfo(ChiRect crop) override;
    void SetPostInstanceId(std::vector<unsigned int> instanceIds) override;
    // The reference is not const, so a caller can change the list without the setter. It must not
    // outlive the frame.
    std::vector<unsigned int>& GetPostInstanceId() override;
    // Only stores the callback; deleteBuffer is what removes an entry. The callback is called just
    // for buffers whose IsDeletable returns 1, and receives the frame named in that call plus the
    // index.
    void SetDeleteBuffer(std::function<void(Frame&, int)> callback) override;
    void SetRemosaicFlag(bool flag) override;
    bool GetRemosaicFlag() override;
    void* GetPSMetaData(unsigned int tag, unsigned int value, unsigned int unused) override;

private:
    // Entry `index` of m_buffers, or null for an index outside the list or an
    // empty entry (callers tell the two apart with IndexInRange).
    ICameraBuffer* BufferAt(int index) const;
    // With two entries, 0 and 1 pass while -1 and 2 fail; an empty list refuses every index. The
    // sign is tested before the cast to size_t, so the comparison with size() is between unsigned
    // values.
    bool IndexInRange(int index) const;
    // BufferAt for the per-index queries: logs the out-of-range index or the
    // empty entry ("<operation> <emptyName> failed") on behalf of `operation`.
    ICameraBuffer* CheckedBuffer(int index, const char* operation, const char* emptyName) const;
    // Allocates a side buffer holding `length` bytes of `data`; null (logged
    // under `operation`) when the allocation or the copy fails.
    static std::shared_ptr<ICameraBuffer> MakeSideBuffer(const void* data, int length, const char* name,
                                                         const char* operation);
    // The value of a capture-metadata vendor tag, looked up by name and read
    // as input metadata; null when it has none.
    void* ReadCaptureTag(const char* tagName);
    // The host's function table of the record; null without record or table.
    const ChiNodeInterface* NodeInterface() const;

    // Shares of the frame's image buffers; released when the frame is destroyed
    // or an entry is deleted.
    std::vector<std::shared_ptr<ICameraBuffer>> m_buffers;
    // Shares of the stabilisation warp pair, kept until detached or replaced.
    std::shared_ptr<vdh_warp_info> m_warpInfo;
    std::shared_ptr<vdh_warp_roi> m_warpRoi;
    uint32_t m_streamType  = 0;
    uint32_t m_dropFlag    = 0;
    bool m_dropFlagForJpeg = false;
    bool m_dualMatchFlag   = false;
    std::string m_jpegName;
    int32_t m_frameNumber     = 0;
    uint64_t m_chiFrameNumber = 0;
    int32_t m_lumaJpegSize    = 0;
    // Side buffers: the frame holds a share of each until it is detached,
    // replaced or the frame is destroyed.
    std::shared_ptr<ICameraBuffer> m_depthBuffer;
    std::shared_ptr<ICameraBuffer> m_lumBuffer;
    std::shared_ptr<ICameraBuffer> m_rgbdColorBuffer;
    std::shared_ptr<ICameraBuffer> m_rgbdDepthBuffer;
    std::shared_ptr<ICameraBuffer> m_refYuvBuffer;
    std::shared_ptr<ICameraBuffer> m_refBodyMaskBuffer;
    std::shared_ptr<ICameraBuffer> m_refRawBuffer;
    KivMutex m_customBufferMutex;
    // Shares of the named buffers, kept until detached, replaced or the frame
    // is destroyed.
    std::map<std::string, std::shared_ptr<ICameraBuffer>> m_customBuffers KIV_GUARDED_BY(m_customBufferMutex);
    zq::HardwareModulesWorkMode m_eisWorkModes{};
    float m_zoomRatio = 0.0f;
    HMatrixBetweenFrames m_tnrMatrix;
    capture_exif_info m_captureExif{nullptr, 0}; // data owned, freed with delete[]
    uint64_t m_streamId = 0;
    std::function<void(Frame&)> m_deleteCallback;
    int32_t m_grade = 0;
    // Share of the request's record, held with the node and the request's
    // other frames; dropped during destruction before the frame invalidates.
    std::shared_ptr<KivFrameMetadata> m_halMeta;
    std::vector<uint32_t> m_physicalCameraIds;
    std::vector<uint32_t> m_physicalCameraMask;
    uint32_t m_instanceId           = 0;
    uint32_t m_colorFilterArrayType = 0;
    int32_t m_sensorStageMode       = -1;
    uint32_t m_sensorModeIndex      = 0;
    bool m_idcgDgainType            = false;
    uint32_t m_bpp                  = 0;
    bool m_videoInsensorZoomType    = false;
    uint32_t m_bshutterCapintent    = 0;
    KivMutex m_frameCtrlMutex;
    std::condition_variable m_frameCtrlCond;
    bool m_validFlag KIV_GUARDED_BY(m_frameCtrlMutex) = true;
    bool m_busyFlag KIV_GUARDED_BY(m_frameCtrlMutex)  = false;
    Kiv::Adapter::Common::ChiMetadataOps m_metadataOps{};
    ORBDataPack* m_orbData        = nullptr;            // borrowed
    void* m_exParams[2]           = {nullptr, nullptr}; // slot 1, then slot 0
    int32_t m_curRequestState     = -1;
    uint32_t m_satChangeCameraId  = 0;
    uint32_t m_satOutputBufferNum = 0;
    std::string m_snapshotType;
    int64_t m_magicMomentDeleteTime = -1;
    int64_t m_magicCaptureTime      = -1;
    int64_t m_magicMomentTime       = -1;
    uint32_t m_picSize              = 0;
    int32_t m_precaptureFlag        = 0;
    int32_t* m_preCaptureCropRegion = nullptr; // borrowed
    int32_t m_aeFrameType           = 0;
    bool m_captureTimerMode         = false;
    // Deliberately left uninitialised: only the first m_oisCount records are
    // meaningful, and a request frame must not pay for clearing 24 KiB.
    uint8_t m_oisData[kOisAreaBytes];
    int32_t m_oisCount = 0;
    uint8_t m_jitterData[kJitterBytes]{};
    int64_t m_livePhotoTimeStamp = 0;
    int32_t m_sensorSetModeId    = 0;
    ChiRect m_frameDimension{};
    ChiRect m_cropInfo{};
    std::vector<uint32_t> m_postInstanceIds;
    std::function<void(Frame&, int)> m_deleteBufferCallback;
    uint32_t m_currentVideoState              = 0;
    zq::FRAME_BUFFER_STATE m_onOffStreamState = zq::FRAME_BUFFER_STATE_NONE;
    uint32_t m_frameCaptureType               = 0xFFFFFFFFu;
    int64_t m_captureTimestamp                = -1;
    bool m_remosaicFlag                       = false;
    uint64_t m_selectThumbNailTime            = 0;
    uint8_t m_captureIntent                   = 0;
    int32_t m_refindexSeqId                   = -1;
    int32_t m_seqId                           = -1;
    bool m_facePortraitInfoValid              = false;
    bool m_streamGetOisDataStatus             = false;
    float m_motionSpeed                       = -1.0f;
    fDResultForPortraitInfoN m_facePortraitInfo{}; // meaningful only once m_facePortraitInfoValid
    bool m_stabFlag = false;
    RectItem m_dzWindowCropRegion{};
    uint64_t m_sensorTimeIndex = 0;
    int32_t m_frameOffset      = 0;
};

} // namespace ZqCamera
