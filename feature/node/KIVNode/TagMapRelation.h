#pragma once
// Conversion of the framework's inner tag ids into the host's tag ids.
//
// Three kinds of inner id are known: compact numberings of the Android
// standard tags (two fixed tables), the private sections the device HAL
// registers with the host, and the node's own twelve vendor sections. For the
// last two the host is asked once per process for the id of each section's
// first tag; the host numbers a section's tags consecutively, so every other
// id of the section follows by offset.
//
// Thread-safe: Instance() serialises creation with one process-wide mutex,
// which later calls no longer take. The relation list is written only while
// the first instance is built and read without a lock afterwards, so any
// thread may convert.
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "platform/kiv/ChiContextOps.h"

namespace ZqCamera {

// One numbered section of the relation: the host id of the section's first
// tag, the inner id of that tag, and how many ids follow it.
struct TagSectionRelation {
    uint32_t hostBase;
    uint32_t innerStart;
    int32_t count;
};

// A section as the relation knows it before asking the host.
struct TagSectionSource {
    uint32_t sectionId;
    const char* sectionName;
    uint32_t innerStart;
    uint32_t innerEnd;
    int32_t count;
    const char* firstTag;
};

class TagMapRelation {
public:
    static constexpr size_t kSectionCount      = 27;
    static constexpr size_t kStandardTableSize = 4096;

    using SectionSources = std::array<TagSectionSource, kSectionCount>;

    // The relation list, in the order sections are entered (first match wins).
    // A list MakeQcomSectionRelation built also knows, for each 64 Ki block of
    // the node's own id space 0xC0000000-0xC0FFFFFF, the first entry that
    // reaches into it, so that converting one of the node's ids (every request
    // converts several) starts there instead of at the top of the list; a list
    // made by hand (`indexed` false) is walked from the top.
    struct RelationList {
        static constexpr uint8_t kNoEntry = 0xFF;
        std::array<TagSectionRelation, kSectionCount> entries{};
        size_t size  = 0;
        bool indexed = false;
        std::array<uint8_t, 256> firstInNodeBlock{};
    };

    // The process-wide instance; the first call builds the relation and
    // therefore must come after the host has registered every section.
    static std::shared_ptr<TagMapRelation> Instance();

    uint32_t ConvertInnerEnum2OutEnum(unsigned int innerId) const;

    // The inner id of the numbered-section tag the host numbers `hostId`, or
    // false when no section the host knows holds it. A result the node
    // publishes under an id of its own section is bound by that tag however
    // the framework named it.
    bool ConvertOutEnum2InnerEnum(uint32_t hostId, uint32_t* innerId) const;

    // The numbered sections, in the order they are entered.
    static const SectionSources& Sections();

    // Asks the locator for every section's first tag, in table order, logging
    // each section. A null locator gives an empty relation.
    static RelationList MakeQcomSectionRelation(Kiv::Adapter::Common::PFNCHIQUERYVENDORTAGLOCATION locate);
    static uint32_t Convert(const RelationList& relation, uint32_t innerId);
    // Fills in where each block of the node's id space starts in the list.
    static void IndexNodeBlocks(RelationList* relation);
    static bool ConvertBack(const RelationList& relation, uint32_t hostId, uint32_t* innerId);

private:
    TagMapRelation();
};

} // namespace ZqCamera
