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

#include "platform/chi/ChiTypes.h"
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
    uint64_t found     = 0;   // boxes found in their publication
    uint64_t within    = 0;   // of them, within kRoundTripLimit
    double medianError = 0;   // analysis pixels, to 0.01 (from a histogram)
    double maxError    = 0;   // analysis pixels
    uint32_t frames    = 0;   // analysis frames judged
    uint32_t timedOut  = 0;   // analysis frames left out
    std::string firstProblem; // the first box missing or off, for the check's detail
};

// Analysis-image coordinates of a published value, the node's conversions undone.
struct AnalysisRect {
    double left = 0, top = 0, right = 0, bottom = 0;
};
// What a request published, brought back into analysis-image pixels: faces,
// bodies and the tracked objects in the order of their records; empty lists
// for the records it did not publish.
struct PublishedBoxes {
    std::vector<AnalysisRect> faces, bodies, tracked;
};
// `view` is the part of the sensor output the analysis image showed (the
// crop of a zoom, a camera pair's master view).
PublishedBoxes PublishedBy(const Scenario& scenario, const RequestRecord& request, const CHIRectangle& view);

// The round trip taken frame by frame, as the session completes them; it
// keeps counts and a histogram of the errors, never the frames.
class RoundTripTally {
public:
    explicit RoundTripTally(const Scenario& scenario);
    // One analysis frame: what the framework reported and the analysis
    // request that served it; `timedOut`: the frame's monitored transform
    // timed out (the frame is then left out).
    void AddFrame(const AnalysisRecord& analysis, const RequestRecord& request, const CHIRectangle& view,
                  bool timedOut);
    RoundTrip Result() const;
    CheckResult Verdict() const;

private:
    void Compare(const char* kind, RoundTripKind& counts, uint32_t frame,
                 const std::vector<KivSim::SimDetection>& reported, const std::vector<AnalysisRect>& back);

    static constexpr size_t kBins    = 1000; // 0.01 pixels each; the last also takes what lies beyond
    static constexpr double kBinSize = 0.01;
    const Scenario& m_scenario;
    RoundTrip m_trip;
    std::vector<uint64_t> m_histogram;
};

AnalysisRect FromSensorOutput(const Scenario& scenario, const CHIRectangle& view, int64_t left, int64_t top,
                              int64_t right, int64_t bottom);
AnalysisRect FromActiveArray(const Scenario& scenario, const CHIRectangle& view, int64_t left, int64_t top,
                             int64_t right, int64_t bottom);

} // namespace KivNodeSim
