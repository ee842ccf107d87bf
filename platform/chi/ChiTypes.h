#pragma once
// Basic CHI host vocabulary shared by every record of the host contract:
// handles, result codes, metadata types and the pool flags of tag ids.
// All records of this contract are plain C layouts that the host and the
// node exchange by address; the static_asserts pin every byte position that
// either side relies on, so that a stand-in host and a device host agree.
#include <cstddef>
#include <cstdint>

// Opaque host or node handle (a session, a node object).
typedef void* CHIHANDLE;

// Result code of every host operation and node callback.
typedef int32_t CDKResult;

constexpr CDKResult CDKResultSuccess         = 0; // done as asked
constexpr CDKResult CDKResultEFailed         = 1; // general failure; also "not found" for tag lookups
constexpr CDKResult CDKResultEUnsupported    = 2; // operation not offered
constexpr CDKResult CDKResultEInvalidState   = 3; // the state needed for the call is missing
constexpr CDKResult CDKResultEInvalidArg     = 4; // an argument or record is malformed
constexpr CDKResult CDKResultEInvalidPointer = 5; // a required pointer or host operation is missing

// Which metadata a read addresses. Dynamic is the per-request result and
// setting metadata; static the camera's fixed capabilities.
typedef uint32_t ChiMetadataType;
constexpr ChiMetadataType ChiMetadataStatic  = 1;
constexpr ChiMetadataType ChiMetadataDynamic = 2;

// A host tag id may carry one pool selector in bits 26 to 30; the rest of
// the id names the tag. A plain id (no selector) reads the pipeline's own
// result pool.
constexpr uint32_t ChiTagPoolMask        = 0x7C000000u;
constexpr uint32_t ChiTagInputPoolFlag   = 0x08000000u; // the request's input settings
constexpr uint32_t ChiTagUsecasePoolFlag = 0x04000000u; // usecase-wide configuration of the session
constexpr uint32_t ChiTagSessionPoolFlag = 0x20000000u; // session parameters set before streaming
constexpr uint32_t ChiTagStaticPoolFlag  = 0x70000000u; // static camera capabilities

// Rectangle in unsigned pixels (frame dimensions, crop windows).
struct ChiRect {
    uint32_t left;
    uint32_t top;
    uint32_t width;
    uint32_t height;
};
static_assert(sizeof(ChiRect) == 16, "ChiRect is four 32-bit values");

// Rectangle as the region services compute with it: signed left and top, so
// that a region partly outside a frame keeps its true position.
struct CHIRectangle {
    int32_t left;
    int32_t top;
    int32_t width;
    int32_t height;
};
static_assert(sizeof(CHIRectangle) == 16, "CHIRectangle is four 32-bit values");
static_assert(offsetof(CHIRectangle, width) == 8, "CHIRectangle layout");
