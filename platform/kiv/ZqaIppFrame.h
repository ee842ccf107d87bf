/*
 * Gives the node and the framework one abstract view of an image frame: its buffers, timestamps,
 * metadata and per-frame settings, without fixing how any of it is stored. Neither class has data
 * members, so state belongs to the class that implements them. Frames cross the bridge both ways:
 * the node passes a zq::ZqaIppFrame share to TransformFrame, while the buffer-supply and
 * processed-frame callbacks work with ZqCamera::Frame shares. Standard library objects such as
 * strings, vectors, maps and shared pointers cross that boundary too, so both sides must be built
 * with the same standard library layouts.
 */
#pragma once
// The framework's frame interface. The framework calls these operations by
// their position in the virtual table, so the declaration order below IS the
// binary interface: never reorder, insert or overload. The slot of each
// operation is noted beside it; slots 0 and 1 are the two destructor entries.
//
// zq::ZqaIppFrame holds the generic image-processing part (slots 0-148),
// ZqCamera::Frame appends the camera and CHI part (slots 149-242).
//
// Thread safety is the implementation's to state; callers must assume plain
// accessors are unsynchronised.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/chi/ChiMetadata.h"
#include "platform/chi/ChiTypes.h"
#include "platform/kiv/CameraBuffer.h"
#include "platform/kiv/FrameTypes.h"

namespace ZqCamera {
class Frame;
}

namespace zq {

// Non-virtual helpers take no slot and could be added without moving anything; a new virtual here
// would push each slot of ZqCamera::Frame down by one. A caller built with the old order would
// then still link, but would reach the wrong operation with the wrong arguments, with no error at
// build or load time.
class ZqaIppFrame {
public:
    // Virtual, so deleting through a base pointer runs the implementing class's destructor. The
    // Itanium C++ ABI emits two entries for it, the complete-object and the deleting destructor,
    // which is why getType starts at 2. With 8-byte pointers, getType is 2 * 8 = 16 bytes into the
    // table.
    virtual ~ZqaIppFrame() = default; // 0, 1

    virtual int getType()                                                                         = 0; // 2
    virtual int getBufferCount()                                                                  = 0; // 3
    virtual void* getBuffer(int index)                                                            = 0; // 4
    virtual int getFrameSizeInfo(unsigned int* width, unsigned int* height, unsigned int* size,
                                 int index)                                                       = 0; // 5
    // Returns a new vector holding its own shares. The caller may keep or edit it without changing
    // the frame's list, and each buffer in it stays alive as long as the vector does, even if the
    // frame goes first.
    virtual std::vector<std::shared_ptr<ZqCamera::ICameraBuffer>> getCameraBuffers() const        = 0; // 6
    virtual int getFrameNum(int index)                                                            = 0; // 7
    // Unlike the plain frame number, which is an int, the CHI number is an unsigned long, 64 bits
    // wide on a 64-bit Linux target. Do not carry it in an int: 4294967296 would become 0 there.
    virtual unsigned long GetChiFrameNum(int index)                                               = 0; // 8
    virtual void SetChiFrameNumber(unsigned long chiFrameNumber)                                  = 0; // 9
    virtual void SetFrameNumber(int frameNumber)                                                  = 0; // 10
    // The answer goes to *format and the int return is separate from it. Operations such as
    // getStride instead return the value itself, so the int results of this interface cannot all
    // be read as status codes.
    virtual int getFormat(int* format, int index)                                                 = 0; // 11
    virtual long getTimestamp(int cameraIndex)                                                    = 0; // 12
    virtual long getRealTimestamp(int cameraIndex)                                                = 0; // 13
    virtual long GetImageTimestamp()                                                              = 0; // 14
    // The reference makes this an address at the binary level, unlike the setters that take a long
    // by value. Changing it to a plain long keeps the slot but breaks callers that were already
    // built.
    virtual int SetImageTimestamp(const long& timestamp)                                          = 0; // 15
    virtual long getMultiTimestamp(int index)                                                     = 0; // 16
    virtual unsigned long GetTimeIndex(int index)                                                 = 0; // 17
    virtual int getFrameIndex()                                                                   = 0; // 18
    virtual void* getMetadata()                                                                   = 0; // 19
    virtual void* getExParamsData(int index)                                                      = 0; // 20
    // Only an address and an index are passed, with no length and no owner. Whoever reads the
    // pointer back through getExParamsData must already know the type behind it, and the memory
    // must outlive that use.
    virtual void setExParamsData(int index, void* data)                                           = 0; // 21
    virtual void setSatChangeCameraId(unsigned int cameraId)                                      = 0; // 22
    virtual unsigned int getSatChangeCameraId()                                                   = 0; // 23
    virtual void setSatOutputBufferNum(unsigned int number)                                       = 0; // 24
    virtual unsigned int getSatOutputBufferNum()                                                  = 0; // 25
    virtual int getCurRequestState()                                                              = 0; // 26
    virtual void setCurRequestState(int state)                                                    = 0; // 27
    virtual void SetPrecaptureFlag(int flag)                                                      = 0; // 28
    virtual int GetPrecaptureFlag()                                                               = 0; // 29
    virtual void SetStreamId(unsigned long streamId)                                              = 0; // 30
    // The const is part of the signature an implementer has to match. Without it, a function of
    // the same name hides this one instead of overriding it, and the class stays abstract; writing
    // override in the implementing class turns the slip into a clear error.
    virtual unsigned long GetStreamId() const                                                     = 0; // 31
    // The pointer has no element count beside it, so both sides must agree on how many ints the
    // region has. The getter returns a bare int* as well, which does not keep the array alive.
    virtual void SetPreCaptureCropRegion(int* region)                                             = 0; // 32
    virtual int* GetPreCaptureCropRegion()                                                        = 0; // 33
    // This count is separate from the one std::shared_ptr keeps: copying or dropping a share does
    // not call addRef or release. Code that mixes the two must balance each on its own.
    virtual int addRef(const char* who)                                                           = 0; // 34
    virtual void release(const char* who)                                                         = 0; // 35
    // Returns a raw pointer, so the type does not say who disposes of the new frame. Do not wrap
    // it in a shared pointer without checking how the implementation counts it, or it may be
    // destroyed twice.
    virtual ZqaIppFrame* clone(const char* who)                                                   = 0; // 36
    // Takes a plain address and length, so the signature transfers no ownership. Compare
    // attachRGBDBuffer, whose parameters are shares that can keep the memory alive by themselves.
    virtual void attachDepthBuffer(void* data, int length)                                        = 0; // 37
    virtual void detachDepthBuffer()                                                              = 0; // 38
    virtual void getDepthBuffer(void** address, int* length)                                      = 0; // 39
    virtual void attachRGBDBuffer(std::shared_ptr<ZqCamera::ICameraBuffer> color,
                                  std::shared_ptr<ZqCamera::ICameraBuffer> depth, int size)       = 0; // 40
    virtual void detachRGBDBuffer()                                                               = 0; // 41
    // Although the buffers were attached as shares, they come back here as plain addresses through
    // void**. These keep nothing alive, so do not use them after detachRGBDBuffer or after the
    // frame is gone.
    virtual void getRGBDBuffer(void** color, void** depth, int* size)                             = 0; // 42
    virtual void attachWaterMarkBuffer(void* data, int length, const char* name)                  = 0; // 43
    virtual void detachWaterMarkBuffer()                                                          = 0; // 44
    virtual void attachJpegHdrBuffer(void* data, int length, const char* name)                    = 0; // 45
    virtual void detachJpegHdrBuffer()                                                            = 0; // 46
    // The frame to attach arrives as a raw pointer, yet GetAttachedGraphicBuffer returns a share.
    // An implementation must not build a fresh shared_ptr from a pointer that another shared_ptr
    // already owns: the two would have separate counts and delete the frame twice.
    virtual void attachGraphicBuffer(ZqaIppFrame* frame)                                          = 0; // 47
    virtual void detachGraphicBuffer()                                                            = 0; // 48
    virtual std::shared_ptr<ZqaIppFrame> GetAttachedGraphicBuffer()                               = 0; // 49
    virtual void attachBuffers(ZqaIppFrame* source, bool copyOis)                                 = 0; // 50
    virtual void addBuffer(std::shared_ptr<ZqCamera::ICameraBuffer> buffer)                       = 0; // 51
    virtual int InsertBuffer(unsigned int index, std::shared_ptr<ZqCamera::ICameraBuffer> buffer) = 0; // 52
    virtual void setGrade(int grade)                                                              = 0; // 53
    virtual void GetGrade(int& grade)                                                             = 0; // 54
    // The listener type, like the monitor type of the next operation, is only forward-declared, so
    // code that includes just this header can pass the pointer on but cannot call through it.
    virtual void setPpMemStatListener(ZqaPpMemStatListenerInterface* listener)                    = 0; // 55
    virtual void setRefMonitor(BufferRefMonitorInterface* monitor, const char* who)               = 0; // 56
    virtual void setSnapShotTag(const char* tag, int value)                                       = 0; // 57
    virtual void setSnapShotHiddenTag(const char* tag, int value)                                 = 0; // 58
    virtual void copyMetaData(ZqaIppFrame* source)                                                = 0; // 59
    virtual void* getMdBufferAddr(int* key, int index)                                            = 0; // 60
    virtual void updateMdBufferInfo()                                                             = 0; // 61
    virtual void attachAllFocusFrameInfoBuffer(ZqaIppFrame* frame)                                = 0; // 62
    virtual void detachAllFocusFrameInfoBuffer()                                                  = 0; // 63
    virtual void setDropFlagForJpeg(bool drop)                                                    = 0; // 64
    virtual void getDropFlagForJpeg(bool* drop)                                                   = 0; // 65
    virtual void setDualMatchFlag(bool match)                                                     = 0; // 66
    virtual void getDualMatchFlag(bool* match)                                                    = 0; // 67
    // Returns the buffer without a share. A caller that needs it beyond the frame's life should
    // take the matching element of getCameraBuffers() instead, which does hold one.
    virtual ZqCamera::ICameraBuffer* getGraphicBuffer(int index)                                  = 0; // 68
    virtual void SetSensorModeIndex(unsigned int index)                                           = 0; // 69
    virtual void GetSensorModeIndex(unsigned int* index)                                          = 0; // 70
    virtual void SetColorFilterArrayType(unsigned int type)                                       = 0; // 71
    virtual void GetColorFilterArrayType(unsigned int* type)                                      = 0; // 72
    virtual void SetSensorStageMode(int mode)                                                     = 0; // 73
    virtual void GetSensorStageMode(int* mode)                                                    = 0; // 74
    virtual void SetidcgDgainType(bool type)                                                      = 0; // 75
    virtual void GetidcgDgainType(bool* type)                                                     = 0; // 76
    virtual void SetJitterData(void* data)                                                        = 0; // 77
    // Takes void*, not void**, so it cannot hand back an address; it can only write into memory
    // the caller supplies. There is no size argument, so that memory must be large enough for the
    // whole jitter record both sides have agreed on.
    virtual void GetJitterData(void* data)                                                        = 0; // 78
    virtual void SetBpp(unsigned int bpp)                                                         = 0; // 79
    virtual void GetBpp(unsigned int* bpp)                                                        = 0; // 80
    virtual void cacheSync()                                                                      = 0; // 81
    virtual unsigned long getPHYS(int index)                                                      = 0; // 82
    virtual unsigned long getIOVA(int index)                                                      = 0; // 83
    virtual int getStride(int index)                                                              = 0; // 84
    virtual int getSliceHeight(int index)                                                         = 0; // 85
    virtual int getBufferSize(int index)                                                          = 0; // 86
    virtual int getShareFd(int index)                                                             = 0; // 87
    virtual void SetVideoInsensorzoomType(bool type)                                              = 0; // 88
    virtual void GetVideoInsensorzoomType(bool* type)                                             = 0; // 89
    virtual void* getDepthAddr(int index)                                                         = 0; // 90
    // Calls through the table bind by slot, so the spelling of a name has no effect on built code,
    // but implementers and callers use it in source. Renaming therefore means changing both, while
    // the position must stay as it is. Note also that this one returns void*, whereas getIOVA
    // returns an unsigned long.
    virtual void* getDeptIOVA(int index)                                                          = 0; // 91
    virtual int getDeptBufferSizeInfo(unsigned int* width, unsigned int* height, unsigned int* stride,
                                      unsigned int* size, int* format, int index)                 = 0; // 92
    virtual int getDeptTimestamp(long* timestamp, int index)                                      = 0; // 93
    virtual void* getDepthGraphicBuffer(int index)                                                = 0; // 94
    virtual void getGraphicBufferAddressAndSize(void** address, unsigned int* width, unsigned int* height,
                                                unsigned int* size, int* fd)                      = 0; // 95
    virtual int getRawType(int* type, int index)                                                  = 0; // 96
    virtual int getBufferSensorId(int* sensorId, int index)                                       = 0; // 97
    virtual int getBufferLogicalId(int* logicalId, int index)                                     = 0; // 98
    virtual int getBufferSensorPosition(int* position, int index)                                 = 0; // 99
    virtual int getBufferOptMask(unsigned int* mask)                                              = 0; // 100
    virtual void setBufferOptMask(const unsigned int& mask)                                       = 0; // 101
    // Here and in the next two operations the caller supplies both the destination and its size in
    // bytes, because void* says nothing about the record expected. Pass the size of the real
    // destination, never that of the pointer to it.
    virtual int getCaptureInfo(void* info, int size, int index)                                   = 0; // 102
    virtual int GetRaw2YuvOutYuvCropRegion(void* region, int size, int index)                     = 0; // 103
    virtual int getCaptureCropRegionInfo(void* region, int size, int index)                       = 0; // 104
    // The map is passed by value: the callee gets its own copy of the names and its own shares of
    // the buffers, so the caller may change or drop its map afterwards. A map holds one buffer per
    // name, so two buffers under one name cannot be passed in one call.
    virtual void
    insertCustomBuffer(std::map<std::string, std::shared_ptr<ZqCamera::ICameraBuffer>> buffers) = 0; // 105
    // Returns a copy of the map. Adding or erasing entries in it does not change the frame, but
    // the buffers themselves are shared, so writes to their memory are seen by both.
    virtual std::map<std::string, std::shared_ptr<ZqCamera::ICameraBuffer>> GetCustomBuffer()   = 0; // 106
    virtual void attachCustomBuffer(void* data, int length, const char* name)                   = 0; // 107
    virtual void detachCustomBuffer()                                                           = 0; // 108
    virtual std::vector<std::string> GetCustomBufferNames()                                     = 0; // 109
    // Differs from the next operation in the case of its first letter and in lacking the length.
    // To the compiler these are two unrelated names rather than overloads, each with its own slot,
    // so a mistyped letter is caught only by the differing argument count.
    virtual void getCustomBufferByName(const char* name, void** address)                        = 0; // 110
    virtual void GetCustomBufferByName(const char* name, void** address, int& length)           = 0; // 111
    virtual int GetCustomBufferSize()                                                           = 0; // 112
    virtual void setFlag(unsigned int flag)                                                     = 0; // 113
    virtual int getDropFlag(unsigned int* flag)                                                 = 0; // 114
    virtual int getPQSettingMode(std::string& mode, int index)                                  = 0; // 115
    virtual int getJpegName(std::string& name) const                                            = 0; // 116
    // The string is taken by value, so an implementation can move it into place and the caller's
    // copy is unaffected. getJpegName writes into the caller's string instead and keeps its int
    // return separate from the name.
    virtual void SetJpegName(std::string name)                                                  = 0; // 117
    virtual int getRefindexSeqId(int& seqId)                                                    = 0; // 118
    virtual void SetRefindexSeqId(int seqId)                                                    = 0; // 119
    virtual int getSeqId(int& seqId)                                                            = 0; // 120
    virtual void SetSeqId(int seqId)                                                            = 0; // 121
    virtual void setCaptureIntent(unsigned char intent)                                         = 0; // 122
    virtual void getCaptureIntent(unsigned char& intent) const                                  = 0; // 123
    virtual void setCropValidSizeInfo(int width, int height, int index)                         = 0; // 124
    virtual void setCropRoiInfo(int left, int top, int width, int height)                       = 0; // 125
    virtual void setActualSize(unsigned int width, unsigned int height)                         = 0; // 126
    virtual void getActualSize(unsigned int* width, unsigned int* height)                       = 0; // 127
    virtual void setFixSizeMask()                                                               = 0; // 128
    // The reference is not const, so a temporary cannot be passed: callers need a named
    // HardwareModulesWorkMode. The same form in the getter fills that object in.
    virtual void SetEISWorkModes(HardwareModulesWorkMode& modes)                                = 0; // 129
    virtual int GetEISWorkModes(HardwareModulesWorkMode& modes)                                 = 0; // 130
    virtual void SetZoomRatio(float ratio)                                                      = 0; // 131
    virtual int GetZoomRatio(float& ratio)                                                      = 0; // 132
    virtual void getInterpolateFlag(bool* flag)                                                 = 0; // 133
    virtual int GetDownScaleBufferOffset(unsigned int& offset)                                  = 0; // 134
    virtual void GetSensorCropROI(eis_sensor_crop_region& region)                               = 0; // 135
    // The device argument is a 32-bit enum with values 0 for CPU, 1 for GPU and 2 for DSP. The
    // result is an integer address as that device sees it, so an address obtained for one device
    // must not be used on another or dereferenced as a CPU pointer.
    virtual unsigned long GetDevIOVA(CameraBufDevType device, int index)                        = 0; // 136
    // Both descriptions are held as shares, so the caller may drop its own after the call. The
    // region may be absent: pass an empty roi then, and test the roi that GetWarpInfo gives back
    // before reading it. The index must match across attach, get and detach.
    virtual void AttachWarpInfo(std::shared_ptr<vdh_warp_info> info, std::shared_ptr<vdh_warp_roi> roi,
                                int index)                                                      = 0; // 137
    virtual void DetachWarpInfo(int index)                                                      = 0; // 138
    virtual void GetWarpInfo(std::shared_ptr<vdh_warp_info>& info, std::shared_ptr<vdh_warp_roi>& roi,
                             int index)                                                         = 0; // 139
    virtual int GetVideoStatus()                                                                = 0; // 140
    // Passed by value, so the record's size is part of the binary interface. It is a bare byte
    // array with alignment 1, hence exactly 121 bytes without padding; adding an int member would
    // bring in padding and change how the argument is passed.
    virtual int SetTnrMatrix(HMatrixBetweenFrames matrix)                                       = 0; // 141
    virtual int GetTnrMatrix(HMatrixBetweenFrames& matrix) const                                = 0; // 142
    // Copying the vector copies each record's pointer and size but not the bytes behind the
    // pointer. The entries must therefore not be freed through the copy.
    virtual std::vector<capture_exif_info> GetRawCaptureExifs()                                 = 0; // 143
    // The by-value argument copies only the address and the size, so ownership of the block moves
    // to the frame with this call. It must come from new[], and the caller must neither free it
    // nor hand the same block to a second frame.
    virtual void SetCaptureExifs(capture_exif_info exif)                                        = 0; // 144
    virtual void GetCaptureExifs(unsigned char** data, unsigned int& size)                      = 0; // 145
    virtual void GetDumpExifJpgName(std::string& name)                                          = 0; // 146
    virtual void SetPipelineId(unsigned int pipelineId)                                         = 0; // 147
    virtual int GetBufferPhySensorId(int index)                                                 = 0; // 148
};

} // namespace zq

namespace ZqCamera {

// Single inheritance keeps both parts in one table: a pointer to a Frame and to its base share the
// same table pointer, so slots 0-148 are reached alike through either type. A second polymorphic
// base would add a table of its own, and placed first it would also move this one. Implementing
// classes may add virtuals, which land after slot 242.
class Frame : public zq::ZqaIppFrame {
public:
    // Overrides the base destructor and so reuses slots 0 and 1 instead of adding entries. That is
    // why the numbering goes straight from 148 to 149, which is 149 * 8 = 1192 bytes into the
    // table with 8-byte pointers.
    ~Frame() override = default;

    virtual unsigned int GetCameraID()                                                            = 0; // 149
    virtual unsigned long GetRequestID()                                                          = 0; // 150
    virtual unsigned int GetPhysicalCameraID(int index)                                           = 0; // 151
    // Despite its name the mask is a list of numbers, not one integer with a bit per camera.
    // Camera ids 0 and 2 would be passed as the two elements {0, 2}, not as the value 5.
    virtual void SetPhysicalCameraMask(std::vector<unsigned int> mask)                            = 0; // 152
    virtual bool IsCaptureTimerMode()                                                             = 0; // 153
    // The size travels beside the buffer because the JPEG data can be shorter than the memory that
    // holds it. GetLumBuffer returns a plain address, while GetLumPtr returns a share; use the
    // latter when the data must outlive DetachLumBuffer.
    virtual void AttachLumBuffer(std::shared_ptr<ICameraBuffer> buffer, int jpegSize)             = 0; // 154
    virtual void DetachLumBuffer()                                                                = 0; // 155
    virtual int GetAttachLumaJpegSize()                                                           = 0; // 156
    virtual void GetLumBuffer(void** address, int* size)                                          = 0; // 157
    virtual std::shared_ptr<ICameraBuffer> GetLumPtr()                                            = 0; // 158
    virtual void DumpChiMetadata(const char* file, unsigned int index)                            = 0; // 159
    virtual void ReadChiMetadata(const char* file, unsigned int index)                            = 0; // 160
    // Returns a share, so unlike clone() the new frame has a clear owner from the start. The
    // buffer comes in as a share too and can therefore outlive the caller's own reference.
    virtual std::shared_ptr<Frame> KivCreateFrame(std::shared_ptr<ICameraBuffer> buffer)          = 0; // 161
    virtual void SetSelectThumbNailTime(unsigned long time)                                       = 0; // 162
    virtual unsigned long GetSelectThumbNailTime()                                                = 0; // 163
    virtual void AttachRefYuvBuffer(std::shared_ptr<ICameraBuffer> buffer)                        = 0; // 164
    virtual std::shared_ptr<ICameraBuffer> GetRefYuvBuffer()                                      = 0; // 165
    virtual void AttachRefRawBuffer(std::shared_ptr<ICameraBuffer> buffer)                        = 0; // 166
    virtual std::shared_ptr<ICameraBuffer> GetRefRawBuffer()                                      = 0; // 167
    virtual void AttachRefBodyMaskBuffer(std::shared_ptr<ICameraBuffer> buffer)                   = 0; // 168
    virtual void SetMotionSpeed(float speed)                                                      = 0; // 169
    virtual float GetMotionSpeed()                                                                = 0; // 170
    virtual std::shared_ptr<ICameraBuffer> GetRefBodyMaskBuffer()                                 = 0; // 171
    virtual void SetDzWindowCropRegion(RectItem region)                                           = 0; // 172
    virtual void SetSensorTimeIndex(unsigned long timeIndex)                                      = 0; // 173
    virtual void SetStabFlag(bool flag)                                                           = 0; // 174
    virtual bool GetStabFlag()                                                                    = 0; // 175
    // Returned by value as a 16-byte record, so a caller gets a snapshot and later changes of the
    // window do not reach it. There is no error result: an unset window cannot be told from a set
    // one by the return alone.
    virtual RectItem GetDzWindowCropRegion()                                                      = 0; // 176
    virtual unsigned long GetSensorTimeIndex()                                                    = 0; // 177
    virtual bool HoldFrame()                                                                      = 0; // 178
    virtual bool ReleaseFrame()                                                                   = 0; // 179
    virtual bool InvalidateFrame()                                                                = 0; // 180
    virtual bool ValidateFrame()                                                                  = 0; // 181
    virtual ORBDataPack* GetORBData()                                                             = 0; // 182
    // The frame keeps this pointer without owning it. The pack, and the points it refers to, must
    // stay valid until the pointer is replaced or the frame is no longer used.
    virtual void SetORBData(ORBDataPack* data)                                                    = 0; // 183
    virtual void SetSnapshotType(std::string type)                                                = 0; // 184
    virtual std::string GetSnapshotType() const                                                   = 0; // 185
    virtual void SetMagicMomentTime(long time)                                                    = 0; // 186
    virtual long GetMagicMomentTime() const                                                       = 0; // 187
    virtual void SetMagicMomentDeleteTime(long time)                                              = 0; // 188
    virtual long GetMagicMomentDeleteTime() const                                                 = 0; // 189
    virtual void SetMagicCaptureTime(long time)                                                   = 0; // 190
    virtual long GetMagicCaptureTime() const                                                      = 0; // 191
    virtual void SetPicSize(unsigned int size)                                                    = 0; // 192
    virtual unsigned int GetPicSize() const                                                       = 0; // 193
    virtual void SetAEFrameType(int type)                                                         = 0; // 194
    virtual int GetAEFrameType()                                                                  = 0; // 195
    virtual void SetLivePhotoTimeStamp(long timestamp)                                            = 0; // 196
    virtual long GetLivePhotoTimeStamp()                                                          = 0; // 197
    virtual void SetFrameOffset(int offset)                                                       = 0; // 198
    virtual int GetFrameOffset()                                                                  = 0; // 199
    virtual unsigned int GetStreamType() const                                                    = 0; // 200
    virtual void SetStreamType(unsigned int type)                                                 = 0; // 201
    virtual int GetsensorsetModeId(int* modeId)                                                   = 0; // 202
    // The getter splits the rectangle into four outputs, while SetframeDimension takes one
    // ChiRect. The setter is far away at slot 235 because slots follow the binary order rather
    // than the pairing; moving the two together would shift those in between.
    virtual int GetframeDimension(unsigned int* left, unsigned int* top, unsigned int* width,
                                  unsigned int* height)                                           = 0; // 203
    virtual int GetcropInfo(unsigned int* left, unsigned int* top, unsigned int* width,
                            unsigned int* height)                                                 = 0; // 204
    // The frame is passed as a share by value, so it cannot be destroyed while the call runs, even
    // if other holders let go meanwhile.
    virtual void deleteBuffer(std::shared_ptr<zq::ZqaIppFrame> frame, int index)                  = 0; // 205
    virtual void SetCurrentVideoState(unsigned int state)                                         = 0; // 206
    virtual unsigned int GetCurrentVideoState()                                                   = 0; // 207
    // The enum has a fixed 32-bit underlying type, so its width as argument and result does not
    // depend on which enumerators are declared.
    virtual zq::FRAME_BUFFER_STATE GetOnOffStreamState()                                          = 0; // 208
    virtual void SetOnOffStreamState(zq::FRAME_BUFFER_STATE state)                                = 0; // 209
    virtual void SetFrameCaptureType(unsigned int type)                                           = 0; // 210
    virtual unsigned int GetFrameCaptureType()                                                    = 0; // 211
    // Takes no argument, so the implementation chooses the value, not the caller. To store a given
    // time, use one of the setters that accept it.
    virtual void SetCaptureTimestamp()                                                            = 0; // 212
    virtual long GetCaptureTimestamp()                                                            = 0; // 213
    // The element type is hidden behind void* and only a count is passed, so both sides must agree
    // on the record's size. GetOISData returns an address and a count without any share of the
    // memory.
    virtual void SetOISData(void* data, int count)                                                = 0; // 214
    virtual void GetOISData(void** data, int& count)                                              = 0; // 215
    virtual void SetBshutterCapintent(unsigned int intent)                                        = 0; // 216
    virtual void GetBshutterCapintent(unsigned int* intent)                                       = 0; // 217
    virtual void SetFacePortraitInfo(fDResultForPortraitInfoN info)                               = 0; // 218
    // Returns the whole 184-byte record by value, which leaves no room to report that none was
    // set. GetFacePortraitInfoStatus is the separate query for that.
    virtual fDResultForPortraitInfoN GetFacePortraitInfo()                                        = 0; // 219
    virtual bool GetFacePortraitInfoStatus()                                                      = 0; // 220
    virtual void SetStreamGetOisDataStatus(bool status)                                           = 0; // 221
    virtual bool GetStreamGetOisDataStatus()                                                      = 0; // 222
    // The result is an untyped pointer. The caller must cast it to the type that belongs to the
    // tag it asked for, check it for null first, and not free it, since the signature passes no
    // ownership.
    virtual void* GetDataList(unsigned int tag, ChiMetadataType type, unsigned int extra,
                              unsigned int unused)                                                = 0; // 223
    // Same form of result as GetDataList, but cameraIndex picks a camera and input picks between
    // two sources of metadata. Note that cameraIndex is not a camera id: GetDynamicMetaByCamId is
    // the one that takes an id.
    virtual void* GetMetaData(unsigned int tag, ChiMetadataType type, unsigned int extra,
                              unsigned int cameraIndex, bool input)                               = 0; // 224
    virtual void* GetRealtimeMetaData(unsigned int tag, ChiMetadataType type, unsigned int extra) = 0; // 225
    virtual void* GetDynamicMetaByCamId(unsigned int tag, ChiMetadataType type, unsigned int extra,
                                        unsigned int cameraId)                                    = 0; // 226
    // Measured by size, whereas SetMetaTagValue below takes a count of values and a type id. For
    // three floats, a size in bytes is 3 * 4 = 12 but the count is 3, so the two arguments must
    // not be exchanged.
    virtual int SetMetaData(unsigned int tag, void* data, unsigned int size)                      = 0; // 227
    virtual void SetMetaTagValue(unsigned int tag, void const* value, unsigned int count, unsigned int typeId,
                                 unsigned int index)                                              = 0; // 228
    virtual void GetVendorTagBase(ChiVendorTagBaseInfo* info)                                     = 0; // 229
    // The callback receives a plain reference, not a share, so it must not keep the frame beyond
    // the call. If the callback is stored in the frame, it must not capture a share of that same
    // frame either: the two would keep each other alive.
    virtual void SetDeleteCallback(std::function<void(Frame&)> callback)                          = 0; // 230
    virtual void SetInstanceId(unsigned int instanceId)                                           = 0; // 231
    virtual unsigned int GetInstanceId() const                                                    = 0; // 232
    virtual void SetCaptureTimerMode(bool mode)                                                   = 0; // 233
    virtual void SetsensorsetModeId(int modeId)                                                   = 0; // 234
    virtual void SetframeDimension(ChiRect dimension)                                             = 0; // 235
    virtual void SetcropInfo(ChiRect crop)                                                        = 0; // 236
    virtual void SetPostInstanceId(std::vector<unsigned int> instanceIds)                         = 0; // 237
    // Returns a reference to the list rather than a copy, so changes made through it reach the
    // frame, and it must not be used once the frame is gone. Copy the vector when another thread
    // may call SetPostInstanceId.
    virtual std::vector<unsigned int>& GetPostInstanceId()                                        = 0; // 238
    virtual void SetDeleteBuffer(std::function<void(Frame&, int)> callback)                       = 0; // 239
    virtual void SetRemosaicFlag(bool flag)                                                       = 0; // 240
    virtual bool GetRemosaicFlag()                                                                = 0; // 241
    // Last slot. An operation added to this interface could go only after it, and the implementing
    // side must then provide it before anyone calls slot 243.
    virtual void* GetPSMetaData(unsigned int tag, unsigned int value, unsigned int unused)        = 0; // 242
};

} // namespace ZqCamera
