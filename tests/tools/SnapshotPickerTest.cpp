// The snapshots a session keeps: the frames asked for, the first frame off
// the truth and the frame of the largest error, each once with all its
// reasons, from a stream of frames the picker does not keep.
#include <gtest/gtest.h>

#include "tools/kivnode-sim/SnapshotPicker.h"

namespace {

using KivNodeSim::Rect;
using KivNodeSim::SnapshotChoice;
using KivNodeSim::SnapshotPicker;

std::string Listed(const std::vector<SnapshotChoice>& chosen)
{
    std::string text;
    for (const SnapshotChoice& c : chosen) {
        text += std::to_string(c.frame) + ":";
        for (const std::string& reason : c.reasons) {
            text += " " + reason + ";";
        }
        text += c.error ? " error " + std::to_string(*c.error) : c.published ? " box" : " no box";
        text += "\n";
    }
    return text;
}

TEST(SnapshotPicker, KeepsTheAskedTheFirstOffAndTheLargestError)
{
    SnapshotPicker picker({10}, {20, 99999});
    for (uint32_t frame = 12; frame <= 300; ++frame) {
        const int32_t error = frame == 25 || frame == 40 ? 90 : frame == 15 ? 30 : 4;
        const bool holds    = error <= 25;
        picker.Offer(frame, Rect{0, 0, 10, 10}, error, holds);
    }
    // Frame 10 was asked for but never tracked; 40 ties the largest error of 25, which came first.
    EXPECT_EQ(Listed(picker.Chosen()), "10: touch; no box\n"
                                       "15: first off the truth; error 30\n"
                                       "20: asked; error 4\n"
                                       "25: largest error; error 90\n"
                                       "99999: asked; no box\n");
}

TEST(SnapshotPicker, AFrameOfSeveralReasonsIsShownOnce)
{
    SnapshotPicker picker({7}, {7});
    picker.Offer(6, Rect{}, 2, true);
    picker.Offer(7, std::nullopt, std::nullopt, false); // tracked, nothing published
    picker.Offer(8, Rect{}, 50, false);
    EXPECT_EQ(Listed(picker.Chosen()), "7: touch; asked; first off the truth; no box\n"
                                       "8: largest error; error 50\n");
}

} // namespace
