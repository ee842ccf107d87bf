#include "platform/chi/ChiNodeUtils.h"

#include <algorithm>

namespace {

template <typename Operation>
ChiTagValue ReadOneTag(Operation operation, uint64_t number, uint32_t tag, ChiMetadataType type,
                       CHIHANDLE hChiSession, uint32_t extra)
{
    if (operation == nullptr) {
        return {};
    }
    ChiOneTagQuery query = ChiOneTagQuery::Read(hChiSession, number, tag, type, extra);
    return query.Answer(operation(query.Record()));
}

// Requirement that satisfies every one of `options`; false when they
// contradict each other (one asks for more than another allows). A maximum
// of 0 places no limit.
bool Combine(const ChiNodeBufferRequirement* options, uint32_t count, ChiNodeBufferRequirement* combined)
{
    // All fields start at 0, so a count of 0 succeeds with a requirement that asks for nothing and
    // sets no limit.
    ChiNodeBufferRequirement result{};
    for (uint32_t i = 0; i < count; ++i) {
        const ChiNodeBufferRequirement& option = options[i];
        result.minW                            = std::max(result.minW, option.minW);
        result.minH                            = std::max(result.minH, option.minH);
        result.optimalW                        = std::max(result.optimalW, option.optimalW);
        result.optimalH                        = std::max(result.optimalH, option.optimalH);
        if (option.maxW != 0) {
            // A limit of 0 must not enter the minimum, or it would win over every real one: limits
            // 0 and 1600 give 1600, while 1920 and 1600 also give 1600.
            result.maxW = (result.maxW == 0) ? option.maxW : std::min(result.maxW, option.maxW);
        }
        if (option.maxH != 0) {
            result.maxH = (result.maxH == 0) ? option.maxH : std::min(result.maxH, option.maxH);
        }
        for (uint32_t plane = 0; plane < ChiImageListMaxPlanes - 1; ++plane) {
            for (uint32_t axis = 0; axis < 2; ++axis) {
                result.planeAlignment[plane][axis] =
                    std::max(result.planeAlignment[plane][axis], option.planeAlignment[plane][axis]);
            }
        }
    }
    // For example, one option with minW 1920 and another with maxW 1280 cannot both be met. The
    // caller's record is left untouched then.
    if ((result.maxW != 0 && result.minW > result.maxW) || (result.maxH != 0 && result.minH > result.maxH)) {
        return false;
    }
    // Raising to the minimum and then cutting to the maximum keeps the optimum in range, since
    // minimum <= maximum was established above. Options with optimalW 1920 without a limit and
    // optimalW 1280 with maxW 1600 give 1920 first, then 1600.
    result.optimalW = std::max(result.optimalW, result.minW);
    result.optimalH = std::max(result.optimalH, result.minH);
    if (result.maxW != 0) {
        result.optimalW = std::min(result.optimalW, result.maxW);
    }
    if (result.maxH != 0) {
        result.optimalH = std::min(result.optimalH, result.maxH);
    }
    *combined = result;
    return true;
}

} // namespace

ChiTagValue ChiNodeUtils::GetMetaData(uint64_t number, uint32_t tag, ChiMetadataType type,
                                      const ChiNodeInterface* pChiNodeInterface, CHIHANDLE hChiSession,
                                      uint32_t extra)
{
    if (pChiNodeInterface == nullptr) {
        return {};
    }
    return ReadOneTag(pChiNodeInterface->pGetMetadata, number, tag, type, hChiSession, extra);
}

ChiTagValue ChiNodeUtils::GetDataList(uint64_t number, uint32_t tag, ChiMetadataType type,
                                      const ChiNodeInterface* pChiNodeInterface, CHIHANDLE hChiSession,
                                      uint32_t extra)
{
    if (pChiNodeInterface == nullptr) {
        return {};
    }
    return ReadOneTag(pChiNodeInterface->pGetDataList, number, tag, type, hChiSession, extra);
}

ChiTagValue ChiNodeUtils::GetPSMetaData(uint64_t number, uint32_t tag, uint32_t portId,
                                        const ChiNodeInterface* pChiNodeInterface, CHIHANDLE hChiSession)
{
    if (pChiNodeInterface == nullptr || pChiNodeInterface->pGetPSMetadata == nullptr) {
        return {};
    }
    ChiOneTagQuery query = ChiOneTagQuery::Read(hChiSession, number, tag, 0, 0);
    return query.Answer(pChiNodeInterface->pGetPSMetadata(query.PortRecord(portId)));
}

CDKResult ChiNodeUtils::QueryVendorTag(ChiQueryVendorTag* pQueryVendorTag, ChiVendorTagInfo* pVendorTagInfo)
{
    if (pQueryVendorTag == nullptr || pVendorTagInfo == nullptr) {
        return CDKResultEInvalidPointer;
    }
    // The answer goes into the host's record only where the host says the
    // record reaches; the answer is the pointer itself, so its size is meant.
    const size_t answerEnd = offsetof(ChiQueryVendorTag, pVendorTagInfo) +
                             sizeof(pQueryVendorTag->pVendorTagInfo); // NOLINT(bugprone-sizeof-expression)
    if (pQueryVendorTag->size < answerEnd) {
        return CDKResultEInvalidArg;
    }
    pQueryVendorTag->pVendorTagInfo = pVendorTagInfo;
    return CDKResultSuccess;
}

CDKResult ChiNodeUtils::DefaultBufferNegotiation(ChiNodeQueryBufferInfo* pQueryBufferInfo)
{
    if (pQueryBufferInfo == nullptr) {
        return CDKResultEInvalidPointer;
    }
    ChiNodeQueryBufferInfo& query = *pQueryBufferInfo;
    if (query.size < ChiNodeQueryBufferInfoMinSize || query.numOutputPorts > ChiNodeMaxPorts ||
        query.numInputPorts > ChiNodeMaxPorts) {
        return CDKResultEInvalidArg;
    }
    if ((query.numOutputPorts != 0 && query.pOutputPortQueryInfo == nullptr) ||
        (query.numInputPorts != 0 && query.pInputOptions == nullptr)) {
        return CDKResultEInvalidPointer;
    }

    // Every count is checked before anything is written: a refused record
    // leaves the host's record as it came.
    for (uint32_t i = 0; i < query.numOutputPorts; ++i) {
        if (query.pOutputPortQueryInfo[i].numConnectedInputPorts > ChiNodeMaxPorts) {
            return CDKResultEInvalidArg;
        }
    }

    CDKResult result = CDKResultSuccess;
    for (uint32_t i = 0; i < query.numOutputPorts; ++i) {
        ChiOutputPortQueryBufferInfo& port = query.pOutputPortQueryInfo[i];
        if (port.numConnectedInputPorts == 0 || port.pDownstreamInputOptions == nullptr) {
            continue; // nothing downstream asks for anything: the host's option stands
        }
        if (!Combine(port.pDownstreamInputOptions, port.numConnectedInputPorts, &port.outputBufferOption)) {
            result = CDKResultEFailed;
        }
    }

    if (query.numOutputPorts == 0) {
        return result;
    }
    ChiNodeBufferRequirement outputs[ChiNodeMaxPorts];
    for (uint32_t i = 0; i < query.numOutputPorts; ++i) {
        outputs[i] = query.pOutputPortQueryInfo[i].outputBufferOption;
    }
    ChiNodeBufferRequirement needed{};
    if (!Combine(outputs, query.numOutputPorts, &needed)) {
        return CDKResultEFailed;
    }
    for (uint32_t i = 0; i < query.numInputPorts; ++i) {
        query.pInputOptions[i].inputBufferOption = needed;
    }
    return result;
}

CDKResult ChiNodeUtils::GetVendorTagBase(const ChiNodeInterface* pChiNodeInterface, const char* section,
                                         const char* tag, uint32_t* pTagId)
{
    ChiVendorTagBaseInfo info{};
    info.size           = sizeof(ChiVendorTagBaseInfo);
    info.vendorTagBase  = 0;
    info.pComponentName = section;
    info.pTagName       = tag;
    // This code stands unless the operation exists and replaces it with the host's own answer.
    CDKResult result    = CDKResultEInvalidPointer;
    if (pChiNodeInterface != nullptr && pChiNodeInterface->pGetVendorTagBase != nullptr) {
        result = pChiNodeInterface->pGetVendorTagBase(&info);
    }
    // The id is optional and is handed over even when the host reports a failure, so the result
    // code has to be checked as well.
    if (pTagId != nullptr) {
        *pTagId = info.vendorTagBase;
    }
    return result;
}
