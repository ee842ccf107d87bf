#pragma once
// The round trip of the framework's boxes through the node, which needs no
// ground truth and so judges footage too: every face, body and tracked
// object the framework reported for an analysis frame must come back in the
// node's publication for that request and, converted back into
// analysis-image pixels, lie within kRoundTripLimit of what was reported.
//
// Faces are published as reported (analysis pixels), bodies in sensor-output
// pixels, the tracked object in active-array pixels; the way back undoes the
// session's geometry (no stabilisation, the sensor output the size of the
// active array, the whole of it cropped to the analysis image's aspect).
// A request whose transform timed out is left out: the node publishes that
// frame's results with a later request, by design.
#include <cstdint>
#include <string>
#include <vector>

#include "tools/kivnode-sim/SessionChecks.h"
#include "tools/kivnode-sim/SessionRecord.h"

namespace KivNodeSim {

constexpr double kRoundTripLimit = 2.0; // analysis-image pixels

struct RoundTripKind {
    uint64_t reported  = 0; // boxes the framework reported
    uint64_t published = 0; // of them, found in the request's publication
};

struct RoundTrip {
    RoundTripKind faces, bodies, tracked;
    std::vector<double> errors; // per box found: the largest edge distance, analysis pixels
    uint32_t frames   = 0;      // analysis frames judged
    uint32_t timedOut = 0;      // analysis frames left out
    std::string firstProblem;   // the first box missing or off, for the check's detail
};

// Analysis-image coordinates of a published value, the node's conversions undone.
struct AnalysisRect {
    double left = 0, top = 0, right = 0, bottom = 0;
};
// What the node published for one analysis frame's request, brought back
// into analysis-image pixels: faces, bodies and the tracked object in the
// order of their records. Empty lists when the request published none.
struct PublishedBoxes {
    std::vector<AnalysisRect> faces, bodies, tracked;
};
PublishedBoxes PublishedForFrame(const SessionRecord& record, uint32_t frame);
// The same for a frame whose analysis image showed `view` of the sensor
// output (the crop of a zoom, a camera pair's master view).
PublishedBoxes PublishedForFrame(const SessionRecord& record, uint32_t frame, const CHIRectangle& view);

RoundTrip JudgeRoundTrip(const SessionRecord& record);
CheckResult CheckRoundTrip(const SessionRecord& record);

AnalysisRect FromSensorOutput(const Scenario& scenario, const CHIRectangle& view, int64_t left, int64_t top,
                              int64_t right, int64_t bottom);
AnalysisRect FromActiveArray(const Scenario& scenario, const CHIRectangle& view, int64_t left, int64_t top,
                             int64_t right, int64_t bottom);

} // namespace KivNodeSim
