#pragma once
// The one door to the Android pieces the node runs on: the log and the
// bounds-checked copies. On a build machine these are Debian's real liblog
// and libsafec, so what the node calls here is what it calls on the phone.
// Sanitizer builds (KIV_INSTRUMENTED_SAFE_MEM) take the copies through
// SafeMemShim.h instead, so that ASan and TSan see every byte they touch.
#include <android/log.h>

extern "C" {
#include <safeclib/safe_mem_lib.h>
}

#ifdef KIV_INSTRUMENTED_SAFE_MEM
#include "platform/android/SafeMemShim.h"
#undef memcpy_s
#undef memset_s
#define memcpy_s(dest, destsz, src, count) ::KivSafeMem::Copy(dest, destsz, src, count, BOS(dest), BOS(src))
#define memset_s(dest, destsz, value, count) ::KivSafeMem::Set(dest, destsz, value, count, BOS(dest))
#endif
