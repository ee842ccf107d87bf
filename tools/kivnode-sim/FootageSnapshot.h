#pragma once
// Snapshots of a footage session: the analysis image the node received, in
// colour, with the boxes the framework reported just outside and what the
// node published for the request, brought back into analysis pixels, just
// inside: where the two outlines run side by side, the round trip holds. The
// footage is played again from the start to fetch the chosen frames, one at
// a time, so the session never keeps pictures.
#include <cstdint>
#include <string>
#include <vector>

#include "sim/host/SimFootageFrame.h"
#include "tools/kivnode-sim/SessionRecord.h"
#include "tools/kivnode-sim/SessionSnapshots.h"
#include "tools/kivnode-sim/SnapshotWriter.h"

namespace KivNodeSim {

inline constexpr Rgb kReportedColour{40, 220, 60};

// The frames worth a look: the touches, the frames asked for, and a few
// spread over the session.
std::vector<uint32_t> FootageSnapshotFrames(const SessionRecord& record, const std::vector<uint32_t>& asked);
// The analysis image of a footage frame as the node received it, in colour.
RgbImage FootageAnalysisImage(const Scenario& scenario, const KivSim::SimFootageFrame& picture);
SnapshotPicture FootagePicture(const SessionRecord& record, uint32_t frame);
std::vector<Snapshot> DrawFootageSnapshots(const SessionRecord& record, const std::vector<uint32_t>& frames,
                                           uint32_t scale, std::string* error);

} // namespace KivNodeSim
