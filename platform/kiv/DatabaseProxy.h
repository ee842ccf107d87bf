#pragma once
// The framework's per-camera database: a key/value store through which the
// node tells the framework about the request and reads framework settings.
#include <cstdint>

namespace QvKiv {

// Thread-safe. Keys are the framework's own numbers or inner tag ids.
class IDatabaseProxy {
public:
    virtual ~IDatabaseProxy() = default;
    // Each write replaces whatever the key held; true when stored.
    virtual bool SetInt32(uint32_t key, int32_t value)   = 0;
    virtual bool SetUint32(uint32_t key, uint32_t value) = 0;
    // widthHeight points at two 32-bit values, width first.
    virtual bool SetDimension(uint32_t key, const uint32_t* widthHeight) = 0;
    // Reads the first byte of the key's value into *value; false, with
    // *value untouched, when the key is not present or value is null.
    virtual bool GetByte(uint32_t key, uint8_t* value) = 0;
};

} // namespace QvKiv
