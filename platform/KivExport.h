#pragma once
// The node is built with hidden visibility; only what carries this mark is
// part of the library's binary interface (ChiNodeEntry and the thread pool).
#define KIV_EXPORT __attribute__((visibility("default")))
