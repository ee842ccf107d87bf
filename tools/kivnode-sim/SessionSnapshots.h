#pragma once
// The snapshots of a session, drawn once and used twice: as PNG files in
// `--snapshots DIR` and as pictures inside the `--report` page.
#include <cstdint>
#include <string>
#include <vector>

#include "tools/kivnode-sim/Scenario.h"
#include "tools/kivnode-sim/SnapshotPicker.h"
#include "tools/kivnode-sim/SnapshotWriter.h"

namespace KivNodeSim {

struct Snapshot {
    uint32_t frame = 0;
    std::string caption;
    std::vector<uint8_t> png;
};

// The chosen frames of a synthetic session, drawn from the scenario: the
// truth in green just outside the object, the published box in magenta.
std::vector<Snapshot> DrawSessionSnapshots(const Scenario& scenario,
                                           const std::vector<SnapshotChoice>& chosen, uint32_t scale,
                                           std::string* error);
// Draws the picture over its frame's analysis image and adds it as a PNG. A
// picture that cannot be encoded answers false with `error` set and drops
// the snapshots drawn before it: a session shows all of them or none.
bool AddSnapshot(const RgbImage& analysis, const SnapshotPicture& picture, uint32_t scale,
                 std::vector<Snapshot>* snapshots, std::string* error);
bool WriteSnapshotFiles(const std::string& folder, const std::vector<Snapshot>& snapshots,
                        std::string* error);

} // namespace KivNodeSim
