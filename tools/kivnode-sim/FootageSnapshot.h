#pragma once
// Snapshots of a footage session: the analysis image the node received, in
// colour, with the boxes the framework reported (green) and, one pixel
// outside them, what the node published for the request brought back into
// analysis pixels (magenta): where the two lines run side by side, the round
// trip holds. The footage is played again from the start to fetch the
// frames, one at a time, so the session never keeps pictures.
#include <cstdint>
#include <string>
#include <vector>

#include "sim/host/SimFootageFrame.h"
#include "tools/kivnode-sim/SessionRecord.h"
#include "tools/kivnode-sim/SnapshotWriter.h"

namespace KivNodeSim {

// The frames worth a look: the touch and frames spread over the session.
std::vector<uint32_t> FootageSnapshotFrames(const SessionRecord& record);
RgbImage FootageSnapshotOf(const SessionRecord& record, uint32_t frame, const KivSim::SimFootageFrame& picture);
std::vector<std::string> WriteFootageSnapshots(const std::string& folder, const SessionRecord& record,
                                               std::string* error);

} // namespace KivNodeSim
