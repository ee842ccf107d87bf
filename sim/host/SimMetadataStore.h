#pragma once
// The stand-in host's metadata: pools of tag values and the record of every
// read and every set-metadata call the node made.
//
// A value is kept under (pool, tag, number). The pool is the flag part of a
// tag id (ChiTagPoolMask): the plain id, 0x08000000 input settings,
// 0x04000000 usecase, 0x20000000 session and 0x70000000 static are five
// distinct pools, so a value set under one flag is never seen under another.
// The number is the request id or frame number the value belongs to; number
// 0 holds usecase-wide values, which answer reads of every number that has
// no value of its own. Values set for a camera (metadata by camera) and for
// a port (port-specific metadata) live in their own spaces.
//
// A read answers a pointer into the store. It stays valid until the value's
// number is released (ReleaseNumber, ReleaseNumbersThrough, Clear) or the store is destroyed; a
// value replaced in between stays allocated until then, so a node holding an
// old pointer never reads freed memory.
//
// Thread-safe: m_mutex guards every field.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <tuple>
#include <vector>

#include "platform/KivThreadSafety.h"
#include "platform/chi/Chi.h"

namespace KivSim {

class SimMetadataStore {
public:
    enum class ReadOp { GetMetadata, DataList, ByCamera, PortSpecific };

    struct ReadRecord {
        ReadOp op;
        CHIHANDLE session;
        uint32_t tag; // as asked, pool flag included
        uint64_t number;
        ChiMetadataType type; // 0 for port-specific reads
        uint32_t scope;       // camera id or port id, 0 otherwise
        uint32_t extra;       // the caller's extra argument (0 when none was passed)
        bool found;
    };

    struct PublishedTag {
        uint32_t tagId;
        uint64_t requestId;
        uint64_t count;             // elements, as the node gave them
        std::vector<uint8_t> bytes; // count * element size, copied during the call
        bool copied;                // false when the value was missing or too large to take
        uint32_t recordSize = 0;    // the tag-data record's size field as the node set it
    };

    struct SetMetadataCall {
        CHIHANDLE session;
        uint32_t tagCount;
        std::vector<PublishedTag> tags;
        uint32_t infoSize = 0; // the metadata-info record's size field as the node set it
    };

    // Largest value a set-metadata call may hand over; larger ones are
    // recorded without their bytes.
    static constexpr size_t kMaxValueBytes = 64u << 20;

    // `elementSize` answers the byte size of one element of a host tag id.
    explicit SimMetadataStore(std::function<size_t(uint32_t tagId)> elementSize);

    // Values set by tests and tools. `tag` may carry a pool flag.
    void Set(uint32_t tag, uint64_t number, const void* data, size_t bytes);
    template <typename T> void SetValue(uint32_t tag, uint64_t number, const T& value)
    {
        Set(tag, number, &value, sizeof(T));
    }
    template <typename T> void SetValues(uint32_t tag, uint64_t number, const std::vector<T>& values)
    {
        Set(tag, number, values.data(), values.size() * sizeof(T));
    }
    void SetForCamera(uint32_t cameraId, uint32_t tag, uint64_t number, const void* data, size_t bytes);
    void SetForPort(uint32_t portId, uint32_t tag, uint64_t number, const void* data, size_t bytes);
    void Erase(uint32_t tag, uint64_t number);
    void ReleaseNumber(uint64_t number); // every value of this number, in every space
    // Every value of the numbers 1 to `last`, in every space; the usecase-wide
    // values (number 0) stay. For a caller that drives requests in order and
    // knows the node holds no pointer into those requests any more.
    void ReleaseNumbersThrough(uint64_t last);
    // Frees the values that later ones replaced, keeping the current ones:
    // for a caller that knows no node still holds a pointer it read before
    // (a fuzz target between two inputs).
    void ReleaseReplaced();
    void Clear();

    // The bytes kept under exactly (tag, number), without the usecase-wide fallback.
    std::optional<std::vector<uint8_t>> Get(uint32_t tag, uint64_t number) const;

    // Whether a read of (tag, number) would find a value; not recorded as a read.
    bool Contains(uint32_t tag, uint64_t number) const;

    // What a read answers: the value and its length in bytes.
    struct Found {
        void* data    = nullptr;
        size_t length = 0;
    };

    // The host operations. `scope` is the camera id or port id.
    Found Read(ReadOp op, CHIHANDLE session, uint32_t scope, uint32_t tag, uint64_t number,
               ChiMetadataType type, uint32_t extra);
    CDKResult Write(const ChiMetadataInfo& info);

    std::vector<SetMetadataCall> SetMetadataCalls() const;
    std::vector<PublishedTag> Published(uint32_t tagId) const; // every value published under a tag, in order
    std::vector<ReadRecord> Reads() const;
    // Forgets the reads and set-metadata calls recorded so far: the recording
    // runs until its reader says it has taken what it needs, so that a long
    // session stays flat while a test still reads every record it scripted.
    void ClearRecords();

private:
    enum Space : uint32_t { kGeneral = 0, kCamera = 1, kPort = 2 };
    using Key = std::tuple<uint32_t /*space*/, uint32_t /*scope*/, uint32_t /*tag*/, uint64_t /*number*/>;

    struct Value {
        std::unique_ptr<uint8_t[]> data; // at least one byte, so a present value never reads as null
        size_t length = 0;
    };

    void Store(const Key& key, const void* data, size_t bytes) KIV_REQUIRES(m_mutex);
    const Value* Find(uint32_t space, uint32_t scope, uint32_t tag, uint64_t number) const
        KIV_REQUIRES(m_mutex);

    std::function<size_t(uint32_t)> m_elementSize;

    mutable KivMutex m_mutex;
    std::map<Key, std::unique_ptr<Value>> m_values KIV_GUARDED_BY(m_mutex);
    std::multimap<uint64_t, std::unique_ptr<Value>> m_replaced KIV_GUARDED_BY(m_mutex); // by number
    std::vector<SetMetadataCall> m_setCalls KIV_GUARDED_BY(m_mutex);
    std::vector<ReadRecord> m_reads KIV_GUARDED_BY(m_mutex);
};

} // namespace KivSim
