#pragma once
// `--record FILE` and `--replay FILE`. A recording keeps the scenario and,
// per request, what the host fed the node (a digest of the rendered image)
// and every call the node made on the host while serving it: its dependency
// reports and results, the path the request took, whether its transform was
// monitored, a count and a digest of its metadata reads and vendor-tag
// lookups (what it asked and whether it was found), and each tag it
// published with its type, its count and its values decoded as --metadata
// writes them (a digest instead beyond 64 values); and what the framework
// found and read. A recording of the older format, with digests only, is
// refused with the way forward (record it again). Replaying runs the recorded scenario
// again and lists every request where the node now answers differently.
// Timings and thread identities are left out: they differ on every run.
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tools/kivnode-sim/FrameSink.h"
#include "tools/kivnode-sim/SessionRecord.h"
#include "tools/kivnode-sim/StreamedFile.h"

namespace KivNodeSim {

nlohmann::json RecordingJson(const SessionRecord& record);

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
// Reads a recording; its scenario goes to `scenario`. On failure `error`
// names the file and what is wrong.
bool ReadRecording(const std::string& file, nlohmann::json* recording, Scenario* scenario,
                   std::string* error);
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

std::vector<ReplayDifference> CompareWithRecording(const nlohmann::json& recording, const SessionRecord& now);

} // namespace KivNodeSim
