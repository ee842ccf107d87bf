/*
 * Turns a session into one JSON document as its frames complete, and checks such a document before
 * a later session relies on it. The writer sends requests straight to the output and analysed
 * frames to a scratch file, because the two arrays must stand one after the other while their
 * elements arrive interleaved; Close joins them. Reading goes over the file once with a streaming
 * parser that keeps little more than format, shape and frame order, then loads just the scenario
 * and returns offsets to the two arrays.
 */
#include "tools/kivnode-sim/SessionRecording.h"

#include <cstdio>
#include <fstream>
#include <limits>
#include <map>

#include "sim/host/SimVendorTagRegistry.h"
#include "tools/kivnode-sim/JsonScanner.h"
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
    // Sixteen digits and the terminator fit; zero padding gives each value the same width, so 255
    // becomes "00000000000000ff".
    char text[24];
    (void)std::snprintf(text, sizeof(text), "%016llx", static_cast<unsigned long long>(value));
    return text;
}

const char* StateName(KivSim::SimRequestState state)
{
    // With no default label, a compiler can warn about a new state left out here; a value outside
    // the enum falls through to "unknown".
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

} // namespace

json RecordedRequest(const RequestRecord& r)
{
    // Calls are stored as plain arrays of five numbers, so their position carries the meaning:
    // sequence in, sequence out, properties, sequential, result. Their start and end times are
    // left out, since those vary from run to run.
    json calls = json::array();
    for (const ProcessCall& c : r.calls) {
        calls.push_back({c.sequenceIn, c.sequenceOut, c.properties, c.sequential, c.result});
    }
    json published = json::array();
    for (const PublishedValue& v : r.published) {
        json entry = {{"tag", v.name}, {"type", KivSim::SimTagTypeName(v.type)}, {"count", v.count}};
        // A value of exactly 64 items is still written whole; one of 65 gets a "digest" member
        // instead of "values", so a reader must look for which of the two is there.
        if (PublishedValueCount(v) <= kRecordedValues) {
            entry["values"] = PublishedValues(v);
        } else {
            entry["digest"] = Hex(Digest(v.bytes.data(), v.bytes.size()));
        }
        published.push_back(std::move(entry));
    }
    // An unsent request still holds the default state, Failed, so r.sent is asked first to keep
    // "not sent" apart from a real failure.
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

json RecordedAnalysis(const AnalysisRecord& a)
{
    json item = {{"frame", a.frame}, {"autoTrack", a.reportedAutoTrack}};
    // This is the detection before any injected fault, as left, top, right, bottom; a frame
    // without one gets an explicit null, as does touchSeen.
    item["detection"] =
        a.detection
            ? json::array({a.detection->left, a.detection->top, a.detection->right, a.detection->bottom})
            : json();
    item["touchSeen"] = a.touchSeen ? json(*a.touchSeen) : json();
    return item;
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
    // The scratch file comes first, so if it can't be had the output is not opened at all. On
    // either failure m_file stays closed, which OnFrame and Close test, and the destructor
    // releases the scratch file if there is one.
    m_analysis = std::tmpfile();
    if (m_analysis == nullptr) {
        *error = "--record " + file + ": no scratch file for the analysis part";
        return false;
    }
    if (!m_file.Open(file, error)) {
        return false;
    }
    // The object and the requests array are left open here; the output is not valid JSON until
    // Close has written the rest.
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
        // The separator goes before each element, so no trailing comma has to be taken back: the
        // first gets a line break, later ones a comma as well. The counter runs across frames, not
        // within one.
        m_file.Out() << (m_requests++ == 0 ? "\n  " : ",\n  ") << RecordedRequest(r).dump();
    }
    if (frame.analysis) {
        // The result of the write is not looked at here, because a failure sets the stream's error
        // flag, which Close reads.
        const std::string item =
            (m_analysed++ == 0 ? "\n  " : ",\n  ") + RecordedAnalysis(*frame.analysis).dump();
        (void)std::fwrite(item.data(), 1, item.size(), m_analysis);
    }
}

bool RecordingWriter::Close(std::string* error)
{
    if (!m_file.IsOpen()) {
        // Closing a writer that was not opened counts as success, so a session without a recording
        // can call this too.
        return true;
    }
    std::ostream& out = m_file.Out();
    out << "\n ],\n \"analysis\": [";
    // A stream that was written must be flushed or repositioned before it is read. The seek leaves
    // an earlier write error standing, where rewind would clear it.
    bool copied = std::fflush(m_analysis) == 0 && std::fseek(m_analysis, 0, SEEK_SET) == 0;
    char block[1 << 16];
    for (size_t read = 0; copied && (read = std::fread(block, 1, sizeof(block), m_analysis)) > 0;) {
        out.write(block, static_cast<std::streamsize>(read));
    }
    // A read of zero bytes ends the loop at the end of the file and on an error alike; the error
    // flag tells them apart and also brings up failed writes from OnFrame.
    copied = copied && std::ferror(m_analysis) == 0;
    out << "\n ]}\n";
    // The closing brackets are written even after a failed copy, so the outcome is passed on
    // through `copied` rather than shown by the text.
    return m_file.Close(error, copied);
}

namespace {

// What a recording's outline keeps of its array of requests or of analysed
// frames: whether it is one, and the first element out of frame order.
struct ListOutline {
    explicit ListOutline(const char* arrayName) : name(arrayName) {}

    const char* name;
    bool present      = false;
    bool isArray      = false;
    size_t elements   = 0;
    // Equal frames are in order, since one frame can have several requests. Frames 3, 5, 4 fail at
    // element 2, because 4 is below the 5 held here.
    uint32_t previous = 0; // the frame of the last element in order
    std::string error;

    // Called at the key, before the value is known: a repeated member drops the first one's count,
    // order and error, and "analysis": 5 ends up present but not an array.
    void Restart()
    {
        *this   = ListOutline(name);
        present = true;
    }
};

// One pass of the parser over the whole file that keeps nothing of it but
// its format and, for the element of either array in hand, its frame: the
// syntax, the format and the order are known before the session starts,
// however long the recording. Of members of equal names the last counts, as
// a parser keeps it.
class RecordingOutline : public json::json_sax_t {
public:
    ListOutline requests = ListOutline("requests");
    ListOutline analysis = ListOutline("analysis");
    bool isObject        = false;
    bool scenario        = false;
    std::string format;      // empty: none, or not a string
    std::string syntaxError; // set when the file does not parse

    bool null() override { return Scalar(std::nullopt, nullptr); }
    bool boolean(bool /*value*/) override { return Scalar(std::nullopt, nullptr); }
    bool number_integer(json::number_integer_t value) override
    {
        // Negative numbers arrive here and are passed on as no number, so a frame of -1 is refused
        // like a string or a fraction.
        return Scalar(value >= 0 ? std::optional<uint64_t>(value) : std::nullopt, nullptr);
    }
    bool number_unsigned(json::number_unsigned_t value) override { return Scalar(value, nullptr); }
    bool number_float(json::number_float_t /*value*/, const std::string& /*text*/) override
    {
        return Scalar(std::nullopt, nullptr);
    }
    bool string(std::string& value) override { return Scalar(std::nullopt, &value); }
    bool binary(json::binary_t& /*value*/) override { return Scalar(std::nullopt, nullptr); }
    bool start_object(std::size_t /*elements*/) override { return Begin(false); }
    bool start_array(std::size_t /*elements*/) override { return Begin(true); }
    bool end_object() override
    {
        // Depth counts the open containers: 1 inside the top object, 2 inside one of its arrays, 3
        // inside an element. Dropping back to 2 therefore means an element has just closed, and
        // its frame can be judged.
        if (--m_depth == 2 && m_list != nullptr && m_element) {
            FinishElement();
        }
        return true;
    }
    bool end_array() override
    {
        if (--m_depth == 1) {
            m_list    = nullptr;
            m_element = false;
        }
        return true;
    }
    bool key(std::string& name) override
    {
        if (m_depth == 1) {
            m_member = name;
            if (ListOutline* list = ListOf(name)) {
                list->Restart();
            }
            // This notes that the key exists, whatever its value; ScenarioFromJson judges the
            // content later.
            scenario = scenario || name == "scenario";
        } else if (m_depth == 3 && m_element) {
            // Keys of objects nested deeper in an element are ignored, so a "frame" further down
            // can't be taken for the element's own.
            m_elementKey = name;
        }
        return true;
    }
    bool parse_error(std::size_t position, const std::string& /*lastToken*/,
                     const json::exception& e) override
    {
        syntaxError = JsonSyntaxErrorText(e.what(), position);
        return false;
    }

private:
    ListOutline* ListOf(const std::string& name)
    {
        return name == requests.name ? &requests : name == analysis.name ? &analysis : nullptr;
    }

    // A value that begins at the present depth; `number` and `text` for scalars.
    void Value(bool array, bool container, std::optional<uint64_t> number, const std::string* text)
    {
        if (m_depth == 0) {
            isObject = container && !array;
        } else if (m_depth == 1) {
            if (m_member == "format") {
                // A format that is not a string clears any earlier one, so a later duplicate can't
                // leave a stale match behind.
                format = text != nullptr ? *text : "";
            }
            if (ListOutline* list = ListOf(m_member)) {
                list->isArray = array;
                // A member that is not an array leaves no list in hand, so values at depth 2
                // inside it are not counted as elements.
                m_list        = array ? list : nullptr;
            }
        } else if (m_depth == 2 && m_list != nullptr) {
            ++m_list->elements;
            // Elements that are not objects still count towards the index, but have no frame to
            // check.
            m_element = container && !array;
            m_elementKey.clear();
            m_frame    = 0; // a request without a frame is of frame 0
            m_badFrame = false;
        } else if (m_depth == 3 && m_element && m_elementKey == "frame") {
            // The range is tested before the cast: 4294967296 would otherwise wrap to 0 and pass
            // as a frame.
            m_badFrame = !number || *number > std::numeric_limits<uint32_t>::max();
            m_frame    = m_badFrame ? 0 : static_cast<uint32_t>(*number);
        }
    }
    bool Scalar(std::optional<uint64_t> number, const std::string* text)
    {
        Value(false, false, number, text);
        return true;
    }
    bool Begin(bool array)
    {
        Value(array, true, std::nullopt, nullptr);
        ++m_depth;
        return true;
    }
    void FinishElement()
    {
        m_element = false;
        // The first error is kept and later elements are no longer checked, so the message names
        // the earliest offender.
        if (!m_list->error.empty()) {
            return;
        }
        const std::string at =
            std::string("$.") + m_list->name + "[" + std::to_string(m_list->elements - 1) + "].frame: ";
        if (m_badFrame) {
            m_list->error = at + "expected a frame number";
        } else if (m_frame < m_list->previous) {
            m_list->error = at + "frame " + std::to_string(m_frame) + " comes after frame " +
                            std::to_string(m_list->previous) + "; a recording keeps its " +
                            (m_list == &requests ? "requests" : "analysed frames") +
                            " in frame order (record the session again)";
        } else {
            m_list->previous = m_frame;
        }
    }

    size_t m_depth = 0;
    std::string m_member;          // the member of the top object in hand
    ListOutline* m_list = nullptr; // the array of elements in hand
    bool m_element      = false;   // an element object is open
    std::string m_elementKey;
    uint32_t m_frame = 0;
    bool m_badFrame  = false;
};

} // namespace

bool ReadRecording(const std::string& file, RecordingFile* recording, Scenario* scenario, std::string* error)
{
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        *error = file + ": cannot be opened";
        return false;
    }
    RecordingOutline outline;
    // Parsing stops at the first syntax error, because the handler returns false there after
    // storing the text used in this message.
    if (!json::sax_parse(in, &outline)) {
        *error = file + ": $: expected a JSON document (" + outline.syntaxError + ")";
        return false;
    }
    // The older format is tested before the general mismatch, so its user is told to record again
    // instead of that the file is no recording.
    if (outline.isObject && outline.format == kDigestFormat) {
        *error = file + ": $.format: \"" + kDigestFormat +
                 "\" keeps only digests of published values; record the scenario again with --record";
        return false;
    }
    if (!outline.isObject || outline.format != kFormat) {
        *error = file + ": $.format: expected a recording of this tool (\"" + kFormat + "\")";
        return false;
    }
    JsonScanner members;
    // A scan that can't open the file gives an empty map, which the counts below turn into an
    // ordinary error; they also guard the at() calls further on, which throw on a missing key.
    const std::map<std::string, uint64_t> at =
        members.Open(file) ? members.TopMembers() : std::map<std::string, uint64_t>{};
    if (!outline.requests.isArray || !outline.scenario || at.count("requests") == 0 ||
        at.count("scenario") == 0) {
        *error = file + ": $.requests: expected the recorded requests and their scenario";
        return false;
    }
    // The analysis part may be absent altogether, but if the key is there it must hold an array.
    if (outline.analysis.present && (!outline.analysis.isArray || at.count("analysis") == 0)) {
        *error = file + ": $.analysis: expected the analysed frames";
        return false;
    }
    for (const ListOutline* list : {&outline.requests, &outline.analysis}) {
        if (!list->error.empty()) {
            *error = file + ": " + list->error;
            return false;
        }
    }
    JsonScanner scenarioPart;
    std::string text;
    if (scenarioPart.Open(file, at.at("scenario"))) {
        scenarioPart.ReadValue(&text);
    }
    ScenarioError scenarioError;
    scenarioError.file = file;
    // The parse is told not to throw: if the scenario's text could not be read, it yields a
    // discarded value and ScenarioFromJson decides.
    if (!ScenarioFromJson(json::parse(text, nullptr, false), scenario, &scenarioError)) {
        if (scenarioError.path.rfind('$', 0) == 0) {
            // The scenario was parsed as a document of its own, so its error paths start at its
            // root; "$.x" becomes "$.scenario.x" to fit the whole file.
            scenarioError.path = "$.scenario" + scenarioError.path.substr(1);
        }
        *error = scenarioError.Message();
        return false;
    }
    // Filled in last, so a refused file leaves the caller's RecordingFile as it was.
    recording->file       = file;
    recording->requestsAt = at.at("requests");
    recording->analysisAt =
        outline.analysis.present ? std::optional<uint64_t>(at.at("analysis")) : std::nullopt;
    return true;
}

} // namespace KivNodeSim
