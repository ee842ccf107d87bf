#pragma once
// Records of the vendor-tag catalogue a node registers with the host. The
// host reads the sections through the pointer it is given, keeps that
// pointer, and numbers each section's tags consecutively in array order from
// a base it chooses.
#include "platform/chi/ChiTypes.h"

// Camera metadata value types, as the tag records carry them.
constexpr uint8_t ChiTagTypeByte     = 0;
constexpr uint8_t ChiTagTypeInt32    = 1;
constexpr uint8_t ChiTagTypeFloat    = 2;
constexpr uint8_t ChiTagTypeInt64    = 3;
constexpr uint8_t ChiTagTypeDouble   = 4;
constexpr uint8_t ChiTagTypeRational = 5;

// Bytes of one value of a type code; 0 for a code outside the list above.
constexpr size_t ChiTagTypeSize(uint8_t type)
{
    switch (type) {
    case ChiTagTypeByte:
        return 1;
    case ChiTagTypeInt32:
    case ChiTagTypeFloat:
        return 4;
    case ChiTagTypeInt64:
    case ChiTagTypeDouble:
    case ChiTagTypeRational:
        return 8;
    default:
        return 0;
    }
}

// Every consumer may see a section with this visibility mask.
constexpr uint32_t ChiTagSectionVisibleToAll = 0xFFFFFFFFu;

struct ChiVendorTagData {
    const char* pVendorTagName;
    uint8_t vendorTagType; // one of the ChiTagType codes
    uint64_t numUnits;     // number of values of that type
    uint64_t reserved;     // 0
};
static_assert(sizeof(ChiVendorTagData) == 32, "tag record layout");
static_assert(offsetof(ChiVendorTagData, vendorTagType) == 8, "type at 8");
static_assert(offsetof(ChiVendorTagData, numUnits) == 16, "count at 16");

struct ChiVendorTagSectionData {
    const char* pVendorTagSectionName;
    uint32_t firstVendorTag; // 0: the host chooses the base
    uint32_t numTags;
    ChiVendorTagData* pVendorTagAux; // numTags tag records
    uint32_t visbility;              // ChiTagSectionVisibleToAll
};
static_assert(sizeof(ChiVendorTagSectionData) == 32, "section record layout");
static_assert(offsetof(ChiVendorTagSectionData, firstVendorTag) == 8, "first tag at 8");
static_assert(offsetof(ChiVendorTagSectionData, numTags) == 12, "tag count at 12");
static_assert(offsetof(ChiVendorTagSectionData, pVendorTagAux) == 16, "tags at 16");
static_assert(offsetof(ChiVendorTagSectionData, visbility) == 24, "visibility at 24");

struct ChiVendorTagInfo {
    ChiVendorTagSectionData* pVendorTagDataArray;
    uint32_t numSections;
};
static_assert(sizeof(ChiVendorTagInfo) == 16, "catalogue record layout");

// The host's vendor-tag query: the node answers by pointing pVendorTagInfo at
// its catalogue, which must outlive the library's use by the host.
struct ChiQueryVendorTag {
    uint32_t size; // bytes of this record as the host allocated it
    uint32_t reserved;
    ChiVendorTagInfo* pVendorTagInfo; // out
};
static_assert(sizeof(ChiQueryVendorTag) == 16, "vendor-tag query layout");
