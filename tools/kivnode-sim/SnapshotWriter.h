#pragma once
// `--snapshots DIR`: selected analysis frames as PNG images, the image the
// node received with the ground-truth box in green and the box the node
// published, brought back to analysis pixels, in magenta. One look shows
// whether tracking works.
#include <cstdint>
#include <string>
#include <vector>

#include "tools/kivnode-sim/SessionRecord.h"

namespace KivNodeSim {

struct RgbImage {
    uint32_t width  = 0;
    uint32_t height = 0;
    std::vector<uint8_t> pixels; // RGB, row after row
};

bool WritePng(const std::string& file, const RgbImage& image, std::string* error);
RgbImage SnapshotOf(const SessionRecord& record, uint32_t frame);
std::vector<uint32_t> SnapshotFrames(const SessionRecord& record);
// Writes the snapshots; answers the files written, or nothing with `error` set.
std::vector<std::string> WriteSnapshots(const std::string& folder, const SessionRecord& record,
                                        std::string* error);

} // namespace KivNodeSim
