#pragma once
// The catalogue's data file read as reference data, independently of the
// node: what the host must end up with, tag by tag.
#include <cstdint>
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

inline std::vector<ReferenceSection> ReferenceCatalogue()
{
    constexpr uint8_t kBYTE = ChiTagTypeByte, kINT32 = ChiTagTypeInt32, kFLOAT = ChiTagTypeFloat,
                      kINT64 = ChiTagTypeInt64, kDOUBLE = ChiTagTypeDouble, kRATIONAL = ChiTagTypeRational;
    std::vector<ReferenceSection> sections;
#define KIV_VENDOR_SECTION_BEGIN(index, name, base, count) sections.push_back({name, base, {}});
#define KIV_VENDOR_TAG(innerId, name, type, count)                                                           \
    sections.back().tags.push_back({innerId, name, k##type, count});
#define KIV_VENDOR_SECTION_END(index)
#include "feature/node/KIVNode/VendorTagCatalogue.def"
#undef KIV_VENDOR_SECTION_BEGIN
#undef KIV_VENDOR_TAG
#undef KIV_VENDOR_SECTION_END
    (void)kBYTE, (void)kINT32, (void)kFLOAT, (void)kINT64, (void)kDOUBLE, (void)kRATIONAL;
    return sections;
}

} // namespace KivTest
