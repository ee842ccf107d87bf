// Instance id to framework stream type, built at library load.
#include <cstdint>
#include <map>

#include "feature/node/KIVNode/KIVNode.h"

namespace Kiv {
namespace Adapter {
namespace Node {

namespace {
// Filled during static initialisation, before the host can call in, and never
// written afterwards, so readers on any thread need no lock.
const std::map<uint32_t, QvKiv::KIVStreamType> g_streamTypeMap = {
    {256, QvKiv::KIV_STREAM_TYPE_1},  // PostIpp
    {257, QvKiv::KIV_STREAM_TYPE_0},  // StatIpp
    {258, QvKiv::KIV_STREAM_TYPE_8},  // PostPp
    {259, QvKiv::KIV_STREAM_TYPE_8},  // ForePp
    {260, QvKiv::KIV_STREAM_TYPE_1},  // PreviewVideoIpp
    {261, QvKiv::KIV_STREAM_TYPE_0},  // RecordVideoIpp
    {262, QvKiv::KIV_STREAM_TYPE_11}, // PreviewSat
    {263, QvKiv::KIV_STREAM_TYPE_1},  // StreamingForeIpp
    {264, QvKiv::KIV_STREAM_TYPE_1},  // StreamingPreviewIpp
    {265, QvKiv::KIV_STREAM_TYPE_2},  // StreamingRecordVideo
};
} // namespace

QvKiv::KIVStreamType StreamTypeOfInstance(uint32_t instanceId)
{
    // An unknown id answers stream type 0 without being added: inserting here
    // would race with readers on the host's and the bridge's threads.
    const auto found = g_streamTypeMap.find(instanceId);
    return found != g_streamTypeMap.end() ? found->second : QvKiv::KIV_STREAM_TYPE_0;
}

} // namespace Node
} // namespace Adapter
} // namespace Kiv
