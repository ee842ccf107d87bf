// The completion of a request after its transform: the wait of instance 259
// for its processed frame, the publication of the request's results, the
// flash flag, and the outputs. Runs inside OnProcess, under m_processMutex.
#include "feature/node/KIVNode/HostSession.h"
#include "feature/node/KIVNode/KIVNode.h"
#include "feature/node/KIVNode/KIVNodeLog.h"
#include "platform/chi/ChiRecord.h"

namespace Kiv {
namespace Adapter {
namespace Node {

namespace {

constexpr uint32_t kFlashKey        = 0x842e;
constexpr uint32_t kBypassWordsEnd  = offsetof(ChiNodeBypassInfo, selectedInputPortIndex) + sizeof(uint32_t);
constexpr uint32_t kBypassNeeded    = 1;
constexpr uint32_t kBypassInputPort = 0;
} // namespace

void KIVNode::FinishRequest(const RequestContext& context, ZqCamera::FrameImpl& frame)
{
    PublishRequestMetaData(context.request->requestId);
    const bool flash = GetIsFlashOnCapture(context);
    if (context.dbProxy != nullptr) {
        (void)context.dbProxy->SetInt32(kFlashKey, flash ? 1 : 0);
    }
    // A supply still running finishes first; one that comes later finds no
    // request and offers nothing, as the host may free the record as soon as
    // m_processMutex is released.
    KivLock supplyLock(m_supply.m_supplyMutex);
    CompleteOutputs(context.request, context.inputs, frame);
    m_supply.m_pCurrentRequest = nullptr;
}

void KIVNode::WaitForProcessedFrame(KivLock& processLock)
{
    // The wait lets m_processMutex go, so a flush can come in meanwhile; the
    // bridge then drops the frame, and waiting on would hold the request,
    // and every later one of this node, for ever.
    const uint64_t flushes = m_processed.m_flushCount;
    while (!m_processed.m_processDone && m_processed.m_flushCount == flushes) {
        m_processDoneCv.Wait(m_processMutex, processLock);
    }
    if (!m_processed.m_processDone) {
        KIV_LOG_WARN("node[%u] frame %u dropped by a flush, its processed frame is not waited for",
                     m_identity.m_nodeInstanceId, m_slot.m_frameNumber);
    }
    m_processed.m_processDone = false;
}

void KIVNode::PublishRequestMetaData(uint32_t requestId)
{
    uint32_t magicTag = 0;
    const void* magic = nullptr;
    if (m_host.Lookup(HostTag::kEnableMagicMoment, &magicTag) == CDKResultSuccess) {
        magic = m_host.ReadList(HostRead::kMetadata, requestId, magicTag | ChiTagInputPoolFlag, 1);
    }
    // Magic-moment captures of the other instances publish on their own path.
    if (magic != nullptr && ChiRecord::LoadAt<uint8_t>(magic, 0) == 1 &&
        m_identity.m_nodeInstanceId != kStatIppInstance) {
        return;
    }
    PublishMetaData(requestId);
}

bool KIVNode::GetIsFlashOnCapture(const RequestContext& context)
{
    uint32_t flashTag = 0;
    if (m_host.Lookup(HostTag::kFlashSnapshot, &flashTag) != CDKResultSuccess) {
        KIV_LOG_ERROR("get is_flash_snapshot tag failed.");
        return false;
    }
    const void* value = m_host.ReadList(HostRead::kMetadata, context.requestId, flashTag, 1);
    if (value == nullptr) {
        KIV_LOG_VERBOSE("ERROR! get tag data failed.");
        return false;
    }
    const int32_t isFlashOn = ChiRecord::LoadAt<int32_t>(value, 0);
    KIV_LOG_VERBOSE("get tag data isFlashON %d.", isFlashOn);
    return isFlashOn != 0;
}

void KIVNode::CompleteOutputs(ChiNodeProcessRequestInfo* request, uint32_t inputs, ZqCamera::FrameImpl& frame)
{
    const bool hostBypass = (m_identity.m_nodeFlags & ChiNodeFlagHostBypass) != 0;
    uint32_t pairs        = std::min(request->outputNum, inputs);
    if (pairs > 0 && request->phOutputBuffer == nullptr) {
        KIV_LOG_WARN("%u outputs without an output array, none copied", request->outputNum);
        pairs = 0;
    }
    if (!m_supply.m_outputSupplied) {
        if (hostBypass) {
            SetBypass(request, kBypassNeeded);
        } else if ((m_identity.m_nodeFlags & ChiNodeFlagNoOutputCopy) == 0) {
            for (uint32_t i = 0; i < pairs; ++i) {
                ChiImageList* input = request->phInputBuffer[i];
                KIV_LOG_VERBOSE("enter pImageList pAddr %p ,m_nodeInstanceId %d",
                                input != nullptr ? static_cast<void*>(input->pImageList[0].pAddr[0])
                                                 : nullptr,
                                m_identity.m_nodeInstanceId);
                CopyImage(request->phOutputBuffer[i], input);
            }
        }
    } else if (hostBypass) {
        SetBypass(request, 0);
    }
    // The framework asks for the input itself in the output.
    if (frame.GetStabFlag()) {
        for (uint32_t i = 0; i < pairs; ++i) {
            CopyImage(request->phOutputBuffer[i], request->phInputBuffer[i]);
        }
    }
}

void KIVNode::SetBypass(ChiNodeProcessRequestInfo* request, uint32_t isBypassNeeded)
{
    ChiNodeBypassInfo* bypass = request->pBypassData;
    if (bypass == nullptr || bypass->size < kBypassWordsEnd) {
        KIV_LOG_WARN("no bypass record to write, outputs left to the host");
        return;
    }
    bypass->isBypassNeeded         = isBypassNeeded;
    bypass->selectedInputPortIndex = kBypassInputPort;
}

} // namespace Node
} // namespace Adapter
} // namespace Kiv
