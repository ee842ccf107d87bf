#pragma once
// Which analysis frames a session's snapshots show: the frames asked for
// (the touch frames and `--snapshot-frames`), the first frame whose
// published box is off the truth, and the frame with the largest tracking
// error. Frames are offered one by one as the session goes; the picker keeps
// only the few it chose, so a session of any length costs the same.
// Thread-bound.
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "tools/kivnode-sim/Scenario.h"

namespace KivNodeSim {

struct SnapshotChoice {
    uint32_t frame = 0;
    std::vector<std::string> reasons; // "touch", "asked", "first off the truth", "largest error"
    std::optional<Rect> published;    // active-array pixels, when the node published a box
    std::optional<int32_t> error;     // the largest edge distance to the truth, active-array pixels
};

class SnapshotPicker {
public:
    SnapshotPicker(const std::vector<uint32_t>& touchFrames, const std::vector<uint32_t>& askedFrames);

    // An analysis frame the framework tracked: the box the node published
    // (none: it published nothing), its error, and whether it holds the check.
    void Offer(uint32_t frame, const std::optional<Rect>& published, std::optional<int32_t> error,
               bool holds);
    // The chosen frames in frame order, each once with all its reasons.
    std::vector<SnapshotChoice> Chosen() const;

private:
    std::set<uint32_t> m_touch;
    std::set<uint32_t> m_asked;
    std::map<uint32_t, SnapshotChoice> m_fixed; // offered frames among the touch and asked ones
    std::optional<SnapshotChoice> m_firstOff;
    std::optional<SnapshotChoice> m_largest;
};

} // namespace KivNodeSim
