/*
 * Stands between the node and the simulated host: it replaces some entries of the host's function
 * table, and the Android log hook, with static functions that note each call and pass it on. Begin
 * must come first, as it stores the real table and starts the clock; Wrapped then gives the table
 * for the node, and End hands over the log summary. In between, SetCurrentRequest ties a request
 * to the calling thread, and host calls made on that thread are written into it. One mutex guards
 * the state shared between threads.
 */
#include "tools/kivnode-sim/SessionTap.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <iterator>

#include "platform/android/Android.h"
#include "sim/framework/SimCallClock.h"
#include "sim/host/SimVendorTagRegistry.h"
#include "tools/kivnode-sim/NodeLogEcho.h"

namespace KivNodeSim {
namespace {

// The request the calling thread is serving, null on other threads. It points at the caller's
// record and does not own it, so SetCurrentRequest(nullptr) must come before that record goes
// away.
thread_local RequestRecord* t_request = nullptr;

// Tells the tap when a watched thread ends: thread-local objects are
// destroyed as their thread exits, before a join of it returns.
struct ThreadWatch {
    // Set by WatchThisThread only; a thread whose watch was never armed ends without a report.
    bool armed                                 = false;
    uint32_t instance                          = 0;
    ThreadWatch()                              = default;
    ThreadWatch(const ThreadWatch&)            = delete;
    ThreadWatch& operator=(const ThreadWatch&) = delete;
    ~ThreadWatch()
    {
        if (armed) {
            SessionTap::Instance().OnThreadEnded(instance);
        }
    }
};
thread_local ThreadWatch t_watch;

// A warning's kind: its first line with every run of digits as one '#'.
std::string WarningKind(const char* message)
{
    // "frame 1024 late by 7 ms" and "frame 9 late by 12 ms" both become "frame # late by # ms", so
    // they count as one kind however long their numbers are.
    std::string kind;
    for (const char* c = message; *c != '\0' && *c != '\n'; ++c) {
        if (*c < '0' || *c > '9') {
            kind += *c;
        } else if (kind.empty() || kind.back() != '#') {
            kind += '#';
        }
    }
    return kind;
}

std::string FirstLine(const char* message)
{
    const char* end = std::strchr(message, '\n');
    return end != nullptr ? std::string(message, end) : std::string(message);
}

} // namespace

SessionTap& SessionTap::Instance()
{
    // Never destroyed: node threads may still log while the process exits.
    static SessionTap* tap = new SessionTap();
    return *tap;
}

// Clears whatever an earlier session left and prepares the tag names. The host and the trace are
// borrowed until End; the trace may be null, and each use of it tests for that.
void SessionTap::Begin(KivSim::SimHost* host, const ChiNodeInterface& real, SessionTrace* trace)
{
    {
        const KivSim::SimLock lock(m_mutex);
        m_trace  = trace;
        m_host   = host;
        m_real   = real;
        m_start  = std::chrono::steady_clock::now();
        m_record = TapRecord{};
        m_tracks.clear();
        m_fallbackCounts.clear();
        m_serving.clear();
        m_tagInfo.clear();
        // Names the host's tags once, as "section.tag", so that ResolveTag needs only a map lookup
        // for each published value.
        for (const auto& section : host->VendorTags().SectionsOf(KivSim::SimHost::kNodeComponent)) {
            for (const auto& tag : section.tags) {
                m_tagInfo[tag.id] = TagInfo{section.name + "." + tag.name, tag.type, tag.count};
            }
        }
        // The usecase properties the node publishes its region records under,
        // with the size of the record each holds.
        const TagInfo records[] = {{"UsecaseHumanBodyInfo", ChiTagTypeInt32, 76},
                                   {"UsecaseQVCFAutoFocusInfo", ChiTagTypeByte, 6920},
                                   {"UsecaseQVCFV2AutoFocusInfo", ChiTagTypeByte, 7012}};
        for (const TagInfo& property : records) {
            // A property the host has no id for is passed over.
            if (const std::optional<uint32_t> id = host->UsecasePropertyId(property.name)) {
                m_tagInfo[*id] = TagInfo{kUsecaseTagPrefix + property.name, property.type, property.count};
            }
        }
    }
    // Hooked in last, with the lock released: from here on any thread may log into the record that
    // was just reset.
    __android_log_set_logger(&SessionTap::TapLog);
}

// A copy of the real table with six entries replaced; the others still lead straight to the host.
// Needs Begin, which sets m_real.
ChiNodeInterface SessionTap::Wrapped() const
{
    const KivSim::SimLock lock(m_mutex);
    ChiNodeInterface table  = m_real;
    table.pSetMetadata      = &SessionTap::TapSetMetadata;
    table.pCacheOps         = &SessionTap::TapCacheOps;
    table.pGetMetadata      = &SessionTap::TapGetMetadata;
    table.pGetDataList      = &SessionTap::TapGetDataList;
    table.pGetPSMetadata    = &SessionTap::TapGetPSMetadata;
    table.pGetVendorTagBase = &SessionTap::TapGetVendorTagBase;
    return table;
}

void SessionTap::End(SessionRecord* record)
{
    // The hook goes first, so that lines logged from now on are echoed but no longer counted in
    // the record being moved out.
    __android_log_set_logger(&NodeLogEcho::Logger);
    const KivSim::SimLock lock(m_mutex);
    record->nodeLog       = std::move(m_record.nodeLog);
    // An error can show up in both logs, so the larger count is taken and not the sum: 3 and 3
    // give 3, and so do 0 and 3.
    record->nodeErrors    = std::max(m_record.nodeErrors, m_record.hostLogErrors);
    record->hostLogErrors = m_record.hostLogErrors;
    // m_real is not reset: a wrapped entry called after End still finds the host function to
    // forward to.
    m_record              = TapRecord{};
    m_host                = nullptr;
    m_trace               = nullptr;
}

// Nanoseconds since Begin on a clock that never goes back. m_start is read without the lock, so
// Begin has to finish before other threads ask for the time.
Clock SessionTap::Now() const
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - m_start)
        .count();
}

void SessionTap::NameThisThread(const std::string& name)
{
    const KivSim::SimLock lock(m_mutex);
    // emplace leaves an existing entry alone, so naming a thread again replaces its name by hand.
    auto inserted = m_tracks.emplace(std::this_thread::get_id(), name);
    if (!inserted.second) {
        inserted.first->second = name;
    }
    if (m_trace != nullptr) {
        (void)m_trace->Writer().Track(name); // tracks sort in the order they were named
    }
}

std::string SessionTap::TrackOf(std::thread::id thread, const std::string& fallback)
{
    const KivSim::SimLock lock(m_mutex);
    auto it = m_tracks.find(thread);
    if (it != m_tracks.end()) {
        return it->second;
    }
    // The counter starts at 0 and is raised first, so a fallback "worker" gives "worker #1", then
    // "worker #2". The name is stored, and the thread keeps it on later calls.
    std::string name = fallback + " #" + std::to_string(++m_fallbackCounts[fallback]);
    m_tracks.emplace(thread, name);
    if (m_trace != nullptr) {
        (void)m_trace->Writer().Track(name);
    }
    return name;
}

void SessionTap::Span(const std::string& track, const std::string& name, const char* category, Clock start,
                      Clock end, nlohmann::json args)
{
    const KivSim::SimLock lock(m_mutex);
    if (m_trace != nullptr) {
        m_trace->Writer().Complete(track, name, category, start, end, std::move(args));
    }
}

void SessionTap::Mark(const std::string& track, const std::string& name, Clock at)
{
    const KivSim::SimLock lock(m_mutex);
    if (m_trace != nullptr) {
        m_trace->Writer().Instant(track, name, "mark", at);
    }
}

// Gives back the frame the instance is serving, which the caller passes on to TransformEnded. 0
// means no request is in progress, and TransformEnded writes no trace for it.
uint32_t SessionTap::TransformBegan(uint32_t instance, Clock at)
{
    const KivSim::SimLock lock(m_mutex);
    auto it = m_serving.find(instance);
    if (it == m_serving.end()) {
        return 0;
    }
    it->second->steps.push_back(StepSpan{"transform start", at, at});
    return it->second->frame;
}

void SessionTap::TransformEnded(uint32_t instance, uint32_t frame, const std::string& frameworkTrack,
                                const std::string& callerTrack, Clock start, Clock end)
{
    const KivSim::SimLock lock(m_mutex);
    auto it = m_serving.find(instance);
    // A transform can outlast its request. One that began in frame 12 and ends while the instance
    // serves frame 13 must not add a step to 13; the trace still gets it under frame 12.
    if (it != m_serving.end() && it->second->frame == frame) {
        it->second->steps.push_back(StepSpan{"transform end", end, end});
    }
    if (m_trace != nullptr && frame != 0) {
        m_trace->Transformed(instance, frame, frameworkTrack, callerTrack, start, end);
    }
}

void SessionTap::Served(const RequestRecord& request)
{
    const KivSim::SimLock lock(m_mutex);
    if (m_trace != nullptr) {
        m_trace->Served(request);
    }
}

std::vector<PublishedValue> SessionTap::TakeUnattributed()
{
    const KivSim::SimLock lock(m_mutex);
    std::vector<PublishedValue> taken;
    // The swap leaves the record's list empty, so a value is handed out once and lands in one
    // frame only.
    taken.swap(m_record.unattributed);
    return taken;
}

// Keeps two ways to the request: t_request for host calls made on this thread, and m_serving for
// other threads, which know only the instance.
void SessionTap::SetCurrentRequest(RequestRecord* request)
{
    const KivSim::SimLock lock(m_mutex);
    if (request != nullptr) {
        m_serving[request->instance] = request;
    } else if (t_request != nullptr) {
        // Reads the instance from the request being ended, so that record must still exist here,
        // and t_request may change only after this.
        m_serving.erase(t_request->instance);
    }
    t_request = request;
}

void SessionTap::WatchThisThread(uint32_t instance)
{
    t_watch.instance = instance;
    t_watch.armed    = true;
}

// Runs on the ending thread itself, from its ThreadWatch, so the current thread id is still its
// own. A worker that ends while its request is being served counts as a transform time-out.
void SessionTap::OnThreadEnded(uint32_t instance)
{
    const KivSim::SimLock lock(m_mutex);
    auto track = m_tracks.find(std::this_thread::get_id());
    if (track == m_tracks.end()) {
        return;
    }
    const std::string name = track->second;
    // A later thread may be given this one's id: it gets a track of its own.
    m_tracks.erase(track);
    auto serving = m_serving.find(instance);
    if (serving == m_serving.end() || serving->second->transformThread != name ||
        name == serving->second->hostThread) {
        return; // not the worker of a request in progress (the node is going, or the host thread ended)
    }
    const RequestRecord& request = *serving->second;
    NodeLogSummary& log          = m_record.nodeLog;
    // insert reports true only for a frame not seen before: two workers ending during frame 40
    // make one time-out.
    if (log.timeoutFrames.insert(request.frame).second) {
        ++log.timeouts;
    }
    if (m_trace != nullptr) {
        m_trace->Writer().Instant(request.hostThread, "transform time-out", "mark", Now());
    }
}

bool SessionTap::ReportedTimeout(uint32_t frame) const
{
    const KivSim::SimLock lock(m_mutex);
    return m_record.nodeLog.timeoutFrames.count(frame) != 0;
}

// The change runs with the lock held, which keeps the request from being unregistered meanwhile,
// so it should be short. When the instance serves nothing, it is not called and the answer is
// false.
bool SessionTap::WithServingRequest(uint32_t instance, const std::function<void(RequestRecord&)>& change)
{
    const KivSim::SimLock lock(m_mutex);
    auto it = m_serving.find(instance);
    if (it == m_serving.end()) {
        return false;
    }
    change(*it->second);
    return true;
}

// Takes no lock itself; the caller holds m_mutex.
void SessionTap::ResolveTag(uint32_t hostId, PublishedValue* value) const
{
    value->hostId = hostId;
    // The pool bits are cleared for the lookup only, so a tag is found whichever pool it was
    // published to, while hostId keeps the full id.
    auto it       = m_tagInfo.find(hostId & ~ChiTagPoolMask);
    if (it != m_tagInfo.end()) {
        value->name           = it->second.name;
        value->type           = it->second.type;
        value->catalogueCount = it->second.count;
        return;
    }
    // An unknown tag is named by its id, 0x1A as "0x0000001A", and its type and catalogue count
    // stay at their defaults.
    char hex[16];
    (void)std::snprintf(hex, sizeof(hex), "0x%08X", hostId);
    value->name = hex;
}

CDKResult SessionTap::TapSetMetadata(ChiMetadataInfo* info)
{
    KIVSIM_TIMED_CALL(); // the tap's recording is the tool's, not the node's
    SessionTap& tap   = Instance();
    // Taken before the recording, so the step covers the tap's own work as well as the host's
    // call. The values are noted before the host sees them, so a publish it refuses is recorded
    // too.
    const Clock start = tap.Now();
    if (info != nullptr) {
        tap.OnSetMetadata(*info);
    }
    // The entry is copied under the lock and called after its release, so other threads need not
    // wait for the host's call.
    PFNCHISETMETADATA real = nullptr;
    {
        const KivSim::SimLock lock(tap.m_mutex);
        real = tap.m_real.pSetMetadata;
    }
    const CDKResult result = real != nullptr ? real(info) : CDKResultEFailed;
    tap.OnHostCall("set metadata", start, tap.Now());
    return result;
}

CDKResult SessionTap::TapCacheOps(CHINODEBUFFERHANDLE buffer, uint32_t invalidate, uint32_t clean)
{
    KIVSIM_TIMED_CALL(); // the tap's recording is the tool's, not the node's
    SessionTap& tap = Instance();
    tap.OnCacheOps(invalidate, clean);
    PFNCHICACHEOPS real = nullptr;
    {
        const KivSim::SimLock lock(tap.m_mutex);
        real = tap.m_real.pCacheOps;
    }
    return real != nullptr ? real(buffer, invalidate, clean) : CDKResultEFailed;
}

void SessionTap::OnSetMetadata(const ChiMetadataInfo& info)
{
    const Clock now = Now();
    // Filled first and moved over at the end, so the lock is not held while the values are copied.
    std::vector<PublishedValue> values;
    // Read only what the record states it holds; the host itself checks the rest.
    if (info.pTagList != nullptr && info.pTagData != nullptr) {
        for (uint32_t i = 0; i < info.tagNum && i < 4096; ++i) {
            PublishedValue value;
            {
                const KivSim::SimLock lock(m_mutex);
                ResolveTag(info.pTagList[i], &value);
            }
            const ChiTagData& data = info.pTagData[i];
            value.count            = data.dataSize;
            value.requestId        = data.requestId;
            value.at               = now;
            // dataSize counts elements, not bytes: 4 values of Int32 make 16 bytes. The type comes
            // from ResolveTag, which is why the tag is resolved first. A value with no data, or
            // above the limit, keeps its name and count but no bytes.
            const uint64_t bytes   = data.dataSize * KivSim::SimTagTypeSize(value.type);
            if (data.pData != nullptr && bytes <= KivSim::SimMetadataStore::kMaxValueBytes) {
                const uint8_t* from = static_cast<const uint8_t*>(data.pData);
                value.bytes.assign(from, from + bytes);
            }
            values.push_back(std::move(value));
        }
    }
    const KivSim::SimLock lock(m_mutex);
    // A value published on a thread that serves no request waits here until TakeUnattributed
    // collects it.
    std::vector<PublishedValue>& into = t_request != nullptr ? t_request->published : m_record.unattributed;
    for (PublishedValue& value : values) {
        into.push_back(std::move(value));
    }
}

namespace {

constexpr uint32_t kMaxTagsPerCall = 4096;

// A running digest: the previous value mixed with one more word.
uint64_t Mix(uint64_t digest, uint64_t word)
{
    // The multiplication carries differences only upwards, so the shift brings the high bits back
    // down. The result depends on the order of the words. Any change here alters the digests kept
    // in recordings, and older ones would no longer match on replay.
    digest = (digest ^ word) * 0x100000001b3ull;
    return digest ^ (digest >> 29);
}

// A null name gives the starting word, so a lookup without a name can still be digested.
uint64_t NameWord(const char* name)
{
    uint64_t word = 0xcbf29ce484222325ull;
    for (const char* c = name; c != nullptr && *c != '\0'; ++c) {
        word = Mix(word, static_cast<unsigned char>(*c));
    }
    return word;
}

} // namespace

CDKResult SessionTap::TapGetMetadata(ChiMetadataInfo* info)
{
    KIVSIM_TIMED_CALL(); // the tap's recording is the tool's, not the node's
    SessionTap& tap        = Instance();
    const auto real        = tap.RealEntry(&ChiNodeInterface::pGetMetadata);
    // The host goes first here, unlike in TapSetMetadata, because the digest notes whether it
    // filled in each tag. The first argument of OnReads tells the entries apart, so the same tag
    // read through another one digests differently.
    const CDKResult result = real != nullptr ? real(info) : CDKResultEFailed;
    if (info != nullptr) {
        tap.OnReads(1, info->tagNum, info->pTagList, info->pTagData);
    }
    return result;
}

CDKResult SessionTap::TapGetDataList(ChiMetadataInfo* info)
{
    KIVSIM_TIMED_CALL(); // the tap's recording is the tool's, not the node's
    SessionTap& tap        = Instance();
    const auto real        = tap.RealEntry(&ChiNodeInterface::pGetDataList);
    const CDKResult result = real != nullptr ? real(info) : CDKResultEFailed;
    if (info != nullptr) {
        tap.OnReads(2, info->tagNum, info->pTagList, info->pTagData);
    }
    return result;
}

CDKResult SessionTap::TapGetPSMetadata(ChiPSMetadataInfo* info)
{
    KIVSIM_TIMED_CALL(); // the tap's recording is the tool's, not the node's
    SessionTap& tap        = Instance();
    const auto real        = tap.RealEntry(&ChiNodeInterface::pGetPSMetadata);
    const CDKResult result = real != nullptr ? real(info) : CDKResultEFailed;
    if (info != nullptr) {
        tap.OnReads(3, info->tagNum, info->pTagList, info->pTagData);
    }
    return result;
}

CDKResult SessionTap::TapGetVendorTagBase(ChiVendorTagBaseInfo* info)
{
    KIVSIM_TIMED_CALL(); // the tap's recording is the tool's, not the node's
    SessionTap& tap        = Instance();
    const auto real        = tap.RealEntry(&ChiNodeInterface::pGetVendorTagBase);
    const CDKResult result = real != nullptr ? real(info) : CDKResultEFailed;
    if (info != nullptr) {
        // The base counts only on success; a failed lookup mixes in 0, whatever the field holds.
        tap.OnHostRead(Mix(Mix(Mix(4, NameWord(info->pComponentName)), NameWord(info->pTagName)),
                           result == CDKResultSuccess ? info->vendorTagBase : 0));
    }
    return result;
}

void SessionTap::OnReads(uint32_t op, uint32_t count, const uint32_t* tags, const ChiTagData* data)
{
    // A call without its lists still counts as one read.
    if (tags == nullptr || data == nullptr) {
        OnHostRead(Mix(op, 0));
        return;
    }
    // One read per tag, so a call for 3 tags adds 3 to hostReads. The tag, its request id and
    // whether data came back are digested, but not the data itself.
    for (uint32_t i = 0; i < count && i < kMaxTagsPerCall; ++i) {
        OnHostRead(Mix(Mix(Mix(op, tags[i]), data[i].requestId), data[i].pData != nullptr ? 1 : 0));
    }
}

void SessionTap::OnHostRead(uint64_t what)
{
    if (t_request == nullptr) {
        return; // the calling thread serves no request (framework threads, set-up)
    }
    const KivSim::SimLock lock(m_mutex);
    ++t_request->hostReads;
    t_request->hostReadDigest = Mix(t_request->hostReadDigest, what);
}

void SessionTap::OnCacheOps(uint32_t invalidate, uint32_t clean)
{
    const Clock now = Now();
    // A call with both flags set is shown as an invalidate. Start and end are equal because the
    // step is noted before the host does the work.
    OnHostCall(invalidate != 0 ? "cache invalidate" : (clean != 0 ? "cache clean" : "cache"), now, now);
}

void SessionTap::OnHostCall(const char* name, Clock start, Clock end)
{
    const KivSim::SimLock lock(m_mutex);
    if (t_request != nullptr) {
        t_request->steps.push_back(StepSpan{name, start, end});
    }
}

void SessionTap::TapLog(const ::__android_logger_data* data, const char* message)
{
    KIVSIM_TIMED_CALL();
    Instance().OnLog(data != nullptr ? data->priority : 0, data != nullptr ? data->tag : nullptr, message);
}

// Sorts a line by its tag and the prefix of its text; a line of neither kind is not counted.
void SessionTap::OnLog(int priority, const char* tag, const char* message)
{
    if (message == nullptr) {
        return;
    }
    const bool nodeLine = tag != nullptr && std::strcmp(tag, "ChiX") == 0;
    const bool error    = nodeLine && std::strncmp(message, "[ERROR]", 7) == 0;
    // The node writes each message to the host log as well; its errors there
    // are counted apart, so that a node with its Android log switched off
    // still shows them.
    const bool hostLogError =
        tag != nullptr && std::strcmp(tag, "ChiHost") == 0 && std::strncmp(message, "E [ChiNode]", 11) == 0;
    const bool warning = nodeLine && !error && std::strncmp(message, "[ WARN]", 7) == 0;
    {
        const KivSim::SimLock lock(m_mutex);
        NodeLogSummary& log = m_record.nodeLog;
        // Whichever log reports an error first sets this, and later errors leave it as it is.
        if ((hostLogError || error) && log.firstError.empty()) {
            log.firstError = FirstLine(message);
        }
        m_record.hostLogErrors += hostLogError ? 1 : 0;
        m_record.nodeErrors += error ? 1 : 0;
        if (warning) {
            ++log.warningKinds[WarningKind(message)];
        }
    }
    // Outside the lock, and for counted and uncounted lines alike, so that echoing does not hold
    // up other threads.
    NodeLogEcho::Offer(priority, tag, message);
}

} // namespace KivNodeSim
