// FrameImpl metadata access: the framework asks a frame for CHI metadata of
// the request that produced it, and the frame turns each question into one
// host query built on the caller's stack. No lock is taken: the record is
// written only before the first frame of a request exists.
//
// Every path checks what it is about to call or read (the record, the host
// table and the one function it uses, the handle entry) and answers "not
// available" instead of following a missing pointer.
#include <cstring>
#include <ctime>

#include "feature/frame/FrameImpl.h"
#include "feature/frame/KivFrameLog.h"
#include "platform/chi/ChiNodeUtils.h"
#include "platform/chi/ChiRecord.h"

namespace ZqCamera {

namespace {

// getTimestamp and getRealTimestamp both query this tag and read the first eight bytes of the
// answer as a signed 64-bit nanosecond count.
constexpr uint32_t kSensorTimestampTag        = 0x000E0010;
constexpr uint32_t kAnyMetadataPool           = 0xFFFFFFFFu;
constexpr const char* kCaptureMetadataSection = "com.zentavo.capture.metadata";

// What the frame hands the framework for a read: the host's value, or null
// when the host reported a failure or gave none.
void* Answer(const ChiOneTagQuery& query, CDKResult result)
{
    return const_cast<void*>(query.Answer(result).pData);
}

// Seconds are widened to 64 bits before the multiplication so that the product cannot overflow a
// narrower time_t. A reading of 2 s and 500 ns gives 2000000500. The zeroed timespec makes a
// failed clock read come out as 0 instead of stack garbage.
int64_t ClockNanoseconds(clockid_t clock)
{
    timespec now{};
    clock_gettime(clock, &now);
    return static_cast<int64_t>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

} // namespace

// Folds two cases into one null result, no record and a record without a host table. A caller that
// gets a non-null table may therefore dereference m_halMeta without testing it again.
const ChiNodeInterface* FrameImpl::NodeInterface() const
{
    return m_halMeta ? m_halMeta->pChiNodeInterface : nullptr;
}

void* FrameImpl::GetMetaData(unsigned int tag, ChiMetadataType type, unsigned int extra,
                             unsigned int cameraIndex, bool input)
{
    if (!m_halMeta) {
        KIV_FRAME_LOGE("%s m_halMeta is null", __func__);
        return nullptr;
    }
    const uint32_t tagId = (input && m_halMeta->skipInputMask == 0) ? (tag | ChiTagInputPoolFlag) : tag;
    ChiOneTagQuery query =
        ChiOneTagQuery::Read(m_halMeta->hChiSession, m_halMeta->requestId, tagId, type, extra);

    const std::vector<std::shared_ptr<KivMetadataHandle>>& handles = m_halMeta->metadataHandles;
    if (!handles.empty() && cameraIndex < handles.size()) {
        const std::shared_ptr<KivMetadataHandle>& entry = handles[cameraIndex];
        if (!entry || entry->hMetadata == nullptr || m_metadataOps.pGetMetadata == nullptr) {
            return nullptr;
        }
        return Answer(query, m_metadataOps.pGetMetadata(entry->hMetadata, query.Record(), kAnyMetadataPool));
    }
    const ChiNodeInterface* nodeInterface = m_halMeta->pChiNodeInterface;
    if (nodeInterface == nullptr || nodeInterface->pGetMetadata == nullptr) {
        KIV_FRAME_LOGE("%s pChiNodeInterface is null %p", __func__, static_cast<void*>(nullptr));
        return nullptr;
    }
    return Answer(query, nodeInterface->pGetMetadata(query.Record()));
}

void* FrameImpl::GetRealtimeMetaData(unsigned int tag, ChiMetadataType type, unsigned int extra)
{
    const ChiNodeInterface* nodeInterface = NodeInterface();
    if (nodeInterface == nullptr || nodeInterface->pGetMetadata == nullptr) {
        KIV_FRAME_LOGE("%s m_halMeta is null", __func__);
        return nullptr;
    }
    ChiOneTagQuery query =
        ChiOneTagQuery::Read(m_halMeta->hChiSession, m_halMeta->requestId, tag, type, extra);
    return Answer(query, nodeInterface->pGetMetadata(query.Record()));
}

void* FrameImpl::GetDataList(unsigned int tag, ChiMetadataType type, unsigned int extra, unsigned int)
{
    if (!m_halMeta) {
        KIV_FRAME_LOGE("%s m_halMeta is null", __func__);
        return nullptr;
    }
    const ChiNodeInterface* nodeInterface = m_halMeta->pChiNodeInterface;
    if (nodeInterface == nullptr || nodeInterface->pGetDataList == nullptr) {
        KIV_FRAME_LOGE("%s pChiNodeInterface is null %p", __func__, static_cast<void*>(nullptr));
        return nullptr;
    }
    ChiOneTagQuery query =
        ChiOneTagQuery::Read(m_halMeta->hChiSession, m_halMeta->requestId, tag, type, extra);
    return Answer(query, nodeInterface->pGetDataList(query.Record()));
}

void* FrameImpl::GetDynamicMetaByCamId(unsigned int tag, ChiMetadataType type, unsigned int extra,
                                       unsigned int cameraId)
{
    if (!m_halMeta) {
        KIV_FRAME_LOGE("%s m_halMeta is null", __func__);
        return nullptr;
    }
    const ChiNodeInterface* nodeInterface = m_halMeta->pChiNodeInterface;
    if (nodeInterface == nullptr || nodeInterface->pGetMetadataByCameraId == nullptr) {
        KIV_FRAME_LOGE("%s pChiNodeInterface is null %p", __func__, static_cast<void*>(nullptr));
        return nullptr;
    }
    ChiOneTagQuery query =
        ChiOneTagQuery::Read(m_halMeta->hChiSession, m_halMeta->requestId, tag, type, extra);
    return Answer(query, nodeInterface->pGetMetadataByCameraId(query.Record(), cameraId));
}

void* FrameImpl::GetPSMetaData(unsigned int tag, unsigned int value, unsigned int)
{
    if (!m_halMeta) {
        KIV_FRAME_LOGE("%s m_halMeta is null", __func__);
        return nullptr;
    }
    const ChiNodeInterface* nodeInterface = m_halMeta->pChiNodeInterface;
    if (nodeInterface == nullptr || nodeInterface->pGetPSMetadata == nullptr) {
        KIV_FRAME_LOGE("%s pChiNodeInterface is null %p", __func__, static_cast<void*>(nullptr));
        return nullptr;
    }
    ChiOneTagQuery query = ChiOneTagQuery::Read(m_halMeta->hChiSession, m_halMeta->requestId, tag, 0, 0);
    return Answer(query, nodeInterface->pGetPSMetadata(query.PortRecord(value)));
}

int FrameImpl::SetMetaData(unsigned int tag, void* data, unsigned int size)
{
    if (!m_halMeta) {
        KIV_FRAME_LOGE("%s m_halMeta is null", __func__);
        return CDKResultEInvalidPointer;
    }
    const ChiNodeInterface* nodeInterface = m_halMeta->pChiNodeInterface;
    if (nodeInterface == nullptr || nodeInterface->pSetMetadata == nullptr) {
        KIV_FRAME_LOGE("%s pChiNodeInterface is null %p", __func__, static_cast<void*>(nullptr));
        return CDKResultEInvalidPointer;
    }
    ChiOneTagQuery query =
        ChiOneTagQuery::Write(m_halMeta->hChiSession, m_halMeta->requestId, tag, data, size);
    return nodeInterface->pSetMetadata(query.Record());
}

// Writes through one camera's handle and not through the node table that SetMetaData uses. An
// index past the list, which includes every index when the list is empty, or an empty entry makes
// the call do nothing, and the caller gets no sign of it.
void FrameImpl::SetMetaTagValue(unsigned int tag, void const* value, unsigned int count, unsigned int typeId,
                                unsigned int index)
{
    KIV_FRAME_LOGD("%s: tagID = %d, typeId = %d", __func__, tag, typeId);
    if (!m_halMeta || m_halMeta->pfnSetTagValue == nullptr || index >= m_halMeta->metadataHandles.size()) {
        return;
    }
    // The copy keeps the descriptor alive for the call.
    std::shared_ptr<KivMetadataHandle> entry = m_halMeta->metadataHandles[index];
    if (entry) {
        m_halMeta->pfnSetTagValue(entry.get(), tag, value, count, typeId);
    }
}

// Fills only vendorTagBase; the component and tag names in info are the lookup key and must be set
// beforehand. A caller should also preset vendorTagBase, because several paths return without
// touching it.
void FrameImpl::GetVendorTagBase(ChiVendorTagBaseInfo* info)
{
    if (!m_halMeta) {
        KIV_FRAME_LOGE("%s m_halMeta is null", __func__);
        return;
    }
    if (info == nullptr) {
        return;
    }
    const ChiNodeInterface* nodeInterface = m_halMeta->pChiNodeInterface;
    if (nodeInterface != nullptr) {
        if (nodeInterface->pGetVendorTagBase != nullptr) {
            nodeInterface->pGetVendorTagBase(info);
        }
        return;
    }
    // Reached only when the record has no node table. The handles are not used for the lookup
    // itself; a non-empty list just shows that this is a handle-based request. Since location
    // starts at 0, a lookup that writes nothing stores 0 in vendorTagBase.
    if (!m_halMeta->metadataHandles.empty() && m_metadataOps.pQueryVendorTagLocation != nullptr) {
        uint32_t location = 0;
        m_metadataOps.pQueryVendorTagLocation(info->pComponentName, info->pTagName, &location);
        info->vendorTagBase = location;
    }
}

// Returns 0 when the record or the host function is missing, and also when the host writes
// nothing, so a caller cannot tell these cases from a reported id of 0 without the log.
unsigned int FrameImpl::GetCameraID()
{
    if (!m_halMeta) {
        KIV_FRAME_LOGE("%s m_halMeta is null", __func__);
        return 0;
    }
    const ChiNodeInterface* nodeInterface = m_halMeta->pChiNodeInterface;
    if (nodeInterface == nullptr || nodeInterface->pQueryCameraId == nullptr) {
        KIV_FRAME_LOGE("%s pChiNodeInterface is null %p", __func__, static_cast<void*>(nullptr));
        return 0;
    }
    uint32_t cameraId = 0;
    nodeInterface->pQueryCameraId(m_halMeta->hChiSession, &cameraId);
    return cameraId;
}

unsigned long FrameImpl::GetRequestID()
{
    if (!m_halMeta) {
        KIV_FRAME_LOGE("%s m_halMeta is null", __func__);
        return 0;
    }
    return m_halMeta->requestId;
}

void* FrameImpl::getMdBufferAddr(int* key, int index)
{
    // The order of the tests matters: the record is checked before its list is touched, and the
    // index range before the entry is read. A negative index is refused before the cast turns it
    // into a huge unsigned value. key only has to be non-null; its content is not read.
    if (key == nullptr || !m_halMeta || index < 0 ||
        static_cast<size_t>(index) >= m_halMeta->metadataHandles.size() ||
        !m_halMeta->metadataHandles[static_cast<size_t>(index)] ||
        m_halMeta->metadataHandles[static_cast<size_t>(index)]->pMetadataBuffer == nullptr) {
        KIV_FRAME_LOGE("getMdBufferAddr error");
        return nullptr;
    }
    return m_halMeta->metadataHandles[static_cast<size_t>(index)]->pMetadataBuffer;
}

void FrameImpl::DumpChiMetadata(const char* file, unsigned int index)
{
    // The placeholder is for the log line alone, as printing a null string with %s is undefined.
    // The dump function receives file exactly as it was passed in.
    KIV_FRAME_LOGI("chiMetadata filename = %s, index = %d", file != nullptr ? file : "(null)", index);
    if (!m_halMeta || m_halMeta->pfnDumpMetadata == nullptr || index >= m_halMeta->metadataHandles.size()) {
        return;
    }
    std::shared_ptr<KivMetadataHandle> entry = m_halMeta->metadataHandles[index];
    if (entry) {
        m_halMeta->pfnDumpMetadata(entry.get(), file);
    }
}

void FrameImpl::ReadChiMetadata(const char* file, unsigned int index)
{
    KIV_FRAME_LOGI("chiMetadata filename = %s, index = %d", file != nullptr ? file : "(null)", index);
    if (!m_halMeta || m_halMeta->pfnReadMetadata == nullptr || index >= m_halMeta->metadataHandles.size()) {
        return;
    }
    std::shared_ptr<KivMetadataHandle> entry = m_halMeta->metadataHandles[index];
    if (entry) {
        m_halMeta->pfnReadMetadata(entry.get(), file);
    }
}

// Returns the sensor timestamp in nanoseconds, or 0 when there is no metadata. A negative
// cameraIndex becomes a very large unsigned number, lies outside any handle list and is therefore
// answered by the node table.
long FrameImpl::getTimestamp(int cameraIndex)
{
    const void* data =
        GetMetaData(kSensorTimestampTag, ChiMetadataDynamic, 0, static_cast<unsigned>(cameraIndex), true);
    if (data == nullptr) {
        KIV_FRAME_LOGE("%s error !", __func__);
        return 0;
    }
    return ChiRecord::LoadAt<int64_t>(data, 0);
}

long FrameImpl::getRealTimestamp(int cameraIndex)
{
    const void* data =
        GetMetaData(kSensorTimestampTag, ChiMetadataDynamic, 0, static_cast<unsigned>(cameraIndex), true);
    if (data == nullptr) {
        KIV_FRAME_LOGE("%s error !", __func__);
        return 0;
    }
    const int64_t sensorTimestamp = ChiRecord::LoadAt<int64_t>(data, 0);
    // The sensor stamps on the boot-time base; move it onto the wall clock.
    const int64_t bootTime = ClockNanoseconds(CLOCK_BOOTTIME);
    // Both clocks are read back to back because the time between the two reads goes straight into
    // the result as an error. With a sensor stamp of 5 s, a boot clock of 8 s and a wall clock of
    // 1000 s the result is 997 s, the wall time three seconds ago.
    const int64_t realTime = ClockNanoseconds(CLOCK_REALTIME);
    return realTime + sensorTimestamp - bootTime;
}

// Works in two steps: GetVendorTagBase turns the section and tag name into a numeric tag, then
// GetMetaData fetches that tag for camera index 0 as an input query. The result points at untyped
// bytes, so each caller must know the width of its own tag.
void* FrameImpl::ReadCaptureTag(const char* tagName)
{
    ChiVendorTagBaseInfo info{};
    info.size           = sizeof(ChiVendorTagBaseInfo);
    info.vendorTagBase  = 0;
    info.pComponentName = kCaptureMetadataSection;
    info.pTagName       = tagName;
    GetVendorTagBase(&info);
    return GetMetaData(info.vendorTagBase, ChiMetadataDynamic, 0, 0, true);
}

unsigned long FrameImpl::GetTimeIndex(int)
{
    const void* data = ReadCaptureTag("timeIndex");
    if (data == nullptr) {
        KIV_FRAME_LOGE("%s error !", __func__);
        return 0;
    }
    return ChiRecord::LoadAt<uint64_t>(data, 0);
}

// Returns 0 on success and -1 on failure, in which case *logicalId keeps its old value. A null
// logicalId skips the metadata query altogether. The tag is read as a single unsigned byte, so the
// stored id lies between 0 and 255.
int FrameImpl::getBufferLogicalId(int* logicalId, int)
{
    const void* data = logicalId != nullptr ? ReadCaptureTag("previewCameraIndex") : nullptr;
    if (data == nullptr) {
        KIV_FRAME_LOGE("%s error !", __func__);
        return -1;
    }
    *logicalId = *static_cast<const uint8_t*>(data);
    return 0;
}

// Takes a snapshot from camera index 0 for GetCaptureTimestamp, which later returns it without
// another query. If the metadata is missing at this moment, 0 replaces whatever was stored before.
void FrameImpl::SetCaptureTimestamp()
{
    m_captureTimestamp = getTimestamp(0);
}

long FrameImpl::GetCaptureTimestamp()
{
    return m_captureTimestamp;
}

} // namespace ZqCamera
