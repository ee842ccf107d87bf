#pragma once
// Records of the host's metadata operations: the tag-data record that
// carries one tag's value, the metadata-info record of get, data-list,
// by-camera and set operations, the shorter record of port-specific reads,
// the vendor-tag base query and the flush information.
#include "platform/chi/ChiTypes.h"

// One tag's value. On a read the caller passes size 0 and data null and the
// host fills pData; on a write the caller fills size, pData and dataSize.
struct ChiTagData {
    uint32_t size; // 48 on writes, 0 on reads
    uint32_t reserved0;
    uint64_t requestId; // request id or frame number the value belongs to (0: usecase-wide)
    void* pData;        // value; owned by the host on reads, by the caller on writes
    uint64_t dataSize;  // number of elements of the tag's type (not bytes)
    uint64_t reserved[2];
};
static_assert(sizeof(ChiTagData) == 48, "ChiTagData is 48 bytes");
static_assert(offsetof(ChiTagData, requestId) == 8, "ChiTagData request id at 8");
static_assert(offsetof(ChiTagData, pData) == 16, "ChiTagData data pointer at 16");
static_assert(offsetof(ChiTagData, dataSize) == 24, "ChiTagData element count at 24");

// Get metadata, data list, metadata by camera and set metadata all take this
// record; tagNum tags are read or written, with one ChiTagData per tag.
struct ChiMetadataInfo {
    uint32_t size; // 56
    uint32_t reserved0;
    CHIHANDLE hChiSession; // the host session the node was created in
    uint32_t tagNum;       // entries in pTagList and pTagData
    uint32_t reserved1;
    uint32_t* pTagList;           // host tag ids, pool flag ORed in on reads
    ChiTagData* pTagData;         // parallel list of tag data
    ChiMetadataType metadataType; // reads: ChiMetadataDynamic or ChiMetadataStatic; writes: 0
    uint32_t reserved2;
    void* pPrivData; // reads: address of the caller's 32-bit extra argument
};
static_assert(sizeof(ChiMetadataInfo) == 56, "metadata-info record is 56 bytes");
static_assert(offsetof(ChiMetadataInfo, hChiSession) == 8, "session at 8");
static_assert(offsetof(ChiMetadataInfo, tagNum) == 16, "tag count at 16");
static_assert(offsetof(ChiMetadataInfo, pTagList) == 24, "tag list at 24");
static_assert(offsetof(ChiMetadataInfo, pTagData) == 32, "tag data at 32");
static_assert(offsetof(ChiMetadataInfo, metadataType) == 40, "metadata type at 40");
static_assert(offsetof(ChiMetadataInfo, pPrivData) == 48, "extra argument pointer at 48");

// Port-specific metadata read: the value that one port of the pipeline
// produced for a tag.
struct ChiPSMetadataInfo {
    uint32_t size; // 40
    uint32_t reserved0;
    CHIHANDLE hChiSession;
    uint32_t portId; // the port whose value is asked for
    uint32_t tagNum; // 1
    uint32_t* pTagList;
    ChiTagData* pTagData;
};
static_assert(sizeof(ChiPSMetadataInfo) == 40, "short metadata-info record is 40 bytes");
static_assert(offsetof(ChiPSMetadataInfo, hChiSession) == 8, "session at 8");
static_assert(offsetof(ChiPSMetadataInfo, portId) == 16, "port id at 16");
static_assert(offsetof(ChiPSMetadataInfo, tagNum) == 20, "tag count at 20");
static_assert(offsetof(ChiPSMetadataInfo, pTagList) == 24, "tag list at 24");
static_assert(offsetof(ChiPSMetadataInfo, pTagData) == 32, "tag data at 32");

// Vendor-tag base query: finds the host id of (section, tag), or with a null
// tag name the base the host gave a component.
struct ChiVendorTagBaseInfo {
    uint32_t size;              // 24
    uint32_t vendorTagBase;     // out: host tag id; preset to 0
    const char* pComponentName; // section name, or component name when pTagName is null
    const char* pTagName;       // tag name, or null for a component query
};
static_assert(sizeof(ChiVendorTagBaseInfo) == 24, "vendor-tag base record is 24 bytes");
static_assert(offsetof(ChiVendorTagBaseInfo, vendorTagBase) == 4, "tag base at 4");
static_assert(offsetof(ChiVendorTagBaseInfo, pComponentName) == 8, "section name at 8");
static_assert(offsetof(ChiVendorTagBaseInfo, pTagName) == 16, "tag name at 16");

// Flush information of a session; the caller passes it zeroed.
struct ChiFlushInfo {
    uint32_t size;
    uint32_t flushInProgress;        // 1 while the host flushes the session
    uint64_t lastFlushedRequestId;   // request id of the last flushed request
    uint64_t lastFlushedFrameNumber; // frame number of the last flushed request (0: none)
    uint64_t reserved;
};
static_assert(sizeof(ChiFlushInfo) == 32, "flush information is 32 bytes");
static_assert(offsetof(ChiFlushInfo, lastFlushedFrameNumber) == 16, "last flushed frame at 16");
