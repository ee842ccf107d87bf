// What is printed comes from the host's registry, not from the node's
// catalogue: integrators use this to see the ids the host really gave out.
#include "tools/kivnode-sim/TagsCommand.h"

#include <cinttypes>
#include <cstdio>
#include <vector>

#include "sim/host/SimHost.h"

namespace {

using KivSim::SimVendorTagRegistry;

// Gives the text listing a readable word beside the raw code. A code outside these six prints as
// "unknown", and the number next to it still identifies it.
const char* TypeName(uint8_t type)
{
    switch (type) {
    case ChiTagTypeByte:
        return "byte";
    case ChiTagTypeInt32:
        return "int32";
    case ChiTagTypeFloat:
        return "float";
    case ChiTagTypeInt64:
        return "int64";
    case ChiTagTypeDouble:
        return "double";
    case ChiTagTypeRational:
        return "rational";
    default:
        return "unknown";
    }
}

std::string JsonString(const std::string& text)
{
    std::string quoted = "\"";
    // Reading the bytes as unsigned keeps values from 0x80 up out of the `c < 0x20` branch, so
    // UTF-8 sequences pass through unchanged.
    for (unsigned char c : text) {
        switch (c) {
        case '"':
            quoted += "\\\"";
            break;
        case '\\':
            quoted += "\\\\";
            break;
        case '\n':
            quoted += "\\n";
            break;
        case '\t':
            quoted += "\\t";
            break;
        default:
            if (c < 0x20) {
                char escaped[8];
                std::snprintf(escaped, sizeof(escaped), "\\u%04x", c);
                quoted += escaped;
            } else {
                quoted += static_cast<char>(c);
            }
        }
    }
    return quoted + "\"";
}

void PrintJson(const std::vector<SimVendorTagRegistry::Section>& sections, std::ostream& out)
{
    out << "[\n";
    for (size_t s = 0; s < sections.size(); ++s) {
        const SimVendorTagRegistry::Section& section = sections[s];
        out << "  {\"name\": " << JsonString(section.name) << ", \"base\": " << section.base
            << ", \"tags\": [\n";
        for (size_t k = 0; k < section.tags.size(); ++k) {
            const SimVendorTagRegistry::Tag& tag = section.tags[k];
            // The cast makes the type code print as a number, since a byte-wide integer would be
            // streamed as a character. The comma depends on the position because JSON allows none
            // after the last element.
            out << "    {\"name\": " << JsonString(tag.name)
                << ", \"type\": " << static_cast<unsigned>(tag.type) << ", \"count\": " << tag.count
                << ", \"hostId\": " << tag.id << "}" << (k + 1 < section.tags.size() ? ",\n" : "\n");
        }
        out << "  ]}" << (s + 1 < sections.size() ? ",\n" : "\n");
    }
    out << "]\n";
}

void PrintText(const std::vector<SimVendorTagRegistry::Section>& sections, std::ostream& out)
{
    // Tags are counted in a pass of their own because the total belongs in the heading, ahead of
    // the sections.
    size_t total = 0;
    for (const SimVendorTagRegistry::Section& section : sections) {
        total += section.tags.size();
    }
    out << KivSim::SimHost::kNodeComponent << ": " << sections.size() << " vendor tag sections, " << total
        << " tags\n";
    char line[512];
    for (size_t s = 0; s < sections.size(); ++s) {
        const SimVendorTagRegistry::Section& section = sections[s];
        // Bases and ids appear here as eight hex digits but in decimal in the JSON form:
        // 0x80010000 here is 2147549184 there.
        std::snprintf(line, sizeof(line), "\nsection %zu \"%s\" base 0x%08" PRIX32 ", %zu tags\n", s,
                      section.name.c_str(), section.base, section.tags.size());
        out << line;
        out << "   pos  host id     type         count  name\n";
        for (size_t k = 0; k < section.tags.size(); ++k) {
            const SimVendorTagRegistry::Tag& tag = section.tags[k];
            // The position k starts again at 0 in each section, so it identifies a tag only
            // together with its section.
            std::snprintf(line, sizeof(line), "  %4zu  0x%08" PRIX32 "  %u %-8s %7" PRIu64 "  %s\n", k,
                          tag.id, static_cast<unsigned>(tag.type), TypeName(tag.type), tag.count,
                          tag.name.c_str());
            out << line;
        }
    }
}

} // namespace

// Needs no session and no node: the registry is read straight after LoadNode succeeds.
int RunTagsCommand(bool json, std::ostream& out, std::ostream& err, const std::string& nodePath)
{
    KivSim::SimHost host;
    const std::string path = nodePath.empty() ? KivSim::SimHost::DefaultNodePath() : nodePath;
    if (!host.LoadNode(path)) {
        err << "kivnode-sim tags: " << host.LastError() << "\n";
        return 1;
    }
    const std::vector<SimVendorTagRegistry::Section> sections =
        host.VendorTags().SectionsOf(KivSim::SimHost::kNodeComponent);
    // Checked before any printing, so out stays empty on failure, and a script gets exit code 1
    // instead of an empty list that looks like a valid answer.
    if (sections.empty()) {
        err << "kivnode-sim tags: the node registered no vendor tag sections\n";
        return 1;
    }
    if (json) {
        PrintJson(sections, out);
    } else {
        PrintText(sections, out);
    }
    return 0;
}
