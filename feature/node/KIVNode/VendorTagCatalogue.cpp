// Builds the catalogue records from VendorTagCatalogue.def, the one place
// where tags are written down. The same lines give the twelve tag arrays, the
// section records and the name-to-inner-id table, so the two forms the host
// and the conversion rely on cannot drift apart.
#include "feature/node/KIVNode/VendorTagCatalogue.h"

#include <algorithm>
#include <map>
#include <string_view>

#include "platform/chi/ChiNodeUtils.h"

namespace Kiv {
namespace Adapter {
namespace Node {
namespace {

constexpr uint8_t kTagTypeBYTE     = ChiTagTypeByte;
constexpr uint8_t kTagTypeINT32    = ChiTagTypeInt32;
constexpr uint8_t kTagTypeFLOAT    = ChiTagTypeFloat;
constexpr uint8_t kTagTypeINT64    = ChiTagTypeInt64;
constexpr uint8_t kTagTypeDOUBLE   = ChiTagTypeDouble;
constexpr uint8_t kTagTypeRATIONAL = ChiTagTypeRational;

// The twelve tag arrays, g_vendorTags0 .. g_vendorTags11. Not const: the host
// record type is mutable and registration reorders them in place.
// clang-format off
#define KIV_VENDOR_SECTION_BEGIN(index, name, base, count) ChiVendorTagData g_vendorTags##index[] = {
#define KIV_VENDOR_TAG(innerId, name, type, count) {name, kTagType##type, count, 0},
#define KIV_VENDOR_SECTION_END(index) };
// clang-format on
#include "feature/node/KIVNode/VendorTagCatalogue.def"
#undef KIV_VENDOR_SECTION_BEGIN
#undef KIV_VENDOR_TAG
#undef KIV_VENDOR_SECTION_END

// Each array holds exactly the number of tags its section line declares.
#define KIV_VENDOR_SECTION_BEGIN(index, name, base, count)                                                   \
    static_assert(sizeof(g_vendorTags##index) / sizeof(ChiVendorTagData) == (count),                         \
                  "section " #index " holds the declared number of tags");
#define KIV_VENDOR_TAG(innerId, name, type, count)
#define KIV_VENDOR_SECTION_END(index)
#include "feature/node/KIVNode/VendorTagCatalogue.def"
#undef KIV_VENDOR_SECTION_BEGIN
#undef KIV_VENDOR_TAG
#undef KIV_VENDOR_SECTION_END

ChiVendorTagSectionData g_vendorTagSections[] = {
#define KIV_VENDOR_SECTION_BEGIN(index, name, base, count)                                                   \
    {name, 0, static_cast<uint32_t>(sizeof(g_vendorTags##index) / sizeof(ChiVendorTagData)),                 \
     g_vendorTags##index, ChiTagSectionVisibleToAll},
#define KIV_VENDOR_TAG(innerId, name, type, count)
#define KIV_VENDOR_SECTION_END(index)
#include "feature/node/KIVNode/VendorTagCatalogue.def"
#undef KIV_VENDOR_SECTION_BEGIN
#undef KIV_VENDOR_TAG
#undef KIV_VENDOR_SECTION_END
};
static_assert(sizeof(g_vendorTagSections) / sizeof(g_vendorTagSections[0]) ==
                  VendorTagCatalogue::kSectionCount,
              "twelve sections");

// The host keeps this pointer for the life of the library.
ChiVendorTagInfo g_vendorTagInfo = {g_vendorTagSections, VendorTagCatalogue::kSectionCount};

constexpr std::array<VendorTagCatalogue::InnerId, VendorTagCatalogue::kTagCount> kInnerIds = {{
#define KIV_VENDOR_SECTION_BEGIN(index, name, base, count)
#define KIV_VENDOR_TAG(innerId, name, type, count) {name, innerId},
#define KIV_VENDOR_SECTION_END(index)
#include "feature/node/KIVNode/VendorTagCatalogue.def"
#undef KIV_VENDOR_SECTION_BEGIN
#undef KIV_VENDOR_TAG
#undef KIV_VENDOR_SECTION_END
}};
// A short .def would leave trailing zero entries in the array above.
static_assert(kInnerIds[VendorTagCatalogue::kTagCount - 1].tagName != nullptr, "1637 inner ids");

constexpr std::array<VendorTagCatalogue::SectionLayout, VendorTagCatalogue::kSectionCount> kLayout = {{
#define KIV_VENDOR_SECTION_BEGIN(index, name, base, count) {name, base, count},
#define KIV_VENDOR_TAG(innerId, name, type, count)
#define KIV_VENDOR_SECTION_END(index)
#include "feature/node/KIVNode/VendorTagCatalogue.def"
#undef KIV_VENDOR_SECTION_BEGIN
#undef KIV_VENDOR_TAG
#undef KIV_VENDOR_SECTION_END
}};

constexpr std::array<VendorTagCatalogue::TagShape, VendorTagCatalogue::kTagCount> kShapes = {{
#define KIV_VENDOR_SECTION_BEGIN(index, name, base, count)
#define KIV_VENDOR_TAG(innerId, name, type, count) {innerId, kTagType##type, count},
#define KIV_VENDOR_SECTION_END(index)
#include "feature/node/KIVNode/VendorTagCatalogue.def"
#undef KIV_VENDOR_SECTION_BEGIN
#undef KIV_VENDOR_TAG
#undef KIV_VENDOR_SECTION_END
}};

constexpr size_t TotalTagCount()
{
    size_t total = 0;
    for (const VendorTagCatalogue::SectionLayout& section : kLayout) {
        total += section.tagCount;
    }
    return total;
}
static_assert(TotalTagCount() == VendorTagCatalogue::kTagCount, "sections add up to the catalogue");

} // namespace

ChiVendorTagInfo* VendorTagCatalogue::Info()
{
    return &g_vendorTagInfo;
}

const std::array<VendorTagCatalogue::InnerId, VendorTagCatalogue::kTagCount>& VendorTagCatalogue::InnerIds()
{
    return kInnerIds;
}

const std::array<VendorTagCatalogue::SectionLayout, VendorTagCatalogue::kSectionCount>&
VendorTagCatalogue::Layout()
{
    return kLayout;
}

const VendorTagCatalogue::TagShape* VendorTagCatalogue::FindTag(uint32_t innerId)
{
    auto byId = [](const TagShape& left, const TagShape& right) { return left.innerId < right.innerId; };
    // Sorted once on first use; the .def keeps ids in order only within a section.
    static const std::array<TagShape, kTagCount> sorted = [&byId] {
        std::array<TagShape, kTagCount> shapes = kShapes;
        std::sort(shapes.begin(), shapes.end(), byId);
        return shapes;
    }();
    const TagShape key{innerId, 0, 0};
    auto found = std::lower_bound(sorted.begin(), sorted.end(), key, byId);
    return (found != sorted.end() && found->innerId == innerId) ? &*found : nullptr;
}

void VendorTagCatalogue::SortByInnerId()
{
    // Built per call and dropped afterwards: registration happens once per
    // process, and keeping no table avoids a second copy that could go stale.
    std::map<std::string_view, uint32_t> innerIdByName;
    for (const InnerId& entry : kInnerIds) {
        innerIdByName.emplace(entry.tagName, entry.innerId);
    }
    auto innerIdOf = [&innerIdByName](const ChiVendorTagData& tag) {
        auto found = innerIdByName.find(tag.pVendorTagName);
        return found != innerIdByName.end() ? found->second : 0u;
    };
    auto byInnerId = [&innerIdOf](const ChiVendorTagData& left, const ChiVendorTagData& right) {
        return innerIdOf(left) < innerIdOf(right);
    };
    for (uint32_t s = 0; s < kSortedSectionCount; ++s) {
        ChiVendorTagData* first = g_vendorTagSections[s].pVendorTagAux;
        ChiVendorTagData* last  = first + g_vendorTagSections[s].numTags;
        // Arrays already in order are left untouched, so that every query
        // after the first only reads what the host may be holding.
        if (!std::is_sorted(first, last, byInnerId)) {
            std::sort(first, last, byInnerId);
        }
    }
}

CDKResult QueryVendorTagCatalogue(ChiQueryVendorTag* query)
{
    VendorTagCatalogue::SortByInnerId();
    return ChiNodeUtils::QueryVendorTag(query, VendorTagCatalogue::Info());
}

} // namespace Node
} // namespace Adapter
} // namespace Kiv
