#pragma once
// `--record FILE` and `--replay FILE`. A recording keeps the scenario and,
// per request, what the host fed the node (a digest of the rendered image)
// and every call the node made on the host while serving it: its dependency
// reports and results, the path the request took, whether its transform was
// monitored, a count and a digest of its metadata reads and vendor-tag
// lookups (what it asked and whether it was found), and each tag it
// published with its type, its count and its values decoded as --metadata
// writes them (a digest instead beyond 64 values); and what the framework
// found and read. Requests and analysed frames go in frame order. A
// recording of the older format, with digests only, is refused with the way
// forward (record it again). Replaying runs the recorded scenario again and
// compares each frame with the recording as it completes (ReplayComparison.h).
// Timings and thread identities are left out: they differ on every run.
#include <cstdio>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "tools/kivnode-sim/FrameSink.h"
#include "tools/kivnode-sim/SessionRecord.h"
#include "tools/kivnode-sim/StreamedFile.h"

namespace KivNodeSim {

// A request and an analysed frame as a recording keeps them.
nlohmann::json RecordedRequest(const RequestRecord& request);
nlohmann::json RecordedAnalysis(const AnalysisRecord& analysis);

// `--record FILE` as the session goes: one request a line, so that a changed
// recording reads as a short diff; what the framework found follows the
// requests, held in a scratch file until the end. Thread-bound: the
// session's control thread.
class RecordingWriter : public FrameSink {
public:
    RecordingWriter();
    ~RecordingWriter() override;
    RecordingWriter(const RecordingWriter&)            = delete;
    RecordingWriter& operator=(const RecordingWriter&) = delete;

    // False, with the file and the reason in *error, when it cannot be made.
    bool Open(const std::string& file, const Scenario& scenario, std::string* error);
    void OnFrame(const CompletedFrame& frame) override;
    // Writes the analysis part and closes; false when anything failed to reach the file.
    bool Close(std::string* error);

private:
    StreamedFile m_file{"--record"};
    std::FILE* m_analysis = nullptr; // the scratch file, owned; closed by Close or the destructor
    size_t m_requests     = 0;
    size_t m_analysed     = 0;
};

// Where a checked recording keeps what the replay compares: the offsets of
// its arrays of requests and of analysed frames, read again as the session goes.
struct RecordingFile {
    std::string file;
    uint64_t requestsAt = 0;
    std::optional<uint64_t> analysisAt; // none: the recording has no analysis part
};

// Checks a recording whole without keeping it: its syntax, its format, its
// scenario (which goes to `scenario`), and that its requests and analysed
// frames go in frame order. On failure `error` names the file and what is
// wrong.
bool ReadRecording(const std::string& file, RecordingFile* recording, Scenario* scenario, std::string* error);

} // namespace KivNodeSim
