#include "tools/kivnode-sim/SessionRecording.h"

#include <cstdio>
#include <fstream>
#include <map>

#include "sim/host/SimVendorTagRegistry.h"
#include "tools/kivnode-sim/MetadataWriter.h"
#include "tools/kivnode-sim/ScenarioJson.h"
#include "tools/kivnode-sim/SessionChecks.h"
#include "tools/kivnode-sim/SessionDriver.h"

namespace KivNodeSim {
namespace {

using nlohmann::json;

constexpr const char* kFormat = "kivnode-sim recording 2";
// The format that kept only a digest of every published value: its requests
// cannot be compared value by value, so it is refused with a way forward.
// Up to this many values a recording keeps a published value whole (its
// values as --metadata writes them); beyond it, a digest keeps the file
// from growing with an image-sized tag.
constexpr size_t kRecordedValues    = 64;
constexpr const char* kDigestFormat = "kivnode-sim recording 1";

std::string Hex(uint64_t value)
{
    char text[24];
    (void)std::snprintf(text, sizeof(text), "%016llx", static_cast<unsigned long long>(value));
    return text;
}

const char* StateName(KivSim::SimRequestState state)
{
    switch (state) {
    case KivSim::SimRequestState::Served:
        return "served";
    case KivSim::SimRequestState::WaitingForProperty:
        return "waiting for a property";
    case KivSim::SimRequestState::WaitingForPrevious:
        return "waiting for the previous request";
    case KivSim::SimRequestState::Failed:
        return "failed";
    case KivSim::SimRequestState::GaveUp:
        return "gave up";
    }
    return "unknown";
}

// Two entries of one place in a request's publications that name the same
// tag: a difference between them is in their values alone.
bool SameTag(const json& was, const json& now)
{
    return was.is_object() && now.is_object() && was.value("tag", json()) == now.value("tag", json()) &&
           was.value("type", json()) == now.value("type", json());
}

// What a difference in one tag's values shows: the values, or beyond
// kRecordedValues the count and the digest that stand for them.
json Shown(const json& entry)
{
    if (entry.contains("values")) {
        return entry["values"];
    }
    return {{"count", entry.value("count", json())}, {"digest", entry.value("digest", json())}};
}

json RequestJson(const RequestRecord& r)
{
    json calls = json::array();
    for (const ProcessCall& c : r.calls) {
        calls.push_back({c.sequenceIn, c.sequenceOut, c.properties, c.sequential, c.result});
    }
    json published = json::array();
    for (const PublishedValue& v : r.published) {
        json entry = {{"tag", v.name}, {"type", KivSim::SimTagTypeName(v.type)}, {"count", v.count}};
        if (PublishedValueCount(v) <= kRecordedValues) {
            entry["values"] = PublishedValues(v);
        } else {
            entry["digest"] = Hex(Digest(v.bytes.data(), v.bytes.size()));
        }
        published.push_back(std::move(entry));
    }
    json request = {{"instance", r.instance},      {"frame", r.frame},
                    {"input", Hex(r.inputDigest)}, {"state", r.sent ? StateName(r.state) : "not sent"},
                    {"path", PathName(r.path)},    {"transforms", r.transforms},
                    {"monitored", r.monitored},    {"calls", calls},
                    {"hostReads", r.hostReads},    {"hostReadDigest", Hex(r.hostReadDigest)},
                    {"published", published}};
    if (r.secondCamera) {
        request["secondCamera"] = true; // the other camera's small image, on a transition frame
    }
    return request;
}

// A request's place in a session: instance and frame, and which camera's
// image it carried when both cameras of a pair ran.
std::string Key(uint32_t instance, uint32_t frame, bool secondCamera)
{
    return std::to_string(instance) + "/" + std::to_string(frame) + (secondCamera ? "/second camera" : "");
}

void CompareField(const json& was, const json& now, const char* field, ReplayDifference where,
                  std::vector<ReplayDifference>* differences)
{
    if (was.value(field, json()) != now.value(field, json())) {
        where.field = field;
        where.was   = was.value(field, json()).dump();
        where.now   = now.value(field, json()).dump();
        differences->push_back(std::move(where));
    }
}

json AnalysisJson(const AnalysisRecord& a)
{
    json item = {{"frame", a.frame}, {"autoTrack", a.reportedAutoTrack}};
    item["detection"] =
        a.detection
            ? json::array({a.detection->left, a.detection->top, a.detection->right, a.detection->bottom})
            : json();
    item["touchSeen"] = a.touchSeen ? json(*a.touchSeen) : json();
    return item;
}

} // namespace

json RecordingJson(const SessionRecord& record)
{
    json requests = json::array();
    for (const RequestRecord& r : record.requests) {
        requests.push_back(RequestJson(r));
    }
    json analysis = json::array();
    for (const auto& entry : record.analysis) {
        analysis.push_back(AnalysisJson(entry.second));
    }
    return {{"format", kFormat},
            {"scenario", ScenarioToJson(record.scenario)},
            {"requests", requests},
            {"analysis", analysis}};
}

RecordingWriter::RecordingWriter() = default;

RecordingWriter::~RecordingWriter()
{
    if (m_analysis != nullptr) {
        (void)std::fclose(m_analysis);
    }
}

bool RecordingWriter::Open(const std::string& file, const Scenario& scenario, std::string* error)
{
    m_analysis = std::tmpfile();
    if (m_analysis == nullptr) {
        *error = "--record " + file + ": no scratch file for the analysis part";
        return false;
    }
    if (!m_file.Open(file, error)) {
        return false;
    }
    m_file.Out() << "{\"format\": " << json(kFormat).dump()
                 << ",\n \"scenario\": " << ScenarioToJson(scenario).dump() << ",\n \"requests\": [";
    return true;
}

void RecordingWriter::OnFrame(const CompletedFrame& frame)
{
    if (!m_file.IsOpen()) {
        return;
    }
    for (const RequestRecord& r : frame.requests) {
        m_file.Out() << (m_requests++ == 0 ? "\n  " : ",\n  ") << RequestJson(r).dump();
    }
    if (frame.analysis) {
        const std::string item =
            (m_analysed++ == 0 ? "\n  " : ",\n  ") + AnalysisJson(*frame.analysis).dump();
        (void)std::fwrite(item.data(), 1, item.size(), m_analysis);
    }
}

bool RecordingWriter::Close(std::string* error)
{
    if (!m_file.IsOpen()) {
        return true;
    }
    std::ostream& out = m_file.Out();
    out << "\n ],\n \"analysis\": [";
    bool copied = std::fflush(m_analysis) == 0 && std::fseek(m_analysis, 0, SEEK_SET) == 0;
    char block[1 << 16];
    for (size_t read = 0; copied && (read = std::fread(block, 1, sizeof(block), m_analysis)) > 0;) {
        out.write(block, static_cast<std::streamsize>(read));
    }
    copied = copied && std::ferror(m_analysis) == 0;
    out << "\n ]}\n";
    return m_file.Close(error, copied);
}

bool ReadRecording(const std::string& file, json* recording, Scenario* scenario, std::string* error)
{
    json doc;
    std::string syntaxError;
    if (!ParseJsonFile(file, &doc, &syntaxError)) {
        *error = file + ": " +
                 (syntaxError == "cannot be opened" ? syntaxError
                                                    : "$: expected a JSON document (" + syntaxError + ")");
        return false;
    }
    if (doc.is_object() && doc.value("format", "") == kDigestFormat) {
        *error = file + ": $.format: \"" + kDigestFormat +
                 "\" keeps only digests of published values; record the scenario again with --record";
        return false;
    }
    if (!doc.is_object() || doc.value("format", "") != kFormat) {
        *error = file + ": $.format: expected a recording of this tool (\"" + kFormat + "\")";
        return false;
    }
    if (!doc.contains("requests") || !doc["requests"].is_array() || !doc.contains("scenario")) {
        *error = file + ": $.requests: expected the recorded requests and their scenario";
        return false;
    }
    ScenarioError scenarioError;
    scenarioError.file = file;
    if (!ScenarioFromJson(doc["scenario"], scenario, &scenarioError)) {
        if (scenarioError.path.rfind('$', 0) == 0) {
            scenarioError.path = "$.scenario" + scenarioError.path.substr(1);
        }
        *error = scenarioError.Message();
        return false;
    }
    *recording = std::move(doc);
    return true;
}

namespace {

// A list of numbers with a space after each comma, as people write one.
std::string Readable(const std::string& text)
{
    const json value = json::parse(text, nullptr, false);
    if (!value.is_array()) {
        return text;
    }
    std::string line = "[";
    for (size_t i = 0; i < value.size(); ++i) {
        line += (i == 0 ? "" : ", ") + value[i].dump();
    }
    return line + "]";
}

} // namespace

json ReplayDifference::Json() const
{
    json doc = {{"instance", instance},
                {"frame", frame},
                {"field", field},
                {"was", json::parse(was, nullptr, false)},
                {"now", json::parse(now, nullptr, false)}};
    if (otherCamera) {
        doc["otherCamera"] = true;
    }
    if (!tag.empty()) {
        doc["tag"] = tag;
    }
    return doc;
}

std::string ReplayDifference::Text() const
{
    const std::string where = instance == 0
                                  ? "analysis frame " + std::to_string(frame)
                                  : "instance " + std::to_string(instance) + " frame " +
                                        std::to_string(frame) + (otherCamera ? " (other camera)" : "");
    if (field == "request") {
        return where + ": " + (was == "null" ? "made now, but not recorded" : "recorded, but not made now");
    }
    const std::string what = tag.empty() ? field : field + " (" + tag + ")";
    return where + ": " + what + " was " + Readable(was) + ", now " + Readable(now);
}

std::vector<ReplayDifference> CompareWithRecording(const json& recording, const SessionRecord& now)
{
    std::vector<ReplayDifference> differences;
    std::map<std::string, json> current;
    for (const RequestRecord& r : now.requests) {
        current[Key(r.instance, r.frame, r.secondCamera)] = RequestJson(r);
    }
    std::map<std::string, bool> seen;
    for (const json& was : recording["requests"]) {
        if (!was.is_object()) {
            differences.push_back(ReplayDifference{0, 0, false, "request", was.dump(), "null", ""});
            continue;
        }
        ReplayDifference where;
        where.instance        = was.value("instance", 0u);
        where.frame           = was.value("frame", 0u);
        where.otherCamera     = was.value("secondCamera", false);
        const std::string key = Key(where.instance, where.frame, where.otherCamera);
        seen[key]             = true;
        auto it               = current.find(key);
        if (it == current.end()) {
            where.field = "request";
            where.was   = "\"recorded\"";
            differences.push_back(where);
            continue;
        }
        const json& is = it->second;
        for (const char* field :
             {"input", "state", "path", "transforms", "monitored", "calls", "hostReads", "hostReadDigest"}) {
            CompareField(was, is, field, where, &differences);
        }
        const json wasTags = was.value("published", json::array());
        const json isTags  = is.value("published", json::array());
        for (size_t i = 0; i < std::max(wasTags.size(), isTags.size()); ++i) {
            if (i >= wasTags.size() || i >= isTags.size() || wasTags[i] != isTags[i]) {
                ReplayDifference value = where;
                value.field            = "published value " + std::to_string(i);
                const json wasTag      = i < wasTags.size() ? wasTags[i] : json();
                const json isTag       = i < isTags.size() ? isTags[i] : json();
                value.tag              = SameTag(wasTag, isTag) ? wasTag.value("tag", "") : "";
                value.was              = (value.tag.empty() ? wasTag : Shown(wasTag)).dump();
                value.now              = (value.tag.empty() ? isTag : Shown(isTag)).dump();
                differences.push_back(std::move(value));
            }
        }
    }
    // What the framework found and read depends on what the node handed it.
    const json nowDoc = RecordingJson(now);
    std::map<uint32_t, json> analysis;
    for (const json& item : nowDoc["analysis"]) {
        analysis[item.value("frame", 0u)] = item;
    }
    for (const json& was : recording.value("analysis", json::array())) {
        if (!was.is_object()) {
            continue;
        }
        ReplayDifference where;
        where.frame = was.value("frame", 0u);
        auto it     = analysis.find(where.frame);
        if (it == analysis.end()) {
            where.field = "request";
            where.was   = "\"recorded\"";
            differences.push_back(where);
            continue;
        }
        for (const char* field : {"detection", "autoTrack", "touchSeen"}) {
            CompareField(was, it->second, field, where, &differences);
        }
    }
    for (const auto& entry : current) {
        if (!seen.count(entry.first)) {
            ReplayDifference made;
            made.instance    = entry.second.value("instance", 0u);
            made.frame       = entry.second.value("frame", 0u);
            made.otherCamera = entry.second.value("secondCamera", false);
            made.field       = "request";
            made.now         = "\"made\"";
            differences.push_back(made);
        }
    }
    return differences;
}

} // namespace KivNodeSim
