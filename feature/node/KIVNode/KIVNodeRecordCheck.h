#pragma once
// Whether a host record is large enough for what the node reads from it. A
// record's size field states how many bytes the host filled; a field that
// ends beyond it is not the host's to give, whatever the struct declares.
//
// Thread-safe: reads only the record's size field.
#include <cstddef>
#include <cstdint>

namespace Kiv {
namespace Adapter {
namespace Node {

// True when `record` is not null and its size field covers bytes [0, end).
template <class R> bool RecordHolds(const R* record, size_t end)
{
    return record != nullptr && record->size >= end;
}

// Bytes up to and including the node session handle of a record: the first
// thing every per-node callback reads after the size.
template <class R> constexpr size_t SessionEnd()
{
    return offsetof(R, hNodeSession) + sizeof(R::hNodeSession);
}

// The record is there, holds its node session handle, and the handle is set.
template <class R> bool RecordHoldsSession(const R* record)
{
    return RecordHolds(record, SessionEnd<R>()) && record->hNodeSession != nullptr;
}

} // namespace Node
} // namespace Adapter
} // namespace Kiv
