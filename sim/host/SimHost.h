#pragma once
// SimHost: the stand-in CHI camera host. Tests and the kivnode-sim tool use
// it the way a device host uses a node library: load it, take its callback
// table, hand it the host function table, register its vendor tags, create
// node objects in sessions and drive them. Behind the function table it keeps
// real host state (vendor-tag registry, metadata pools, sessions) and records
// what the node asked and published.
//
// Public API (namespace KivSim)
//
//   Loading the node
//     SimHost::DefaultNodePath()   $KIV_BUILD_DIR/zid.ire.zuri.kiv.so (KIV_BUILD_DIR from the
//                                  environment, else the build folder compiled in)
//     LoadNode(path)               the four steps below in order; false (and LastError()) when one
//                                  fails: OpenNodeLibrary(path) dlopens and finds ChiNodeEntry;
//                                  CallNodeEntry() fills Callbacks(); HandOverInterface() gives the
//                                  node BuildInterface() through its set-node-interface callback;
//                                  QueryNodeVendorTags() asks for the catalogue and registers it
//                                  under kNodeComponent.
//     UseNodeEntry(entry)          the same steps after the first, for a node linked into the program
//     NodeEntry()                  the library's ChiNodeEntry (tests may call it on tables of
//                                  their own: null, size 0, two tables)
//     Callbacks()                  the host's callback table as the node filled it
//     BuildInterface()             a complete host function table (size 408); edit a copy and
//     HandOverInterface(table)     hand it over to test a broken one (size 407, missing operations)
//
//   Sessions (several at once; the handle is the host's per-session record)
//     CreateSession(cameraId)      a new host session handle
//     DestroySession(handle)
//     SetSessionCameraId(handle, id), SetLastFlushedFrame(handle, frame, requestId)
//
//   Node objects, through the node's callbacks
//     CreateNode(session, params)  builds a create info from SimNodeCreateParams (instance id, node
//                                  id, caps, flags, properties, the 64-bit request-id offset, the
//                                  size field) and answers the result, the node session handle and
//                                  the flags word as the node left it; the node is remembered
//     DestroyNode(nodeSession)     destroy info with that handle; the node is forgotten on 0
//     StreamOn, StreamOff, FlushRequest(node, frame), FlushAll(node)
//     LiveNodes()                  node session handles created and not yet destroyed
//     The destructor destroys every live node before the host goes away.
//
//   Vendor tags
//     VendorTags()                 the registry (SimVendorTagRegistry.h): host sections, HAL private
//                                  sections and the node's catalogue with their host ids
//     LocateVendorTag(section, tag, &id)   0 = found; suitable as the stand-in framework's vendor
//                                  tag locator (SimFramework::SetVendorTagLocator)
//     TagId(section, tag)          the id, or 0 when unknown
//     SetTagValue(section, tag, poolFlag, number, data, bytes)   seeds a value of a named tag
//
//   Metadata
//     Metadata()                   the store (SimMetadataStore.h): set values per pool and number,
//                                  read back what the node published, every read and every
//                                  set-metadata call recorded
//     DefineUsecaseProperty(name, type), SetUsecaseProperty(name, data, bytes),
//     UsecasePropertyId(name)      usecase properties by name; the known ones are predefined
//
//   Buffers
//     SimImageList (SimImageList.h)   heap-backed CHI image lists for request inputs and outputs
//     SimRequest, SimRequestDriver (SimRequestDriver.h)   the dependency protocol of process requests
//
//   Other records
//     CacheOps()                   every buffer cache operation (buffer, invalidate, clean)
//     VendorTagQueries()           every vendor-tag base query the node made
//     ClearRecords()               forgets these and the store's records
//     ReleaseThrough(number)       the reader has taken what it needs of every record so far and
//                                  of the requests up to `number`: ClearRecords, and the stored
//                                  values of the numbers 1 to `number` go too (a long session
//                                  stays flat; a test that never calls it keeps everything)
//     The function table's calls and the host's callbacks into the node also go to the
//     timeline shared with the stand-in framework (sim/framework/SimTimeline.h) while it records.
//
// The function table's entries are plain C functions; they reach the host
// that was constructed last and still lives (SimHost::Current(); when it is
// destroyed the one current before it takes over again), and find
// the session from its handle. A call with a session handle the host never
// made answers 4 (the camera-id operation 0) without touching anything.
//
// Thread-safe: the node calls the function table on host and framework
// threads. m_mutex guards m_sessions, m_nodes, m_properties, m_nextPropertyId, m_cacheOps and
// m_tagQueries; the registry and the store lock themselves. Loading, the
// callback table and the hand-over happen on one thread before any node
// exists.
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/KivThreadSafety.h"
#include "platform/chi/Chi.h"
#include "sim/host/SimMetadataStore.h"
#include "sim/host/SimVendorTagRegistry.h"

namespace KivSim {

struct SimNodeProperty {
    uint32_t id = 0;
    std::optional<std::string> value; // nothing: the property's value pointer is null
};

struct SimNodeCreateParams {
    uint32_t instanceId = 0;
    uint32_t nodeId     = 0;
    uint32_t nodeCaps   = 0;
    uint32_t nodeFlags  = 0;
    std::vector<SimNodeProperty> properties;
    uint64_t requestIdOffset = 0;
    uint32_t createInfoSize  = sizeof(ChiNodeCreateInfo); // the size field as sent
};

struct SimNodeCreateResult {
    CDKResult result       = CDKResultEFailed;
    CHIHANDLE hNodeSession = nullptr; // what the node wrote into the create info
    uint32_t nodeFlags     = 0;       // the create info's flags word after the call
};

class SimHost {
public:
    static constexpr const char* kNodeComponent = "zid.ire.zuri.kiv";

    struct CacheOp {
        CHINODEBUFFERHANDLE buffer;
        uint32_t invalidate;
        uint32_t clean;
    };

    struct VendorTagQuery {
        uint32_t size;       // the record's size field
        std::string section; // section or component name ("" when null or beyond the stated size)
        bool hasTagName;     // false: a component query
        std::string tag;
        CDKResult result;
        uint32_t vendorTagBase; // what the host answered (0 when not found)
    };

    SimHost();
    ~SimHost();
    SimHost(const SimHost&)            = delete;
    SimHost& operator=(const SimHost&) = delete;

    static SimHost* Current();
    static std::string DefaultNodePath();

    // Loading the node.
    bool LoadNode(const std::string& path = DefaultNodePath());
    // The same steps for a node linked into the program (benchmarks that set
    // the node's log switches): `entry` is its ChiNodeEntry.
    bool UseNodeEntry(PFNCHINODEENTRY entry);
    bool OpenNodeLibrary(const std::string& path = DefaultNodePath());
    PFNCHINODEENTRY NodeEntry() const { return m_entry; }
    bool CallNodeEntry();
    ChiNodeCallbacks& Callbacks() { return m_callbacks; }
    ChiNodeInterface BuildInterface() const;
    bool HandOverInterface();
    bool HandOverInterface(const ChiNodeInterface& table);
    CDKResult QueryNodeVendorTags();
    const std::string& LastError() const { return m_lastError; }

    // Sessions.
    CHIHANDLE CreateSession(uint32_t cameraId = 0);
    void DestroySession(CHIHANDLE hChiSession);
    bool SetSessionCameraId(CHIHANDLE hChiSession, uint32_t cameraId);
    bool SetLastFlushedFrame(CHIHANDLE hChiSession, uint64_t frameNumber, uint64_t requestId = 0);

    // Node objects.
    SimNodeCreateResult CreateNode(CHIHANDLE hChiSession, const SimNodeCreateParams& params);
    CDKResult DestroyNode(CHIHANDLE hNodeSession);
    CDKResult StreamOn(CHIHANDLE hNodeSession);
    CDKResult StreamOff(CHIHANDLE hNodeSession);
    CDKResult FlushRequest(CHIHANDLE hNodeSession, uint64_t frameNumber);
    void FlushAll(CHIHANDLE hNodeSession);
    std::vector<CHIHANDLE> LiveNodes() const;

    // Vendor tags and metadata.
    SimVendorTagRegistry& VendorTags() { return m_registry; }
    SimMetadataStore& Metadata() { return m_store; }
    CDKResult LocateVendorTag(const char* section, const char* tag, uint32_t* id) const;
    uint32_t TagId(const char* section, const char* tag) const;
    bool SetTagValue(const char* section, const char* tag, uint32_t poolFlag, uint64_t number,
                     const void* data, size_t bytes);
    std::optional<uint32_t> DefineUsecaseProperty(const std::string& name, uint8_t type);
    std::optional<uint32_t> UsecasePropertyId(const std::string& name) const;
    bool SetUsecaseProperty(const std::string& name, const void* data, size_t bytes);

    // Records.
    std::vector<CacheOp> CacheOps() const;
    std::vector<VendorTagQuery> VendorTagQueries() const;
    void ClearRecords();
    void ReleaseThrough(uint64_t number);

private:
    // Host state of one session; its address is the session handle.
    struct Session {
        uint32_t cameraId               = 0;
        uint64_t lastFlushedFrameNumber = 0;
        uint64_t lastFlushedRequestId   = 0;
    };

    struct Property {
        uint32_t id;
        uint8_t type;
    };

    struct NodeRecord {
        CHIHANDLE hChiSession;
        uint32_t instanceId;
    };

    // Usecase property ids: below the vendor tags and clear of the pool flags.
    static constexpr uint32_t kFirstPropertyId = 0x01000000u;

    void CloseNodeLibrary();
    size_t ElementSize(uint32_t tagId) const;
    // Copies the session's state under m_mutex; false for a handle this host never made.
    bool FindSession(CHIHANDLE hChiSession, Session* out) const;
    bool KnowsSession(CHIHANDLE hChiSession) const;

    // Entries of the host function table (SimHostInterface.cpp).
    static CDKResult HostGetMetadata(ChiMetadataInfo* info);
    static CDKResult HostSetMetadata(ChiMetadataInfo* info);
    static CDKResult HostGetVendorTagBase(ChiVendorTagBaseInfo* info);
    static CDKResult HostCacheOps(CHINODEBUFFERHANDLE buffer, uint32_t invalidate, uint32_t clean);
    static uint32_t HostGetCameraId(CHIHANDLE hChiSession);
    static CDKResult HostQueryCameraId(CHIHANDLE hChiSession, uint32_t* cameraId);
    static CDKResult HostGetFlushInfo(CHIHANDLE hChiSession, ChiFlushInfo* info);
    static CDKResult HostGetDataList(ChiMetadataInfo* info);
    static CDKResult HostGetMetadataByCameraId(ChiMetadataInfo* info, uint32_t cameraId);
    static CDKResult HostGetPSMetadata(ChiPSMetadataInfo* info);
    static CDKResult HostGetUsecasePropertyId(CHIHANDLE hChiSession, const char* name, uint32_t* id);
    static CDKResult ReadTags(ChiMetadataInfo* info, SimMetadataStore::ReadOp op, uint32_t cameraId);
    // Fills a read's tag data with what the store found for `tag`.
    void Answer(ChiTagData& data, uint32_t tag, const SimMetadataStore::Found& found) const;

    static std::atomic<SimHost*> s_current;

    SimVendorTagRegistry m_registry;
    SimMetadataStore m_store;

    void* m_library         = nullptr; // dlopen handle, owned; closed by the destructor
    PFNCHINODEENTRY m_entry = nullptr;
    ChiNodeCallbacks m_callbacks{};
    ChiNodeInterface m_handedOver{}; // the last table given to the node, kept for its lifetime
    std::string m_lastError;

    mutable KivMutex m_mutex;
    std::map<CHIHANDLE, std::unique_ptr<Session>> m_sessions KIV_GUARDED_BY(m_mutex);
    std::map<CHIHANDLE, NodeRecord> m_nodes KIV_GUARDED_BY(m_mutex);
    std::map<std::string, Property> m_properties KIV_GUARDED_BY(m_mutex);
    uint32_t m_nextPropertyId KIV_GUARDED_BY(m_mutex) = kFirstPropertyId;
    std::vector<CacheOp> m_cacheOps KIV_GUARDED_BY(m_mutex);
    std::vector<VendorTagQuery> m_tagQueries KIV_GUARDED_BY(m_mutex);
};

} // namespace KivSim
