// SimHost: the entries of the host function table. They are plain C
// functions, so each finds the current host first and the session through
// its handle; nothing is touched for a handle the host does not know.
#include <cstring>

#include "sim/framework/SimCallClock.h"
#include "sim/framework/SimTimeline.h"
#include "sim/host/SimHost.h"

namespace KivSim {

namespace {

// Answers the node's calls into the host: metadata reads and writes, vendor tag lookups, cache
// operations, and camera, flush and property queries. Entries check their pointers, then the
// session where they take one, and only then reach the store, the registry or the host's maps. The
// three general reads share ReadTags, the port-specific read has its own loop, and both shape
// their results through Answer. m_mutex is taken only for short lookups and for appending records,
// never across a store or registry call.
uint32_t ExtraArgument(const ChiMetadataInfo& info)
{
    uint32_t extra = 0;
    if (info.pPrivData != nullptr) {
        // Copied bytewise, so pPrivData need not be aligned for a uint32_t, but four bytes must be
        // readable behind it. A null pointer gives 0.
        std::memcpy(&extra, info.pPrivData, sizeof(extra));
    }
    return extra;
}

// A tag record the host can read: tag and data lists behind a non-zero count.
template <typename Info> bool Readable(const Info* info)
{
    // Null lists are accepted when tagNum is 0, because the read loops then never touch them.
    return info != nullptr && (info->tagNum == 0 || (info->pTagList != nullptr && info->pTagData != nullptr));
}

} // namespace

// A missing host or unreadable record answers EInvalidPointer, an unknown session EInvalidArg.
// After that the call succeeds even if no tag has a value, so the caller must look at each pData.
// An empty list in a known session is a success with nothing read.
CDKResult SimHost::ReadTags(ChiMetadataInfo* info, SimMetadataStore::ReadOp op, uint32_t cameraId)
{
    SimHost* host = Current();
    if (host == nullptr || !Readable(info)) {
        return CDKResultEInvalidPointer;
    }
    if (!host->KnowsSession(info->hChiSession)) {
        return CDKResultEInvalidArg;
    }
    const uint32_t extra = ExtraArgument(*info);
    for (uint32_t i = 0; i < info->tagNum; ++i) {
        // Each entry is both input and output: its requestId selects the number to read, so one
        // call can ask for different requests, and Answer then fills in pData and dataSize.
        ChiTagData& data = info->pTagData[i];
        host->Answer(data, info->pTagList[i],
                     host->m_store.Read(op, info->hChiSession, cameraId, info->pTagList[i], data.requestId,
                                        info->metadataType, extra));
        KIVSIM_NOTE_HOST("host.%s tag=0x%x number=%llu found=%d",
                         op == SimMetadataStore::ReadOp::DataList   ? "GetDataList"
                         : op == SimMetadataStore::ReadOp::ByCamera ? "GetMetadataByCameraId"
                                                                    : "GetMetadata",
                         info->pTagList[i], static_cast<unsigned long long>(data.requestId),
                         data.pData != nullptr ? 1 : 0);
    }
    return CDKResultSuccess;
}

// Passes on the store's pointer without copying the value. It calls ElementSize, which locks
// m_mutex, so the caller must not hold that mutex.
void SimHost::Answer(ChiTagData& data, uint32_t tag, const SimMetadataStore::Found& found) const
{
    // As a host does: the value and how many elements of the tag's type it
    // holds; a trailing partial element is not counted.
    data.pData               = found.data;
    const size_t elementSize = ElementSize(tag & ~ChiTagPoolMask);
    // The store's length is in bytes and dataSize in elements: with 4-byte elements, 10 bytes give
    // 2. An element size of 0 is treated as 1 to avoid dividing by zero, and a missing value gives
    // 0.
    data.dataSize = (found.data != nullptr) ? found.length / (elementSize == 0 ? 1 : elementSize) : 0;
}

CDKResult SimHost::HostGetMetadata(ChiMetadataInfo* info)
{
    KIVSIM_TIMED_CALL();
    return ReadTags(info, SimMetadataStore::ReadOp::GetMetadata, 0);
}

CDKResult SimHost::HostGetDataList(ChiMetadataInfo* info)
{
    KIVSIM_TIMED_CALL();
    return ReadTags(info, SimMetadataStore::ReadOp::DataList, 0);
}

CDKResult SimHost::HostGetMetadataByCameraId(ChiMetadataInfo* info, uint32_t cameraId)
{
    KIVSIM_TIMED_CALL();
    return ReadTags(info, SimMetadataStore::ReadOp::ByCamera, cameraId);
}

CDKResult SimHost::HostGetPSMetadata(ChiPSMetadataInfo* info)
{
    KIVSIM_TIMED_CALL();
    SimHost* host = Current();
    if (host == nullptr || !Readable(info)) {
        return CDKResultEInvalidPointer;
    }
    if (!host->KnowsSession(info->hChiSession)) {
        return CDKResultEInvalidArg;
    }
    for (uint32_t i = 0; i < info->tagNum; ++i) {
        ChiTagData& data = info->pTagData[i];
        // The port id travels in the argument that the other reads use for the camera id, and the
        // PortSpecific operation tells the store which is meant. Metadata type and extra argument
        // do not apply and are sent as 0.
        host->Answer(data, info->pTagList[i],
                     host->m_store.Read(SimMetadataStore::ReadOp::PortSpecific, info->hChiSession,
                                        info->portId, info->pTagList[i], data.requestId, 0, 0));
    }
    return CDKResultSuccess;
}

CDKResult SimHost::HostSetMetadata(ChiMetadataInfo* info)
{
    KIVSIM_TIMED_CALL();
    SimHost* host = Current();
    if (host == nullptr || info == nullptr) {
        return CDKResultEInvalidPointer;
    }
    if (!host->KnowsSession(info->hChiSession)) {
        return CDKResultEInvalidArg;
    }
    // The lists have not been checked at this point, so the note looks at the first entry only
    // behind its own tests and otherwise prints 0.
    KIVSIM_NOTE_HOST("host.SetMetadata tags=%u first=0x%x number=%llu", info->tagNum,
                     info->tagNum > 0 && info->pTagList != nullptr ? info->pTagList[0] : 0u,
                     info->tagNum > 0 && info->pTagData != nullptr
                         ? static_cast<unsigned long long>(info->pTagData[0].requestId)
                         : 0ull);
    // The store's verdict on the record is the node's answer, unchanged.
    return host->m_store.Write(*info);
}

CDKResult SimHost::HostGetVendorTagBase(ChiVendorTagBaseInfo* info)
{
    KIVSIM_TIMED_CALL();
    SimHost* host = Current();
    if (host == nullptr || info == nullptr) {
        return CDKResultEInvalidPointer;
    }
    // Starts as an empty component query with base 0, which is what stays on record when the size
    // field is too small.
    VendorTagQuery query{info->size, "", false, "", CDKResultSuccess, 0};
    uint32_t found   = 0;
    CDKResult result = CDKResultSuccess;
    // The name fields are read only when the record says it holds them.
    if (info->size < sizeof(ChiVendorTagBaseInfo)) {
        result = CDKResultEInvalidArg;
    } else {
        query.section    = info->pComponentName != nullptr ? info->pComponentName : "";
        query.hasTagName = info->pTagName != nullptr;
        query.tag        = info->pTagName != nullptr ? info->pTagName : "";
        // A null tag name asks for the base of a whole component, any other for a single tag. The
        // registry gets the node's own pointers and not the copies in query, in which null and an
        // empty name look the same.
        result           = query.hasTagName
                               ? host->m_registry.LocateVendorTag(info->pComponentName, info->pTagName, &found)
                               : host->m_registry.ComponentBase(info->pComponentName, &found);
    }
    // On failure the node's vendorTagBase is left as it was, and the record keeps 0.
    if (result == CDKResultSuccess) {
        info->vendorTagBase = found;
        query.vendorTagBase = found;
    }
    query.result = result;
    SimLock lock(host->m_mutex);
    // Failed queries are recorded too, so a test can see what a node asked for in vain. The lock
    // is taken only now, after the registry lookup has finished.
    host->m_tagQueries.push_back(std::move(query));
    return result;
}

CDKResult SimHost::HostCacheOps(CHINODEBUFFERHANDLE buffer, uint32_t invalidate, uint32_t clean)
{
    KIVSIM_TIMED_CALL();
    SimHost* host = Current();
    if (host == nullptr) {
        return CDKResultEInvalidPointer;
    }
    KIVSIM_NOTE_HOST("host.CacheOps buffer=%p invalidate=%u clean=%u", static_cast<void*>(buffer), invalidate,
                     clean);
    SimLock lock(host->m_mutex);
    // Recorded before the buffer is judged, so an operation on a null buffer shows up in CacheOps
    // even though the node gets an error.
    host->m_cacheOps.push_back({buffer, invalidate, clean});
    return buffer == nullptr ? CDKResultEInvalidPointer : CDKResultSuccess;
}

// Returns the id itself and has no room for an error, so an unknown session looks like camera 0.
// HostQueryCameraId tells the two apart.
uint32_t SimHost::HostGetCameraId(CHIHANDLE hChiSession)
{
    KIVSIM_TIMED_CALL();
    SimHost* host = Current();
    Session session;
    if (host == nullptr || !host->FindSession(hChiSession, &session)) {
        return 0;
    }
    return session.cameraId;
}

CDKResult SimHost::HostQueryCameraId(CHIHANDLE hChiSession, uint32_t* cameraId)
{
    KIVSIM_TIMED_CALL();
    SimHost* host = Current();
    if (host == nullptr || cameraId == nullptr) {
        return CDKResultEInvalidPointer;
    }
    // Works on a copy, so no lock is held while the node's memory is written; cameraId is written
    // only on success.
    Session session;
    if (!host->FindSession(hChiSession, &session)) {
        return CDKResultEInvalidArg;
    }
    *cameraId = session.cameraId;
    return CDKResultSuccess;
}

CDKResult SimHost::HostGetFlushInfo(CHIHANDLE hChiSession, ChiFlushInfo* info)
{
    KIVSIM_TIMED_CALL();
    SimHost* host = Current();
    if (host == nullptr || info == nullptr) {
        return CDKResultEInvalidPointer;
    }
    Session session;
    if (!host->FindSession(hChiSession, &session)) {
        return CDKResultEInvalidArg;
    }
    KIVSIM_NOTE_HOST("host.GetFlushInfo lastFlushedFrame=%llu",
                     static_cast<unsigned long long>(session.lastFlushedFrameNumber));
    // Both values come from one copy of the session, so they belong to the same
    // SetLastFlushedFrame call.
    info->lastFlushedFrameNumber = session.lastFlushedFrameNumber;
    info->lastFlushedRequestId   = session.lastFlushedRequestId;
    return CDKResultSuccess;
}

CDKResult SimHost::HostGetUsecasePropertyId(CHIHANDLE hChiSession, const char* name, uint32_t* id)
{
    KIVSIM_TIMED_CALL();
    SimHost* host = Current();
    if (host == nullptr || name == nullptr || id == nullptr) {
        return CDKResultEInvalidPointer;
    }
    // The session is only checked for existence; properties belong to the host, so every session
    // gets the same id for a name.
    if (!host->KnowsSession(hChiSession)) {
        return CDKResultEInvalidArg;
    }
    std::optional<uint32_t> found = host->UsecasePropertyId(name);
    if (!found) {
        // An unknown name answers EFailed, distinct from the EInvalidArg of an unknown session,
        // and leaves id unwritten.
        return CDKResultEFailed;
    }
    *id = *found;
    return CDKResultSuccess;
}

} // namespace KivSim
