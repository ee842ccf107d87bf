#pragma once
// How the stand-in framework behaves in a session: what TransformFrame does
// for each instance. The analysis instance's frames go to the detector; it
// reports the object as face rectangles and, once the application asked to
// track it, as an auto-track object, through the event agency, before the
// frame comes back. On the scripted slow frames it takes longer than the
// node's monitored limit. Preview and capture instances ask the node for
// their output buffer, write the processed image into it and return it.
//
// With faces in the scene, the analysis instance's face engine finds each
// face by its brightness and reports the face records with the scene's
// scripted values (sim/framework/SimFaceEvents.h), the body of the scripted
// face, and the faces as auto-track objects beside the tracked one. Magic
// moments are marked on their scripted frames. Only the master camera's
// images are tracked and recorded as the frame's analysis.
//
// Thread-safe: the scripts run on framework threads; m_mutex guards
// m_analysis, m_tracking, m_lastTracked and m_lastTrackedCamera.
#include <map>
#include <mutex>
#include <optional>

#include "sim/framework/SimFaceEvents.h"
#include "sim/framework/SimFramework.h"
#include "sim/host/SimHost.h"
#include "tools/kivnode-sim/FootageScene.h"
#include "tools/kivnode-sim/Scenario.h"
#include "tools/kivnode-sim/SessionRecord.h"

namespace KivNodeSim {

// What the framework reports besides faces and tracking, as a function of the
// frame, so that the checks know what to expect: a magic moment's timestamp
// (the frame's sensor timestamp), the live photo detection and the preview
// stabilisation offset.
int64_t MagicMomentTimestampOf(const Scenario& scenario, uint32_t frame);
std::vector<int32_t> LivePhotoValues(uint32_t frame);
std::vector<double> PreviewEisOffsetValues(uint32_t frame);

class FrameworkScript {
public:
    FrameworkScript(const Scenario& scenario, const KivSim::SimHost& host);
    // Installs the transform scripts; Uninstall drops them again (they hold this object).
    void Install();
    void Uninstall();

    // What the framework found, handed over: everything so far, or one frame's once it is done.
    std::map<uint32_t, AnalysisRecord> TakeAnalysis();
    std::optional<AnalysisRecord> TakeAnalysisOf(uint32_t frame);
    // Footage: the analysis frames go to this analyser instead of the
    // bright-object finder. Borrowed; it must outlive the installed scripts.
    void SetFootageAnalyser(FootageAnalyser* analyser) { m_footage = analyser; }

private:
    void Analyse(KivSim::TransformContext& context);
    void Process(KivSim::TransformContext& context);
    // Note framework time and the calling thread on the request being
    // served, and the transform of `frame` (what TransformBegan answered) in the trace.
    void Account(uint32_t instance, uint32_t frame, Clock start, Clock end, const std::string& what,
                 const KivSim::TransformContext& context);
    std::optional<std::vector<int64_t>> PublishedTouch(uint32_t instance) const;
    std::vector<KivSim::SimFace> FindFaces(const ZqCamera::ICameraBuffer& buffer, uint32_t frame) const;
    bool MagicMomentOn(uint32_t frame) const;
    std::vector<std::shared_ptr<Kiv::IEvent>> AnalyseFootage(const ZqCamera::ICameraBuffer& buffer,
                                                             AnalysisRecord& record);

    const Scenario& m_scenario;
    uint32_t m_tryUserTrackTag = 0;
    std::mutex m_mutex;
    std::map<uint32_t, AnalysisRecord> m_analysis;
    std::optional<KivSim::SimSearchWindow> m_tracking; // where the tracked object was last seen
    std::optional<KivSim::SimDetection> m_lastTracked; // the box last reported for it
    uint32_t m_lastTrackedCamera = 0;                  // the camera whose image that was
    FootageAnalyser* m_footage   = nullptr;            // guarded by m_mutex while in use
};

} // namespace KivNodeSim
