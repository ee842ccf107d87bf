#pragma once
// The node's places in the camera pipelines, told apart by the instance id
// the host gives at creation: the id, the name a preview-and-capture usecase
// gives the place, and the framework stream type that instance feeds. The one
// table of them; the node's lookups and the tool's names come from here. It
// belongs to the host contract: the host's pipelines fix the ids and names.
#include <cstdint>

#include "platform/kiv/NodeAdapter.h"

namespace Kiv {
namespace Adapter {
namespace Node {

constexpr uint32_t kPostIppInstance         = 256;
constexpr uint32_t kStatIppInstance         = 257;
constexpr uint32_t kForePpInstance          = 259;
constexpr uint32_t kPreviewVideoIppInstance = 260;

struct NodeInstance {
    uint32_t id;
    const char* name;
    QvKiv::KIVStreamType streamType;
};

inline constexpr NodeInstance kNodeInstances[] = {
    {kPostIppInstance, "PostIpp", QvKiv::KIV_STREAM_TYPE_1},
    {kStatIppInstance, "StatIpp", QvKiv::KIV_STREAM_TYPE_0},
    {258, "PostPp", QvKiv::KIV_STREAM_TYPE_8},
    {kForePpInstance, "ForePp", QvKiv::KIV_STREAM_TYPE_8},
    {kPreviewVideoIppInstance, "PreviewVideoIpp", QvKiv::KIV_STREAM_TYPE_1},
    {261, "RecordVideoIpp", QvKiv::KIV_STREAM_TYPE_0},
    {262, "PreviewSat", QvKiv::KIV_STREAM_TYPE_11},
    {263, "StreamingForeIpp", QvKiv::KIV_STREAM_TYPE_1},
    {264, "StreamingPreviewIpp", QvKiv::KIV_STREAM_TYPE_1},
    {265, "StreamingRecordVideo", QvKiv::KIV_STREAM_TYPE_2},
};

// The table entry of an instance id; null for an id the node does not know.
inline const NodeInstance* FindNodeInstance(uint32_t id)
{
    for (const NodeInstance& instance : kNodeInstances) {
        if (instance.id == id) {
            return &instance;
        }
    }
    return nullptr;
}

} // namespace Node
} // namespace Adapter
} // namespace Kiv
