/*
 * Turns one planned camera frame and one request into the set of tag values a node reads for that
 * request. Values describing the session's state, such as master, mask, crop and zoom, come from
 * the frame, while the request decides whose image it is and in which form the input frame map is
 * written. Everything goes out under the same request number; only the stream-crop switch is
 * published usecase-wide, under request 0.
 */
#include "sim/host/SimCameraFrame.h"

#include <cstring>

#include "sim/host/SimHost.h"

namespace KivSim {
namespace {

constexpr const char* kMultiCamera    = "com.qti.chi.multicamerainfo";
constexpr const char* kCaptureSection = "com.zentavo.capture.metadata";
constexpr const char* kStreamCrop     = "com.qti.camera.streamCropInfo";
constexpr uint32_t kZoomRatioTag      = 0x0001002f;
constexpr uint32_t kLogicalCameraId   = 0;
constexpr uint32_t kStreamCropPort    = 0;

} // namespace

void PublishCameraFrame(SimHost& host, uint64_t number, const SimCameraFrame& frame,
                        const SimCameraRequest& request)
{
    // The request's own camera comes first, the logical camera second.
    const uint32_t ids[2] = {request.cameraId, kLogicalCameraId};
    const int32_t master  = request.master ? 1 : 0;
    // The owner is the frame's master even when the request carries the other camera's image.
    const uint32_t owner  = frame.master;
    host.SetTagValue(kMultiCamera, "MultiCameraIds", ChiTagInputPoolFlag, number, ids, sizeof(ids));
    host.SetTagValue(kMultiCamera, "MasterCamera", ChiTagInputPoolFlag, number, &master, sizeof(master));
    host.SetTagValue(kMultiCamera, "ActiveCameraMask", ChiTagInputPoolFlag, number, &frame.activeCameraMask,
                     sizeof(frame.activeCameraMask));
    host.SetTagValue("com.qti.chi.metadataOwnerInfo", "MetadataOwner", ChiTagInputPoolFlag, number, &owner,
                     sizeof(owner));
    host.SetTagValue(kCaptureSection, "SATSwitchCameraFlag", 0, number, &frame.switchFlag,
                     sizeof(frame.switchFlag));
    // Only the first four bytes of the 64-byte block carry the master's id; the rest stays zero.
    uint8_t opticalZoom[64] = {};
    std::memcpy(opticalZoom, &owner, sizeof(owner));
    host.SetTagValue("com.qti.chi.multicameraoutputmetadata", "OutputMetadataOpticalZoom", 0, number,
                     opticalZoom, sizeof(opticalZoom));
    if (!request.sensorMode.empty()) {
        host.SetTagValue("org.codeaurora.qcamera3.sensor_meta_data", "sensor_mode_info", ChiTagInputPoolFlag,
                         number, request.sensorMode.data(), request.sensorMode.size());
    }
    const CHIRectangle& c        = frame.crop;
    // The region occupies the second rectangle, bytes 16 to 31; the first one stays zero.
    const int32_t cropRegions[8] = {0, 0, 0, 0, c.left, c.top, c.width, c.height};
    host.SetTagValue("com.qti.cropregions", "crop_regions", ChiTagInputPoolFlag, number, cropRegions,
                     sizeof(cropRegions));
    // Any camera other than the master gets secondView, so that field must be filled whenever such
    // a request is published.
    const CHIRectangle& v = request.cameraId == frame.master ? frame.masterView : frame.secondView;
    if (request.streamCrop) {
        const int32_t streamCrop[8] = {0, 0, 0, 0, v.left, v.top, v.width, v.height};
        host.Metadata().SetForPort(kStreamCropPort, host.TagId(kStreamCrop, "StreamCropInfo"), number,
                                   streamCrop, sizeof(streamCrop));
    } else {
        // The view is the third rectangle here, bytes 32 to 47, whereas the stream crop above
        // carries it as the second.
        const int32_t appliedCrop[12] = {0, 0, 0, 0, 0, 0, 0, 0, v.left, v.top, v.width, v.height};
        host.SetTagValue("org.quic.camera.ifecropinfo", "AppliedCrop", 0, number, appliedCrop,
                         sizeof(appliedCrop));
    }
    // The zoom ratio is set by its numeric tag combined with the pool flag, without a lookup by
    // section and name.
    host.Metadata().Set(kZoomRatioTag | ChiTagInputPoolFlag, number, &frame.zoom, sizeof(frame.zoom));
}

void PublishStreamCropEnabled(SimHost& host, bool enabled)
{
    const int32_t value = enabled ? 1 : 0;
    host.SetTagValue(kStreamCrop, "EnableStreamCrop", ChiTagUsecasePoolFlag, 0, &value, sizeof(value));
}

} // namespace KivSim
