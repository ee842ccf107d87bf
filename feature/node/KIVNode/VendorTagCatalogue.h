#pragma once
// The node's private vendor-tag catalogue: twelve sections, 1637 tags, in the
// host's record types, plus the inner id of every tag by name.
//
// The records are static and live as long as the library, because the host
// keeps the pointer it is given. The host numbers a section's tags in array
// order and the inner-to-host conversion counts on that order following the
// inner ids, so every registration first puts each section in inner-id order.
//
// Externally synchronised: the arrays are reordered in place without a lock;
// the host never runs two queries at once nor reads the records during one.
// Once the arrays are in order a query only reads them.
#include <array>
#include <cstddef>
#include <cstdint>

#include "platform/chi/Chi.h"

namespace Kiv {
namespace Adapter {
namespace Node {

class VendorTagCatalogue {
public:
    static constexpr uint32_t kSectionCount = 12;
    static constexpr size_t kTagCount       = 1637;
    // The last section holds one tag and is never reordered.
    static constexpr uint32_t kSortedSectionCount = 11;

    struct InnerId {
        const char* tagName;
        uint32_t innerId;
    };

    struct SectionLayout {
        const char* name;
        uint32_t innerBase;
        uint32_t tagCount;
    };

    // What the host makes of a tag's values: their type code and how many
    // of them the tag holds.
    struct TagShape {
        uint32_t innerId;
        uint8_t type;
        uint32_t count;
    };

    // The catalogue handed to the host; never null, static storage.
    static ChiVendorTagInfo* Info();
    // Every tag's inner id, in catalogue order.
    static const std::array<InnerId, kTagCount>& InnerIds();
    // Name, inner base and size of each section, in registration order.
    static const std::array<SectionLayout, kSectionCount>& Layout();

    // Shape of the catalogue tag with this inner id, or null for an id the
    // catalogue does not hold. Thread-safe.
    static const TagShape* FindTag(uint32_t innerId);

    // Puts sections 0 to 10 in ascending inner-id order, comparing the inner
    // ids the name table gives (a name missing from it counts as 0).
    static void SortByInnerId();
};

// The node's answer to the host's vendor-tag query: order the catalogue, hand
// it over through ChiNodeUtils::QueryVendorTag and return that result.
CDKResult QueryVendorTagCatalogue(ChiQueryVendorTag* query);

} // namespace Node
} // namespace Adapter
} // namespace Kiv
