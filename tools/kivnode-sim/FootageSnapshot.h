#pragma once
// Snapshots of a footage session: the analysis image the node received, in
// colour, with the boxes the framework reported just outside and what the
// node published for the request, brought back into analysis pixels, just
// inside: where the two outlines run side by side, the round trip holds. The
// session keeps only what the chosen frames show (FootageSnapshotPicker.h);
// the footage is played again from the start to fetch their images, one at
// a time, so the session never keeps pictures.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/chi/ChiTypes.h"
#include "sim/host/SimFootageFrame.h"
#include "tools/kivnode-sim/SessionRecord.h"
#include "tools/kivnode-sim/SessionSnapshots.h"
#include "tools/kivnode-sim/SnapshotWriter.h"

namespace KivNodeSim {

inline constexpr Rgb kReportedColour{40, 220, 60};

// The frames worth a look: the touches, the frames asked for, and a few
// spread over the session.
std::vector<uint32_t> FootageSnapshotFrames(const Scenario& scenario, const std::vector<uint32_t>& asked);
// The analysis image of a footage frame as the node received it, in colour.
RgbImage FootageAnalysisImage(const Scenario& scenario, const KivSim::SimFootageFrame& picture);
// What a frame's snapshot shows: what the framework reported (`analysis`)
// and what the node published for the analysis request (`request`, its
// image a `view` of the sensor output); either may be missing.
SnapshotPicture FootagePicture(const Scenario& scenario, uint32_t frame, const AnalysisRecord* analysis,
                               const RequestRecord* request, const CHIRectangle& view);
// The pictures drawn over their frames' images, in frame order.
std::vector<Snapshot> DrawFootageSnapshots(const Scenario& scenario,
                                           const std::vector<SnapshotPicture>& pictures, uint32_t scale,
                                           std::string* error);

} // namespace KivNodeSim
