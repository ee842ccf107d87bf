#pragma once
// The one way tests (and the fuzz targets) reach inside the region service:
// pointers to its fields, used as (util.*KIVNodeFaceUtilTestPeer::m_field).
// What a request hands the service goes through its own calls
// (StartRequest, StartPublication); the peer is for the geometry and the
// records a test sets up or checks.
#include "feature/node/KIVNode/KIVNodeFaceUtil.h"

namespace KivTest {

class KIVNodeFaceUtilTestPeer {
public:
    using Util = Kiv::Adapter::Node::KIVNodeFaceUtil;

    static constexpr auto m_activeArrayHeight    = &Util::m_activeArrayHeight;
    static constexpr auto m_activeArrayWidth     = &Util::m_activeArrayWidth;
    static constexpr auto m_camifMap             = &Util::m_camifMap;
    static constexpr auto m_cameraId             = &Util::m_cameraId;
    static constexpr auto m_curZoom              = &Util::m_curZoom;
    static constexpr auto m_currFrameHeight      = &Util::m_currFrameHeight;
    static constexpr auto m_currFrameWidth       = &Util::m_currFrameWidth;
    static constexpr auto m_eisEnabled           = &Util::m_eisEnabled;
    static constexpr auto m_faceRectRecords      = &Util::m_faceRectRecords;
    static constexpr auto m_host                 = &Util::m_host;
    static constexpr auto m_inputFrameMap        = &Util::m_inputFrameMap;
    static constexpr auto m_marginRatio          = &Util::m_marginRatio;
    static constexpr auto m_preZoom              = &Util::m_preZoom;
    static constexpr auto m_previewEISCorrection = &Util::m_previewEISCorrection;
    static constexpr auto m_requestId            = &Util::m_requestId;
    static constexpr auto m_sensorHeight         = &Util::m_sensorHeight;
    static constexpr auto m_sensorWidth          = &Util::m_sensorWidth;
    static constexpr auto m_smoothFactor         = &Util::m_smoothFactor;
};

} // namespace KivTest
