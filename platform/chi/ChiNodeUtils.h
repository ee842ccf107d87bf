#pragma once
// Helpers a node uses on top of the host's function table. They build the
// host's query records on the caller's stack, call through the table the
// caller passes, and never call an operation the table lacks: a missing
// operation reads as "no value" or an error code. Thread-safe: the helpers
// keep no state; what they read is the caller's table and the host's answer.
#include "platform/chi/Chi.h"

class ChiNodeUtils {
public:
    // Value of one tag for `number` (request id or frame number, 0 for
    // usecase-wide values), read with the host's get-metadata operation; null
    // when the tag has no value. `tag` may carry a pool flag. `extra` is
    // passed to the host by address.
    static void* GetMetaData(uint64_t number, uint32_t tag, ChiMetadataType type,
                             const ChiNodeInterface* pChiNodeInterface, CHIHANDLE hChiSession,
                             uint32_t extra);

    // The same through the host's data-list operation.
    static void* GetDataList(uint64_t number, uint32_t tag, ChiMetadataType type,
                             const ChiNodeInterface* pChiNodeInterface, CHIHANDLE hChiSession,
                             uint32_t extra);

    // Port-specific value of a tag, or null.
    static void* GetPSMetaData(uint64_t number, uint32_t tag, uint32_t portId,
                               const ChiNodeInterface* pChiNodeInterface, CHIHANDLE hChiSession);

    // Answers the host's vendor-tag query with the node's catalogue, which
    // the host reads and keeps after the call.
    static CDKResult QueryVendorTag(ChiQueryVendorTag* pQueryVendorTag, ChiVendorTagInfo* pVendorTagInfo);

    // Host id of (section, tag) through the table's vendor-tag-base operation,
    // with the 24-byte record {24, 0, section, tag}; a null tag asks for the
    // base of the component named `section`. *pTagId receives what the host
    // answered (0 when it found nothing). A table without the operation
    // answers CDKResultEInvalidPointer and leaves *pTagId at 0.
    static CDKResult GetVendorTagBase(const ChiNodeInterface* pChiNodeInterface, const char* section,
                                      const char* tag, uint32_t* pTagId);

    // Fills the buffer requirements of every port the way a node without
    // preferences of its own would: each output port produces what all its
    // downstream inputs accept, and each input port asks for what all the
    // node's outputs need.
    static CDKResult DefaultBufferNegotiation(ChiNodeQueryBufferInfo* pQueryBufferInfo);
};
