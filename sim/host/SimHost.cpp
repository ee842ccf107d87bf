// SimHost: sessions, node objects, usecase properties and records. The
// loader lives in SimHostLoader.cpp and the host function table in
// SimHostInterface.cpp.
#include "sim/host/SimHost.h"

#include <algorithm>
#include <cstring>

#include "platform/KivThreadSafety.h"
#include "sim/framework/SimCallClock.h"
#include "sim/framework/SimTimeline.h"
#include "sim/host/SimHostSections.h"

namespace KivSim {

// Holds the host's side of every exchange with the node: which host is current, the sessions and
// node objects it knows, and the usecase properties it has numbered. Calls towards the node go
// through m_callbacks, which loading must have filled first, and m_mutex is never held while such
// a callback runs, because the node may call back into the function table and that takes the same
// mutex. Calls from the node arrive through s_current and read the maps kept here. Seeded values
// go to m_store under an id found in the registry or in m_properties.
std::atomic<SimHost*> SimHost::s_current{nullptr};

namespace {

// Hosts alive, oldest first; the newest is the current one. s_current is
// written only under mutex.
struct LiveHostList {
    KivMutex mutex;
    std::vector<SimHost*> hosts KIV_GUARDED_BY(mutex);
};

// The list is built on first use, so a host constructed during static initialisation finds it
// ready. It is complete before that host's constructor ends, and therefore outlives a static host
// at exit.
LiveHostList& LiveHosts()
{
    static LiveHostList live;
    return live;
}

} // namespace

namespace {

struct KnownProperty {
    const char* name;
    uint8_t type;
};

// Usecase properties nodes of this kind read or publish under.
constexpr KnownProperty kKnownProperties[] = {
    {"UsecasePreviewPathEISCorrection", ChiTagTypeInt32},
    {"UsecaseIFEOutputResolution", ChiTagTypeInt32},
    {"UsecaseQVCFAutoFocusInfo", ChiTagTypeByte},
    {"UsecaseQVCFV2AutoFocusInfo", ChiTagTypeByte},
    {"UsecaseHumanBodyInfo", ChiTagTypeInt32},
};

struct KnownTag {
    uint32_t id;
    uint8_t type;
};

// Standard camera tags whose values a node may publish or a test may seed.
constexpr KnownTag kStandardTags[] = {
    {0x000E0010u, ChiTagTypeInt64}, // sensor timestamp
    {0x0001002Fu, ChiTagTypeFloat}, // zoom ratio
    {0x00010005u, ChiTagTypeInt32}, // AE target frame-rate range
};

// Sends a node callback the host's record of {size, node session}.
template <typename Record, typename Callback>
CDKResult SendSessionRecord(Callback callback, CHIHANDLE hNodeSession)
{
    // A callback the node left null becomes an error result, so StreamOn, StreamOff and
    // DestroyNode need no check of their own.
    if (callback == nullptr) {
        return CDKResultEInvalidPointer;
    }
    // Value initialisation zeroes whatever the record holds besides the two fields set below.
    Record record{};
    record.size         = sizeof(record);
    record.hNodeSession = hNodeSession;
    return callback(&record);
}

} // namespace

// The lambda reaches m_mutex and m_properties, which are declared after m_store and not yet
// constructed here, so it may run only once the constructor body has begun.
SimHost::SimHost() : m_store([this](uint32_t tagId) { return ElementSize(tagId); })
{
    RegisterHostSections(m_registry);
    // Ids are handed out in table order from kFirstPropertyId: the first name gets 0x01000000 and
    // the fifth 0x01000004. Reordering the table changes the ids.
    for (const KnownProperty& property : kKnownProperties) {
        DefineUsecaseProperty(property.name, property.type);
    }
    LiveHostList& live = LiveHosts();
    SimLock lock(live.mutex);
    live.hosts.push_back(this);
    // Published last, so a function table call that finds this host also finds its sections and
    // properties in place.
    s_current.store(this);
}

SimHost::~SimHost()
{
    // LiveNodes returns a copy, which lets DestroyNode erase from m_nodes during the loop. This
    // runs before the host leaves the live list and before the library is closed, since the
    // destroy callback may use the function table and its code lives in that library.
    for (CHIHANDLE node : LiveNodes()) {
        DestroyNode(node);
    }
    {
        // A host that goes away hands the function table back to the one
        // that was current before it.
        LiveHostList& live = LiveHosts();
        SimLock lock(live.mutex);
        std::vector<SimHost*>& hosts = live.hosts;
        // Hosts may go in any order. With A, B and C alive, destroying B leaves C current, and
        // destroying C then makes A current.
        hosts.erase(std::remove(hosts.begin(), hosts.end(), this), hosts.end());
        s_current.store(hosts.empty() ? nullptr : hosts.back());
    }
    CloseNodeLibrary();
}

// Reads the atomic without the list's mutex and gives no ownership, so the host must outlive any
// call that uses the pointer.
SimHost* SimHost::Current()
{
    return s_current.load();
}

// Looks in the registry, then the usecase properties, then the standard tags, and the first match
// decides. Ids are compared exactly, so pool flags must be stripped beforehand or a property is
// missed. It takes m_mutex itself; do not call it with that mutex held.
size_t SimHost::ElementSize(uint32_t tagId) const
{
    if (std::optional<SimVendorTagRegistry::Tag> tag = m_registry.FindTag(tagId)) {
        return SimTagTypeSize(tag->type);
    }
    {
        SimLock lock(m_mutex);
        // The map is keyed by name, so finding an id means walking it.
        for (const auto& property : m_properties) {
            if (property.second.id == tagId) {
                return SimTagTypeSize(property.second.type);
            }
        }
    }
    for (const KnownTag& tag : kStandardTags) {
        if (tag.id == tagId) {
            return SimTagTypeSize(tag.type);
        }
    }
    // Unknown type: one byte per element never reads past what the caller gave.
    return 1;
}

// ---- sessions -------------------------------------------------------------

CHIHANDLE SimHost::CreateSession(uint32_t cameraId)
{
    auto session      = std::make_unique<Session>();
    session->cameraId = cameraId;
    // The handle is the Session's own address, taken before ownership moves into the map; moving
    // the unique_ptr does not move the object.
    CHIHANDLE handle  = session.get();
    SimLock lock(m_mutex);
    m_sessions.emplace(handle, std::move(session));
    return handle;
}

void SimHost::DestroySession(CHIHANDLE hChiSession)
{
    SimLock lock(m_mutex);
    m_sessions.erase(hChiSession);
}

bool SimHost::SetSessionCameraId(CHIHANDLE hChiSession, uint32_t cameraId)
{
    SimLock lock(m_mutex);
    auto found = m_sessions.find(hChiSession);
    if (found == m_sessions.end()) {
        return false;
    }
    found->second->cameraId = cameraId;
    return true;
}

bool SimHost::SetLastFlushedFrame(CHIHANDLE hChiSession, uint64_t frameNumber, uint64_t requestId)
{
    SimLock lock(m_mutex);
    auto found = m_sessions.find(hChiSession);
    if (found == m_sessions.end()) {
        return false;
    }
    // Both values change under one lock, so FindSession never copies a frame number with another
    // call's request id.
    found->second->lastFlushedFrameNumber = frameNumber;
    found->second->lastFlushedRequestId   = requestId;
    return true;
}

// Hands out a copy so the caller can read it after the lock is gone, even if the session is
// destroyed meanwhile. On false, out is left as it was.
bool SimHost::FindSession(CHIHANDLE hChiSession, Session* out) const
{
    SimLock lock(m_mutex);
    auto found = m_sessions.find(hChiSession);
    if (found == m_sessions.end()) {
        return false;
    }
    *out = *found->second;
    return true;
}

bool SimHost::KnowsSession(CHIHANDLE hChiSession) const
{
    SimLock lock(m_mutex);
    return m_sessions.count(hChiSession) != 0;
}

// ---- node objects ---------------------------------------------------------

SimNodeCreateResult SimHost::CreateNode(CHIHANDLE hChiSession, const SimNodeCreateParams& params)
{
    SimNodeCreateResult outcome;
    if (m_callbacks.pCreate == nullptr) {
        outcome.result = CDKResultEInvalidPointer;
        return outcome;
    }
    // The create info and its property list live only for the call, as on a
    // device; the node must copy what it keeps.
    std::vector<ChiNodeProperty> properties;
    for (const SimNodeProperty& property : params.properties) {
        // The value pointers refer to the strings in params, which outlive the call; a property
        // without a value is sent as null, which differs from an empty string.
        properties.push_back({property.id, property.value ? property.value->c_str() : nullptr});
    }
    ChiNodeCreateInfo info{};
    // The size comes from params and not from sizeof, so a test can send a node a size that does
    // not match the record.
    info.size              = params.createInfoSize;
    info.hChiSession       = hChiSession;
    info.nodeId            = params.nodeId;
    info.nodeCaps          = params.nodeCaps;
    info.nodeFlags         = params.nodeFlags;
    info.nodeInstanceId    = params.instanceId;
    info.nodePropertyCount = static_cast<uint32_t>(properties.size());
    info.pNodeProperties   = properties.empty() ? nullptr : properties.data();
    info.requestIdOffset   = params.requestIdOffset;

    KIVSIM_NOTE_HOST("node.Create instance=%u", params.instanceId);
    outcome.result       = m_callbacks.pCreate(&info);
    // Handle and flags are copied back even when the node reports failure, so a test can see what
    // it wrote.
    outcome.hNodeSession = info.hNodeSession;
    outcome.nodeFlags    = info.nodeFlags;
    // Only a success with a non-null handle is remembered; anything else never appears in
    // LiveNodes and is not destroyed by the destructor.
    if (outcome.result == CDKResultSuccess && info.hNodeSession != nullptr) {
        SimLock lock(m_mutex);
        m_nodes[info.hNodeSession] = {hChiSession, params.instanceId};
    }
    return outcome;
}

// The handle goes to the node unchecked, known or not. A node that answers with an error stays in
// m_nodes and can be destroyed again.
CDKResult SimHost::DestroyNode(CHIHANDLE hNodeSession)
{
    KIVSIM_NOTE_HOST("node.Destroy node=%p", hNodeSession);
    const CDKResult result = SendSessionRecord<ChiNodeDestroyInfo>(m_callbacks.pDestroy, hNodeSession);
    if (result == CDKResultSuccess) {
        SimLock lock(m_mutex);
        m_nodes.erase(hNodeSession);
    }
    return result;
}

CDKResult SimHost::StreamOn(CHIHANDLE hNodeSession)
{
    KIVSIM_NOTE_HOST("node.StreamOn node=%p", hNodeSession);
    return SendSessionRecord<ChiNodeOnStreamOnInfo>(m_callbacks.pOnStreamOn, hNodeSession);
}

CDKResult SimHost::StreamOff(CHIHANDLE hNodeSession)
{
    KIVSIM_NOTE_HOST("node.StreamOff node=%p", hNodeSession);
    return SendSessionRecord<ChiNodeOnStreamOffInfo>(m_callbacks.pOnStreamOff, hNodeSession);
}

CDKResult SimHost::FlushRequest(CHIHANDLE hNodeSession, uint64_t frameNumber)
{
    // Checked before the note, so a missing callback leaves no timeline entry, whereas StreamOn
    // and StreamOff note the attempt either way.
    if (m_callbacks.pFlushRequest == nullptr) {
        return CDKResultEInvalidPointer;
    }
    ChiNodeFlushRequestInfo info{};
    info.size         = sizeof(info);
    info.hNodeSession = hNodeSession;
    info.frameNum     = frameNumber;
    KIVSIM_NOTE_HOST("node.FlushRequest node=%p frame=%llu", hNodeSession,
                     static_cast<unsigned long long>(frameNumber));
    return m_callbacks.pFlushRequest(&info);
}

// This callback takes the bare handle and its outcome is not reported, so a missing one is skipped
// silently.
void SimHost::FlushAll(CHIHANDLE hNodeSession)
{
    if (m_callbacks.pFlushAll != nullptr) {
        KIVSIM_NOTE_HOST("node.FlushAll node=%p", hNodeSession);
        m_callbacks.pFlushAll(hNodeSession);
    }
}

std::vector<CHIHANDLE> SimHost::LiveNodes() const
{
    SimLock lock(m_mutex);
    std::vector<CHIHANDLE> nodes;
    for (const auto& node : m_nodes) {
        nodes.push_back(node.first);
    }
    return nodes;
}

// ---- vendor tags and properties -------------------------------------------

CDKResult SimHost::LocateVendorTag(const char* section, const char* tag, uint32_t* id) const
{
    return m_registry.LocateVendorTag(section, tag, id);
}

uint32_t SimHost::TagId(const char* section, const char* tag) const
{
    uint32_t id = 0;
    // 0 doubles as the answer for an unknown tag, and SetTagValue relies on that to refuse the
    // name.
    return m_registry.LocateVendorTag(section, tag, &id) == CDKResultSuccess ? id : 0;
}

bool SimHost::SetTagValue(const char* section, const char* tag, uint32_t poolFlag, uint64_t number,
                          const void* data, size_t bytes)
{
    const uint32_t id = TagId(section, tag);
    if (id == 0) {
        return false;
    }
    // The pool flag is merged into the id, so the same tag can hold separate values in different
    // pools.
    m_store.Set(id | poolFlag, number, data, bytes);
    return true;
}

std::optional<uint32_t> SimHost::DefineUsecaseProperty(const std::string& name, uint8_t type)
{
    SimLock lock(m_mutex);
    auto found = m_properties.find(name);
    if (found != m_properties.end()) {
        // Defining a name again changes its type but keeps its id, so ids a node has already
        // looked up stay valid.
        found->second.type = type;
        return found->second.id;
    }
    // Ids count upwards and must stay clear of the pool bits, or ElementSize and the store could
    // not tell id from flag. Once the counter reaches those bits, new names are refused while
    // existing ones still work.
    if ((m_nextPropertyId & ChiTagPoolMask) != 0) {
        return std::nullopt;
    }
    const uint32_t id = m_nextPropertyId++;
    m_properties.emplace(name, Property{id, type});
    return id;
}

std::optional<uint32_t> SimHost::UsecasePropertyId(const std::string& name) const
{
    SimLock lock(m_mutex);
    auto found = m_properties.find(name);
    if (found == m_properties.end()) {
        return std::nullopt;
    }
    return found->second.id;
}

bool SimHost::SetUsecaseProperty(const std::string& name, const void* data, size_t bytes)
{
    std::optional<uint32_t> id = UsecasePropertyId(name);
    if (!id) {
        return false;
    }
    // Properties are kept under number 0, outside the range from 1 that ReleaseThrough drops, so
    // they survive in a long session.
    m_store.Set(*id, 0, data, bytes);
    return true;
}

// ---- records --------------------------------------------------------------

std::vector<SimHost::CacheOp> SimHost::CacheOps() const
{
    SimLock lock(m_mutex);
    return m_cacheOps;
}

std::vector<SimHost::VendorTagQuery> SimHost::VendorTagQueries() const
{
    SimLock lock(m_mutex);
    return m_tagQueries;
}

void SimHost::ClearRecords()
{
    {
        SimLock lock(m_mutex);
        m_cacheOps.clear();
        m_tagQueries.clear();
    }
    // Called after m_mutex is released, so the host's lock and the store's are not nested. The two
    // clears are separate steps, and a call arriving between them can leave a record in the host's
    // lists.
    m_store.ClearRecords();
}

void SimHost::ReleaseThrough(uint64_t number)
{
    ClearRecords();
    m_store.ReleaseNumbersThrough(number);
}

} // namespace KivSim
