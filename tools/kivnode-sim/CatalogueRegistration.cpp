#include "tools/kivnode-sim/CatalogueRegistration.h"

namespace KivNodeSim {
namespace {

bool Registered(CDKResult result, std::string* error)
{
    if (result != CDKResultSuccess) {
        *error = "the host could not register the node's vendor tags (result " + std::to_string(result) + ")";
    }
    return result == CDKResultSuccess;
}

} // namespace

bool RegisterNodeCatalogue(KivSim::SimHost& host, const std::vector<ShrunkTagCount>& shrunk,
                           std::string* error)
{
    if (shrunk.empty()) {
        return Registered(host.QueryNodeVendorTags(), error);
    }
    ChiQueryVendorTag query{};
    query.size = sizeof(query);
    if (host.Callbacks().pQueryVendorTag == nullptr || host.Callbacks().pQueryVendorTag(&query) != 0 ||
        query.pVendorTagInfo == nullptr ||
        (query.pVendorTagInfo->numSections != 0 && query.pVendorTagInfo->pVendorTagDataArray == nullptr)) {
        *error = "the node gave no vendor-tag catalogue";
        return false;
    }
    // The host's copy of the catalogue; the node's own stays as it is.
    const ChiVendorTagInfo& given = *query.pVendorTagInfo;
    std::vector<ChiVendorTagSectionData> sections(given.pVendorTagDataArray,
                                                  given.pVendorTagDataArray + given.numSections);
    std::vector<std::vector<ChiVendorTagData>> tags(sections.size());
    std::vector<bool> found(shrunk.size(), false);
    for (size_t s = 0; s < sections.size(); ++s) {
        ChiVendorTagSectionData& section = sections[s];
        if (section.pVendorTagAux == nullptr) {
            continue; // the registry refuses it as the host would
        }
        tags[s].assign(section.pVendorTagAux, section.pVendorTagAux + section.numTags);
        section.pVendorTagAux = tags[s].data();
        const std::string prefix =
            std::string(section.pVendorTagSectionName != nullptr ? section.pVendorTagSectionName : "") + ".";
        for (ChiVendorTagData& tag : tags[s]) {
            const std::string name = prefix + (tag.pVendorTagName != nullptr ? tag.pVendorTagName : "");
            for (size_t i = 0; i < shrunk.size(); ++i) {
                if (shrunk[i].tag != name) {
                    continue;
                }
                if (shrunk[i].count >= tag.numUnits) {
                    *error = "faults.shrunkTagCounts: " + name + " holds " + std::to_string(tag.numUnits) +
                             " values in the node's catalogue; " + std::to_string(shrunk[i].count) +
                             " is not fewer";
                    return false;
                }
                tag.numUnits = shrunk[i].count;
                found[i]     = true;
            }
        }
    }
    for (size_t i = 0; i < shrunk.size(); ++i) {
        if (!found[i]) {
            *error = "faults.shrunkTagCounts: the node's catalogue has no tag " + shrunk[i].tag;
            return false;
        }
    }
    ChiVendorTagInfo registered    = given;
    registered.pVendorTagDataArray = sections.data();
    return Registered(host.VendorTags().RegisterCatalogue(KivSim::SimHost::kNodeComponent, &registered),
                      error);
}

} // namespace KivNodeSim
