#pragma once
// The footage side of a session: the scene source a scenario names and the
// OpenCV analysis the framework runs on it. A build without OpenCV (a cross
// build whose machine has no target OpenCV) plays raw dumps but refuses
// videos and the footage detector, with a message saying so.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/kiv/CameraBuffer.h"
#include "sim/framework/SimDetector.h"
#include "sim/host/SimSceneSource.h"
#include "tools/kivnode-sim/Scenario.h"

namespace KivNodeSim {

// Null with `error` set when the footage cannot be played.
std::unique_ptr<KivSim::SimSceneSource> OpenFootage(const SceneSource& scene, std::string* error);

// What the framework found in one analysis frame, in analysis-image pixels.
struct FootageFindings {
    std::vector<KivSim::SimDetection> faces;
    std::vector<KivSim::SimDetection> bodies;
    std::optional<KivSim::SimDetection> tracked;
};

// Externally synchronised: the framework script calls it under its mutex.
class FootageAnalyser {
public:
    // Null with `error` set when the face cascade cannot be loaded or the
    // build has no OpenCV.
    static std::unique_ptr<FootageAnalyser> Create(const Scenario& scenario, std::string* error);
    virtual ~FootageAnalyser() = default;

    // `touch` is the track request the node set for this frame
    // ("tryUserTrackObj", analysis pixels): when present, the tracker starts
    // on its region.
    virtual FootageFindings Analyse(const ZqCamera::ICameraBuffer& buffer,
                                    const std::optional<std::vector<int64_t>>& touch) = 0;
};

} // namespace KivNodeSim
