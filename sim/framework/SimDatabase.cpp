/*
 * Keeps a keyed store of raw bytes and a log of the typed writes to it. The typed setters go
 * through Store, which updates both; SetBytes and Erase change the values alone. The typed readers
 * decode a copy taken by Bytes. No type is kept with a value, so a reader must know how its key
 * was written.
 */
#include <cstring>

#include "sim/framework/SimCallClock.h"
#include "sim/framework/SimFramework.h"
#include "sim/framework/SimState.h"
#include "sim/framework/SimTimeline.h"

namespace KivSim {

bool SimDatabase::Store(uint32_t key, Kind kind, const void* data, size_t size)
{
    KIVSIM_TIMED_CALL();
    KIVSIM_NOTE_FRAMEWORK("framework.db.%s key=0x%x",
                          kind == Kind::Int32    ? "SetInt32"
                          : kind == Kind::Uint32 ? "SetUint32"
                                                 : "SetDimension",
                          key);
    std::vector<uint8_t> bytes(size);
    std::memcpy(bytes.data(), data, size);
    SimLock lock(m_mutex);
    // Copied here and moved into the log afterwards; in the other order the store would receive a
    // moved-from vector.
    m_values[key] = bytes;
    m_writes.push_back(Write{key, kind, std::move(bytes)});
    return true;
}

bool SimDatabase::SetInt32(uint32_t key, int32_t value)
{
    return Store(key, Kind::Int32, &value, sizeof(value));
}

bool SimDatabase::SetUint32(uint32_t key, uint32_t value)
{
    return Store(key, Kind::Uint32, &value, sizeof(value));
}

bool SimDatabase::SetDimension(uint32_t key, const uint32_t* widthHeight)
{
    if (widthHeight == nullptr) {
        return false;
    }
    return Store(key, Kind::Dimension, widthHeight, 2 * sizeof(uint32_t));
}

bool SimDatabase::GetByte(uint32_t key, uint8_t* value)
{
    if (value == nullptr) {
        return false;
    }
    KIVSIM_TIMED_CALL();
    KIVSIM_NOTE_FRAMEWORK("framework.db.GetByte key=0x%x", key);
    SimLock lock(m_mutex);
    auto it = m_values.find(key);
    // Whatever wrote the key, its first byte in memory is the answer: an int32 of 300 (0x0000012c)
    // reads as 0x2c, or 44, on a little-endian machine. A key that holds no bytes counts as
    // missing.
    if (it == m_values.end() || it->second.empty()) {
        return false;
    }
    *value = it->second.front();
    return true;
}

void SimDatabase::SetBytes(uint32_t key, std::vector<uint8_t> bytes)
{
    SimLock lock(m_mutex);
    m_values[key] = std::move(bytes);
}

void SimDatabase::Erase(uint32_t key)
{
    SimLock lock(m_mutex);
    m_values.erase(key);
}

bool SimDatabase::Has(uint32_t key) const
{
    SimLock lock(m_mutex);
    return m_values.count(key) != 0;
}

std::optional<std::vector<uint8_t>> SimDatabase::Bytes(uint32_t key) const
{
    SimLock lock(m_mutex);
    auto it = m_values.find(key);
    if (it == m_values.end()) {
        return std::nullopt;
    }
    return it->second;
}

std::optional<uint32_t> SimDatabase::Uint32(uint32_t key) const
{
    std::optional<std::vector<uint8_t>> bytes = Bytes(key);
    // Fewer than four bytes give nothing; of a longer value the first four are used, so a
    // dimension read this way yields its width.
    if (!bytes || bytes->size() < sizeof(uint32_t)) {
        return std::nullopt;
    }
    uint32_t value = 0;
    std::memcpy(&value, bytes->data(), sizeof(value));
    return value;
}

std::optional<int32_t> SimDatabase::Int32(uint32_t key) const
{
    std::optional<uint32_t> value = Uint32(key);
    if (!value) {
        return std::nullopt;
    }
    // The same four bytes taken as signed: 0xffffffff gives -1.
    return static_cast<int32_t>(*value);
}

std::optional<std::pair<uint32_t, uint32_t>> SimDatabase::Dimension(uint32_t key) const
{
    std::optional<std::vector<uint8_t>> bytes = Bytes(key);
    // Both numbers must be there: the four bytes stored by SetInt32 or SetUint32 give nothing
    // here.
    if (!bytes || bytes->size() < 2 * sizeof(uint32_t)) {
        return std::nullopt;
    }
    uint32_t pair[2] = {0, 0};
    std::memcpy(pair, bytes->data(), sizeof(pair));
    return std::make_pair(pair[0], pair[1]);
}

std::vector<SimDatabase::Write> SimDatabase::Writes() const
{
    SimLock lock(m_mutex);
    return m_writes;
}

void SimDatabase::Clear()
{
    SimLock lock(m_mutex);
    m_values.clear();
    m_writes.clear();
}

// The values stay, so Writes() then lists just what is stored from here on.
void SimDatabase::ClearWrites()
{
    SimLock lock(m_mutex);
    m_writes.clear();
}

} // namespace KivSim
