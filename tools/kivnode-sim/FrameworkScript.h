#pragma once
// How the stand-in framework behaves in a session: what TransformFrame does
// for each instance. The analysis instance's frames go to the detector; it
// reports the object as face rectangles and, once the application asked to
// track it, as an auto-track object, through the event agency, before the
// frame comes back. On the scripted slow frames it takes longer than the
// node's monitored limit. Preview and capture instances ask the node for
// their output buffer, write the processed image into it and return it.
//
// Thread-safe: the scripts run on framework threads; m_mutex guards
// m_analysis and m_tracking.
#include <map>
#include <mutex>
#include <optional>

#include "sim/framework/SimFramework.h"
#include "sim/host/SimHost.h"
#include "tools/kivnode-sim/FootageScene.h"
#include "tools/kivnode-sim/Scenario.h"
#include "tools/kivnode-sim/SessionRecord.h"

namespace KivNodeSim {

class FrameworkScript {
public:
    FrameworkScript(const Scenario& scenario, const KivSim::SimHost& host);
    // Installs the transform scripts; Uninstall drops them again (they hold this object).
    void Install();
    void Uninstall();

    std::map<uint32_t, AnalysisRecord> TakeAnalysis();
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
    std::vector<std::shared_ptr<Kiv::IEvent>> AnalyseFootage(const ZqCamera::ICameraBuffer& buffer,
                                                             AnalysisRecord& record);

    const Scenario& m_scenario;
    uint32_t m_tryUserTrackTag = 0;
    std::mutex m_mutex;
    std::map<uint32_t, AnalysisRecord> m_analysis;
    std::optional<KivSim::SimSearchWindow> m_tracking; // where the tracked object was last seen
    FootageAnalyser* m_footage = nullptr;              // guarded by m_mutex while in use
};

} // namespace KivNodeSim
