#pragma once
// `--replay FILE` as the session goes: each completed frame is compared with
// the recording's requests and analysis of that frame, read from the file as
// the frames come (a recording keeps both in frame order), so that neither
// the session nor the recording is kept. The differences are listed in the
// order of the recording's requests, then of its analysed frames, then the
// requests made now that it does not hold; past the first
// kListedDifferences only their number is kept. Thread-bound: the session's
// control thread.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tools/kivnode-sim/FrameSink.h"
#include "tools/kivnode-sim/JsonScanner.h"
#include "tools/kivnode-sim/SessionRecording.h"

namespace KivNodeSim {

// One place where a new session differs from its recording: the request
// (instance 0 for what the framework found in an analysis frame), the field
// and its recorded and present values as JSON text ("null" where there is
// none; text, so that the record moves without a JSON value's invariants).
struct ReplayDifference {
    uint32_t instance = 0;
    uint32_t frame    = 0;
    bool otherCamera  = false;
    std::string field; // "path", "published value 0", "request", "detection", ...
    std::string was = "null";
    std::string now = "null";
    // For a published value whose tag is the same in both: its name, and
    // was/now are its decoded values (or its count and digest beyond the
    // bound a recording keeps whole).
    std::string tag;

    nlohmann::json Json() const;
    std::string Text() const; // one line for people
};

inline constexpr size_t kListedDifferences = 1000;

class ReplayComparison : public FrameSink {
public:
    // False, with the file and the reason in *error, when the checked
    // recording cannot be read again.
    bool Open(const RecordingFile& recording, std::string* error);
    void OnFrame(const CompletedFrame& frame) override;
    // What the recording holds beyond the session's last frame was not made now.
    void OnEnd(const SessionRecord& record) override;

    uint64_t Count() const; // every difference, listed or not
    // The first kListedDifferences differences, in the order above.
    std::vector<ReplayDifference> Listed() const;

private:
    // Differences in the order they were found: the first few whole, then a count.
    struct Found {
        std::vector<ReplayDifference> listed;
        uint64_t count = 0;
        void Add(ReplayDifference difference);
    };

    // The recorded requests of frames up to `frame`, compared with `current`
    // (this frame's requests, by their place); the places they name go to `seen`.
    void CompareRequests(uint32_t frame, const std::map<std::string, nlohmann::json>& current,
                         std::map<std::string, bool>* seen);
    void CompareAnalysis(uint32_t frame, const std::optional<nlohmann::json>& current);
    void AddMade(const std::string& key, const nlohmann::json& request);

    JsonScanner m_requests;
    JsonScanner m_analysis;
    std::optional<nlohmann::json> m_nextRequest; // the recording's next request, read ahead
    std::optional<nlohmann::json> m_nextAnalysis;
    Found m_recorded; // differences of the recorded requests
    Found m_analysed; // of the recorded analysis
    // Requests made now that the recording lacks, by their place as text: the
    // first kListedDifferences of them in that order, and their number.
    std::map<std::string, ReplayDifference> m_made;
    uint64_t m_madeCount = 0;
};

} // namespace KivNodeSim
