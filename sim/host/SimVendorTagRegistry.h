#pragma once
// The stand-in host's vendor-tag registry: every tag section the host knows,
// its own, the camera HAL's and the ones nodes register, with the host tag
// ids it gave them.
//
// Numbering: the n-th section registered (counting from 0) gets the base
// 0x80000000 + n * 0x10000, and its tags get base, base + 1, ... in array
// order. Two sections with the same name are two sections with two bases. No
// id reaches into the pool-flag bits (ChiTagPoolMask), so a flagged id always
// names the same tag.
//
// Thread-safe: m_mutex guards m_sections (KIV_GUARDED_BY). Lookups answer
// copies, never references into the registry.
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/KivThreadSafety.h"
#include "platform/chi/Chi.h"

namespace KivSim {

class SimVendorTagRegistry {
public:
    static constexpr uint32_t kFirstBase  = 0x80000000u;
    static constexpr uint32_t kBaseStride = 0x10000u; // also the most tags one section may hold
    // Ids stay below the lowest pool-flag bit (0x04000000) above kFirstBase.
    static constexpr uint32_t kMaxSections = 0x04000000u / kBaseStride;

    struct TagDefinition {
        std::string name;
        uint8_t type   = ChiTagTypeByte;
        uint64_t count = 1;
    };

    struct Tag {
        std::string name;
        uint8_t type   = ChiTagTypeByte;
        uint64_t count = 1;
        uint32_t id    = 0;
    };

    struct Section {
        std::string name;
        std::string component; // who registered it ("host", "hal", or the node's component name)
        uint32_t base = 0;
        std::vector<Tag> tags;
    };

    // Adds one section; answers its base, or nothing when the registry is full
    // or the section holds more tags than one base stride.
    std::optional<uint32_t> AddSection(const std::string& component, const std::string& name,
                                       const std::vector<TagDefinition>& tags);

    // Registers a node's catalogue in array order. A component that registers
    // again keeps the bases of its earlier sections, in order, and gets new
    // ones only for sections beyond them. 0, or 5 for a null catalogue or
    // section array, 4 for a section without its tag array, 1 when full.
    CDKResult RegisterCatalogue(const std::string& component, const ChiVendorTagInfo* info);

    // Host id of `tag` in the first section named `section` that holds it.
    // 0 = found; 5 for null names; 1 when unknown (*id untouched).
    CDKResult LocateVendorTag(const char* section, const char* tag, uint32_t* id) const;

    // Base of the first section a component registered (the component query).
    CDKResult ComponentBase(const char* component, uint32_t* base) const;

    std::optional<Tag> FindTag(uint32_t id) const; // id with or without pool flag

    // A host whose own definition of a registered tag holds another number of
    // values (an older tag set, say) registers it with `count`. 0; 1 when no
    // tag has that id.
    CDKResult SetTagCount(uint32_t id, uint64_t count);
    std::vector<Section> Sections() const; // registration order
    std::vector<Section> SectionsOf(const std::string& component) const;

private:
    // Section and slot of an id (with or without pool flag), or nothing
    // for an id outside every registered section.
    std::optional<std::pair<size_t, size_t>> PositionOf(uint32_t id) const KIV_REQUIRES(m_mutex);
    CDKResult PlaceSection(size_t index, const std::string& component, const ChiVendorTagSectionData& data)
        KIV_REQUIRES(m_mutex);

    mutable KivMutex m_mutex;
    std::vector<Section> m_sections KIV_GUARDED_BY(m_mutex); // index n has base kFirstBase + n * kBaseStride
};

// Element size in bytes of a tag type code; 1 for codes this host does not know.
size_t SimTagTypeSize(uint8_t type);
// Name of a tag type as the tools print it ("byte", "int32", ..., "unknown").
const char* SimTagTypeName(uint8_t type);
// How a host tag id reads wherever the tools print one: "0x%08X".
std::string SimHostIdText(uint32_t id);

} // namespace KivSim
