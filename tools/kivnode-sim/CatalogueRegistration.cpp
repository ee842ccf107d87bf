/*
 * Registers the node's catalogue with the host, then lowers the value count of the tags the
 * scenario names. Registration has to come first, because the names are looked up in what the host
 * registered.
 */
#include "tools/kivnode-sim/CatalogueRegistration.h"

namespace KivNodeSim {

SetupFault RegisterNodeCatalogue(KivSim::SimHost& host, const std::vector<ShrunkTagCount>& shrunk,
                                 std::string* error)
{
    const CDKResult result = host.QueryNodeVendorTags();
    if (result != CDKResultSuccess) {
        *error = "the host could not register the node's vendor tags (result " + std::to_string(result) + ")";
        return SetupFault::Environment;
    }
    // A local copy taken before any count is lowered, so each comparison below is against the
    // node's own count, even for a tag listed twice.
    const std::vector<KivSim::SimVendorTagRegistry::Section> sections =
        host.VendorTags().SectionsOf(KivSim::SimHost::kNodeComponent);
    for (const ShrunkTagCount& t : shrunk) {
        const KivSim::SimVendorTagRegistry::Tag* found = nullptr;
        for (const KivSim::SimVendorTagRegistry::Section& section : sections) {
            for (const KivSim::SimVendorTagRegistry::Tag& tag : section.tags) {
                // t.tag is the section and tag name joined by a dot, and the first match wins.
                if (found == nullptr && section.name + "." + tag.name == t.tag) {
                    found = &tag;
                }
            }
        }
        if (found == nullptr) {
            *error = "faults.shrunkTagCounts: the node's catalogue has no tag " + t.tag;
            return SetupFault::Scenario;
        }
        // An equal count is refused as well: a tag of 4 values accepts 0 to 3.
        if (t.count >= found->count) {
            *error = "faults.shrunkTagCounts: " + t.tag + " holds " + std::to_string(found->count) +
                     " values in the node's catalogue; " + std::to_string(t.count) + " is not fewer";
            return SetupFault::Scenario;
        }
        (void)host.VendorTags().SetTagCount(found->id, t.count);
    }
    return SetupFault::None;
}

} // namespace KivNodeSim
