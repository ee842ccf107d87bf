#pragma once
// The host's function table for nodes. The host hands it over once, through
// the node's set-node-interface callback; every host service a node uses is
// called through it. Each role has a fixed slot; slots the node does not use
// are reserved for the host's other services and stay as the host filled
// them.
#include "platform/chi/ChiImageList.h"
#include "platform/chi/ChiMetadata.h"
#include "platform/chi/ChiTypes.h"

// Reads tagNum tags into pTagData[i].pData (null where the tag has no value).
typedef CDKResult (*PFNCHIGETMETADATA)(ChiMetadataInfo* pMetadataInfo);
// Writes tagNum tags; the host copies the values before it returns.
typedef CDKResult (*PFNCHISETMETADATA)(ChiMetadataInfo* pMetadataInfo);
// Host tag id of a (section, tag) pair, or a component's base; 0 = found.
typedef CDKResult (*PFNCHIGETVENDORTAGBASE)(ChiVendorTagBaseInfo* pVendorTagBaseInfo);
// Makes a buffer's memory coherent: invalidate before the processor reads
// it, clean after the processor wrote it.
typedef CDKResult (*PFNCHICACHEOPS)(CHINODEBUFFERHANDLE hBuffer, uint32_t invalidate, uint32_t clean);
// The camera id of a session.
typedef uint32_t (*PFNCHIGETCAMERAID)(CHIHANDLE hChiSession);
// The camera id of a session, written to *pCameraId.
typedef CDKResult (*PFNCHIQUERYCAMERAID)(CHIHANDLE hChiSession, uint32_t* pCameraId);
// The session's flush information; the caller passes a zeroed record.
typedef CDKResult (*PFNCHIGETFLUSHINFO)(CHIHANDLE hChiSession, ChiFlushInfo* pFlushInfo);
// Reads tags from the data list that the pipeline gathers for a request.
typedef CDKResult (*PFNCHIGETDATALIST)(ChiMetadataInfo* pMetadataInfo);
// Reads tags of one camera of a multi-camera session.
typedef CDKResult (*PFNCHIGETMETADATABYCAMERAID)(ChiMetadataInfo* pMetadataInfo, uint32_t cameraId);
// Reads the value one port produced for a tag.
typedef CDKResult (*PFNCHIGETPSMETADATA)(ChiPSMetadataInfo* pPSMetadataInfo);
// Tag id of a usecase property known by name; *pPropertyId is preset to 0.
typedef CDKResult (*PFNCHIGETUSECASEPROPERTYID)(CHIHANDLE hChiSession, const char* pName,
                                                uint32_t* pPropertyId);
// A host service that nodes of this kind do not call.
typedef void (*PFNCHIRESERVED)();

constexpr uint32_t ChiNodeInterfaceSize = 408;

struct ChiNodeInterface {
    uint32_t size; // 408 for this layout
    uint16_t majorVersion;
    uint16_t minorVersion;
    PFNCHIGETMETADATA pGetMetadata;
    PFNCHISETMETADATA pSetMetadata;
    PFNCHIGETVENDORTAGBASE pGetVendorTagBase;
    PFNCHIRESERVED pProcessRequestDone; // asynchronous completion; unused by this node
    PFNCHICACHEOPS pCacheOps;
    PFNCHIGETCAMERAID pGetCameraID;
    PFNCHIQUERYCAMERAID pQueryCameraId;
    PFNCHIRESERVED pCreateFence; // fence services; unused by this node
    PFNCHIGETFLUSHINFO pGetFlushInfo;
    PFNCHIGETDATALIST pGetDataList;
    PFNCHIGETMETADATABYCAMERAID pGetMetadataByCameraId;
    PFNCHIGETPSMETADATA pGetPSMetadata;
    PFNCHIGETUSECASEPROPERTYID pGetUsecasePropertyId;
    PFNCHIRESERVED reserved[37];
};
static_assert(sizeof(ChiNodeInterface) == ChiNodeInterfaceSize, "the host function table is 408 bytes");
static_assert(offsetof(ChiNodeInterface, size) == 0, "size field first");
static_assert(offsetof(ChiNodeInterface, pGetMetadata) == 8, "get metadata slot");
static_assert(offsetof(ChiNodeInterface, pSetMetadata) == 16, "set metadata slot");
static_assert(offsetof(ChiNodeInterface, pGetVendorTagBase) == 24, "vendor-tag base slot");
static_assert(offsetof(ChiNodeInterface, pCacheOps) == 40, "cache operation slot");
static_assert(offsetof(ChiNodeInterface, pGetCameraID) == 48, "camera id slot");
static_assert(offsetof(ChiNodeInterface, pQueryCameraId) == 56, "session camera id slot");
static_assert(offsetof(ChiNodeInterface, pGetFlushInfo) == 72, "flush information slot");
static_assert(offsetof(ChiNodeInterface, pGetDataList) == 80, "data list slot");
static_assert(offsetof(ChiNodeInterface, pGetMetadataByCameraId) == 88, "metadata by camera slot");
static_assert(offsetof(ChiNodeInterface, pGetPSMetadata) == 96, "port-specific metadata slot");
static_assert(offsetof(ChiNodeInterface, pGetUsecasePropertyId) == 104, "usecase property slot");
