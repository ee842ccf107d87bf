/*
 * Keeps, while a footage session runs, the pictures of the frames chosen before its start, and
 * hands them out in frame order at the end. OnFrame turns each completed frame into a picture,
 * overwriting m_last with it and storing it in m_pictures only when the frame was chosen. Pictures
 * then fits the choice to the length actually played.
 */
#include "tools/kivnode-sim/FootageSnapshotPicker.h"

#include <algorithm>
#include <iterator>

#include "tools/kivnode-sim/FootageSnapshot.h"
#include "tools/kivnode-sim/InstanceNames.h"

namespace KivNodeSim {

FootageSnapshotPicker::FootageSnapshotPicker(const Scenario& scenario,
                                             const std::vector<uint32_t>& askedFrames)
    : m_scenario(scenario), m_frames(FootageSnapshotFrames(scenario, askedFrames))
{
}

void FootageSnapshotPicker::OnFrame(const CompletedFrame& frame)
{
    const auto request = std::find_if(frame.requests.begin(), frame.requests.end(),
                                      [](const RequestRecord& r) { return r.instance == kAnalysisInstance; });
    m_last             = FootagePicture(m_scenario, frame.frame, frame.analysis ? &*frame.analysis : nullptr,
                            request != frame.requests.end() ? &*request : nullptr, frame.masterView);
    // The search needs m_frames in ascending order.
    if (std::binary_search(m_frames.begin(), m_frames.end(), frame.frame)) {
        m_pictures[frame.frame] = m_last;
    }
}

std::vector<SnapshotPicture> FootageSnapshotPicker::Pictures(const Scenario& played) const
{
    std::vector<uint32_t> frames;
    std::copy_if(m_frames.begin(), m_frames.end(), std::back_inserter(frames),
                 [&played](uint32_t frame) { return frame <= played.frames; });
    // The last frame played is added if it was not chosen: with 1, 150 and 300 chosen and 200
    // played, this gives 1, 150 and 200, the last one drawn from m_last.
    if (played.frames > 0 && (frames.empty() || frames.back() != played.frames)) {
        frames.push_back(played.frames);
    }
    std::vector<SnapshotPicture> pictures;
    pictures.reserve(frames.size());
    for (uint32_t frame : frames) {
        auto it = m_pictures.find(frame);
        pictures.push_back(it != m_pictures.end()  ? it->second
                           : m_last.frame == frame ? m_last
                                                   : FootagePicture(played, frame, nullptr, nullptr, {}));
    }
    return pictures;
}

} // namespace KivNodeSim
