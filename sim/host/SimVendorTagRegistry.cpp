/*
 * Stores vendor-tag sections in one vector, where a section's position alone fixes its range of
 * ids. Registration through AddSection or RegisterCatalogue numbers the tags, and PositionOf later
 * turns an id back into section and slot by arithmetic, while lookups by name scan in registration
 * order. Sections are appended or replaced in place but never removed or reordered, which keeps
 * every base that was handed out valid. The public methods take m_mutex themselves; PositionOf and
 * PlaceSection expect it to be held already.
 */
#include "sim/host/SimVendorTagRegistry.h"

#include <cstdio>

#include <cstring>

#include "sim/framework/SimCallClock.h"

namespace KivSim {

size_t SimTagTypeSize(uint8_t type)
{
    // The answer is at least 1, so it can serve as a stride or a divisor without a check.
    const size_t size = ChiTagTypeSize(type);
    return size == 0 ? 1 : size;
}

std::string SimHostIdText(uint32_t id)
{
    // The text takes ten characters and a terminator, which fits the 16 bytes for any 32-bit id.
    char text[16];
    (void)std::snprintf(text, sizeof(text), "0x%08X", id);
    return text;
}

const char* SimTagTypeName(uint8_t type)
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

std::optional<uint32_t> SimVendorTagRegistry::AddSection(const std::string& component,
                                                         const std::string& name,
                                                         const std::vector<TagDefinition>& tags)
{
    SimLock lock(m_mutex);
    // Both limits are tested before anything is stored, so a refused section leaves the registry
    // as it was. With 1024 sections the highest possible id is 0x83FFFFFF, just below the lowest
    // pool-flag bit.
    if (m_sections.size() >= kMaxSections || tags.size() > kBaseStride) {
        return std::nullopt;
    }
    Section section;
    section.name      = name;
    section.component = component;
    // The size is read before the section is pushed, so it is the section's own index: the third
    // section gets 0x80020000 and its second tag 0x80020001.
    section.base      = kFirstBase + static_cast<uint32_t>(m_sections.size()) * kBaseStride;
    for (size_t i = 0; i < tags.size(); ++i) {
        section.tags.push_back(
            {tags[i].name, tags[i].type, tags[i].count, section.base + static_cast<uint32_t>(i)});
    }
    m_sections.push_back(std::move(section));
    return m_sections.back().base;
}

// Builds a section from the node's data and puts it at `index`, which must be an existing position
// or exactly the end of m_sections. All checks come before the change, so a refused section alters
// nothing.
CDKResult SimVendorTagRegistry::PlaceSection(size_t index, const std::string& component,
                                             const ChiVendorTagSectionData& data)
{
    if (data.numTags != 0 && data.pVendorTagAux == nullptr) {
        return CDKResultEInvalidArg;
    }
    if (index >= kMaxSections || data.numTags > kBaseStride) {
        return CDKResultEFailed;
    }
    Section section;
    // A null name is stored as an empty string, because std::string must not be built from a null
    // pointer.
    section.name      = data.pVendorTagSectionName != nullptr ? data.pVendorTagSectionName : "";
    section.component = component;
    section.base      = kFirstBase + static_cast<uint32_t>(index) * kBaseStride;
    for (uint32_t i = 0; i < data.numTags; ++i) {
        const ChiVendorTagData& tag = data.pVendorTagAux[i];
        section.tags.push_back({tag.pVendorTagName != nullptr ? tag.pVendorTagName : "", tag.vendorTagType,
                                tag.numUnits, section.base + i});
    }
    if (index == m_sections.size()) {
        m_sections.push_back(std::move(section));
    } else {
        // The base depends on the index alone, so a tag in the same slot keeps its id. Counts are
        // taken from the new data, which also replaces a count given through SetTagCount.
        m_sections[index] = std::move(section);
    }
    return CDKResultSuccess;
}

CDKResult SimVendorTagRegistry::RegisterCatalogue(const std::string& component, const ChiVendorTagInfo* info)
{
    if (info == nullptr || (info->numSections != 0 && info->pVendorTagDataArray == nullptr)) {
        return CDKResultEInvalidPointer;
    }
    SimLock lock(m_mutex);
    // The component's positions are collected before anything is placed, so sections appended by
    // this call are not taken for earlier ones. If it holds positions 2 and 5 of 7, a catalogue of
    // three sections goes to 2, 5 and 7.
    std::vector<size_t> earlier;
    for (size_t i = 0; i < m_sections.size(); ++i) {
        if (m_sections[i].component == component) {
            earlier.push_back(i);
        }
    }
    for (uint32_t s = 0; s < info->numSections; ++s) {
        const size_t index     = s < earlier.size() ? earlier[s] : m_sections.size();
        const CDKResult result = PlaceSection(index, component, info->pVendorTagDataArray[s]);
        // The first refused section ends the call; those placed before it stay registered.
        if (result != CDKResultSuccess) {
            return result;
        }
    }
    return CDKResultSuccess;
}

CDKResult SimVendorTagRegistry::LocateVendorTag(const char* section, const char* tag, uint32_t* id) const
{
    if (section == nullptr || tag == nullptr || id == nullptr) {
        return CDKResultEInvalidPointer;
    }
    SimLock lock(m_mutex);
    for (const Section& candidate : m_sections) {
        // The search goes on past a section of the right name that lacks the tag, since several
        // sections may share a name.
        if (candidate.name != section) {
            continue;
        }
        for (const Tag& entry : candidate.tags) {
            if (entry.name == tag) {
                *id = entry.id;
                return CDKResultSuccess;
            }
        }
    }
    return CDKResultEFailed;
}

CDKResult SimVendorTagRegistry::ComponentBase(const char* component, uint32_t* base) const
{
    if (component == nullptr || base == nullptr) {
        return CDKResultEInvalidPointer;
    }
    SimLock lock(m_mutex);
    for (const Section& candidate : m_sections) {
        if (candidate.component == component) {
            *base = candidate.base;
            return CDKResultSuccess;
        }
    }
    return CDKResultEFailed;
}

std::optional<std::pair<size_t, size_t>> SimVendorTagRegistry::PositionOf(uint32_t id) const
{
    // Clearing the pool flag first lets flagged and plain ids take the same path: 0x80020003 lies
    // 0x20003 above the first base, which gives section 2, slot 3.
    const uint32_t plain = id & ~ChiTagPoolMask;
    // This must precede the subtraction below, which would wrap around for a smaller unsigned id.
    if (plain < kFirstBase) {
        return std::nullopt;
    }
    const size_t index = (plain - kFirstBase) / kBaseStride;
    const size_t slot  = (plain - kFirstBase) % kBaseStride;
    // The section index is tested first because the slot test already reads m_sections[index].
    if (index >= m_sections.size() || slot >= m_sections[index].tags.size()) {
        return std::nullopt;
    }
    return std::make_pair(index, slot);
}

std::optional<SimVendorTagRegistry::Tag> SimVendorTagRegistry::FindTag(uint32_t id) const
{
    SimLock lock(m_mutex);
    const std::optional<std::pair<size_t, size_t>> at = PositionOf(id);
    if (!at) {
        return std::nullopt;
    }
    return m_sections[at->first].tags[at->second];
}

CDKResult SimVendorTagRegistry::SetTagCount(uint32_t id, uint64_t count)
{
    SimLock lock(m_mutex);
    const std::optional<std::pair<size_t, size_t>> at = PositionOf(id);
    if (!at) {
        return CDKResultEFailed;
    }
    // Only the count changes; the id, type and name stay as registered.
    m_sections[at->first].tags[at->second].count = count;
    return CDKResultSuccess;
}

std::vector<SimVendorTagRegistry::Section> SimVendorTagRegistry::Sections() const
{
    SimLock lock(m_mutex);
    // The copy is made while the lock is held, so later registrations do not show in it.
    return m_sections;
}

std::vector<SimVendorTagRegistry::Section>
SimVendorTagRegistry::SectionsOf(const std::string& component) const
{
    SimLock lock(m_mutex);
    std::vector<Section> result;
    for (const Section& section : m_sections) {
        if (section.component == component) {
            result.push_back(section);
        }
    }
    return result;
}

} // namespace KivSim
