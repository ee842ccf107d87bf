#pragma once
// KIVNodeFaceUtil: the region-of-interest service of the node that receives
// the small analysis image. It keeps the geometry linking the small image,
// the sensor output and the sensor active array, converts rectangles between
// them, publishes the framework's tracking, focus and body regions to the
// host, and translates the application's tracking requests back into
// small-image coordinates.
//
// Externally synchronised: the service has no lock and no thread. The node
// calls UpdateSensorDimen and TranslateROIRequest under its processing lock
// and the publications under its main mutex, and never lets them overlap.
// The one process-wide value (the cached stabilisation tag id) is atomic.
//
// The host table and session are the node's (HostSession), shared so that a
// tag id is asked of the host once for both.
//
// The node hands over what a request is through two calls, not through the
// fields: StartRequest with the small image's size before UpdateSensorDimen
// and TranslateROIRequest, StartPublication with the request id before the
// publications. The fields are the service's own; tests reach them through
// KIVNodeFaceUtilTestPeer (tests/support).
#include <cstdint>
#include <map>
#include <vector>

#include "feature/node/KIVNode/HostSession.h"
#include "platform/chi/Chi.h"

namespace KivTest {
class KIVNodeFaceUtilTestPeer;
} // namespace KivTest

namespace Kiv {
namespace Adapter {
namespace Node {

// Last box of one face in sensor-output coordinates and how long it has
// stood still. Bottom comes before right: that is the order the record has
// always had.
struct FaceRectRecord {
    float left         = 0.0f;
    float top          = 0.0f;
    float bottom       = 0.0f;
    float right        = 0.0f;
    uint32_t requestId = 0; // low 32 bits of the request id when last written
    int32_t delay      = 0; // consecutive steady requests
    uint32_t sceneMode = 0;
};

// A region by its corners: left, top, right, bottom.
struct RoiRegion {
    int32_t left   = 0;
    int32_t top    = 0;
    int32_t right  = 0;
    int32_t bottom = 0;
};

struct MarginRatio {
    float x = 0.0f;
    float y = 0.0f;
};

class KIVNodeFaceUtil {
public:
    KIVNodeFaceUtil();

    // Geometry (KIVNodeFaceUtil.cpp).
    // Binds the service to its node's host session, which outlives it.
    CDKResult Init(const HostSession& host);
    // The small image of the request being processed: what the conversions
    // and the request translation compute with until the next request that
    // has one.
    void StartRequest(uint32_t tinyWidth, uint32_t tinyHeight);
    // The request whose framework results are published next: every read and
    // publication until the next call is for it, and the request translation
    // logs it.
    void StartPublication(uint64_t requestId);
    CDKResult UpdateSensorModeData();
    void UpdateSensorDimen();
    void GetMultiCameraInfo(int* isMultiCameraUsecase, unsigned* numberOfCamerasRunning,
                            unsigned* currentCameraId, int* isMasterCamera);

    // Conversions (KIVNodeFaceUtilConversion.cpp).
    CDKResult ConvertFromTinyDimenToSensorDimen(std::vector<CHIRectangle>& rects);
    void ConvertFromSensorDimenToActiveArray(std::vector<CHIRectangle>& rects);
    CHIRectangle ConvertFromActiveArrayToSensorDimen(CHIRectangle rect);
    CDKResult GetPreviewActiveArrayROI(RoiRegion& region);
    static void PrintObjectROIInfo(const char* label, uint64_t requestId, uint32_t width, uint32_t height,
                                   const std::vector<CHIRectangle>& rects);

    // Tracking publication (KIVNodeFaceUtilTracking.cpp).
    bool GetEnableAfMotionTrack();
    CDKResult PublishAutoTrackInfo(std::vector<int64_t> info, uint64_t requestOffset);
    CDKResult PublishSotInfo(std::vector<int64_t> info);

    // Focus and body publication (KIVNodeFaceUtilFocus.cpp).
    CDKResult PublishLumoFocusAfInfo(std::vector<uint8_t> info);
    CDKResult PublishLumoFocusV2AfInfo(std::vector<uint8_t> info);
    CDKResult PublishHumanBodyInfo(std::vector<int32_t> info);
    CDKResult SetUserChosenData(void* data, int count, uint32_t innerTag) const;

    // Request translation (KIVNodeFaceUtilRequest.cpp).
    CDKResult TranslateROIRequest();

private:
    friend class ::KivTest::KIVNodeFaceUtilTestPeer;

    double m_smoothFactor;
    float m_preZoom;
    float m_curZoom;
    std::map<int64_t, FaceRectRecord> m_faceRectRecords; // entries live as long as the node
    uint32_t m_currFrameWidth;                           // StartRequest
    uint32_t m_currFrameHeight;                          // StartRequest
    uint32_t m_sensorWidth;
    uint32_t m_sensorHeight;
    CHIRectangle m_inputFrameMap;
    CHIRectangle m_camifMap;
    uint32_t m_activeArrayWidth;
    uint32_t m_activeArrayHeight;
    const HostSession* m_host; // the node's; borrowed for the node's life
    uint32_t m_cameraId;
    MarginRatio m_marginRatio; // negative: not read yet
    uint32_t m_previewEISCorrection;
    uint32_t m_eisEnabled;
    uint64_t m_requestId; // StartPublication; the last published id in between

    // Host access shared by every concern (KIVNodeFaceUtil.cpp).
    CDKResult QueryVendorTagLocation(HostTag tag, uint32_t* pTagId) const;
    // Sized reads through the service's own copy of the host table: the
    // value when the host holds at least `minCount` elements of the tag's
    // type, else null (a shorter value is logged and read as absent).
    const void* GetMetaData(uint64_t requestId, uint32_t tag, uint64_t minCount) const;
    const void* GetDataList(uint64_t requestId, uint32_t tag, uint64_t minCount) const;
    const void* GetPSMetaData(uint64_t requestId, uint32_t tag, uint64_t minCount) const;
    // Tag id the host gave a usecase property, or 0 when it gave none.
    uint32_t GetUsecasePropertyId(const char* name) const;
    // Value of a usecase property holding `minCount` elements, or null when
    // absent, short or unknown.
    const void* GetUsecaseProperty(const char* name, uint64_t minCount) const;
    CDKResult PublishTagData(uint32_t tagId, const void* data, uint64_t count) const;
    // Host tag id of one of the maker's inner tag ids.
    static uint32_t HostTagId(uint32_t innerTag);

    // Conversion steps.
    CDKResult GetInputFrameMap();
    void IsEISEnabled();
    void IsPreviewEISCorrectionEnabled();
    void GetEISEnableAndMarginRatio();
    CDKResult GetImageStabilizationMarginRatio();

    // Tracking steps.
    void UpdateFaceROIObjRect(int64_t objectId, CHIRectangle& rect);
    CDKResult PublishAFAutoTrackInfo(int64_t keptValue, uint64_t requestOffset);
    bool IsMasterCamera();

    // Focus steps. The steps both versions share log under the publication
    // that called them (`operation`).
    // The master camera's record of exactly `expectedSize` bytes.
    bool AcceptsFocusRecord(const std::vector<uint8_t>& info, size_t expectedSize, const char* operation);
    void ConvertFocusEntry(std::vector<uint8_t>& info, size_t offset);
    // Entries 0 to n - 1, n clamped to the 90 the record has room for.
    void ConvertFocusEntries(std::vector<uint8_t>& info);
    void ConvertToSensorDimen(std::vector<CHIRectangle>& list);
    // Bytes 6900 to 6919: the preview boundary, converted to sensor-output
    // coordinates, and the mark 1.0; nothing when the boundary is unknown.
    void StorePreviewBoundary(std::vector<uint8_t>& info, const char* operation);
    CDKResult PublishUsecaseProperty(const char* name, const void* data, uint64_t count) const;

    // Request steps: one region from the active array into the small image.
    // The computation is kept apart from the logging so that every step line
    // is written by TranslateROIRequest itself.
    struct TranslationSteps {
        bool revertTried;      // stabilisation on: the revert was attempted
        bool revertApplied;    // and its guards let it apply
        CHIRectangle reverted; // after the revert (as it came when not applied)
        CHIRectangle sensor;   // in sensor-output coordinates
        CHIRectangle tiny;     // in small-image coordinates
    };
    TranslationSteps TranslateToTinyDimen(CHIRectangle rect) const;
    // Corners of a small-image rectangle, each clamped into the small image.
    RoiRegion FitToSmallImage(const CHIRectangle& rect) const;
    static void AdjustToFitBoundary(int32_t& value, int32_t lower, int32_t upper);
};

} // namespace Node
} // namespace Adapter
} // namespace Kiv
