#pragma once
// HostSession: how one node reaches its host. It holds the host's function
// table and the node's session handle, asks the host for each vendor-tag id
// once, reads host values through the one sized read, and builds the one
// set-metadata record. The node and its region service share it.
//
// Thread-safe: bound once in the node's creation, before any other thread
// knows the node; afterwards only the id slots change, each an atomic that
// the first lookup fills (two racing lookups get the same answer from the
// host, so either may win).
//
// A value is used only when the host holds as many elements as the reader
// takes from it; a shorter one counts as no value and is reported with its
// tag, so a host that publishes a truncated value is seen in the log rather
// than over-read.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "feature/node/KIVNode/HostTag.h"
#include "platform/chi/Chi.h"
#include "platform/chi/ChiNodeUtils.h"
#include "platform/chi/ChiRecord.h"

namespace Kiv {
namespace Adapter {
namespace Node {

// The value when it holds at least `minCount` elements, else null; a value
// that is present but shorter logs a WARN naming the tag.
const void* RequireCount(const ChiTagValue& value, uint32_t tagId, uint64_t minCount);

// Which of the host's read operations answers a read.
enum class HostRead : uint8_t {
    kMetadata,       // get-metadata: the request's own values
    kStaticMetadata, // get-metadata of the static values
    kDataList,       // data list: what the pipeline gathered for the request
    kPortMetadata,   // port-specific values
};

class HostSession {
public:
    HostSession()                              = default;
    HostSession(const HostSession&)            = delete;
    HostSession& operator=(const HostSession&) = delete;

    // Before any other thread knows the owner: the table lives as long as
    // the library, the handle as long as the node.
    void Bind(const ChiNodeInterface* table, CHIHANDLE session);

    // A session not bound yet offers no host operation at all.
    const ChiNodeInterface* Table() const;
    CHIHANDLE Handle() const { return m_session; }
    // The table as Bind was given it, null included.
    const ChiNodeInterface* GivenTable() const { return m_table; }
    bool Bound() const { return m_table != nullptr && m_session != nullptr; }
    // What a part uses before its node binds it: no operations, no session.
    static const HostSession& Unbound();

    // Host id of a named tag, asked of the host on first use only; 0 means
    // *tagId is valid. A host without the lookup operation answers
    // CDKResultEInvalidPointer.
    CDKResult Lookup(HostTag tag, uint32_t* tagId) const;

    // Value of `flaggedTag` (a host id with its pool flag) for `number`, with
    // the element count the host reported; asked of the host once per request
    // on the thread that serves it (RequestReads).
    ChiTagValue Fetch(HostRead how, uint64_t number, uint32_t flaggedTag) const;

    // Fetch followed by RequireCount.
    const void* ReadList(HostRead how, uint64_t number, uint32_t flaggedTag, uint64_t minCount) const
    {
        return RequireCount(Fetch(how, number, flaggedTag), flaggedTag, minCount);
    }

    // The first element, loaded whatever the host's alignment.
    template <class T> std::optional<T> ReadOne(HostRead how, uint64_t number, uint32_t flaggedTag) const
    {
        const void* value = ReadList(how, number, flaggedTag, 1);
        if (value == nullptr) {
            return std::nullopt;
        }
        return ChiRecord::LoadAt<T>(value, 0);
    }

    // One set-metadata call of `tagCount` tags; a host without the operation
    // gets none and the answer is CDKResultEInvalidPointer.
    CDKResult SetMetadata(uint32_t tagCount, uint32_t* tagIds, ChiTagData* tagData) const;
    // One tag's values for `requestId`, through SetMetadata.
    CDKResult PublishTag(uint64_t requestId, uint32_t tagId, const void* values, uint64_t count) const;

private:
    ChiTagValue FetchFromHost(HostRead how, uint64_t number, uint32_t flaggedTag) const;

    const ChiNodeInterface* m_table = nullptr;
    CHIHANDLE m_session             = nullptr;
    // Per tag: 0 until the host answered, then kResolved | result << 32 | id.
    mutable std::atomic<uint64_t> m_ids[static_cast<size_t>(HostTag::kCount)] = {};
};

// The host values one request has read, kept while its host call lasts on
// the thread that serves it: within a request the host's values do not
// change, so a second read of the same value is answered from here, and
// every step still applies its own size rule and logs as it always did.
// What the node itself writes in the meantime is read again.
//
// Thread-bound: made on the request thread, which alone reads through it;
// reads of other threads (the framework's) go to the host.
class RequestReads {
public:
    explicit RequestReads(const HostSession& session);
    ~RequestReads();
    RequestReads(const RequestReads&)            = delete;
    RequestReads& operator=(const RequestReads&) = delete;

private:
    friend class HostSession;
    // Plain fields, so that the table is not cleared for every request: only
    // the first m_count entries are ever read.
    struct Entry {
        HostRead how;
        uint32_t flaggedTag;
        uint64_t number;
        const void* data;
        uint64_t count;
    };
    // More distinct values than any request reads; beyond it reads go to the host.
    static constexpr size_t kCapacity = 64;

    // One bit per tag id (its pool flags left out) that may be in the table:
    // most reads of a new value and most of the node's own writes concern a
    // tag that is not, and are answered without looking through it.
    static uint64_t TagBit(uint32_t flaggedTag);

    bool Find(HostRead how, uint64_t number, uint32_t flaggedTag, ChiTagValue* value) const;
    void Keep(HostRead how, uint64_t number, uint32_t flaggedTag, const ChiTagValue& value);
    void Forget(uint32_t tagCount, const uint32_t* tagIds);

    const HostSession& m_session;
    RequestReads* m_outer;
    size_t m_count     = 0;
    uint64_t m_tagBits = 0;
    Entry m_entries[kCapacity];
};

// A tag data record of `count` values for `requestId`, pointing at `values`.
ChiTagData MakeTagData(uint64_t requestId, const void* values, uint64_t count);

} // namespace Node
} // namespace Adapter
} // namespace Kiv
