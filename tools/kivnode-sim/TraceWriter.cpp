/*
 * Streams trace events into one JSON file under a single lock. Open writes the head and names the
 * process; after that each event method gives up if no file is open, resolves its track through
 * TrackLocked, builds the common fields with Event and hands the result to Write. A failed write
 * sets m_failed, which stops further output and is reported by Finish.
 */
#include "tools/kivnode-sim/TraceWriter.h"

#include <cerrno>
#include <system_error>

namespace KivNodeSim {
namespace {

using nlohmann::json;

constexpr int kProcessId = 1;
// The head ends where the first event goes; Finish closes what it opened.
constexpr const char* kHead = "{\"displayTimeUnit\":\"ms\",\"traceEvents\":[\n";
constexpr const char* kTail = "\n]}\n";

// Whole microseconds, rounded down; the session clock never runs backwards.
int64_t Micros(Clock at)
{
    // Nanoseconds in, microseconds out: 1999 gives 1, and a negative time gives 0.
    return at < 0 ? 0 : at / 1000;
}

} // namespace

// Completes the document if nobody did. The error is lost here, so a caller who needs to know must
// call Finish first.
TraceWriter::~TraceWriter()
{
    std::string ignored;
    (void)Finish(&ignored);
}

bool TraceWriter::Open(const std::string& file, std::string* error)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_out != nullptr) {
        *error = file + ": the trace is already being written to " + m_file;
        return false;
    }
    m_out = std::fopen(file.c_str(), "w");
    if (m_out == nullptr) {
        *error = file + ": cannot be written (" + std::generic_category().message(errno) + ")";
        return false;
    }
    m_file   = file;
    m_first  = true;
    // A head that fails to go out does not fail Open; Finish reports it.
    m_failed = std::fputs(kHead, m_out) < 0;
    Write({{"name", "process_name"},
           {"cat", "__metadata"},
           {"ph", "M"},
           {"ts", 0},
           {"pid", kProcessId},
           {"tid", 0},
           {"args", {{"name", "kivnode-sim"}}}});
    return true;
}

bool TraceWriter::IsOpen() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_out != nullptr;
}

int TraceWriter::Track(const std::string& name)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return TrackLocked(name);
}

// Callers hold the lock, which cannot be taken twice, so they use this and not Track. Ids start at
// 1, as the process event uses 0. The event methods check m_out first because a name added with no
// file open keeps its id while its naming events are dropped.
int TraceWriter::TrackLocked(const std::string& name)
{
    auto inserted = m_tids.emplace(name, static_cast<int>(m_tids.size()) + 1);
    const int tid = inserted.first->second;
    if (inserted.second) {
        json named    = Event("thread_name", "__metadata", 'M', tid, 0);
        named["args"] = {{"name", name}};
        Write(named);
        json sorted    = Event("thread_sort_index", "__metadata", 'M', tid, 0);
        sorted["args"] = {{"sort_index", tid}};
        Write(sorted);
    }
    return tid;
}

json TraceWriter::Event(const std::string& name, const char* category, char phase, int tid, Clock at) const
{
    return {{"name", name},     {"cat", category},   {"ph", std::string(1, phase)},
            {"ts", Micros(at)}, {"pid", kProcessId}, {"tid", tid}};
}

void TraceWriter::Complete(const std::string& track, const std::string& name, const char* category,
                           Clock start, Clock end, json args)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_out == nullptr) {
        return;
    }
    json event    = Event(name, category, 'X', TrackLocked(track), start);
    // Rounds both edges and then subtracts, so that start plus duration lands on the rounded end:
    // 1900 to 3100 gives 3 - 1 = 2, where rounding the difference of 1200 would give 1. An end
    // before the start counts as length 0.
    event["dur"]  = Micros(std::max(end, start)) - Micros(start);
    event["args"] = std::move(args);
    Write(event);
}

void TraceWriter::Instant(const std::string& track, const std::string& name, const char* category, Clock at)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_out == nullptr) {
        return;
    }
    json event = Event(name, category, 'i', TrackLocked(track), at);
    event["s"] = "t";
    Write(event);
}

void TraceWriter::Counter(const std::string& track, const std::string& name, const char* series, Clock at,
                          json value)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_out == nullptr) {
        return;
    }
    json event    = Event(name, "counter", 'C', TrackLocked(track), at);
    event["args"] = {{series, std::move(value)}};
    Write(event);
}

void TraceWriter::Flow(char phase, uint64_t id, const std::string& track, Clock at)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_out == nullptr) {
        return;
    }
    // One name and category for every point of a flow: readers match the
    // points of a flow by the three together.
    json event  = Event("request", "flow", phase, TrackLocked(track), at);
    event["id"] = id;
    if (phase == 'f') {
        event["bp"] = "e"; // the slice that encloses it, not the next one to begin
    }
    Write(event);
}

void TraceWriter::Write(const json& event)
{
    if (m_out == nullptr || m_failed) {
        return;
    }
    // The comma goes before every event but the first, so the array never ends in one and Finish
    // can close it after any event.
    const std::string text = (m_first ? "" : ",\n") + event.dump();
    m_first                = false;
    m_failed               = std::fputs(text.c_str(), m_out) < 0;
}

bool TraceWriter::Finish(std::string* error)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_out == nullptr) {
        return true;
    }
    bool ok = !m_failed && std::fputs(kTail, m_out) >= 0;
    // fclose stands first so that the file is closed even after a failure. It also flushes, so an
    // error in buffered output may only show here.
    ok      = std::fclose(m_out) == 0 && ok;
    // With the pointer cleared, another Finish returns true, even when this one failed.
    m_out   = nullptr;
    if (!ok) {
        *error = m_file + ": writing failed";
    }
    return ok;
}

} // namespace KivNodeSim
