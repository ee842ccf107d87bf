#pragma once
// The catalogue's data file read as reference data, independently of the
// node: what the host must end up with, tag by tag. The rows are constant
// data; a function that pushed 1637 entries one by one overran the
// compiler's variable tracking on every suite that included it.
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string>
#include <vector>

#include "platform/chi/Chi.h"

namespace KivTest {

struct ReferenceTag {
    uint32_t innerId;
    std::string name;
    uint8_t type;
    uint64_t count;
};

struct ReferenceSection {
    std::string name;
    uint32_t innerBase;
    std::vector<ReferenceTag> tags; // ascending inner id
};

namespace ReferenceRows {

constexpr uint8_t kBYTE = ChiTagTypeByte, kINT32 = ChiTagTypeInt32, kFLOAT = ChiTagTypeFloat,
                  kINT64 = ChiTagTypeInt64, kDOUBLE = ChiTagTypeDouble, kRATIONAL = ChiTagTypeRational;

struct Section {
    const char* name;
    uint32_t innerBase;
    size_t tagCount;
};

struct Tag {
    uint32_t innerId;
    const char* name;
    uint8_t type;
    uint64_t count;
};

#define KIV_VENDOR_SECTION_BEGIN(index, name, base, count) {name, base, count},
#define KIV_VENDOR_TAG(innerId, name, type, count)
#define KIV_VENDOR_SECTION_END(index)
constexpr Section kSections[] = {
#include "feature/node/KIVNode/VendorTagCatalogue.def"
};
#undef KIV_VENDOR_SECTION_BEGIN
#undef KIV_VENDOR_TAG

#define KIV_VENDOR_SECTION_BEGIN(index, name, base, count)
#define KIV_VENDOR_TAG(innerId, name, type, count) {innerId, name, k##type, count},
constexpr Tag kTags[] = {
#include "feature/node/KIVNode/VendorTagCatalogue.def"
};
#undef KIV_VENDOR_SECTION_BEGIN
#undef KIV_VENDOR_TAG
#undef KIV_VENDOR_SECTION_END

constexpr size_t RowsClaimedBySections()
{
    size_t total = 0;
    for (const Section& section : kSections) {
        total += section.tagCount;
    }
    return total;
}
static_assert(RowsClaimedBySections() == std::size(kTags), "every tag row belongs to exactly one section");

} // namespace ReferenceRows

// The sections take their tags from the flat row list in order, each as many
// as its section line states.
inline std::vector<ReferenceSection> ReferenceCatalogue()
{
    std::vector<ReferenceSection> sections;
    size_t next = 0;
    for (const ReferenceRows::Section& row : ReferenceRows::kSections) {
        ReferenceSection section{row.name, row.innerBase, {}};
        for (size_t k = 0; k < row.tagCount; ++k, ++next) {
            const ReferenceRows::Tag& tag = ReferenceRows::kTags[next];
            section.tags.push_back({tag.innerId, tag.name, tag.type, tag.count});
        }
        sections.push_back(std::move(section));
    }
    return sections;
}

} // namespace KivTest
