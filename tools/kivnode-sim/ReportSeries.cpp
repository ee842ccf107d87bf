/*
 * Collects a session's plot data frame by frame and hands it over as one JSON object for the
 * report page. Node times and tracking errors go into frame buckets, flushes and time-outs into
 * two bounded lists of frame numbers. The Add methods are the sole writers of this state. Json()
 * only reads it, so it can be called at any point and again later.
 */
#include "tools/kivnode-sim/ReportSeries.h"

#include <string>

#include "tools/kivnode-sim/InstanceNames.h"

namespace KivNodeSim {
namespace {

// The frames, min and max arrays run in parallel: entry i of each describes bucket i, so the loop
// must add to all three together.
nlohmann::json SeriesJson(const std::string& label, const FrameBuckets& buckets)
{
    nlohmann::json frames = nlohmann::json::array(), min = nlohmann::json::array(),
                   max = nlohmann::json::array();
    for (const FrameBucket& b : buckets.Buckets()) {
        frames.push_back(b.firstFrame);
        min.push_back(b.min);
        max.push_back(b.max);
    }
    return {{"label", label},
            {"frames", frames},
            {"min", min},
            {"max", max},
            {"framesPerBucket", buckets.FramesPerBucket()},
            {"values", buckets.Values()}};
}

} // namespace

void ReportSeries::AddNodeTime(uint32_t instance, uint32_t frame, double microseconds)
{
    // The map makes an empty series the first time an instance is seen, so instances need no
    // registration beforehand.
    m_nodeTime[instance].Add(frame, microseconds);
}

void ReportSeries::AddTrackingError(uint32_t frame, double activeArrayPixels)
{
    m_trackingError.Add(frame, activeArrayPixels);
}

void ReportSeries::AddFlush(uint32_t beforeFrame)
{
    Mark(m_flushes, beforeFrame);
}

void ReportSeries::AddTimeout(uint32_t frame)
{
    Mark(m_timeouts, frame);
}

void ReportSeries::Mark(std::vector<uint32_t>& marks, uint32_t frame)
{
    // Frames come in order; several requests of one frame mark it once.
    if (!marks.empty() && marks.back() == frame) {
        return;
    }
    if (marks.size() < kMaxMarks) {
        marks.push_back(frame);
    } else {
        // One count serves both lists, so the JSON's "dropped" is flushes and time-outs together.
        ++m_droppedMarks;
    }
}

nlohmann::json ReportSeries::Json() const
{
    nlohmann::json nodeTime = nlohmann::json::array();
    // The map is sorted by key, so the series come out in ascending instance number.
    for (const auto& entry : m_nodeTime) {
        nodeTime.push_back(
            SeriesJson(std::to_string(entry.first) + " " + NameOfInstance(entry.first), entry.second));
    }
    nlohmann::json trackingError = nlohmann::json::array();
    // With no tracking error measured the array stays empty, rather than holding one series
    // without points.
    if (m_trackingError.Values() > 0) {
        trackingError.push_back(SeriesJson("tracked box", m_trackingError));
    }
    return {{"nodeTime", nodeTime},
            {"nodeTimeMeaning",
             "the node's own time in the request: its process calls, less what the stand-in host "
             "and framework and the tool's recording spent in them, and less a monitored "
             "transform it waited for"},
            {"trackingError", trackingError},
            {"marks", {{"flush", m_flushes}, {"timeout", m_timeouts}, {"dropped", m_droppedMarks}}}};
}

} // namespace KivNodeSim
