#pragma once
// The snapshots of a footage session as it goes: its frames are known
// before it starts (FootageSnapshotFrames: the touches, the frames asked
// for, a few spread over the session), so of each completed frame only what
// a chosen frame's picture shows is kept, and the session is not. Footage
// that ends before its stated length ends the session early; its last
// frame played then stands in for the chosen frames it never reached (the
// spread cannot be chosen again over frames no longer kept). Thread-bound:
// the session's control thread.
#include <cstdint>
#include <map>
#include <vector>

#include "tools/kivnode-sim/FrameSink.h"
#include "tools/kivnode-sim/Scenario.h"
#include "tools/kivnode-sim/SnapshotWriter.h"

namespace KivNodeSim {

class FootageSnapshotPicker : public FrameSink {
public:
    FootageSnapshotPicker(const Scenario& scenario, const std::vector<uint32_t>& askedFrames);

    void OnFrame(const CompletedFrame& frame) override;
    // A picture for every chosen frame of the footage `played` (the
    // record's scenario), in frame order; a frame the session did not reach
    // (it was stopped) shows its image with nothing on it.
    std::vector<SnapshotPicture> Pictures(const Scenario& played) const;

private:
    const Scenario& m_scenario;
    std::vector<uint32_t> m_frames;
    std::map<uint32_t, SnapshotPicture> m_pictures;
    SnapshotPicture m_last; // of the last frame completed
};

} // namespace KivNodeSim
