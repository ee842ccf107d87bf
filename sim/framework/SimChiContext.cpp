/*
 * Fills the function tables through which a node asks its host for vendor tags and metadata, and
 * answers those calls from the shared State(). SimChiContextEntry leads to the tag query in two
 * steps: it hands out FillTagOps, which in turn hands out QueryVendorTagLocation.
 * SimMetadataOpsProvider gives the same query directly, together with the metadata lookup.
 */
#include "sim/framework/SimChiContext.h"

#include <cstring>
#include <string>

#include "sim/framework/SimCallClock.h"
#include "sim/framework/SimState.h"

namespace KivSim {
namespace {

using Kiv::Adapter::Common::ChiContextOps;
using Kiv::Adapter::Common::ChiMetadataOps;
using Kiv::Adapter::Common::ChiTagOps;

int32_t QueryVendorTagLocation(const char* sectionName, const char* tagName, uint32_t* tagLocation)
{
    KIVSIM_TIMED_CALL();
    SimFramework::VendorTagLocator locator;
    {
        SimLock lock(State().mutex);
        // Logged before the arguments are checked, so refused queries are listed too, with an
        // empty string for a null name.
        State().vendorTagQueries.emplace_back(sectionName != nullptr ? sectionName : "",
                                              tagName != nullptr ? tagName : "");
        // Copied under the lock and called after its release, so a locator may use State() itself
        // and does not hold up other threads.
        locator = State().locator;
    }
    if (sectionName == nullptr || tagName == nullptr || tagLocation == nullptr || !locator) {
        return -1;
    }
    uint32_t found       = 0;
    const int32_t result = locator(sectionName, tagName, &found);
    if (result == 0) {
        *tagLocation = found;
    }
    return result;
}

void FillTagOps(ChiTagOps* tagOps)
{
    if (tagOps == nullptr) {
        return;
    }
    std::memset(tagOps, 0, sizeof(*tagOps));
    tagOps->pQueryVendorTagLocation = QueryVendorTagLocation;
}

int32_t GetMetadataByHandle(void* hMetadata, ChiMetadataInfo* info, uint32_t /*flags*/)
{
    KIVSIM_TIMED_CALL();
    if (info == nullptr || info->pTagList == nullptr || info->pTagData == nullptr) {
        return -1;
    }
    int32_t result = 0;
    SimLock lock(State().mutex);
    // A missing tag does not end the loop: with the second of three absent, entries 0 and 2 are
    // filled, entry 1 gets a null pData and the call returns -1.
    for (uint32_t i = 0; i < info->tagNum; ++i) {
        auto it = State().handleMetadata.find({hMetadata, info->pTagList[i]});
        if (it == State().handleMetadata.end()) {
            info->pTagData[i].pData = nullptr;
            result                  = -1;
            continue;
        }
        // Points into the store: valid until the test replaces or clears the value.
        info->pTagData[i].pData    = it->second.data();
        info->pTagData[i].dataSize = it->second.size();
    }
    return result;
}

} // namespace

void SimChiContextEntry(ChiContextOps* contextOps)
{
    if (contextOps == nullptr) {
        return;
    }
    // Cleared before the fields are set, so that entries not provided here read as null.
    std::memset(contextOps, 0, sizeof(*contextOps));
    contextOps->size         = sizeof(ChiContextOps);
    contextOps->majorVersion = 1;
    contextOps->pTagOps      = FillTagOps;
}

void SimMetadataOpsProvider(ChiMetadataOps* metadataOps)
{
    if (metadataOps == nullptr) {
        return;
    }
    std::memset(metadataOps, 0, sizeof(*metadataOps));
    metadataOps->pQueryVendorTagLocation = QueryVendorTagLocation;
    metadataOps->pGetMetadata            = GetMetadataByHandle;
}

} // namespace KivSim
