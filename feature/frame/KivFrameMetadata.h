#pragma once
// The request's metadata record that every request frame shares with the
// node. The node fills it once per request before the first frame is made;
// afterwards nobody writes it, so frames read it from any thread without a
// lock.
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/chi/Chi.h"

namespace ZqCamera {

// One camera's metadata as the host hands it out for multi-camera requests.
struct KivMetadataHandle {
    void* pMetadataBuffer; // the metadata buffer's address
    uint64_t reserved;
    CHIHANDLE hMetadata; // the host's handle of that metadata
};
static_assert(sizeof(KivMetadataHandle) == 24, "handle descriptor is three 64-bit words");
static_assert(offsetof(KivMetadataHandle, hMetadata) == 16, "host handle is the third word");

// Handle functions. `entry` is borrowed for the call.
using PFNKIVSETTAGVALUE  = int32_t (*)(KivMetadataHandle* entry, uint32_t tag, const void* value,
                                      uint32_t count, uint32_t typeId);
using PFNKIVDUMPMETADATA = int32_t (*)(KivMetadataHandle* entry, const char* fileName);
using PFNKIVREADMETADATA = int32_t (*)(KivMetadataHandle* entry, const char* fileName);

struct KivFrameMetadata {
    uint64_t requestId;                  // request id of every tag query
    ChiNodeInterface* pChiNodeInterface; // borrowed; the host's table outlives every frame
    CHIHANDLE hChiSession;
    uint32_t skipInputMask; // 0: input queries set ChiTagInputPoolFlag
    // Shares of the descriptors; the record owns them for as long as it lives.
    std::vector<std::shared_ptr<KivMetadataHandle>> metadataHandles;
    PFNKIVSETTAGVALUE pfnSetTagValue;
    PFNKIVDUMPMETADATA pfnDumpMetadata;
    PFNKIVREADMETADATA pfnReadMetadata;
};
static_assert(sizeof(KivFrameMetadata) == 80, "the node fills the record as 80 bytes");
static_assert(offsetof(KivFrameMetadata, metadataHandles) == 32, "handle list after the four fields");

} // namespace ZqCamera
