#pragma once
// The node is compiled with hidden visibility. Everything of the imaging
// framework and camera-buffer library that node code calls by symbol must be
// marked with this, or the node cannot link against the framework library.
// Pure interfaces reached only through their virtual tables need no mark.
#define KIVFW_API __attribute__((visibility("default")))
