// ChiNodeUtils against a recording host table: the records it builds, the
// slot it calls, and what it does when the host lacks an operation.
#include <gtest/gtest.h>

#include <cstring>
#include <ostream>

#include "platform/chi/ChiNodeUtils.h"

namespace {

// Tells which host operation was reached; None means that no call has arrived.
enum class Slot { None, GetMetadata, DataList, PSMetadata };

// What one host call saw, copied during the call.
struct Seen {
    Slot slot            = Slot::None;
    int calls            = 0;
    uint32_t size        = 0;
    CHIHANDLE session    = nullptr;
    uint32_t tagNum      = 0;
    uint32_t tag         = 0;
    uint64_t requestId   = 0;
    uint32_t tagDataSize = 0;
    ChiMetadataType type = 0;
    uint32_t extra       = 0;
    uint32_t portId      = 0;
};

// The table slots are plain function pointers without a context argument, so the stubs keep their
// notes and settings in globals. SetUp restores all of them except g_value, of which the tests use
// only the address.
Seen g_seen;
uint64_t g_value      = 0x1122334455667788ull;
CDKResult g_hostReply = CDKResultSuccess;
uint64_t g_valueCount = 1; // what the host says the value holds

// Shared by the two operations that take the full record. It copies the fields at once, because
// the record and the lists it points to belong to the caller and need not outlast the call.
CDKResult RecordMetadata(Slot slot, ChiMetadataInfo* info)
{
    ++g_seen.calls;
    g_seen.slot        = slot;
    g_seen.size        = info->size;
    g_seen.session     = info->hChiSession;
    g_seen.tagNum      = info->tagNum;
    g_seen.tag         = info->pTagList[0];
    g_seen.requestId   = info->pTagData[0].requestId;
    g_seen.tagDataSize = info->pTagData[0].size;
    g_seen.type        = info->metadataType;
    // The extra argument travels by pointer, so its four bytes are copied out rather than the
    // pointer kept.
    std::memcpy(&g_seen.extra, info->pPrivData, sizeof(uint32_t));
    // Pointer and count are filled in whatever the reply is. With a failing g_hostReply this
    // leaves a plausible value behind, which the failure test relies on.
    info->pTagData[0].pData    = &g_value;
    info->pTagData[0].dataSize = g_valueCount;
    return g_hostReply;
}

CDKResult HostGet(ChiMetadataInfo* info)
{
    return RecordMetadata(Slot::GetMetadata, info);
}
CDKResult HostDataList(ChiMetadataInfo* info)
{
    return RecordMetadata(Slot::DataList, info);
}
// The port-specific record is a type of its own, so it cannot go through RecordMetadata. Type and
// extra are not noted here and keep their defaults, while portId is set only on this path.
CDKResult HostPS(ChiPSMetadataInfo* info)
{
    ++g_seen.calls;
    g_seen.slot                = Slot::PSMetadata;
    g_seen.size                = info->size;
    g_seen.session             = info->hChiSession;
    g_seen.tagNum              = info->tagNum;
    g_seen.tag                 = info->pTagList[0];
    g_seen.requestId           = info->pTagData[0].requestId;
    g_seen.portId              = info->portId;
    info->pTagData[0].pData    = &g_value;
    info->pTagData[0].dataSize = g_valueCount;
    return g_hostReply;
}

class ChiNodeUtilsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_seen               = Seen{};
        g_hostReply          = CDKResultSuccess;
        g_valueCount         = 1;
        table                = ChiNodeInterface{};
        table.size           = sizeof(table);
        table.pGetMetadata   = HostGet;
        table.pGetDataList   = HostDataList;
        table.pGetPSMetadata = HostPS;
    }

    ChiNodeInterface table{};
    // Only the address matters: it gives a non-null session handle that the stubs record and the
    // tests compare, without anyone reading through it.
    int sessionToken  = 0;
    CHIHANDLE session = &sessionToken;
};

struct ReadCase {
    const char* name;
    Slot slot;
};

// GoogleTest prints a parameter through this operator; without it a failure would show the raw
// bytes of the struct.
std::ostream& operator<<(std::ostream& out, const ReadCase& c)
{
    return out << c.name;
}

class ChiNodeUtilsReadTest : public ChiNodeUtilsTest, public ::testing::WithParamInterface<ReadCase> {
protected:
    // Picks the helper by the slot it is expected to reach, so each test body below runs once for
    // GetMetaData and once for GetDataList with identical expectations.
    ChiTagValue Read(uint64_t number, uint32_t tag, ChiMetadataType type, const ChiNodeInterface* iface,
                     uint32_t extra)
    {
        return GetParam().slot == Slot::GetMetadata
                   ? ChiNodeUtils::GetMetaData(number, tag, type, iface, session, extra)
                   : ChiNodeUtils::GetDataList(number, tag, type, iface, session, extra);
    }
};

TEST_P(ChiNodeUtilsReadTest, BuildsOneTagQueryAndAnswersTheHostsPointerAndCount)
{
    g_valueCount      = 3;
    // The two parts combine to 0x88010002, and the host must receive that tag with every bit
    // intact.
    ChiTagValue value = Read(77, 0x08000000u | 0x80010002u, ChiMetadataStatic, &table, 9);

    EXPECT_EQ(value.pData, &g_value);
    EXPECT_EQ(value.count, 3u);
    // Holding(n) gives the pointer only if the host reported at least n values: with a count of 3,
    // asking for 3 succeeds and asking for 4 gives null.
    EXPECT_EQ(value.Holding(3), &g_value);
    EXPECT_EQ(value.Holding(4), nullptr) << "a value shorter than the reader needs is no value";
    EXPECT_EQ(g_seen.calls, 1);
    EXPECT_EQ(g_seen.slot, GetParam().slot);
    EXPECT_EQ(g_seen.size, 56u);
    EXPECT_EQ(g_seen.session, session);
    EXPECT_EQ(g_seen.tagNum, 1u);
    EXPECT_EQ(g_seen.tag, 0x88010002u);
    EXPECT_EQ(g_seen.requestId, 77u);
    EXPECT_EQ(g_seen.tagDataSize, 0u) << "a read passes a tag-data size of 0";
    EXPECT_EQ(g_seen.type, ChiMetadataStatic);
    EXPECT_EQ(g_seen.extra, 9u);
}

TEST_P(ChiNodeUtilsReadTest, MissingOperationOrTableReadsAsNoValue)
{
    // A table with a valid size but null operations, as a host without these functions would hand
    // over. This case and the null table must both end before any call, so the call count stays 0.
    ChiNodeInterface empty{};
    empty.size = sizeof(empty);
    EXPECT_EQ(Read(1, 0xE0010, ChiMetadataDynamic, &empty, 0).pData, nullptr);
    EXPECT_EQ(Read(1, 0xE0010, ChiMetadataDynamic, nullptr, 0).pData, nullptr);
    EXPECT_EQ(g_seen.calls, 0);
}

// The stub stores &g_value and a count of 1 even though it reports failure. The helper has to go
// by the result code and drop both, and the single recorded call shows that it does not retry.
TEST_P(ChiNodeUtilsReadTest, HostFailureGivesNoValueEvenWithAPointerLeftBehind)
{
    g_hostReply             = CDKResultEFailed;
    const ChiTagValue value = Read(1, 0xE0010, ChiMetadataDynamic, &table, 0);
    EXPECT_EQ(value.pData, nullptr);
    EXPECT_EQ(value.count, 0u);
    EXPECT_EQ(g_seen.calls, 1);
}

INSTANTIATE_TEST_SUITE_P(Reads, ChiNodeUtilsReadTest,
                         ::testing::Values(ReadCase{"GetMetaData", Slot::GetMetadata},
                                           ReadCase{"GetDataList", Slot::DataList}),
                         [](const ::testing::TestParamInfo<ReadCase>& testParam) {
                             // GoogleTest builds the test name from this, so names must be unique
                             // and made of letters, digits and underscores.
                             return testParam.param.name;
                         });

TEST_F(ChiNodeUtilsTest, PortSpecificReadSendsTheShortRecordWithThePort)
{
    g_valueCount            = 2;
    const ChiTagValue value = ChiNodeUtils::GetPSMetaData(12, 0x80000005u, 3, &table, session);
    EXPECT_EQ(value.pData, &g_value);
    EXPECT_EQ(value.count, 2u);
    EXPECT_EQ(g_seen.slot, Slot::PSMetadata);
    // This record is 40 bytes, against 56 for the full one, and the host sees that size in the
    // record itself.
    EXPECT_EQ(g_seen.size, 40u);
    EXPECT_EQ(g_seen.session, session);
    EXPECT_EQ(g_seen.portId, 3u);
    EXPECT_EQ(g_seen.tagNum, 1u);
    EXPECT_EQ(g_seen.tag, 0x80000005u);
    EXPECT_EQ(g_seen.requestId, 12u);

    table.pGetPSMetadata = nullptr;
    EXPECT_EQ(ChiNodeUtils::GetPSMetaData(12, 0x80000005u, 3, &table, session).pData, nullptr);
    // Still 1 from the first read: with the slot cleared, the second read returned no value
    // without reaching the host.
    EXPECT_EQ(g_seen.calls, 1);
}

TEST_F(ChiNodeUtilsTest, QueryVendorTagHandsTheCatalogueToTheHost)
{
    ChiVendorTagInfo catalogue{};
    ChiQueryVendorTag query{};
    query.size = sizeof(query);
    EXPECT_EQ(ChiNodeUtils::QueryVendorTag(&query, &catalogue), CDKResultSuccess);
    // The query receives the address of the catalogue, not a copy, so a catalogue handed over this
    // way must live as long as the host uses it.
    EXPECT_EQ(query.pVendorTagInfo, &catalogue);

    EXPECT_EQ(ChiNodeUtils::QueryVendorTag(nullptr, &catalogue), CDKResultEInvalidPointer);
    EXPECT_EQ(ChiNodeUtils::QueryVendorTag(&query, nullptr), CDKResultEInvalidPointer);
}

TEST_F(ChiNodeUtilsTest, QueryVendorTagNeverWritesPastAShortRecord)
{
    ChiVendorTagInfo catalogue{};
    ChiQueryVendorTag query{};
    // The declared size ends exactly where pVendorTagInfo begins. The full struct exists in
    // memory, so the test can look at the field afterwards and see that it was left null.
    query.size = offsetof(ChiQueryVendorTag, pVendorTagInfo);
    EXPECT_EQ(ChiNodeUtils::QueryVendorTag(&query, &catalogue), CDKResultEInvalidArg);
    EXPECT_EQ(query.pVendorTagInfo, nullptr);
}

// ---- default buffer negotiation ---------------------------------------------

ChiNodeBufferRequirement Requirement(uint32_t minW, uint32_t minH, uint32_t maxW, uint32_t maxH,
                                     uint32_t optW, uint32_t optH)
{
    // Value-initialised first, so any field not set here is zero.
    ChiNodeBufferRequirement requirement{};
    requirement.minW     = minW;
    requirement.minH     = minH;
    requirement.maxW     = maxW;
    requirement.maxH     = maxH;
    requirement.optimalW = optW;
    requirement.optimalH = optH;
    return requirement;
}

// The array has room for two inputs, but only the first downstreamCount of them are offered to the
// negotiation. expectedOutput is also what both input ports must end up with.
struct NegotiationCase {
    const char* name;
    ChiNodeBufferRequirement downstream[2];
    uint32_t downstreamCount;
    CDKResult expectedResult;
    ChiNodeBufferRequirement expectedOutput;
};

std::ostream& operator<<(std::ostream& out, const NegotiationCase& c)
{
    return out << c.name;
}

class DefaultBufferNegotiationTest : public ::testing::TestWithParam<NegotiationCase> {};

// A result is built by narrowing: each minimum is the largest one asked for, each maximum the
// smallest non-zero one, and each optimal size the largest, clamped into that range. If a minimum
// ends up above its maximum, the call fails and the output stays as the host set it.
TEST_P(DefaultBufferNegotiationTest, OutputSatisfiesEveryDownstreamInputAndInputsFollowTheOutputs)
{
    const NegotiationCase& c                   = GetParam();
    const ChiNodeBufferRequirement hostDefault = Requirement(1, 1, 8000, 6000, 640, 480);

    // A local copy, since the test parameter is const and shared.
    ChiNodeBufferRequirement downstream[2] = {c.downstream[0], c.downstream[1]};
    ChiOutputPortQueryBufferInfo output{};
    output.numConnectedInputPorts  = c.downstreamCount;
    output.pDownstreamInputOptions = downstream;
    // Preloaded with values that differ from the other expected outputs, so an untouched option
    // can be told from a negotiated one.
    output.outputBufferOption      = hostDefault;
    ChiInputPortQueryBufferInfo inputs[2]{};

    ChiNodeQueryBufferInfo query{};
    query.size                 = sizeof(query);
    query.numOutputPorts       = 1;
    query.pOutputPortQueryInfo = &output;
    query.numInputPorts        = 2;
    query.pInputOptions        = inputs;

    ASSERT_EQ(ChiNodeUtils::DefaultBufferNegotiation(&query), c.expectedResult);
    const ChiNodeBufferRequirement& produced = output.outputBufferOption;
    EXPECT_EQ(produced.minW, c.expectedOutput.minW);
    EXPECT_EQ(produced.minH, c.expectedOutput.minH);
    EXPECT_EQ(produced.maxW, c.expectedOutput.maxW);
    EXPECT_EQ(produced.maxH, c.expectedOutput.maxH);
    EXPECT_EQ(produced.optimalW, c.expectedOutput.optimalW);
    EXPECT_EQ(produced.optimalH, c.expectedOutput.optimalH);
    // Runs for the failing case too: even then both inputs must follow the output option, which is
    // still the host default.
    for (const ChiInputPortQueryBufferInfo& input : inputs) {
        EXPECT_EQ(input.inputBufferOption.optimalW, produced.optimalW);
        EXPECT_EQ(input.inputBufferOption.optimalH, produced.optimalH);
        EXPECT_EQ(input.inputBufferOption.minW, produced.minW);
        EXPECT_EQ(input.inputBufferOption.maxH, produced.maxH);
    }
}

// In the second case the minimum is 640x480 and the maximum 3840x3000, since a height of 0 sets no
// limit; the optimal size takes 1920 from one input and 1440 from the other. In the third, an
// optimal 4000x50 is clamped to 800x100, and the all-zero input changes nothing. In the last, one
// input needs a width of at least 2000 while the other allows at most 1000.
INSTANTIATE_TEST_SUITE_P(Cases, DefaultBufferNegotiationTest,
                         ::testing::Values(NegotiationCase{"NoDownstreamKeepsTheHostDefault",
                                                           {},
                                                           0,
                                                           CDKResultSuccess,
                                                           Requirement(1, 1, 8000, 6000, 640, 480)},
                                           NegotiationCase{"LargestMinimumSmallestMaximumLargestOptimal",
                                                           {Requirement(320, 240, 4000, 3000, 1920, 1080),
                                                            Requirement(640, 480, 3840, 0, 1280, 1440)},
                                                           2,
                                                           CDKResultSuccess,
                                                           Requirement(640, 480, 3840, 3000, 1920, 1440)},
                                           NegotiationCase{"OptimalClampedIntoTheRange",
                                                           {Requirement(100, 100, 800, 600, 4000, 50),
                                                            Requirement(0, 0, 0, 0, 0, 0)},
                                                           2,
                                                           CDKResultSuccess,
                                                           Requirement(100, 100, 800, 600, 800, 100)},
                                           NegotiationCase{"ContradictionLeavesTheHostDefault",
                                                           {Requirement(2000, 10, 0, 0, 2000, 10),
                                                            Requirement(0, 0, 1000, 0, 500, 10)},
                                                           2,
                                                           CDKResultEFailed,
                                                           Requirement(1, 1, 8000, 6000, 640, 480)}),
                         [](const ::testing::TestParamInfo<NegotiationCase>& testParam) {
                             return testParam.param.name;
                         });

TEST(DefaultBufferNegotiationRecordTest, RefusesRecordsItCannotReadSafely)
{
    ChiNodeQueryBufferInfo query{};
    // One byte below the smallest accepted size, so the record must be refused on its size alone.
    query.size = ChiNodeQueryBufferInfoMinSize - 1;
    EXPECT_EQ(ChiNodeUtils::DefaultBufferNegotiation(&query), CDKResultEInvalidArg);

    query.size           = sizeof(query);
    query.numOutputPorts = 1; // no port array behind the count
    EXPECT_EQ(ChiNodeUtils::DefaultBufferNegotiation(&query), CDKResultEInvalidPointer);

    // The port array is still null here, yet the expected result is the one for a bad argument:
    // the count is checked against the limit before the pointer is looked at.
    query.numOutputPorts = ChiNodeMaxPorts + 1;
    EXPECT_EQ(ChiNodeUtils::DefaultBufferNegotiation(&query), CDKResultEInvalidArg);

    EXPECT_EQ(ChiNodeUtils::DefaultBufferNegotiation(nullptr), CDKResultEInvalidPointer);
}

} // namespace
