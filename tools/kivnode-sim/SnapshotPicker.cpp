/*
 * Sorts a session's offered frames into three stores: the touch and asked frames, the first frame
 * that does not hold, and the one with the largest error. Offer fills them as the session goes;
 * Chosen merges them by frame number without changing them, so it can be called more than once.
 */
#include "tools/kivnode-sim/SnapshotPicker.h"

#include <algorithm>

namespace KivNodeSim {

SnapshotPicker::SnapshotPicker(const std::vector<uint32_t>& touchFrames,
                               const std::vector<uint32_t>& askedFrames)
    : m_touch(touchFrames.begin(), touchFrames.end()), m_asked(askedFrames.begin(), askedFrames.end())
{
}

void SnapshotPicker::Offer(uint32_t frame, const std::optional<Rect>& published, std::optional<int32_t> error,
                           bool holds)
{
    const SnapshotChoice choice{frame, {}, published, error};
    if (m_touch.count(frame) != 0 || m_asked.count(frame) != 0) {
        m_fixed[frame] = choice;
    }
    if (!holds && !m_firstOff) {
        m_firstOff = choice;
    }
    // The first of equal errors: the moment it went that far.
    if (error && (!m_largest || !m_largest->error || *error > *m_largest->error)) {
        // The first frame with an error takes the slot even when that error is 0; after errors 2,
        // 5, 5 the slot holds the second frame.
        m_largest = choice;
    }
}

std::vector<SnapshotChoice> SnapshotPicker::Chosen() const
{
    std::map<uint32_t, SnapshotChoice> chosen;
    auto add = [&chosen](const SnapshotChoice& choice, const char* reason) {
        // emplace leaves an existing entry alone, so a frame that was asked for and also has the
        // largest error ends up as one choice with two reasons.
        auto it = chosen.emplace(choice.frame, choice).first;
        it->second.reasons.emplace_back(reason);
    };
    // A frame asked for that the framework never tracked is still shown, with the truth alone.
    for (uint32_t frame : m_touch) {
        auto it = m_fixed.find(frame);
        add(it != m_fixed.end() ? it->second : SnapshotChoice{frame, {}, {}, {}}, "touch");
    }
    for (uint32_t frame : m_asked) {
        auto it = m_fixed.find(frame);
        add(it != m_fixed.end() ? it->second : SnapshotChoice{frame, {}, {}, {}}, "asked");
    }
    if (m_firstOff) {
        add(*m_firstOff, "first off the truth");
    }
    if (m_largest) {
        add(*m_largest, "largest error");
    }
    std::vector<SnapshotChoice> list;
    list.reserve(chosen.size());
    for (auto& entry : chosen) {
        list.push_back(std::move(entry.second));
    }
    return list;
}

} // namespace KivNodeSim
