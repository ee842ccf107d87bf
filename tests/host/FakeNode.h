#pragma once
// What the test-only node library records about the host that loaded it;
// read by the host tests through FakeNodeState().
#include <cstdint>

#include "platform/chi/Chi.h"

struct FakeNodeCreateRecord {
    uint32_t size;
    CHIHANDLE hChiSession;
    uint32_t instanceId;
    uint32_t nodeId;
    uint32_t nodeCaps;
    uint32_t nodeFlags;
    uint32_t propertyCount;
    uint32_t firstPropertyId;
    char firstPropertyValue[32]; // "" when the first value pointer was null
    bool firstPropertyNull;
    uint64_t requestIdOffset;
    uint32_t cameraId; // what the host's camera-id operation answered
};

struct FakeNodeState {
    int entryCalls;
    ChiNodeInterface interfaceCopy; // the table as handed over (when size >= 408)
    int interfaceCalls;
    CDKResult componentQueryResult; // the component tag-base query made at hand-over
    FakeNodeCreateRecord lastCreate;
    int liveNodes;
    int servedRequests;
    uint32_t servedTag;   // host tag id the node publishes a served frame number under
    uint32_t pendingSeen; // the dependency record's pending field in the last process call
};

extern "C" FakeNodeState* FakeNodeStateOf();
