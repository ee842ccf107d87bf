#pragma once
// Function tables of the CHI host that reach the node through the imaging
// framework rather than through the node interface: the context operations
// with their tag operations, and the metadata operations a frame uses for
// per-camera metadata handles. Only the entries the node calls have a role;
// the rest are kept as reserved slots so that the used ones stay in place.
#include <cstdint>

#include "platform/chi/ChiMetadata.h"

namespace Kiv {
namespace Adapter {
namespace Common {

using ChiReservedOp = void (*)();

// Answers where the host keeps a vendor tag: sets *tagLocation to the host
// tag id of (section, tag). 0 when found; otherwise *tagLocation is untouched.
using PFNCHIQUERYVENDORTAGLOCATION = int32_t (*)(const char* sectionName, const char* tagName,
                                                 uint32_t* tagLocation);

struct ChiTagOps {
    PFNCHIQUERYVENDORTAGLOCATION pQueryVendorTagLocation; // first entry
    ChiReservedOp reserved[7];
};

struct ChiContextOps {
    uint32_t size; // set by the entry: sizeof(ChiContextOps)
    uint32_t majorVersion;
    uint32_t minorVersion;
    uint32_t reserved0;
    ChiReservedOp reserved1[6];
    void (*pTagOps)(ChiTagOps* tagOps); // fills the tag-operations table
    ChiReservedOp reserved2[9];
};
static_assert(sizeof(ChiTagOps) == 64, "tag operations are eight entries");
static_assert(sizeof(ChiContextOps) == 144, "context operations layout");

// Fills the caller's context-operations table.
using PFNCHICONTEXTENTRY = void (*)(ChiContextOps* contextOps);

// Reads the tags of pMetadataInfo through a metadata handle: hMetadata is
// the host's handle, and each tag-data record of the query receives its
// value pointer (null when the handle has no value). flags is 0xFFFFFFFF for
// "any pool". 0 when every tag was found.
using PFNCHIGETMETADATABYHANDLE = int32_t (*)(void* hMetadata, ChiMetadataInfo* pMetadataInfo,
                                              uint32_t flags);

// Entry positions are counted from 0 and fixed: 4 and 8 are the ones frames call.
struct ChiMetadataOps {
    ChiReservedOp reserved0[4];
    PFNCHIQUERYVENDORTAGLOCATION pQueryVendorTagLocation; // entry 4
    ChiReservedOp reserved1[3];
    PFNCHIGETMETADATABYHANDLE pGetMetadata; // entry 8
    ChiReservedOp reserved2[7];
};
static_assert(sizeof(ChiMetadataOps) == 16 * sizeof(void*), "sixteen entries");

// Fills the caller's metadata-operations table.
using PFNKIVMETADATAOPSPROVIDER = void (*)(ChiMetadataOps* metadataOps);

} // namespace Common
} // namespace Adapter
} // namespace Kiv
