#include "feature/node/KIVNode/HostSession.h"

#include "feature/node/KIVNode/KIVNodeLog.h"

namespace Kiv {
namespace Adapter {
namespace Node {
namespace {

constexpr uint64_t kResolved = uint64_t{1} << 63;
// A tag's id without the pool it was read from.
constexpr uint32_t kPoolFlags =
    ChiTagInputPoolFlag | ChiTagUsecasePoolFlag | ChiTagSessionPoolFlag | ChiTagStaticPoolFlag;

// The reads of the request this thread serves, if it serves one.
thread_local RequestReads* t_requestReads = nullptr;

} // namespace

const void* RequireCount(const ChiTagValue& value, uint32_t tagId, uint64_t minCount)
{
    if (value.pData == nullptr) {
        return nullptr;
    }
    if (value.count < minCount) {
        KIV_LOG_WARN("tag 0x%x holds %llu values, %llu needed; read as no value", tagId,
                     static_cast<unsigned long long>(value.count), static_cast<unsigned long long>(minCount));
        return nullptr;
    }
    return value.pData;
}

ChiTagData MakeTagData(uint64_t requestId, const void* values, uint64_t count)
{
    ChiTagData data{};
    data.size      = sizeof(ChiTagData);
    data.requestId = requestId;
    data.pData     = const_cast<void*>(values);
    data.dataSize  = count;
    return data;
}

const ChiNodeInterface* HostSession::Table() const
{
    static const ChiNodeInterface kNoOperations{};
    return m_table != nullptr ? m_table : &kNoOperations;
}

const HostSession& HostSession::Unbound()
{
    static const HostSession kUnbound;
    return kUnbound;
}

void HostSession::Bind(const ChiNodeInterface* table, CHIHANDLE session)
{
    m_table   = table;
    m_session = session;
    for (std::atomic<uint64_t>& slot : m_ids) {
        slot.store(0, std::memory_order_relaxed);
    }
}

CDKResult HostSession::Lookup(HostTag tag, uint32_t* tagId) const
{
    std::atomic<uint64_t>& slot = m_ids[static_cast<size_t>(tag)];
    uint64_t known              = slot.load(std::memory_order_acquire);
    if (known == 0) {
        uint32_t id             = 0;
        const HostTagName& name = NameOf(tag);
        const CDKResult result  = ChiNodeUtils::GetVendorTagBase(Table(), name.section, name.tag, &id);
        known = kResolved | (static_cast<uint64_t>(static_cast<uint32_t>(result) & 0x7fffffffu) << 32) | id;
        slot.store(known, std::memory_order_release);
    }
    if (tagId != nullptr) {
        *tagId = static_cast<uint32_t>(known);
    }
    return static_cast<CDKResult>((known & ~kResolved) >> 32);
}

RequestReads::RequestReads(const HostSession& session) : m_session(session), m_outer(t_requestReads)
{
    t_requestReads = this;
}

RequestReads::~RequestReads()
{
    t_requestReads = m_outer;
}

uint64_t RequestReads::TagBit(uint32_t flaggedTag)
{
    const uint32_t tag = flaggedTag & ~kPoolFlags;
    return uint64_t{1} << ((tag ^ (tag >> 16)) & 63);
}

bool RequestReads::Find(HostRead how, uint64_t number, uint32_t flaggedTag, ChiTagValue* value) const
{
    if ((m_tagBits & TagBit(flaggedTag)) == 0) {
        return false;
    }
    for (size_t i = 0; i < m_count; ++i) {
        const Entry& entry = m_entries[i];
        if (entry.flaggedTag == flaggedTag && entry.number == number && entry.how == how) {
            value->pData = entry.data;
            value->count = entry.count;
            return true;
        }
    }
    return false;
}

void RequestReads::Keep(HostRead how, uint64_t number, uint32_t flaggedTag, const ChiTagValue& value)
{
    if (m_count < kCapacity) {
        m_entries[m_count++] = Entry{how, flaggedTag, number, value.pData, value.count};
        m_tagBits |= TagBit(flaggedTag);
    }
}

void RequestReads::Forget(uint32_t tagCount, const uint32_t* tagIds)
{
    for (uint32_t t = 0; t < tagCount && tagIds != nullptr; ++t) {
        if ((m_tagBits & TagBit(tagIds[t])) == 0) {
            continue;
        }
        size_t kept = 0;
        for (size_t i = 0; i < m_count; ++i) {
            if ((m_entries[i].flaggedTag & ~kPoolFlags) != (tagIds[t] & ~kPoolFlags)) {
                m_entries[kept++] = m_entries[i];
            }
        }
        m_count = kept;
    }
}

ChiTagValue HostSession::Fetch(HostRead how, uint64_t number, uint32_t flaggedTag) const
{
    RequestReads* reads =
        t_requestReads != nullptr && &t_requestReads->m_session == this ? t_requestReads : nullptr;
    if (reads != nullptr) {
        ChiTagValue known;
        if (reads->Find(how, number, flaggedTag, &known)) {
            return known;
        }
    }
    const ChiTagValue value = FetchFromHost(how, number, flaggedTag);
    if (reads != nullptr) {
        reads->Keep(how, number, flaggedTag, value);
    }
    return value;
}

ChiTagValue HostSession::FetchFromHost(HostRead how, uint64_t number, uint32_t flaggedTag) const
{
    switch (how) {
    case HostRead::kDataList:
        return ChiNodeUtils::GetDataList(number, flaggedTag, ChiMetadataDynamic, Table(), m_session, 0);
    case HostRead::kStaticMetadata:
        return ChiNodeUtils::GetMetaData(number, flaggedTag, ChiMetadataStatic, Table(), m_session, 0);
    case HostRead::kPortMetadata:
        return ChiNodeUtils::GetPSMetaData(number, flaggedTag, 0, Table(), m_session);
    case HostRead::kMetadata:
        break;
    }
    return ChiNodeUtils::GetMetaData(number, flaggedTag, ChiMetadataDynamic, Table(), m_session, 0);
}

CDKResult HostSession::SetMetadata(uint32_t tagCount, uint32_t* tagIds, ChiTagData* tagData) const
{
    if (Table()->pSetMetadata == nullptr) {
        return CDKResultEInvalidPointer;
    }
    if (t_requestReads != nullptr && &t_requestReads->m_session == this) {
        t_requestReads->Forget(tagCount, tagIds);
    }
    ChiMetadataInfo info{};
    info.size        = sizeof(info);
    info.hChiSession = m_session;
    info.tagNum      = tagCount;
    info.pTagList    = tagIds;
    info.pTagData    = tagData;
    return Table()->pSetMetadata(&info);
}

CDKResult HostSession::PublishTag(uint64_t requestId, uint32_t tagId, const void* values,
                                  uint64_t count) const
{
    ChiTagData data = MakeTagData(requestId, values, count);
    return SetMetadata(1, &tagId, &data);
}

} // namespace Node
} // namespace Adapter
} // namespace Kiv
