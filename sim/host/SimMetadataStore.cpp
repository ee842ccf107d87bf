#include "sim/host/SimMetadataStore.h"

#include <cstring>

#include "sim/framework/SimCallClock.h"

namespace KivSim {

SimMetadataStore::SimMetadataStore(std::function<size_t(uint32_t tagId)> elementSize)
    : m_elementSize(std::move(elementSize))
{
}

void SimMetadataStore::Store(const Key& key, const void* data, size_t bytes)
{
    // The new copy is finished before the map changes, so the source may even be the value being
    // replaced.
    auto value    = std::make_unique<Value>();
    value->data   = std::make_unique<uint8_t[]>(bytes == 0 ? 1 : bytes);
    // An empty value keeps length 0, so Get answers an empty vector for it and not nullopt.
    value->length = bytes;
    if (bytes != 0) {
        std::memcpy(value->data.get(), data, bytes);
    }
    auto found = m_values.find(key);
    if (found == m_values.end()) {
        m_values.emplace(key, std::move(value));
        return;
    }
    // Filed under the number of the key, so ReleaseNumber finds it; one number can collect several
    // replaced values.
    m_replaced.emplace(std::get<3>(key), std::move(found->second));
    found->second = std::move(value);
}

void SimMetadataStore::Set(uint32_t tag, uint64_t number, const void* data, size_t bytes)
{
    SimLock lock(m_mutex);
    Store(Key{kGeneral, 0, tag, number}, data, bytes);
}

void SimMetadataStore::SetForCamera(uint32_t cameraId, uint32_t tag, uint64_t number, const void* data,
                                    size_t bytes)
{
    SimLock lock(m_mutex);
    Store(Key{kCamera, cameraId, tag, number}, data, bytes);
}

void SimMetadataStore::SetForPort(uint32_t portId, uint32_t tag, uint64_t number, const void* data,
                                  size_t bytes)
{
    SimLock lock(m_mutex);
    Store(Key{kPort, portId, tag, number}, data, bytes);
}

void SimMetadataStore::Erase(uint32_t tag, uint64_t number)
{
    SimLock lock(m_mutex);
    auto found = m_values.find(Key{kGeneral, 0, tag, number});
    if (found != m_values.end()) {
        // Readers may still hold the pointer until the number is released.
        m_replaced.emplace(number, std::move(found->second));
        m_values.erase(found);
    }
}

void SimMetadataStore::ReleaseNumber(uint64_t number)
{
    SimLock lock(m_mutex);
    for (auto it = m_values.begin(); it != m_values.end();) {
        it = (std::get<3>(it->first) == number) ? m_values.erase(it) : std::next(it);
    }
    m_replaced.erase(number);
}

void SimMetadataStore::ReleaseNumbersThrough(uint64_t last)
{
    SimLock lock(m_mutex);
    auto released = [last](uint64_t number) { return number != 0 && number <= last; };
    for (auto it = m_values.begin(); it != m_values.end();) {
        it = released(std::get<3>(it->first)) ? m_values.erase(it) : std::next(it);
    }
    m_replaced.erase(m_replaced.upper_bound(0), m_replaced.upper_bound(last));
}

void SimMetadataStore::ReleaseReplaced()
{
    SimLock lock(m_mutex);
    m_replaced.clear();
}

void SimMetadataStore::Clear()
{
    SimLock lock(m_mutex);
    m_values.clear();
    m_replaced.clear();
}

std::optional<std::vector<uint8_t>> SimMetadataStore::Get(uint32_t tag, uint64_t number) const
{
    SimLock lock(m_mutex);
    auto found = m_values.find(Key{kGeneral, 0, tag, number});
    if (found == m_values.end()) {
        return std::nullopt;
    }
    const Value& value = *found->second;
    return std::vector<uint8_t>(value.data.get(), value.data.get() + value.length);
}

const SimMetadataStore::Value* SimMetadataStore::Find(uint32_t space, uint32_t scope, uint32_t tag,
                                                      uint64_t number) const
{
    auto found = m_values.find(Key{space, scope, tag, number});
    if (found == m_values.end() && number != 0) {
        found = m_values.find(Key{space, scope, tag, 0});
    }
    return found == m_values.end() ? nullptr : found->second.get();
}

bool SimMetadataStore::Contains(uint32_t tag, uint64_t number) const
{
    SimLock lock(m_mutex);
    return Find(kGeneral, 0, tag, number) != nullptr;
}

SimMetadataStore::Found SimMetadataStore::Read(ReadOp op, CHIHANDLE session, uint32_t scope, uint32_t tag,
                                               uint64_t number, ChiMetadataType type, uint32_t extra)
{
    SimLock lock(m_mutex);
    uint32_t space = kGeneral;
    if (op == ReadOp::ByCamera) {
        space = kCamera;
    } else if (op == ReadOp::PortSpecific) {
        space = kPort;
    }
    const Value* value = Find(space, space == kGeneral ? 0 : scope, tag, number);
    m_reads.push_back({op, session, tag, number, type, scope, extra, value != nullptr});
    if (value == nullptr) {
        return {};
    }
    return {value->data.get(), value->length};
}

CDKResult SimMetadataStore::Write(const ChiMetadataInfo& info)
{
    if (info.tagNum != 0 && (info.pTagList == nullptr || info.pTagData == nullptr)) {
        return CDKResultEInvalidPointer;
    }
    SetMetadataCall call{info.hChiSession, info.tagNum, {}, info.size};
    for (uint32_t i = 0; i < info.tagNum; ++i) {
        const ChiTagData& data = info.pTagData[i];
        PublishedTag tag{info.pTagList[i], data.requestId, data.dataSize, {}, false, data.size};
        size_t elementSize = m_elementSize ? m_elementSize(tag.tagId & ~ChiTagPoolMask) : 1;
        elementSize        = elementSize == 0 ? 1 : elementSize;
        const bool fits    = data.dataSize <= kMaxValueBytes / elementSize;
        if (data.pData != nullptr && fits) {
            const size_t bytes   = static_cast<size_t>(data.dataSize) * elementSize;
            const uint8_t* begin = static_cast<const uint8_t*>(data.pData);
            tag.bytes.assign(begin, begin + bytes);
            tag.copied = true;
        }
        call.tags.push_back(std::move(tag));
    }
    SimLock lock(m_mutex);
    for (const PublishedTag& tag : call.tags) {
        if (tag.copied) {
            Store(Key{kGeneral, 0, tag.tagId, tag.requestId}, tag.bytes.data(), tag.bytes.size());
        }
    }
    m_setCalls.push_back(std::move(call));
    return CDKResultSuccess;
}

std::vector<SimMetadataStore::SetMetadataCall> SimMetadataStore::SetMetadataCalls() const
{
    SimLock lock(m_mutex);
    return m_setCalls;
}

std::vector<SimMetadataStore::PublishedTag> SimMetadataStore::Published(uint32_t tagId) const
{
    SimLock lock(m_mutex);
    std::vector<PublishedTag> result;
    for (const SetMetadataCall& call : m_setCalls) {
        for (const PublishedTag& tag : call.tags) {
            if (tag.tagId == tagId) {
                result.push_back(tag);
            }
        }
    }
    return result;
}

std::vector<SimMetadataStore::ReadRecord> SimMetadataStore::Reads() const
{
    SimLock lock(m_mutex);
    return m_reads;
}

void SimMetadataStore::ClearRecords()
{
    SimLock lock(m_mutex);
    m_setCalls.clear();
    m_reads.clear();
}

} // namespace KivSim
