#pragma once
// Records the framework's frame interface passes by value or by pointer. Only
// their sizes are fixed by the framework; the fields inside are ours to name.
// All of them are plain data: copied bytewise, never owning anything except
// where a comment says so.
#include <cstdint>

namespace zq {

// Which hardware blocks EIS runs on for this frame.
struct HardwareModulesWorkMode {
    uint32_t eisWorkMode;
    uint32_t hardwareModuleMask;
};
static_assert(sizeof(HardwareModulesWorkMode) == 8, "EIS work modes are 8 bytes");

// Stream on/off state a frame was produced in.
enum FRAME_BUFFER_STATE : uint32_t {
    FRAME_BUFFER_STATE_NONE       = 0,
    FRAME_BUFFER_STATE_STREAM_ON  = 1,
    FRAME_BUFFER_STATE_STREAM_OFF = 2,
};
static_assert(sizeof(FRAME_BUFFER_STATE) == 4, "stream state is 32-bit");

// Device a buffer address is asked for (GetDevIOVA).
enum CameraBufDevType : uint32_t {
    CAMERA_BUF_DEV_CPU = 0,
    CAMERA_BUF_DEV_GPU = 1,
    CAMERA_BUF_DEV_DSP = 2,
};

// Listener and monitor interfaces of the framework's buffer accounting. This
// frame accepts them and keeps nothing, so they stay opaque here.
class ZqaPpMemStatListenerInterface;
class BufferRefMonitorInterface;

} // namespace zq

// Warp description produced by video stabilisation; held by shared pointer.
struct vdh_warp_info {
    uint32_t gridWidth;
    uint32_t gridHeight;
    float matrix[9];
    int64_t timestamp;
};

// Output region of a warp; held by shared pointer, may be absent.
struct vdh_warp_roi {
    int32_t left;
    int32_t top;
    int32_t width;
    int32_t height;
};

// Inter-frame alignment for temporal noise reduction: 121 bytes, opaque to
// the frame, which only stores and returns it.
struct HMatrixBetweenFrames {
    uint8_t bytes[121];
};
static_assert(sizeof(HMatrixBetweenFrames) == 121, "TNR matrix is 121 bytes");

// An EXIF block. A frame given one owns `data` (allocated with new[]).
struct capture_exif_info {
    unsigned char* data;
    uint32_t size;
};

// Portrait result of face detection, 184 bytes.
struct fDResultForPortraitInfoN {
    int32_t faceCount;
    int32_t values[45];
};
static_assert(sizeof(fDResultForPortraitInfoN) == 184, "portrait info is 184 bytes");

// ORB feature points of a frame; the frame keeps a borrowed pointer.
struct ORBDataPack {
    uint32_t count;
    void* points;
};

// A digital-zoom window, 16 bytes.
struct RectItem {
    int32_t left;
    int32_t top;
    int32_t width;
    int32_t height;
};
static_assert(sizeof(RectItem) == 16, "rect item is 16 bytes");

// Sensor crop that EIS applied.
struct eis_sensor_crop_region {
    int32_t left;
    int32_t top;
    int32_t width;
    int32_t height;
};
