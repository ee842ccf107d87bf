#pragma once
// The tool's ears during a session: the host function table handed to the
// node is the stand-in host's own, with set-metadata and cache operations
// passed through a tap that notes when and on which thread the node called
// them; the Android log is captured; threads get named tracks. The session
// driver marks which request a host thread is serving, so every call the
// node makes on that thread is put down to that request. Spans, marks and
// the requests' steps go to the session's trace as they happen, when there
// is one; the tap keeps none of them.
//
// One per process, because the host's function table holds plain C
// functions. Thread-safe: m_mutex guards m_record and m_tracks, and every
// RequestRecord handed to SetCurrentRequest while it is current.
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>

#include <nlohmann/json.hpp>

#include "platform/KivThreadSafety.h"
#include "platform/android/Android.h"
#include "platform/chi/Chi.h"
#include "sim/framework/SimCallClock.h"
#include "sim/host/SimHost.h"
#include "tools/kivnode-sim/SessionRecord.h"
#include "tools/kivnode-sim/SessionTrace.h"

namespace KivNodeSim {

class SessionTap {
public:
    static SessionTap& Instance();

    // Starts a session's records; `real` is the table the host built; `trace`
    // (may be null) takes the spans until End.
    void Begin(KivSim::SimHost* host, const ChiNodeInterface& real, SessionTrace* trace);
    // The table to hand to the node.
    ChiNodeInterface Wrapped() const;
    // Stops capturing and moves what was gathered into `record`.
    void End(SessionRecord* record);
    // Hands over the set-metadata calls of threads that served no request
    // gathered so far, for a session that passes them on frame by frame.
    std::vector<PublishedValue> TakeUnattributed();

    Clock Now() const;

    // Tracks: a thread's name in the trace, given once; unnamed threads get
    // `fallback` with a number the first time they are seen.
    void NameThisThread(const std::string& name);
    std::string TrackOf(std::thread::id thread, const std::string& fallback);
    void Span(const std::string& track, const std::string& name, const char* category, Clock start, Clock end,
              nlohmann::json args = nlohmann::json::object());
    void Mark(const std::string& track, const std::string& name, Clock at);

    // The framework began transforming the instance's frame: answers the
    // frame of the request being served (0: none) and notes the start on it.
    uint32_t TransformBegan(uint32_t instance, Clock at);
    // ... and ended it: noted on the request if it is still being served,
    // and handed to the trace to tie to its request.
    void TransformEnded(uint32_t instance, uint32_t frame, const std::string& frameworkTrack,
                        const std::string& callerTrack, Clock start, Clock end);
    // The host thread has served the request; its steps go to the trace.
    void Served(const RequestRecord& request);

    // The request the calling host thread serves from now on (null: none).
    void SetCurrentRequest(RequestRecord* request);
    // Runs `change` under the tap's mutex on the request the instance's host
    // thread is serving, for framework threads; false (and nothing runs) when
    // it serves none. Under the one lock, so that a request that has returned,
    // and may then be handed on and dropped, is never touched again.
    bool WithServingRequest(uint32_t instance, const std::function<void(RequestRecord&)>& change);
    KivMutex& Mutex() { return m_mutex; }

    // The calling thread called TransformFrame for the instance. The node's
    // pool workers end only when the pool is flushed, which the node does when
    // a monitored transform outlives its wait; a worker that ends while its
    // instance serves the request whose transform it ran marks that request's
    // frame as timed out. The flush joins the worker, so this is noted before
    // the process call returns.
    void WatchThisThread(uint32_t instance);
    // A watched thread is ending (from its thread-local watch).
    void OnThreadEnded(uint32_t instance);
    // Whether the monitored transform of this frame timed out so far.
    bool ReportedTimeout(uint32_t frame) const;
    // Known vendor-tag names for the metadata lines.
    void ResolveTag(uint32_t hostId, PublishedValue* value) const;

private:
    static CDKResult TapSetMetadata(ChiMetadataInfo* info);
    static CDKResult TapGetMetadata(ChiMetadataInfo* info);
    static CDKResult TapGetDataList(ChiMetadataInfo* info);
    static CDKResult TapGetPSMetadata(ChiPSMetadataInfo* info);
    static CDKResult TapGetVendorTagBase(ChiVendorTagBaseInfo* info);
    static CDKResult TapCacheOps(CHINODEBUFFERHANDLE buffer, uint32_t invalidate, uint32_t clean);
    static void TapLog(const ::__android_logger_data* data, const char* message);

    // One entry of the host's own table, read under m_mutex.
    template <typename Entry> Entry RealEntry(Entry ChiNodeInterface::*entry) const
    {
        const KivSim::SimLock lock(m_mutex);
        return m_real.*entry;
    }
    void OnSetMetadata(const ChiMetadataInfo& info);
    void OnCacheOps(uint32_t invalidate, uint32_t clean);
    // One host read or lookup of the calling thread's request, folded into its digest.
    void OnHostRead(uint64_t what);
    void OnReads(uint32_t op, uint32_t count, const uint32_t* tags, const ChiTagData* data);
    void OnLog(int priority, const char* tag, const char* message);
    // A host call of the calling thread's request, for its steps in the trace.
    void OnHostCall(const char* name, Clock start, Clock end);

    mutable KivMutex m_mutex;
    KivSim::SimHost* m_host = nullptr;
    ChiNodeInterface m_real{};
    std::chrono::steady_clock::time_point m_start;
    SessionTrace* m_trace = nullptr; // guarded by m_mutex; not owned
    // The part of a session's record the tap collects; handed over at End.
    struct TapRecord {
        NodeLogSummary nodeLog;
        uint32_t nodeErrors    = 0;
        uint32_t hostLogErrors = 0;
        std::vector<PublishedValue> unattributed;
    };
    TapRecord m_record;
    std::map<std::thread::id, std::string> m_tracks;
    std::map<std::string, uint32_t> m_fallbackCounts;
    std::map<uint32_t, RequestRecord*> m_serving; // by instance
    struct TagInfo {
        std::string name;
        uint8_t type;
        uint64_t count;
    };
    std::map<uint32_t, TagInfo> m_tagInfo; // the node's catalogue as the host registered it
};

} // namespace KivNodeSim
