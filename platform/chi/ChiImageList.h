#pragma once
// The host's image buffer record: one list of up to eight images sharing one
// description (format and plane layout), handed to the node by address as a
// buffer handle in process requests.
#include "platform/chi/ChiTypes.h"

constexpr uint32_t ChiImageListMaxImages = 8;
constexpr uint32_t ChiImageListMaxPlanes = 4;

// Format codes of the description block. The first three are the YUV
// layouts whose planes a copy must walk row by row when two buffers differ
// in stride or slice height; YUV420NV12 has a single described plane.
constexpr uint32_t ChiFormatYUV420NV12 = 1; // luma only in the description
constexpr uint32_t ChiFormatYUV420NV21 = 3; // luma and interleaved chroma
constexpr uint32_t ChiFormatUBWCNV12   = 4; // luma and chroma, compressed tiles
constexpr uint32_t ChiFormatBlob       = 5; // opaque bytes, copied whole

// Layout of one plane.
struct ChiPlaneLayout {
    uint32_t width;       // pixels
    uint32_t height;      // rows
    uint32_t planeStride; // bytes per row
    uint32_t sliceHeight; // rows allocated
    uint32_t horizontalAlignment;
    uint32_t verticalAlignment;
    uint32_t reserved[4];
};
static_assert(sizeof(ChiPlaneLayout) == 40, "plane records are 40 bytes apart");

// The description block, copied as one piece when an image is copied.
struct ChiImageFormat {
    uint32_t width;
    uint32_t height;
    uint32_t format; // one of the ChiFormat codes
    uint32_t colorSpace;
    uint32_t rotation;
    uint32_t alignment;
    ChiPlaneLayout planes[ChiImageListMaxPlanes];
    uint32_t reserved[10];
};
static_assert(sizeof(ChiImageFormat) == 224, "description block is 224 bytes");

// One image of the list: where its planes live.
struct ChiImage {
    uint32_t size;
    int32_t fd;      // file descriptor of the allocation, -1 without one
    void* pHandle;   // the allocator's native handle
    uint64_t offset; // byte offset of plane 0 within the allocation
    uint8_t* pAddr[ChiImageListMaxPlanes];
    uint64_t reserved;
};
static_assert(sizeof(ChiImage) == 64, "images are 64 bytes each");
static_assert(offsetof(ChiImage, pAddr) == 24 && sizeof(ChiImage::pAddr) == 32,
              "plane addresses at 24 to 55");

struct ChiImageList {
    uint32_t size;
    uint32_t portId; // output or input port the list belongs to
    ChiImageFormat format;
    uint32_t numberOfPlanes;
    uint32_t reserved0;
    uint64_t planeSize[ChiImageListMaxPlanes];    // bytes per plane
    uint64_t metadataSize[ChiImageListMaxPlanes]; // per-plane side data, copied as is
    uint32_t imageCount;
    uint32_t reserved1;
    ChiImage pImageList[ChiImageListMaxImages];
    // Order of this buffer among a request's inputs: 0 puts it first in the
    // frame's buffer list, any other value after those already placed.
    uint32_t bufferListOrder;
    uint32_t reserved2;
};
static_assert(offsetof(ChiImageList, format) == 8, "description block at 8 to 231");
static_assert(offsetof(ChiImageList, format) + offsetof(ChiImageFormat, format) == 16, "format code at 16");
static_assert(offsetof(ChiImageList, format) + offsetof(ChiImageFormat, planes) == 32, "plane 0 at 32");
static_assert(offsetof(ChiImageList, format) + offsetof(ChiImageFormat, planes) + sizeof(ChiPlaneLayout) ==
                  72,
              "plane 1 at 72");
static_assert(offsetof(ChiImageList, format) + offsetof(ChiImageFormat, planes) +
                      offsetof(ChiPlaneLayout, planeStride) ==
                  40,
              "plane 0 stride at 40");
static_assert(offsetof(ChiImageList, format) + offsetof(ChiImageFormat, planes) +
                      offsetof(ChiPlaneLayout, height) ==
                  36,
              "plane 0 height at 36");
static_assert(offsetof(ChiImageList, format) + offsetof(ChiImageFormat, planes) +
                      offsetof(ChiPlaneLayout, sliceHeight) ==
                  44,
              "plane 0 slice height at 44");
static_assert(offsetof(ChiImageList, format) + offsetof(ChiImageFormat, planes) + sizeof(ChiPlaneLayout) +
                      offsetof(ChiPlaneLayout, height) ==
                  76,
              "plane 1 height at 76");
static_assert(offsetof(ChiImageList, format) + offsetof(ChiImageFormat, planes) + sizeof(ChiPlaneLayout) +
                      offsetof(ChiPlaneLayout, planeStride) ==
                  80,
              "plane 1 stride at 80");
static_assert(offsetof(ChiImageList, format) + offsetof(ChiImageFormat, planes) + sizeof(ChiPlaneLayout) +
                      offsetof(ChiPlaneLayout, sliceHeight) ==
                  84,
              "plane 1 slice height at 84");
static_assert(offsetof(ChiImageList, numberOfPlanes) == 232, "plane count at 232");
static_assert(offsetof(ChiImageList, planeSize) == 240, "plane sizes at 240");
static_assert(offsetof(ChiImageList, metadataSize) == 272, "second per-plane array at 272");
static_assert(offsetof(ChiImageList, imageCount) == 304, "image count at 304");
static_assert(offsetof(ChiImageList, pImageList) == 312, "images at 312");
static_assert(offsetof(ChiImageList, bufferListOrder) == 824, "buffer order field at 824");
static_assert(sizeof(ChiImageList) == 832, "image list is 832 bytes");

// Buffer handle of the node callbacks: an image list.
typedef ChiImageList* CHINODEBUFFERHANDLE;
