// What is printed comes from the host's registry, not from the node's
// catalogue: integrators use this to see the ids the host really gave out.
#include "tools/kivnode-sim/TagsCommand.h"

#include <cinttypes>
#include <cstdio>
#include <vector>

#include <nlohmann/json.hpp>

#include "sim/host/SimHost.h"
#include "tools/kivnode-sim/ExitCode.h"

namespace {

using KivSim::SimVendorTagRegistry;

// Builds the whole document before any of it is written. Counts stay JSON numbers, while base and
// host id are written as text.
void PrintJson(const std::vector<SimVendorTagRegistry::Section>& sections, std::ostream& out)
{
    // Members in the order people read them: name first.
    nlohmann::ordered_json document = nlohmann::ordered_json::array();
    for (const SimVendorTagRegistry::Section& section : sections) {
        // Started as an array, so that a section without tags prints an empty list rather than
        // null.
        nlohmann::ordered_json tags = nlohmann::ordered_json::array();
        for (const SimVendorTagRegistry::Tag& tag : section.tags) {
            // A braced list of pairs that each begin with a string becomes a JSON object, not a
            // nested array.
            tags.push_back({{"name", tag.name},
                            {"type", KivSim::SimTagTypeName(tag.type)},
                            {"count", tag.count},
                            {"hostId", KivSim::SimHostIdText(tag.id)}});
        }
        document.push_back({{"name", section.name},
                            {"base", KivSim::SimHostIdText(section.base)},
                            {"tags", std::move(tags)}});
    }
    out << document.dump(2) << "\n";
}

void PrintText(const std::vector<SimVendorTagRegistry::Section>& sections, std::ostream& out)
{
    // The totals cover what the filter left, not the whole catalogue.
    size_t total = 0;
    for (const SimVendorTagRegistry::Section& section : sections) {
        total += section.tags.size();
    }
    out << KivSim::SimHost::kNodeComponent << ": " << sections.size() << " vendor tag sections, " << total
        << " tags\n";
    char line[512];
    // The number s is the place in the filtered list, so a single matching section prints as
    // section 0 wherever it was registered.
    for (size_t s = 0; s < sections.size(); ++s) {
        const SimVendorTagRegistry::Section& section = sections[s];
        (void)std::snprintf(line, sizeof(line), "\nsection %zu \"%s\" base 0x%08" PRIX32 ", %zu tags\n", s,
                            section.name.c_str(), section.base, section.tags.size());
        out << line;
        out << "   pos  host id     type         count  name\n";
        for (size_t k = 0; k < section.tags.size(); ++k) {
            // The position printed comes from the id rather than from k, so it survives filtering:
            // with base 0x80000000, a tag with id 0x80000003 prints as 3 even when it is the only
            // one left and k is 0.
            const SimVendorTagRegistry::Tag& tag = section.tags[k];
            // The position in the section, which the host numbers consecutively from its base.
            (void)std::snprintf(line, sizeof(line),
                                "  %4" PRIu32 "  0x%08" PRIX32 "  %u %-8s %7" PRIu64 "  %s\n",
                                tag.id - section.base, tag.id, static_cast<unsigned>(tag.type),
                                KivSim::SimTagTypeName(tag.type), tag.count, tag.name.c_str());
            out << line;
        }
    }
}

// Keeps what the filter names; false when that is nothing.
bool Filter(const TagsFilter& filter, std::vector<SimVendorTagRegistry::Section>* sections)
{
    std::vector<SimVendorTagRegistry::Section> kept;
    for (SimVendorTagRegistry::Section& section : *sections) {
        // Both filters apply together: a section must have the right name and, when a tag is named
        // too, contain that tag.
        if (!filter.section.empty() && section.name != filter.section) {
            continue;
        }
        if (!filter.name.empty()) {
            std::vector<SimVendorTagRegistry::Tag> tags;
            for (const SimVendorTagRegistry::Tag& tag : section.tags) {
                if (tag.name == filter.name) {
                    tags.push_back(tag);
                }
            }
            // A section without the named tag is dropped whole, so no heading appears over an
            // empty table. Without a name filter, a section that has no tags stays.
            if (tags.empty()) {
                continue;
            }
            section.tags = std::move(tags);
        }
        // The section is moved out of the input, which is replaced as a whole by the swap below.
        kept.push_back(std::move(section));
    }
    sections->swap(kept);
    return !sections->empty();
}

} // namespace

// Loads the node, takes the registered sections, filters and prints. Each failure returns before
// anything goes to out, so a reader of the output never gets half a listing.
int RunTagsCommand(bool json, std::ostream& out, std::ostream& err, const std::string& nodePath,
                   const TagsFilter& filter)
{
    KivSim::SimHost host;
    const std::string path = nodePath.empty() ? KivSim::SimHost::DefaultNodePath() : nodePath;
    if (!host.LoadNode(path)) {
        err << "kivnode-sim tags: cannot load the node: " << host.LastError() << "\n";
        return KivNodeSim::kExitEnvironment;
    }
    // This list is the command's own, so Filter may cut it down without touching the host's
    // registry.
    std::vector<SimVendorTagRegistry::Section> sections =
        host.VendorTags().SectionsOf(KivSim::SimHost::kNodeComponent);
    // Checked before filtering, so that a node without a catalogue is reported as an environment
    // problem and not as a filter that matched nothing.
    if (sections.empty()) {
        err << "kivnode-sim tags: the node registered no vendor tag sections\n";
        return KivNodeSim::kExitEnvironment;
    }
    if (!Filter(filter, &sections)) {
        // The tag is named first when there is one: tag "gain" in section "lens", or just tag
        // "gain". With no tag name the section name cannot be empty, as an empty filter keeps
        // everything and the list was not empty.
        err << "kivnode-sim tags: no "
            << (filter.name.empty()
                    ? "section \"" + filter.section + "\""
                    : "tag \"" + filter.name + "\"" +
                          (filter.section.empty() ? "" : " in section \"" + filter.section + "\""))
            << " in the node's catalogue\n";
        return KivNodeSim::kExitBadInput;
    }
    if (json) {
        PrintJson(sections, out);
    } else {
        PrintText(sections, out);
    }
    return 0;
}
