// A test-only node library: just enough of a node to exercise the stand-in
// host's loader, hand-over, vendor-tag registration, node helpers and
// request driver without the real node.
#include <cstring>

#include "platform/chi/ChiNodeUtils.h"
#include "tests/host/FakeNode.h"
#include "tests/host/HostTestSupport.h"

namespace {

// One instance for the whole library, reached from outside through FakeNodeStateOf. The counters
// run on across nodes and requests; nothing here resets them.
FakeNodeState g_state{};

ChiVendorTagData g_alphaFirst[] = {
    {"one", ChiTagTypeInt32, 1, 0}, {"two", ChiTagTypeInt64, 2, 0}, {"three", ChiTagTypeByte, 7, 0}};
ChiVendorTagData g_alphaSecond[] = {{"four", ChiTagTypeFloat, 3, 0}, {"served", ChiTagTypeInt64, 1, 0}};
ChiVendorTagData g_beta[]        = {{"one", ChiTagTypeDouble, 1, 0}};

// The name com.fake.alpha appears twice, so its tags are spread over two entries, and the tag
// "one" exists under both names with different types. A lookup therefore needs section and tag
// name together. Each count must match the length of its array.
ChiVendorTagSectionData g_sections[] = {
    {"com.fake.alpha", 0, 3, g_alphaFirst, ChiTagSectionVisibleToAll},
    {"com.fake.alpha", 0, 2, g_alphaSecond, ChiTagSectionVisibleToAll},
    {"com.fake.beta", 0, 1, g_beta, ChiTagSectionVisibleToAll},
};
ChiVendorTagInfo g_catalogue = {g_sections, 3};

// Carries the host session from Create to ProcessRequest, which needs it for its metadata calls.
struct FakeNodeObject {
    CHIHANDLE hChiSession;
};

CDKResult QueryVendorTag(ChiQueryVendorTag* query)
{
    return ChiNodeUtils::QueryVendorTag(query, &g_catalogue);
}

void SetNodeInterface(ChiNodeInterface* table)
{
    ++g_state.interfaceCalls;
    // A null or short table is counted but not copied, so interfaceCopy keeps its earlier content.
    if (table == nullptr || table->size < sizeof(ChiNodeInterface)) {
        return;
    }
    // Later calls go through this copy, so the node does not depend on the host keeping its table
    // struct.
    std::memcpy(&g_state.interfaceCopy, table, sizeof(ChiNodeInterface));
    ChiVendorTagBaseInfo query{sizeof(query), 0, "zid.ire.zuri.kiv", nullptr};
    g_state.componentQueryResult = table->pGetVendorTagBase(&query);
}

CDKResult Create(ChiNodeCreateInfo* info)
{
    if (info == nullptr) {
        return CDKResultEInvalidPointer;
    }
    FakeNodeCreateRecord& record = g_state.lastCreate;
    // Cleared first so nothing from an earlier create remains. The size is noted before it is
    // checked, which leaves a refused size visible to the tests.
    record                       = FakeNodeCreateRecord{};
    record.size                  = info->size;
    if (info->size < ChiNodeCreateInfoMinSize) {
        return CDKResultEFailed;
    }
    record.hChiSession     = info->hChiSession;
    record.instanceId      = info->nodeInstanceId;
    record.nodeId          = info->nodeId;
    record.nodeCaps        = info->nodeCaps;
    record.nodeFlags       = info->nodeFlags;
    record.propertyCount   = info->nodePropertyCount;
    record.requestIdOffset = info->requestIdOffset;
    if (info->nodePropertyCount > 0) {
        record.firstPropertyId   = info->pNodeProperties[0].id;
        const char* value        = static_cast<const char*>(info->pNodeProperties[0].pValue);
        record.firstPropertyNull = value == nullptr;
        if (value != nullptr) {
            // Copies at most 31 characters; the last byte is still zero from the clearing above,
            // so the text is always terminated.
            std::strncpy(record.firstPropertyValue, value, sizeof(record.firstPropertyValue) - 1);
        }
    }
    // Create depends on an earlier SetNodeInterface: without it this pointer is null, and the call
    // fails before anything is allocated.
    if (g_state.interfaceCopy.pGetCameraID == nullptr) {
        return CDKResultEInvalidPointer;
    }
    record.cameraId = g_state.interfaceCopy.pGetCameraID(info->hChiSession);
    // Set after nodeFlags was recorded, so the record shows the flags as the host passed them.
    info->nodeFlags |= ChiNodeFlagPropertyRequested;
    info->hNodeSession = new FakeNodeObject{info->hChiSession};
    ++g_state.liveNodes;
    return CDKResultSuccess;
}

CDKResult Destroy(ChiNodeDestroyInfo* info)
{
    if (info == nullptr || info->hNodeSession == nullptr) {
        return CDKResultEInvalidPointer;
    }
    delete static_cast<FakeNodeObject*>(info->hNodeSession);
    // Clearing the handle makes a second Destroy with the same record return an error instead of
    // deleting the node twice.
    info->hNodeSession = nullptr;
    --g_state.liveNodes;
    return CDKResultSuccess;
}

// The protocol in its plainest form: wait for the input buffers, for the
// sensor timestamp of the frame, then for the previous request, then publish
// the frame number.
CDKResult ProcessRequest(ChiNodeProcessRequestInfo* request)
{
    auto* node                    = static_cast<FakeNodeObject*>(request->hNodeSession);
    ChiDependencyInfo* dependency = request->pDependency;
    const bool hasTimestamp       = ChiNodeUtils::GetMetaData(request->frameNum, 0xE0010, ChiMetadataDynamic,
                                                              &g_state.interfaceCopy, node->hChiSession, 0)
                                  .Holding(1) != nullptr;
    g_state.pendingSeen = dependency->inputBufferDependencyPending;
    // Here and in the next two steps, success only means the call went well: the request is not
    // served until a call gets past all three waits.
    if (dependency->inputBufferDependencyPending != 0) {
        dependency->hNodeSession      = node->hChiSession;
        dependency->processSequenceId = 1;
        dependency->hasDependency     = 1;
        return CDKResultSuccess;
    }
    if (!hasTimestamp) {
        dependency->hNodeSession      = node->hChiSession;
        dependency->count             = 1;
        dependency->properties[0]     = 0xE0010;
        dependency->offsets[0]        = 0;
        dependency->processSequenceId = 1;
        dependency->hasDependency     = 1;
        return CDKResultSuccess;
    }
    // Sequence ids 0 and 1 both mean that the wait for the previous request was not asked for yet.
    // Frame 1 has no predecessor and goes straight on; frame 2 sets id 2 here and publishes on the
    // call that brings 2 back.
    if (dependency->processSequenceId <= 1 && request->frameNum > 1) {
        dependency->sequentialExecutionNeeded = 1;
        dependency->processSequenceId         = 2;
        return CDKResultSuccess;
    }
    uint64_t frame = request->frameNum;
    OneTagWrite write(node->hChiSession, g_state.servedTag, request->frameNum, &frame, 1);
    // Nothing here assigns servedTag, so it has to be set through FakeNodeStateOf before a request
    // gets this far.
    g_state.interfaceCopy.pSetMetadata(write.Info());
    ++g_state.servedRequests;
    return CDKResultSuccess;
}

} // namespace

// C linkage and default visibility keep the plain name exported, so a loader can look it up with
// dlsym.
extern "C" __attribute__((visibility("default"))) void ChiNodeEntry(ChiNodeCallbacks* callbacks)
{
    ++g_state.entryCalls;
    if (callbacks == nullptr) {
        return;
    }
    callbacks->pQueryVendorTag          = QueryVendorTag;
    callbacks->pCreate                  = Create;
    callbacks->pDestroy                 = Destroy;
    callbacks->pProcessRequest          = ProcessRequest;
    callbacks->pChiNodeSetNodeInterface = SetNodeInterface;
}

extern "C" __attribute__((visibility("default"))) FakeNodeState* FakeNodeStateOf()
{
    return &g_state;
}
