#pragma once
// `--trace FILE` as it is written: trace-event JSON in its object form,
// streamed to the file while the session runs, so that nothing of it stays in
// memory but the track names. Every event carries name, cat, ph, ts, pid and
// tid; a track (a thread in the format) is named by metadata events the first
// time it is used. Times are whole microseconds, rounded down from the
// session clock: one monotone rounding for every edge keeps nested spans
// nested and disjoint spans disjoint in every reader, which a fraction that a
// reader turns into nanoseconds its own way would not.
//
// Thread-safe: m_mutex guards everything; callers may hold the session tap's
// lock (the tap's lock comes first, the writer never calls out). Finish may
// be called at any point, more than once, from any thread: it closes the
// array and the object, and every event after it is dropped.
#include <cstdio>
#include <map>
#include <mutex>
#include <string>

#include <nlohmann/json.hpp>

#include "tools/kivnode-sim/SessionRecord.h"

namespace KivNodeSim {

class TraceWriter {
public:
    TraceWriter() = default;
    ~TraceWriter();
    TraceWriter(const TraceWriter&)            = delete;
    TraceWriter& operator=(const TraceWriter&) = delete;

    // Creates the file and writes the head; false (and why) when it cannot.
    bool Open(const std::string& file, std::string* error);
    bool IsOpen() const;

    // The track's thread id; names it on first use. Tracks are sorted in the
    // order they were first used.
    int Track(const std::string& name);
    // A complete event: [start, end] on the track.
    void Complete(const std::string& track, const std::string& name, const char* category, Clock start,
                  Clock end, nlohmann::json args = nlohmann::json::object());
    // A thread-scoped instant event.
    void Instant(const std::string& track, const std::string& name, const char* category, Clock at);
    // One value of a counter track (the format keeps counters per process;
    // the event names the track that reported it). `series` names the value.
    void Counter(const std::string& track, const std::string& name, const char* series, Clock at,
                 nlohmann::json value);
    // One point of flow `id`: 's' starts it in the slice enclosing `at` on
    // the track, 't' steps through one, 'f' ends it in the enclosing slice.
    void Flow(char phase, uint64_t id, const std::string& track, Clock at);

    // Closes the document; false (and why) when the file did not take it all.
    bool Finish(std::string* error);

private:
    void Write(const nlohmann::json& event);  // m_mutex held
    int TrackLocked(const std::string& name); // m_mutex held
    nlohmann::json Event(const std::string& name, const char* category, char phase, int tid,
                         Clock at) const; // m_mutex held

    mutable std::mutex m_mutex;
    std::string m_file;
    std::FILE* m_out = nullptr;
    bool m_first     = true;
    bool m_failed    = false;
    std::map<std::string, int> m_tids;
};

} // namespace KivNodeSim
