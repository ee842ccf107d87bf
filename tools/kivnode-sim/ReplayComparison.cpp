/*
 * Compares a session with its recording, frame by frame as the frames complete. Two scanners walk
 * the recorded requests and analyses, each with one element read ahead; a completed frame consumes
 * the elements up to its number and leaves later ones waiting. Open must therefore come first,
 * frames must arrive in rising order, as the recording holds them, and OnEnd takes what is left.
 * Differences go into three tallies, for recorded requests, for analyses and for requests only
 * made now, which Count sums in full and Listed shows up to a bound.
 */
#include "tools/kivnode-sim/ReplayComparison.h"

#include <algorithm>
#include <iterator>
#include <limits>

namespace KivNodeSim {
namespace {

using nlohmann::json;

// A number a recorded entry holds, or 0 when it holds none (the recording's
// check has refused a frame that is not a frame number).
uint32_t NumberOf(const json& entry, const char* field)
{
    const auto it = entry.find(field);
    return it != entry.end() && it->is_number_unsigned() ? it->get<uint32_t>() : 0;
}

// A request's place in a session: instance and frame, and which camera's
// image it carried when both cameras of a pair ran.
std::string Key(uint32_t instance, uint32_t frame, bool secondCamera)
{
    return std::to_string(instance) + "/" + std::to_string(frame) + (secondCamera ? "/second camera" : "");
}

// Two entries of one place in a request's publications that name the same
// tag: a difference between them is in their values alone.
bool SameTag(const json& was, const json& now)
{
    // The object tests come first because value() throws on anything else, and a side that has run
    // out of entries arrives here as null.
    return was.is_object() && now.is_object() && was.value("tag", json()) == now.value("tag", json()) &&
           was.value("type", json()) == now.value("type", json());
}

// What a difference in one tag's values shows: the values, or beyond the
// bound a recording keeps whole the count and the digest that stand for them.
json Shown(const json& entry)
{
    if (entry.contains("values")) {
        return entry["values"];
    }
    return {{"count", entry.value("count", json())}, {"digest", entry.value("digest", json())}};
}

// The next element of a recorded array, or none after its last.
std::optional<json> NextOf(JsonScanner& array)
{
    json element;
    return array.NextElement(&element) ? std::optional<json>(std::move(element)) : std::nullopt;
}

// A list of numbers with a space after each comma, as people write one.
std::string Readable(const std::string& text)
{
    // Parsing without exceptions turns unreadable text into a value that is no array, so it goes
    // back unchanged, as does a single number. "[1,2,3]" becomes "[1, 2, 3]"; lists nested inside
    // keep their compact form.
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
    // Both sides are held as JSON text and parsed back here, so the report nests real values
    // instead of quoted strings. That is why the "recorded" and "made" markers carry quotes of
    // their own.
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
    // For a whole request, the text null on the recorded side marks one made only now; any other
    // text means the recording had it.
    if (field == "request") {
        return where + ": " + (was == "null" ? "made now, but not recorded" : "recorded, but not made now");
    }
    const std::string what = tag.empty() ? field : field + " (" + tag + ")";
    return where + ": " + what + " was " + Readable(was) + ", now " + Readable(now);
}

void ReplayComparison::Found::Add(ReplayDifference difference)
{
    // Counted even when the list is full, so the total stays exact.
    ++count;
    if (listed.size() < kListedDifferences) {
        listed.push_back(std::move(difference));
    }
}

bool ReplayComparison::Open(const RecordingFile& recording, std::string* error)
{
    if (!m_requests.Open(recording.file, recording.requestsAt) ||
        (recording.analysisAt && !m_analysis.Open(recording.file, *recording.analysisAt))) {
        *error = recording.file + ": cannot be opened";
        return false;
    }
    // The compare loops run only while an element is held, so the first ones are read here; a
    // recording without analyses leaves that loop nothing to do.
    m_nextRequest = NextOf(m_requests);
    if (recording.analysisAt) {
        m_nextAnalysis = NextOf(m_analysis);
    }
    return true;
}

void ReplayComparison::OnFrame(const CompletedFrame& frame)
{
    std::map<std::string, json> current;
    for (const RequestRecord& r : frame.requests) {
        // Brought into the recording's own JSON form, so that both sides can be compared field by
        // field.
        current[Key(r.instance, r.frame, r.secondCamera)] = RecordedRequest(r);
    }
    std::map<std::string, bool> seen;
    CompareRequests(frame.frame, current, &seen);
    // This has to follow the comparison, which marks the keys the recording holds for this frame;
    // an unmarked one was made only now.
    for (const auto& entry : current) {
        if (seen.count(entry.first) == 0) {
            AddMade(entry.first, entry.second);
        }
    }
    CompareAnalysis(frame.frame,
                    frame.analysis ? std::optional<json>(RecordedAnalysis(*frame.analysis)) : std::nullopt);
}

void ReplayComparison::OnEnd(const SessionRecord& /*record*/)
{
    // The largest frame number lets through every element still waiting, and with nothing current
    // each recorded request left is reported as not made.
    constexpr uint32_t kEveryFrame = std::numeric_limits<uint32_t>::max();
    std::map<std::string, bool> seen;
    CompareRequests(kEveryFrame, {}, &seen);
    CompareAnalysis(kEveryFrame, std::nullopt);
}

void ReplayComparison::CompareRequests(uint32_t frame, const std::map<std::string, json>& current,
                                       std::map<std::string, bool>* seen)
{
    // With frames 8, 10 and 12 recorded and frame 10 completed, 8 is reported as not made, 10 is
    // compared and 12 stays held for a later call. An element that is no object has no frame to
    // wait for and is taken at once.
    for (; m_nextRequest && (!m_nextRequest->is_object() || NumberOf(*m_nextRequest, "frame") <= frame);
         m_nextRequest = NextOf(m_requests)) {
        const json& was = *m_nextRequest;
        if (!was.is_object()) {
            m_recorded.Add(ReplayDifference{0, 0, false, "request", was.dump(), "null", ""});
            continue;
        }
        ReplayDifference where;
        where.instance        = NumberOf(was, "instance");
        where.frame           = NumberOf(was, "frame");
        const auto camera     = was.find("secondCamera");
        where.otherCamera     = camera != was.end() && camera->is_boolean() && camera->get<bool>();
        const std::string key = Key(where.instance, where.frame, where.otherCamera);
        // A request of an earlier frame than this one belongs to a frame the session never completed.
        auto it = where.frame == frame ? current.find(key) : current.end();
        if (where.frame == frame) {
            (*seen)[key] = true;
        }
        if (it == current.end()) {
            where.field = "request";
            where.was   = "\"recorded\"";
            m_recorded.Add(where);
            continue;
        }
        const json& is = it->second;
        for (const char* field :
             {"input", "state", "path", "transforms", "monitored", "calls", "hostReads", "hostReadDigest"}) {
            // A field missing on one side reads as null, so one missing on both sides is no
            // difference.
            if (was.value(field, json()) != is.value(field, json())) {
                ReplayDifference difference = where;
                difference.field            = field;
                difference.was              = was.value(field, json()).dump();
                difference.now              = is.value(field, json()).dump();
                m_recorded.Add(std::move(difference));
            }
        }
        const json wasTags = was.value("published", json::array());
        const json isTags  = is.value("published", json::array());
        // Publications are paired by position, so an extra one shifts those after it: A, B
        // recorded against A, C, B now gives two differences, B against C and nothing against B.
        for (size_t i = 0; i < std::max(wasTags.size(), isTags.size()); ++i) {
            if (i >= wasTags.size() || i >= isTags.size() || wasTags[i] != isTags[i]) {
                ReplayDifference value = where;
                value.field            = "published value " + std::to_string(i);
                const json wasTag      = i < wasTags.size() ? wasTags[i] : json();
                const json isTag       = i < isTags.size() ? isTags[i] : json();
                // When both entries name the same tag, the tag is named and only the values are
                // shown. Otherwise the whole entries are, with null for the side whose list is
                // shorter.
                value.tag              = SameTag(wasTag, isTag) ? wasTag.value("tag", "") : "";
                value.was              = (value.tag.empty() ? wasTag : Shown(wasTag)).dump();
                value.now              = (value.tag.empty() ? isTag : Shown(isTag)).dump();
                m_recorded.Add(std::move(value));
            }
        }
    }
}

// What the framework found and read depends on what the node handed it.
void ReplayComparison::CompareAnalysis(uint32_t frame, const std::optional<json>& current)
{
    // The walk is that of the requests, but a frame has at most one current analysis, so the frame
    // number alone decides the pairing.
    for (; m_nextAnalysis && (!m_nextAnalysis->is_object() || NumberOf(*m_nextAnalysis, "frame") <= frame);
         m_nextAnalysis = NextOf(m_analysis)) {
        const json& was = *m_nextAnalysis;
        if (!was.is_object()) {
            continue;
        }
        ReplayDifference where;
        where.frame = NumberOf(was, "frame");
        if (!current || NumberOf(*current, "frame") != where.frame) {
            where.field = "request";
            where.was   = "\"recorded\"";
            m_analysed.Add(where);
            continue;
        }
        for (const char* field : {"detection", "autoTrack", "touchSeen"}) {
            if (was.value(field, json()) != current->value(field, json())) {
                ReplayDifference difference = where;
                difference.field            = field;
                difference.was              = was.value(field, json()).dump();
                difference.now              = current->value(field, json()).dump();
                m_analysed.Add(std::move(difference));
            }
        }
    }
}

void ReplayComparison::AddMade(const std::string& key, const json& request)
{
    ++m_madeCount;
    ReplayDifference made;
    made.instance    = NumberOf(request, "instance");
    made.frame       = NumberOf(request, "frame");
    made.otherCamera = request.value("secondCamera", false);
    made.field       = "request";
    made.now         = "\"made\"";
    m_made.emplace(key, std::move(made));
    // Inserting first and then dropping the last key keeps the first keys in the map's order, so a
    // later request can push out one already held. The count above still includes both.
    if (m_made.size() > kListedDifferences) {
        m_made.erase(std::prev(m_made.end()));
    }
}

uint64_t ReplayComparison::Count() const
{
    return m_recorded.count + m_analysed.count + m_madeCount;
}

std::vector<ReplayDifference> ReplayComparison::Listed() const
{
    // Recorded requests come first, then analyses, then made requests while room is left. If the
    // bound were 20, 15 and 10 of the first two would make 25, cut to 20 with no made request
    // among them.
    std::vector<ReplayDifference> listed = m_recorded.listed;
    listed.insert(listed.end(), m_analysed.listed.begin(), m_analysed.listed.end());
    for (auto it = m_made.begin(); it != m_made.end() && listed.size() < kListedDifferences; ++it) {
        listed.push_back(it->second);
    }
    listed.resize(std::min(listed.size(), kListedDifferences));
    return listed;
}

} // namespace KivNodeSim
