#pragma once
// The framework's extension module: per-camera extension stream information
// and the operations of the platform's non-camera-sensor (NCS) service.
#include <cstddef>
#include <cstdint>

#include "platform/kiv/KivApi.h"

namespace QvKiv {
namespace ChiFramework {

// Extension stream information of a camera.
struct ExtStreamInfo {
    int32_t streamId;
    int32_t width;
    int32_t height;
    int32_t format;
};
static_assert(sizeof(ExtStreamInfo) == 16, "four 32-bit values");

// A registered service; the same layout also names a data handle in a
// sample query (sensorType of the service, handle = the data handle).
struct ChiNCSService {
    uint32_t sensorType; // 6: OIS
    uint32_t reserved;
    uint64_t handle; // set by register, or the data handle of a window query
};
static_assert(offsetof(ChiNCSService, handle) == 8 && sizeof(ChiNCSService) == 16, "service record");

// Time window of samples to fetch, nanoseconds on the sensor clock.
struct ChiNCSWindowRequest {
    uint64_t size; // 40
    uint64_t startTime;
    uint64_t endTime;
    uint64_t reserved0;
    uint32_t reserved1;
    uint32_t reserved2;
};
static_assert(offsetof(ChiNCSWindowRequest, startTime) == 8 && offsetof(ChiNCSWindowRequest, endTime) == 16 &&
                  sizeof(ChiNCSWindowRequest) == 40,
              "window request");

// What a get-data call asks for: a window (type 0, pWindow) or one sample
// of a fetched window (type 1, sampleIndex).
struct ChiNCSQuery {
    uint32_t type;
    uint32_t reserved0;
    ChiNCSWindowRequest* pWindow; // byte 8
    uint32_t sampleIndex;         // byte 16
    uint32_t reserved1;
};
static_assert(offsetof(ChiNCSQuery, type) == 0 && offsetof(ChiNCSQuery, pWindow) == 8 &&
                  offsetof(ChiNCSQuery, sampleIndex) == 16 && sizeof(ChiNCSQuery) == 24,
              "query record");

constexpr uint32_t ChiNCSQueryWindow = 0;
constexpr uint32_t ChiNCSQuerySample = 1;

// One OIS sample as the service returns it.
struct ChiNCSSample {
    float x;
    float y;
    float z;
    float w;
    uint64_t timestamp; // byte 16
};
static_assert(offsetof(ChiNCSSample, y) == 4 && offsetof(ChiNCSSample, z) == 8 &&
                  offsetof(ChiNCSSample, w) == 12 && offsetof(ChiNCSSample, timestamp) == 16 &&
                  sizeof(ChiNCSSample) == 24,
              "sample record");

struct ChiNCSOps {
    // 0 on success; fills service->handle.
    int32_t (*pNcsRegisterService)(ChiNCSService* service, uint32_t cameraId);
    // Window query (query->type 0): returns a data handle or null and writes
    // the number of samples in the window to *count.
    // Sample query (query->type 1, service = {sensor type, data handle},
    // count null): returns the sample, owned by the data handle, or null.
    void* (*pNcsGetData)(ChiNCSService* service, ChiNCSQuery* query, uint32_t* count);
    // Gives a data handle of a window query back; 0 on success.
    int32_t (*pNcsPutData)(ChiNCSService* service, void* dataHandle);
    // 0 on success.
    int32_t (*pNcsUnregisterService)(uint64_t serviceHandle);
};

// Process-wide singleton; thread-safe.
class KIVFW_API QvExtensionModule {
public:
    static QvExtensionModule* GetInstance(); // never null

    // Fills *info when the camera has extension stream information and size
    // (the capacity of info in bytes) holds the whole record; non-zero then,
    // 0 with *info untouched otherwise.
    int32_t GetExtStreamInfo(int32_t cameraId, ExtStreamInfo* info, uint32_t size);
    // Fills *ops (entries may be null when the service is absent).
    void GetNcsOps(ChiNCSOps* ops);

private:
    QvExtensionModule() = default;
};

} // namespace ChiFramework
} // namespace QvKiv
