#pragma once
// The node side of the host contract: the callback table a node fills in
// ChiNodeEntry and the records the host passes to those callbacks.
#include "platform/chi/ChiImageList.h"
#include "platform/chi/ChiNodeInterface.h"
#include "platform/chi/ChiTypes.h"
#include "platform/chi/ChiVendorTag.h"

// ---- capability and flush-response queries -------------------------------

struct ChiNodeCapsInfo {
    uint32_t size;
    uint32_t nodeCapsMask; // capabilities the host may ask a node for
};
static_assert(sizeof(ChiNodeCapsInfo) == 8, "caps record layout");

struct ChiNodeResponseInfo {
    uint32_t size;
    uint32_t responseTimeInMillisec; // how long a flush may take
    CHIHANDLE hChiSession;
    CHIHANDLE hNodeSession;
};
static_assert(sizeof(ChiNodeResponseInfo) == 24, "response record layout");

// ---- creation and destruction --------------------------------------------

// One property of the node in the pipeline description.
struct ChiNodeProperty {
    uint32_t id;
    const void* pValue; // zero-terminated text, or null
};
static_assert(sizeof(ChiNodeProperty) == 16, "property entry layout");

// Bits of the node flags word of a create info. Bit 7 is the one a node
// sets itself to tell the host that a property asked for it.
constexpr uint32_t ChiNodeFlagNoOutputCopy = 1u << 0; // the node never copies inputs to outputs
constexpr uint32_t ChiNodeFlagPlainInputMetadata =
    1u << 1; // input settings are read without the input pool flag
constexpr uint32_t ChiNodeFlagHostBypass        = 1u << 3; // outputs are served by the host's bypass
constexpr uint32_t ChiNodeFlagPropertyRequested = 1u << 7; // written by the node at creation

constexpr uint32_t ChiNodeCreateInfoMinSize = 104;

struct ChiNodeCreateInfo {
    uint32_t size; // bytes the host filled; at least 104
    uint32_t reserved0;
    CHIHANDLE hChiSession;  // the host's session; passed back with every host call
    CHIHANDLE hNodeSession; // out: the node's own handle, given back in later callbacks
    uint32_t nodeId;
    uint32_t nodeCaps;  // capability mask the pipeline asks of the node
    uint32_t nodeFlags; // ChiNodeFlag bits
    uint32_t nodeInstanceId;
    uint32_t nodePropertyCount;
    uint32_t reserved1;
    ChiNodeProperty* pNodeProperties;
    uint64_t requestIdOffset; // offset of the pipeline's request ids against the application's
    uint64_t reserved[5];
};
static_assert(sizeof(ChiNodeCreateInfo) == ChiNodeCreateInfoMinSize, "create info is 104 bytes");
static_assert(offsetof(ChiNodeCreateInfo, hChiSession) == 8, "session at 8");
static_assert(offsetof(ChiNodeCreateInfo, hNodeSession) == 16, "node session at 16");
static_assert(offsetof(ChiNodeCreateInfo, nodeFlags) == 32, "node flags at 32");
static_assert(offsetof(ChiNodeCreateInfo, nodeInstanceId) == 36, "instance id at 36");
static_assert(offsetof(ChiNodeCreateInfo, nodePropertyCount) == 40, "property count at 40");
static_assert(offsetof(ChiNodeCreateInfo, pNodeProperties) == 48, "properties at 48");
static_assert(offsetof(ChiNodeCreateInfo, requestIdOffset) == 56, "64-bit field after the properties");

struct ChiNodeDestroyInfo {
    uint32_t size;
    uint32_t reserved;
    CHIHANDLE hNodeSession; // the node's handle from creation
};
static_assert(sizeof(ChiNodeDestroyInfo) == 16, "destroy record layout");
typedef ChiNodeDestroyInfo ChiNodedestroyInfo;

// ---- buffer negotiation --------------------------------------------------

// What a port can take or give: three width/height pairs and plane alignment.
struct ChiNodeBufferRequirement {
    uint32_t minW;
    uint32_t minH;
    uint32_t maxW;
    uint32_t maxH;
    uint32_t optimalW;
    uint32_t optimalH;
    uint32_t planeAlignment[ChiImageListMaxPlanes - 1][2]; // stride and scanline alignment
};
static_assert(sizeof(ChiNodeBufferRequirement) == 48, "buffer requirement layout");
static_assert(offsetof(ChiNodeBufferRequirement, maxW) == 8, "second width/height pair 8 bytes in");
static_assert(offsetof(ChiNodeBufferRequirement, optimalW) == 16, "third width/height pair 16 bytes in");

struct ChiOutputPortQueryBufferInfo {
    uint32_t outputPortId;
    uint32_t numConnectedInputPorts;                   // downstream inputs fed by this port
    ChiNodeBufferRequirement* pDownstreamInputOptions; // their requirements, numConnectedInputPorts entries
    ChiNodeBufferRequirement outputBufferOption;       // what this port will produce
    uint32_t reserved[10];
};
static_assert(sizeof(ChiOutputPortQueryBufferInfo) == 104, "output port entry is 104 bytes");
static_assert(offsetof(ChiOutputPortQueryBufferInfo, outputBufferOption) == 16, "output pairs at 16, 24, 32");
static_assert(offsetof(ChiOutputPortQueryBufferInfo, outputBufferOption) +
                      offsetof(ChiNodeBufferRequirement, optimalH) ==
                  36,
              "last output pair ends at 40");

struct ChiInputPortQueryBufferInfo {
    uint32_t inputPortId;
    ChiNodeBufferRequirement inputBufferOption; // what this port needs from upstream
    uint32_t reserved[4];
};
static_assert(sizeof(ChiInputPortQueryBufferInfo) == 68, "input port entry is 68 bytes");
static_assert(offsetof(ChiInputPortQueryBufferInfo, inputBufferOption) == 4, "input pairs at 4, 12, 20");

constexpr uint32_t ChiNodeQueryBufferInfoMinSize = 56;

struct ChiNodeQueryBufferInfo {
    uint32_t size; // at least 56
    uint32_t reserved0;
    CHIHANDLE hNodeSession;
    uint32_t numOutputPorts;
    uint32_t reserved1;
    ChiOutputPortQueryBufferInfo* pOutputPortQueryInfo;
    uint32_t numInputPorts;
    uint32_t reserved2;
    ChiInputPortQueryBufferInfo* pInputOptions;
    uint64_t reserved3;
};
static_assert(sizeof(ChiNodeQueryBufferInfo) == ChiNodeQueryBufferInfoMinSize, "buffer query record layout");
static_assert(offsetof(ChiNodeQueryBufferInfo, hNodeSession) == 8, "node session at 8");
static_assert(offsetof(ChiNodeQueryBufferInfo, numOutputPorts) == 16, "output count at 16");
static_assert(offsetof(ChiNodeQueryBufferInfo, pOutputPortQueryInfo) == 24, "output ports at 24");
static_assert(offsetof(ChiNodeQueryBufferInfo, numInputPorts) == 32, "input count at 32");
static_assert(offsetof(ChiNodeQueryBufferInfo, pInputOptions) == 40, "input ports at 40");

struct ChiNodeSetBufferPropertiesInfo {
    uint32_t size;
    uint32_t reserved0;
    CHIHANDLE hNodeSession;
    uint32_t portId; // output port the properties are for
    uint32_t format; // ChiFormat code
    uint32_t width;
    uint32_t height;
};
static_assert(sizeof(ChiNodeSetBufferPropertiesInfo) == 32, "buffer properties record layout");
static_assert(offsetof(ChiNodeSetBufferPropertiesInfo, hNodeSession) == 8, "node session at 8");

// Backward walk: the host asks, per request, which inputs a node needs.
struct ChiNodeSetupRequestInput {
    uint64_t requestId;
    uint32_t numInputPorts;
    uint32_t reserved;
};
static_assert(offsetof(ChiNodeSetupRequestInput, requestId) == 0, "request id at 0");
static_assert(sizeof(ChiNodeSetupRequestInput) == 16, "backward-walk request layout");

constexpr uint32_t ChiNodeMaxPorts = 32;

struct ChiNodeSetupRequestOutput {
    uint32_t numSkippedOutputPorts;
    uint32_t skippedOutputPortIds[ChiNodeMaxPorts];
    uint32_t reserved;
    uint32_t numDisabledInputPorts; // inputs this request does without
    uint32_t disabledInputPortIds[ChiNodeMaxPorts];
};
static_assert(offsetof(ChiNodeSetupRequestOutput, numDisabledInputPorts) == 136, "disabled count at 136");
static_assert(offsetof(ChiNodeSetupRequestOutput, disabledInputPortIds) == 140, "first disabled id at 140");

// ---- stream on and off, flush --------------------------------------------

struct ChiNodeOnStreamOnInfo {
    uint32_t size; // must reach past hNodeSession
    uint32_t reserved;
    CHIHANDLE hNodeSession;
};
static_assert(sizeof(ChiNodeOnStreamOnInfo) == 16, "stream-on record layout");
static_assert(offsetof(ChiNodeOnStreamOnInfo, hNodeSession) == 8, "node session at 8");

struct ChiNodeOnStreamOffInfo {
    uint32_t size; // must reach past hNodeSession
    uint32_t reserved;
    CHIHANDLE hNodeSession;
};
static_assert(sizeof(ChiNodeOnStreamOffInfo) == 16, "stream-off record layout");
static_assert(offsetof(ChiNodeOnStreamOffInfo, hNodeSession) == 8, "node session at 8");

struct ChiNodeFlushRequestInfo {
    uint32_t size;
    uint32_t reserved;
    CHIHANDLE hNodeSession;
    uint64_t frameNum; // frame to flush
};
static_assert(sizeof(ChiNodeFlushRequestInfo) == 24, "flush request layout");
static_assert(offsetof(ChiNodeFlushRequestInfo, hNodeSession) == 8, "node session at 8");
static_assert(offsetof(ChiNodeFlushRequestInfo, frameNum) == 16, "frame number at 16");

// ---- process request -----------------------------------------------------

constexpr uint32_t ChiNodeMaxPropertyDependencies = 64;

// What a request still waits for. The node fills it when it reports
// dependencies; the host calls again, with the sequence id the node set,
// once they are met.
struct ChiDependencyInfo {
    uint32_t size;
    uint32_t reserved0;
    CHIHANDLE hNodeSession;                              // set by the node when it reports
    uint32_t count;                                      // property dependencies reported
    uint32_t properties[ChiNodeMaxPropertyDependencies]; // tag ids that must have a value
    uint32_t reserved1;
    uint64_t offsets[ChiNodeMaxPropertyDependencies]; // request offsets of those values
    int32_t processSequenceId;                        // 0 on the host's first call
    uint32_t reserved2[127];
    uint32_t inputBufferDependencyPending; // host: input buffers not yet available, report again
    uint32_t sequentialExecutionNeeded;    // node: run only after this node's previous request
    uint32_t reserved3[2];
    uint32_t hasDependency; // node: 1 whenever it reported
    uint32_t reserved4;
};
static_assert(offsetof(ChiDependencyInfo, hNodeSession) == 8, "dependency session at 8");
static_assert(offsetof(ChiDependencyInfo, count) == 16, "dependency count at 16");
static_assert(offsetof(ChiDependencyInfo, properties) == 20, "property ids at 20");
static_assert(offsetof(ChiDependencyInfo, offsets) == 280, "offsets at 280");
static_assert(offsetof(ChiDependencyInfo, processSequenceId) == 792, "sequence id at 792");
static_assert(offsetof(ChiDependencyInfo, inputBufferDependencyPending) == 1304, "pending field at 1304");
static_assert(offsetof(ChiDependencyInfo, sequentialExecutionNeeded) == 1308, "sequential run at 1308");
static_assert(offsetof(ChiDependencyInfo, hasDependency) == 1320, "dependency flag at 1320");
static_assert(sizeof(ChiDependencyInfo) == 1328, "dependency record layout");

// How the host serves a node's outputs without the node writing them.
struct ChiNodeBypassInfo {
    uint32_t size;
    uint32_t isBypassNeeded;         // 1: the host forwards an input to the outputs
    uint32_t selectedInputPortIndex; // which input
    uint32_t reserved;
};
static_assert(offsetof(ChiNodeBypassInfo, isBypassNeeded) == 4, "bypass word at 4");
static_assert(offsetof(ChiNodeBypassInfo, selectedInputPortIndex) == 8, "bypass word at 8");

constexpr uint32_t ChiNodeProcessRequestInfoSize = 112;

struct ChiNodeProcessRequestInfo {
    uint32_t size; // 112
    uint32_t reserved0;
    CHIHANDLE hNodeSession;
    uint64_t frameNum; // pipeline frame number
    ChiDependencyInfo* pDependency;
    uint32_t inputNum;
    uint32_t reserved1;
    CHINODEBUFFERHANDLE* phInputBuffer;
    uint32_t outputNum;
    uint32_t reserved2;
    CHINODEBUFFERHANDLE* phOutputBuffer;
    ChiNodeBypassInfo* pBypassData;
    uint32_t reserved3[7];
    uint32_t requestId;      // the application's request id
    uint64_t chiFrameNumber; // frame number as carried on frames
};
static_assert(sizeof(ChiNodeProcessRequestInfo) == ChiNodeProcessRequestInfoSize,
              "process request is 112 bytes");
static_assert(offsetof(ChiNodeProcessRequestInfo, hNodeSession) == 8, "node session at 8");
static_assert(offsetof(ChiNodeProcessRequestInfo, frameNum) == 16, "frame number at 16");
static_assert(offsetof(ChiNodeProcessRequestInfo, pDependency) == 24, "dependency record at 24");
static_assert(offsetof(ChiNodeProcessRequestInfo, inputNum) == 32, "input count at 32");
static_assert(offsetof(ChiNodeProcessRequestInfo, phInputBuffer) == 40, "inputs at 40");
static_assert(offsetof(ChiNodeProcessRequestInfo, outputNum) == 48, "output count at 48");
static_assert(offsetof(ChiNodeProcessRequestInfo, phOutputBuffer) == 56, "outputs at 56");
static_assert(offsetof(ChiNodeProcessRequestInfo, pBypassData) == 64, "bypass record at 64");
static_assert(offsetof(ChiNodeProcessRequestInfo, requestId) == 100, "request id at 100");
static_assert(offsetof(ChiNodeProcessRequestInfo, chiFrameNumber) == 104, "frame number for frames at 104");

// ---- the callback table --------------------------------------------------

typedef CDKResult (*PFNNODEGETCAPS)(ChiNodeCapsInfo*);
typedef CDKResult (*PFNNODEQUERYVENDORTAG)(ChiQueryVendorTag*);
typedef CDKResult (*PFNNODECREATE)(ChiNodeCreateInfo*);
typedef CDKResult (*PFNNODEDESTROY)(ChiNodeDestroyInfo*);
typedef CDKResult (*PFNNODEQUERYBUFFERINFO)(ChiNodeQueryBufferInfo*);
typedef CDKResult (*PFNNODESETBUFFERINFO)(ChiNodeSetBufferPropertiesInfo*);
typedef CDKResult (*PFNNODEPROCREQUEST)(ChiNodeProcessRequestInfo*);
typedef void (*PFNNODESETNODEINTERFACE)(ChiNodeInterface*);
typedef CDKResult (*PFNNODEONSTREAMON)(ChiNodeOnStreamOnInfo*);
typedef CDKResult (*PFNNODEONSTREAMOFF)(ChiNodeOnStreamOffInfo*);
typedef CDKResult (*PFNNODEFLUSHREQUEST)(ChiNodeFlushRequestInfo*);
typedef CDKResult (*PFNNODEGETFLUSHRESPONSE)(ChiNodeResponseInfo*);
typedef void (*PFNNODEFLUSHALL)(CHIHANDLE hNodeSession);
typedef CDKResult (*PFNNODESETUPREQUESTINBACKWARDWALK)(CHIHANDLE hNodeSession,
                                                       const ChiNodeSetupRequestInput*,
                                                       ChiNodeSetupRequestOutput*);
// A host callback slot that nodes of this kind leave as the host set it.
typedef void (*PFNNODERESERVED)();

// Filled by the node in ChiNodeEntry. The host sets size and may pre-fill
// any entry; the node writes the two versions and its fourteen callbacks.
struct ChiNodeCallbacks {
    uint32_t size;
    uint16_t majorVersion;
    uint16_t minorVersion;
    PFNNODEGETCAPS pGetCapabilities;
    PFNNODEQUERYVENDORTAG pQueryVendorTag;
    PFNNODECREATE pCreate;
    PFNNODEDESTROY pDestroy;
    PFNNODEQUERYBUFFERINFO pQueryBufferInfo;
    PFNNODESETBUFFERINFO pSetBufferInfo;
    PFNNODEPROCREQUEST pProcessRequest;
    PFNNODESETNODEINTERFACE pChiNodeSetNodeInterface;
    PFNNODERESERVED pPostPipelineCreate;
    PFNNODEONSTREAMON pOnStreamOn;
    PFNNODEONSTREAMOFF pOnStreamOff;
    PFNNODERESERVED pQueryMetadataPublishList;
    PFNNODEFLUSHREQUEST pFlushRequest;
    PFNNODEGETFLUSHRESPONSE pGetFlushResponse;
    PFNNODERESERVED pPrepareStreamOn;
    PFNNODEFLUSHALL pFlushAll;
    PFNNODESETUPREQUESTINBACKWARDWALK pSetupRequestInBackwardWalk;
    PFNNODERESERVED reserved[8];
};
// Each role keeps its slot, so that a host built against this layout finds
// the node's callbacks where it looks for them.
static_assert(offsetof(ChiNodeCallbacks, majorVersion) == 4, "major version at 4");
static_assert(offsetof(ChiNodeCallbacks, minorVersion) == 6, "minor version at 6");
static_assert(offsetof(ChiNodeCallbacks, pGetCapabilities) == 8, "callbacks follow size and versions");
static_assert(offsetof(ChiNodeCallbacks, pQueryVendorTag) == 16, "vendor-tag query slot");
static_assert(offsetof(ChiNodeCallbacks, pCreate) == 24, "create slot");
static_assert(offsetof(ChiNodeCallbacks, pDestroy) == 32, "destroy slot");
static_assert(offsetof(ChiNodeCallbacks, pQueryBufferInfo) == 40, "buffer query slot");
static_assert(offsetof(ChiNodeCallbacks, pSetBufferInfo) == 48, "buffer properties slot");
static_assert(offsetof(ChiNodeCallbacks, pProcessRequest) == 56, "process request slot");
static_assert(offsetof(ChiNodeCallbacks, pChiNodeSetNodeInterface) == 64, "set-node-interface slot");
static_assert(offsetof(ChiNodeCallbacks, pOnStreamOn) == 80, "stream-on slot");
static_assert(offsetof(ChiNodeCallbacks, pOnStreamOff) == 88, "stream-off slot");
static_assert(offsetof(ChiNodeCallbacks, pFlushRequest) == 104, "flush request slot");
static_assert(offsetof(ChiNodeCallbacks, pGetFlushResponse) == 112, "flush response time slot");
static_assert(offsetof(ChiNodeCallbacks, pFlushAll) == 128, "flush-all slot");
static_assert(offsetof(ChiNodeCallbacks, pSetupRequestInBackwardWalk) == 136, "backward-walk slot");
static_assert(sizeof(ChiNodeCallbacks) == 8 + 25 * sizeof(void*), "callback table layout");

// The one entry point of a node library.
typedef void (*PFNCHINODEENTRY)(ChiNodeCallbacks* pNodeCallbacks);
