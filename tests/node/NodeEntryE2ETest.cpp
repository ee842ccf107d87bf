// The node's entry point and its callback table, the small callbacks, and the
// hand-over of the host's function table, through the loaded library.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <unistd.h>

#include "tests/support/NodeHarness.h"
#include "tests/support/NodeLog.h"

namespace {

using KivTest::LoggedOnceInBothSinks;
using KivTest::NodeLevel;

// Differs from zero, so a field the node sets to 0 can be told from one it leaves alone.
constexpr unsigned char kFill = 0xA5;

ChiNodeCallbacks FilledTable(uint32_t size)
{
    ChiNodeCallbacks table;
    std::memset(&table, kFill, sizeof(table));
    // Set after the fill, which would otherwise overwrite it.
    table.size = size;
    return table;
}

// The fourteen entries the node owns, in table order.
std::vector<const void*> NodeEntries(const ChiNodeCallbacks& t)
{
    // The entries have different signatures; as plain addresses they fit in one vector and can be
    // compared between tables.
    return {reinterpret_cast<const void*>(t.pGetCapabilities),
            reinterpret_cast<const void*>(t.pQueryVendorTag),
            reinterpret_cast<const void*>(t.pCreate),
            reinterpret_cast<const void*>(t.pDestroy),
            reinterpret_cast<const void*>(t.pQueryBufferInfo),
            reinterpret_cast<const void*>(t.pSetBufferInfo),
            reinterpret_cast<const void*>(t.pProcessRequest),
            reinterpret_cast<const void*>(t.pChiNodeSetNodeInterface),
            reinterpret_cast<const void*>(t.pOnStreamOn),
            reinterpret_cast<const void*>(t.pOnStreamOff),
            reinterpret_cast<const void*>(t.pFlushRequest),
            reinterpret_cast<const void*>(t.pGetFlushResponse),
            reinterpret_cast<const void*>(t.pFlushAll),
            reinterpret_cast<const void*>(t.pSetupRequestInBackwardWalk)};
}

// Builds the pointer value that consists only of kFill bytes and compares the three named entries
// and the whole reserved array with it. It works only on a table made by FilledTable, as any other
// content counts as touched.
bool ReservedEntriesUntouched(const ChiNodeCallbacks& t)
{
    const void* fill = nullptr;
    std::memset(&fill, kFill, sizeof(fill));
    std::vector<const void*> reserved = {reinterpret_cast<const void*>(t.pPostPipelineCreate),
                                         reinterpret_cast<const void*>(t.pQueryMetadataPublishList),
                                         reinterpret_cast<const void*>(t.pPrepareStreamOn)};
    for (auto entry : t.reserved) {
        reserved.push_back(reinterpret_cast<const void*>(entry));
    }
    for (const void* entry : reserved) {
        if (entry != fill) {
            return false;
        }
    }
    return true;
}

class NodeEntryTest : public KivTest::NodeHarness {};

TEST_F(NodeEntryTest, FillsTheFourteenEntriesAndBothVersionsOfAnyTableAndNothingElse)
{
    // The node is expected to fill the table whatever size it declares, even 0, and to leave the
    // size field as the caller set it.
    for (uint32_t size : {0u, static_cast<uint32_t>(sizeof(ChiNodeCallbacks))}) {
        SCOPED_TRACE(size);
        ChiNodeCallbacks first  = FilledTable(size);
        ChiNodeCallbacks second = FilledTable(size);
        host->NodeEntry()(&first);
        host->NodeEntry()(&second);

        EXPECT_EQ(first.size, size);
        // The fill left nonzero bytes here, so a 0 proves that the node wrote the version.
        EXPECT_EQ(first.majorVersion, 0);
        EXPECT_EQ(first.minorVersion, 0);
        // Repeated calls must give the same functions, and these must also match the table the
        // host already works with.
        EXPECT_EQ(NodeEntries(first), NodeEntries(second));
        EXPECT_EQ(NodeEntries(first), NodeEntries(host->Callbacks()));
        for (const void* entry : NodeEntries(first)) {
            EXPECT_NE(entry, nullptr);
        }
        EXPECT_TRUE(ReservedEntriesUntouched(first));
    }
}

TEST_F(NodeEntryTest, NullTableIsReportedAndNothingHappens)
{
    KivTest::NodeLogCapture capture;
    host->NodeEntry()(nullptr);
    EXPECT_TRUE(
        LoggedOnceInBothSinks(capture, NodeLevel::Verbose, "ChiNodeEntry", "Invalid Argument: (nil)"));
}

TEST_F(NodeEntryTest, CapsAndFlushResponseSucceedAndLeaveTheirRecordAlone)
{
    const ChiNodeCallbacks& cb = host->Callbacks();
    // Null is accepted as well: both callbacks succeed without a record.
    EXPECT_EQ(cb.pGetCapabilities(nullptr), CDKResultSuccess);
    EXPECT_EQ(cb.pGetFlushResponse(nullptr), CDKResultSuccess);

    ChiNodeCapsInfo caps;
    std::memset(&caps, kFill, sizeof(caps));
    ChiNodeResponseInfo response;
    std::memset(&response, kFill, sizeof(response));
    // Copies of the filled records, against which the bytes are compared after the calls.
    const ChiNodeCapsInfo capsBefore         = caps;
    const ChiNodeResponseInfo responseBefore = response;
    EXPECT_EQ(cb.pGetCapabilities(&caps), CDKResultSuccess);
    EXPECT_EQ(cb.pGetFlushResponse(&response), CDKResultSuccess);
    EXPECT_EQ(std::memcmp(&caps, &capsBefore, sizeof(caps)), 0);
    EXPECT_EQ(std::memcmp(&response, &responseBefore, sizeof(response)), 0);
}

TEST_F(NodeEntryTest, HandOverAsksForTheComponentBaseWithoutASection)
{
    // Without this flag the test would pass on an empty query list, since the checks in the loop
    // would never run.
    bool found = false;
    for (const KivSim::SimHost::VendorTagQuery& query : host->VendorTagQueries()) {
        if (query.section == "zid.ire.zuri.kiv") {
            EXPECT_EQ(query.size, 24u);
            EXPECT_FALSE(query.hasTagName);
            found = true;
        }
    }
    EXPECT_TRUE(found);
}

TEST_F(NodeEntryTest, ATableOf407BytesLeavesTheKeptTableAsItWas)
{
    ChiNodeInterface broken = host->BuildInterface();
    // One byte less than the 408 of a complete table, which is enough for the node to ignore it.
    broken.size             = 407;
    // Makes a wrongly kept table visible: creation would then fail for want of the camera id
    // operation.
    broken.pGetCameraID     = nullptr;
    // True only says that the table was delivered; the node ignoring it is not reported here.
    ASSERT_TRUE(host->HandOverInterface(broken));
    // The first, complete table is still in use: creation finds the camera id.
    EXPECT_EQ(Create(258).result, CDKResultSuccess);
}

// A fresh copy of the library, so that its process-wide table starts empty.
class FreshNodeLibrary : public ::testing::Test {
protected:
    // Stops before the interface hand-over, so each test decides which table, if any, the library
    // sees first. The node's entry must have been called by then, as it fills in the callbacks the
    // host uses.
    void SetUp() override
    {
        KivSim::SimFramework::Reset();
        const std::filesystem::path original = KivSim::SimHost::DefaultNodePath();
        // The loader would return the library already in memory for the same file, with its kept
        // table, so a separate file is needed. The process id and test name keep parallel runs
        // from sharing one.
        copy                                 = original.parent_path() /
               ("zid.ire.zuri.kiv.fresh-" + std::to_string(getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".so");
        std::filesystem::copy_file(original, copy, std::filesystem::copy_options::overwrite_existing);
        host = std::make_unique<KivSim::SimHost>();
        ASSERT_TRUE(host->OpenNodeLibrary(copy.string())) << host->LastError();
        ASSERT_TRUE(host->CallNodeEntry());
        session = host->CreateSession(3);
    }
    void TearDown() override
    {
        // The host has the copy open, so it is released before the file is deleted.
        host.reset();
        std::filesystem::remove(copy);
    }

    std::filesystem::path copy;
    std::unique_ptr<KivSim::SimHost> host;
    CHIHANDLE session = nullptr;
};

TEST_F(FreshNodeLibrary, ATableOf407BytesIsIgnoredAndCreationThenLacksTheCameraId)
{
    ChiNodeInterface table = host->BuildInterface();
    // The camera id operation is still present in this table. That creation misses it shows that
    // the whole table is dropped, not just its last part.
    table.size             = 407;
    ASSERT_TRUE(host->HandOverInterface(table));
    // The hand-over normally triggers a vendor tag query, so an empty list shows that the node did
    // not call through the ignored table.
    EXPECT_TRUE(host->VendorTagQueries().empty());

    KivTest::NodeLogCapture capture;
    KivSim::SimNodeCreateParams params;
    params.instanceId                         = 258;
    const KivSim::SimNodeCreateResult created = host->CreateNode(session, params);
    EXPECT_EQ(created.result, CDKResultEInvalidPointer);
    EXPECT_EQ(created.hNodeSession, nullptr);
    EXPECT_TRUE(LoggedOnceInBothSinks(capture, NodeLevel::Error, "Initialize",
                                      "chiNodeInterface pGetCameraID is nullptr"));
}

TEST_F(FreshNodeLibrary, ATableOfExactly408BytesIsKept)
{
    ASSERT_TRUE(host->HandOverInterface(host->BuildInterface()));
    // The single query is the first sign that the table was accepted; the creation below then
    // confirms that its camera id operation is in use.
    ASSERT_EQ(host->VendorTagQueries().size(), 1u);
    KivSim::SimNodeCreateParams params;
    params.instanceId = 258;
    EXPECT_EQ(host->CreateNode(session, params).result, CDKResultSuccess);
}

TEST_F(FreshNodeLibrary, ATableWithoutTheCameraIdOperationFailsCreationWith5)
{
    ChiNodeInterface table = host->BuildInterface();
    // The size stays complete, so the table is kept and the failure comes from this one missing
    // operation.
    table.pGetCameraID     = nullptr;
    ASSERT_TRUE(host->HandOverInterface(table));
    KivSim::SimNodeCreateParams params;
    params.instanceId                         = 257;
    const KivSim::SimNodeCreateResult created = host->CreateNode(session, params);
    EXPECT_EQ(created.result, CDKResultEInvalidPointer);
    EXPECT_EQ(created.hNodeSession, nullptr);
    // Nothing reached the bridge: the failure comes before registration.
    EXPECT_TRUE(KivSim::SimFramework::Bridges(257).empty() ||
                KivSim::SimFramework::Bridges(257).back().calls.empty());
}

} // namespace
