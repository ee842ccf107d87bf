// The sanitizer builds' memcpy_s and memset_s against libsafec itself: the
// same result code and the same destination bytes for every kind of call,
// and, under ASan, a copy past the end of its buffer is caught.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/android/Android.h"
#include "platform/android/SafeMemShim.h"

namespace {

using KivSafeMem::kUnknownObjectSize;

// The first size above libsafec's limit, for the cases that must be refused because of the size
// alone.
constexpr size_t kHuge = RSIZE_MAX_MEM + 1;

// A 32-byte area: the destination starts at `destAt`, a source inside the
// area (for overlaps) at `srcAt`; a source outside it is a fixed pattern.
struct CopyCase {
    // Shown by SCOPED_TRACE when a check fails, as all cases run inside one test.
    const char* name;
    size_t destAt;
    bool nullDest;
    rsize_t destsz;
    enum { Outside, Inside, Null } src;
    size_t srcAt;
    rsize_t count;
    // The size of the object behind the pointer, as far as the caller knows it; U in the table
    // means it is not known.
    size_t destObjectSize;
    size_t srcObjectSize;
};

// Both areas start with the same filler byte, so any later difference comes from the calls, and a
// byte that was written stands out from one left alone.
struct Area {
    uint8_t bytes[32];
    Area() { std::memset(bytes, 0xAA, sizeof(bytes)); }
};

// The table holds no expected results: what libsafec returns and writes for the same arguments is
// the expectation. In the overlap cases the offsets decide. A destination at 8 with a source at 4
// and a count of 8 shares bytes 8 to 11, while 0 and 8 with a count of 8 only touch.
TEST(SafeMemShimTest, CopyAnswersAndWritesAsLibsafec)
{
    const size_t U                    = kUnknownObjectSize;
    const std::vector<CopyCase> cases = {
        {"copy", 0, false, 16, CopyCase::Outside, 0, 8, U, U},
        {"whole capacity", 4, false, 16, CopyCase::Outside, 0, 16, U, U},
        {"count 0", 0, false, 16, CopyCase::Outside, 0, 0, U, U},
        {"count 0 without a destination", 0, true, 16, CopyCase::Outside, 0, 0, U, U},
        {"no destination", 0, true, 16, CopyCase::Outside, 0, 4, U, U},
        {"capacity 0", 0, false, 0, CopyCase::Outside, 0, 4, U, U},
        {"capacity beyond the limit", 0, false, kHuge, CopyCase::Outside, 0, 4, U, U},
        {"no source", 0, false, 16, CopyCase::Null, 0, 4, U, U},
        {"count beyond the capacity", 0, false, 8, CopyCase::Outside, 0, 12, U, U},
        {"count beyond the limit", 0, false, 16, CopyCase::Outside, 0, kHuge, U, U},
        {"source inside the destination", 0, false, 16, CopyCase::Inside, 4, 8, U, U},
        {"destination inside the source", 8, false, 8, CopyCase::Inside, 4, 8, U, U},
        {"adjacent", 0, false, 8, CopyCase::Inside, 8, 8, U, U},
        {"same place", 0, false, 16, CopyCase::Inside, 0, 8, U, U},
        {"destination object smaller than the capacity", 0, false, 16, CopyCase::Outside, 0, 4, 8, U},
        {"source object smaller than the count", 0, false, 16, CopyCase::Outside, 0, 8, U, 4},
        {"small source object and count beyond the capacity", 0, false, 4, CopyCase::Outside, 0, 8, U, 2},
    };
    // Long enough for each count in the table except kHuge, the largest of the others being 16.
    const uint8_t outside[24] = {1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12,
                                 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24};
    for (const CopyCase& c : cases) {
        SCOPED_TRACE(c.name);
        Area shim;
        Area real;
        // Builds the pointers for one area at a time, so that an inside source lies in the same
        // area as its destination and the overlap is the same for both calls.
        auto args = [&](Area& area, void** dest, const void** src) {
            *dest = c.nullDest ? nullptr : area.bytes + c.destAt;
            *src  = c.src == CopyCase::Null     ? nullptr
                    : c.src == CopyCase::Inside ? area.bytes + c.srcAt
                                                : outside;
        };
        void* dest      = nullptr;
        const void* src = nullptr;
        args(shim, &dest, &src);
        const errno_t shimResult =
            KivSafeMem::Copy(dest, c.destsz, src, c.count, c.destObjectSize, c.srcObjectSize);
        args(real, &dest, &src);
        // Called by its underlying name, because memcpy_s itself leads to the shim in the
        // sanitizer builds and would compare the shim with itself.
        const errno_t realResult =
            _memcpy_s_chk(dest, c.destsz, src, c.count, c.destObjectSize, c.srcObjectSize);
        EXPECT_EQ(shimResult, realResult);
        // Compares all 32 bytes, so anything written outside the stated capacity, or on a refused
        // call, has to match as well.
        EXPECT_EQ(std::memcmp(shim.bytes, real.bytes, sizeof(shim.bytes)), 0);
    }
}

struct SetCase {
    const char* name;
    bool nullDest;
    rsize_t destsz;
    int value;
    rsize_t count;
    size_t destObjectSize;
};

// Works like the copy test, with the value as an extra input: 300 and -300 do not fit a byte, and
// one case breaks both the value and the capacity rule, so the order of the checks matters.
TEST(SafeMemShimTest, SetAnswersAndWritesAsLibsafec)
{
    const size_t U                   = kUnknownObjectSize;
    const std::vector<SetCase> cases = {
        {"fill", false, 16, 0x11, 8, U},
        {"count 0", false, 16, 0x11, 0, U},
        {"no destination", true, 16, 0x11, 4, U},
        {"no destination, count 0", true, 16, 0x11, 0, U},
        {"capacity 0", false, 0, 0x11, 4, U},
        {"capacity beyond the limit", false, kHuge, 0x11, 4, U},
        {"count beyond the capacity", false, 8, 0x11, 12, U},
        {"count beyond the limit", false, 16, 0x11, kHuge, U},
        {"value beyond a byte", false, 16, 300, 4, U},
        {"value beyond a byte, count beyond the capacity", false, 4, 300, 8, U},
        {"negative value", false, 16, -300, 4, U},
        {"destination object smaller than the capacity", false, 16, 0x11, 4, 8},
    };
    for (const SetCase& c : cases) {
        SCOPED_TRACE(c.name);
        Area shim;
        Area real;
        const errno_t shimResult =
            KivSafeMem::Set(c.nullDest ? nullptr : shim.bytes, c.destsz, c.value, c.count, c.destObjectSize);
        const errno_t realResult =
            _memset_s_chk(c.nullDest ? nullptr : real.bytes, c.destsz, c.value, c.count, c.destObjectSize);
        EXPECT_EQ(shimResult, realResult);
        EXPECT_EQ(std::memcmp(shim.bytes, real.bytes, sizeof(shim.bytes)), 0);
    }
}

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
// The two conditions are nested because a compiler without __has_feature could not parse its use
// in a joint condition. Such a compiler leaves the macro undefined, and the death test is skipped.
#define KIV_TEST_ASAN 1
#endif
#endif

// A capacity that claims more than the buffer holds: libsafec would write
// past the end unseen; memcpy_s as the node calls it goes through the shim,
// and ASan stops the copy.
TEST(SafeMemShimDeathTest, ACopyPastTheEndOfItsBufferIsCaughtUnderAsan)
{
#ifndef KIV_TEST_ASAN
    GTEST_SKIP() << "needs the asan preset";
#else
    // 32 bytes go into a buffer of 16 whose capacity is given as 64. The count passes the capacity
    // check, so only ASan can notice the 16 bytes too many.
    const std::vector<uint8_t> source(32, 7);
    // The copy runs in a child process, which ASan ends. The buffer is a vector, so its bytes lie
    // on the heap and the report carries the name expected below.
    EXPECT_DEATH(
        {
            std::vector<uint8_t> small(16);
            (void)memcpy_s(small.data(), 64, source.data(), source.size());
        },
        "heap-buffer-overflow");
#endif
}

} // namespace
