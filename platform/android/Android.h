#pragma once
// The one door to the Android pieces the node runs on: the log and the
// bounds-checked copies. On a build machine these are Debian's real liblog
// and libsafec, so what the node calls here is what it calls on the phone.
#include <android/log.h>

extern "C" {
#include <safeclib/safe_mem_lib.h>
}
