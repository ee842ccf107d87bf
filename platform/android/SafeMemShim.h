#pragma once
// memcpy_s and memset_s in code the sanitizers can see. Debian's libsafec is
// not instrumented, so a copy it makes past the end of a buffer goes
// unnoticed by ASan, and a copy racing with another thread by TSan. These
// two functions take the same decisions with the same result codes as
// libsafec (its order of checks included) and do the copying and filling
// with the plain memory functions, which both sanitizers intercept. Android.h
// routes memcpy_s and memset_s here in sanitizer builds; everywhere else the
// real library runs, as on the phone.
//
// Thread-safe: functions of their arguments only.
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>

extern "C" {
#include <safeclib/safe_mem_lib.h>
}

namespace KivSafeMem {

// What libsafec answers for a buffer the compiler knows to be smaller than
// the stated capacity or count.
constexpr errno_t kObjectTooSmall   = EOVERFLOW;
constexpr size_t kUnknownObjectSize = static_cast<size_t>(-1);

inline bool Overlap(const uint8_t* dest, rsize_t destsz, const uint8_t* src, rsize_t count)
{
    const uintptr_t d = reinterpret_cast<uintptr_t>(dest);
    const uintptr_t s = reinterpret_cast<uintptr_t>(src);
    return (d > s && d - s < count) || (s > d && s - d < destsz);
}

inline errno_t Copy(void* dest, rsize_t destsz, const void* src, rsize_t count,
                    size_t destObjectSize = kUnknownObjectSize, size_t srcObjectSize = kUnknownObjectSize)
{
    auto* d       = static_cast<uint8_t*>(dest);
    const auto* s = static_cast<const uint8_t*>(src);
    if (count == 0) {
        return 0;
    }
    if (d == nullptr) {
        return ESNULLP;
    }
    if (destsz == 0) {
        return ESZEROL;
    }
    if (destsz > RSIZE_MAX_MEM) {
        return ESLEMAX;
    }
    if (destObjectSize != kUnknownObjectSize && destsz > destObjectSize) {
        return kObjectTooSmall;
    }
    // From here on a violation clears the whole destination, as libsafec does.
    errno_t violation = 0;
    if (s == nullptr) {
        violation = ESNULLP;
    } else if (count > RSIZE_MAX_MEM) {
        violation = ESLEMAX;
    } else if (count > destsz) {
        violation = ESNOSPC;
    } else if (srcObjectSize != kUnknownObjectSize && count > srcObjectSize) {
        return kObjectTooSmall;
    } else if (Overlap(d, destsz, s, count)) {
        violation = ESOVRLP;
    }
    if (violation != 0) {
        std::memset(d, 0, destsz);
        return violation;
    }
    std::memmove(d, s, count);
    return 0;
}

inline errno_t Set(void* dest, rsize_t destsz, int value, rsize_t count,
                   size_t destObjectSize = kUnknownObjectSize)
{
    if (dest == nullptr) {
        return ESNULLP;
    }
    if (count == 0) {
        return 0;
    }
    if (destsz > RSIZE_MAX_MEM) {
        return ESLEMAX;
    }
    if (destObjectSize != kUnknownObjectSize && destsz > destObjectSize) {
        return kObjectTooSmall;
    }
    if (value > 255) {
        return ESLEMAX;
    }
    // A count beyond the capacity still fills the capacity.
    if (count > RSIZE_MAX_MEM) {
        std::memset(dest, value, destsz);
        return ESLEMAX;
    }
    if (count > destsz) {
        std::memset(dest, value, destsz);
        return ESNOSPC;
    }
    std::memset(dest, value, count);
    return 0;
}

} // namespace KivSafeMem
