// The stand-in host's contract as a node sees it: through the function
// table it hands over, and through the test-only node library.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "platform/chi/ChiNodeUtils.h"
#include "sim/host/SimHost.h"
#include "tests/host/FakeNode.h"

namespace {

using KivSim::SimHost;
using KivSim::SimMetadataStore;

// The catalogue is reached through pointers from info to section to tags, so the three tables are
// globals that outlive each test's host. The tests share them, while every test registers them
// with a host of its own.
ChiVendorTagData g_tags[]           = {{"pair", ChiTagTypeInt64, 2, 0}, {"flag", ChiTagTypeByte, 1, 0}};
ChiVendorTagSectionData g_section[] = {{"com.test.host", 0, 2, g_tags, ChiTagSectionVisibleToAll}};
ChiVendorTagInfo g_catalogue{g_section, 1};

// Gives each test a fresh host with one session on camera 3 and a registered catalogue. The tests
// act as a node through the table and check the result through the host.
class SimHostTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Registration must come before TagId, which can find the tag's id just once its section
        // is known. A failed assertion here keeps the test body from running.
        ASSERT_EQ(host.VendorTags().RegisterCatalogue("com.test", &g_catalogue), CDKResultSuccess);
        pairTag = host.TagId("com.test.host", "pair");
        ASSERT_NE(pairTag, 0u);
    }

    // The host must stay declared first: members are initialised in declaration order, and session
    // and table are both made from it.
    SimHost host;
    CHIHANDLE session      = host.CreateSession(3);
    ChiNodeInterface table = host.BuildInterface();
    uint32_t pairTag       = 0;
};

TEST_F(SimHostTest, SetMetadataCopiesTheValuesDuringTheCallAndRecordsIt)
{
    // The value 1 << 40 does not fit in 32 bits, so a copy that narrowed the elements would show.
    int64_t pair[2]    = {-5, 1ll << 40};
    uint8_t unknown[3] = {1, 2, 3};
    // The second id belongs to no registered tag, so the host has no element type for it.
    uint32_t tags[2]   = {pairTag, 0x00420001u};
    ChiTagData data[2] = {{sizeof(ChiTagData), 0, 17, pair, 2, {0, 0}},
                          {sizeof(ChiTagData), 0, 17, unknown, 3, {0, 0}}};
    ChiMetadataInfo info{};
    info.size        = sizeof(info);
    info.hChiSession = session;
    info.tagNum      = 2;
    info.pTagList    = tags;
    info.pTagData    = data;
    ASSERT_EQ(table.pSetMetadata(&info), CDKResultSuccess);
    // The bytes are checked after this overwrite. A host that kept the pointer would report 99
    // where -5 is expected.
    pair[0] = 99; // after the call the node may reuse its buffers

    const std::vector<SimMetadataStore::SetMetadataCall> calls = host.Metadata().SetMetadataCalls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].session, session);
    ASSERT_EQ(calls[0].tagCount, 2u);
    const SimMetadataStore::PublishedTag& first = calls[0].tags[0];
    EXPECT_EQ(first.tagId, pairTag);
    EXPECT_EQ(first.requestId, 17u);
    EXPECT_EQ(first.count, 2u);
    // The count is in elements, not bytes: 2 elements of 8 bytes make 16. The unregistered tag's 3
    // elements give 3 bytes.
    ASSERT_EQ(first.bytes.size(), 16u) << "two int64 elements of the registered type";
    int64_t copied[2];
    std::memcpy(copied, first.bytes.data(), sizeof(copied));
    EXPECT_EQ(copied[0], -5);
    EXPECT_EQ(copied[1], 1ll << 40);
    EXPECT_EQ(calls[0].tags[1].bytes, std::vector<uint8_t>({1, 2, 3}))
        << "unknown type: one byte per element";

    // What was published is what later reads of that request see.
    const ChiTagValue value = ChiNodeUtils::GetMetaData(17, pairTag, ChiMetadataDynamic, &table, session, 0);
    ASSERT_NE(value.pData, nullptr);
    EXPECT_EQ(value.count, 2u) << "the host reports the elements of the tag's type it holds";
    EXPECT_EQ(static_cast<const int64_t*>(value.pData)[0], -5);
}

TEST_F(SimHostTest, AnEmptyBatchIsACallToo)
{
    // tagNum stays 0 and both list pointers stay null; the call must still succeed and leave a
    // record with no tags.
    ChiMetadataInfo info{};
    info.size        = sizeof(info);
    info.hChiSession = session;
    ASSERT_EQ(table.pSetMetadata(&info), CDKResultSuccess);
    const std::vector<SimMetadataStore::SetMetadataCall> calls = host.Metadata().SetMetadataCalls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].tagCount, 0u);
    EXPECT_TRUE(calls[0].tags.empty());
}

TEST_F(SimHostTest, ReadsThroughTheTableKeepThePoolsApart)
{
    // The same tag gets a different value in three pools, the pool being chosen by flag bits in
    // the id. The static value is stored under number 0 but read with number 4 below.
    host.Metadata().SetValue<int32_t>(pairTag, 4, 1);
    host.Metadata().SetValue<int32_t>(pairTag | ChiTagInputPoolFlag, 4, 2);
    host.Metadata().SetValue<int32_t>(pairTag | ChiTagStaticPoolFlag, 0, 3);

    auto read = [&](uint32_t tag, uint64_t number) {
        const int32_t* value = static_cast<const int32_t*>(
            ChiNodeUtils::GetMetaData(number, tag, ChiMetadataDynamic, &table, session, 0).pData);
        // A missing value becomes -1, which is none of the stored values, so a miss can't be
        // mistaken for a hit.
        return value == nullptr ? -1 : *value;
    };
    EXPECT_EQ(read(pairTag, 4), 1);
    EXPECT_EQ(read(pairTag | ChiTagInputPoolFlag, 4), 2);
    EXPECT_EQ(read(pairTag | ChiTagStaticPoolFlag, 4), 3) << "a static value answers every request";
    // Nothing was stored in the session and usecase pools. The read must miss and not fall back to
    // the value of another pool.
    EXPECT_EQ(read(pairTag | ChiTagSessionPoolFlag, 4), -1);
    EXPECT_EQ(read(pairTag | ChiTagUsecasePoolFlag, 4), -1);

    const std::vector<SimMetadataStore::ReadRecord> reads = host.Metadata().Reads();
    // The two misses are recorded as well, and a record keeps the tag as it was asked for, flag
    // bits included.
    ASSERT_EQ(reads.size(), 5u);
    EXPECT_EQ(reads[1].tag, pairTag | ChiTagInputPoolFlag);
    EXPECT_EQ(reads[1].number, 4u);
    EXPECT_EQ(reads[1].session, session);
}

TEST_F(SimHostTest, CameraAndPortReadsThroughTheTable)
{
    const int32_t forCamera = 11;
    const int32_t forPort   = 22;
    // The values are stored for camera 2 and port 1, both for request 6. The test then asks for
    // each under the right number and under a wrong one.
    host.Metadata().SetForCamera(2, pairTag, 6, &forCamera, sizeof(forCamera));
    host.Metadata().SetForPort(1, pairTag, 6, &forPort, sizeof(forPort));

    uint32_t tag = pairTag;
    ChiTagData data{};
    ChiMetadataInfo info{};
    info.size         = sizeof(info);
    info.hChiSession  = session;
    info.tagNum       = 1;
    info.pTagList     = &tag;
    info.pTagData     = &data;
    info.metadataType = ChiMetadataDynamic;
    // Setting the request after linking the structures works because info holds the address of
    // data.
    data.requestId    = 6;
    ASSERT_EQ(table.pGetMetadataByCameraId(&info, 2), CDKResultSuccess);
    ASSERT_NE(data.pData, nullptr);
    EXPECT_EQ(*static_cast<const int32_t*>(data.pData), 11);
    ASSERT_EQ(table.pGetMetadataByCameraId(&info, 3), CDKResultSuccess);
    // The same data is reused, so its pointer still leads to camera 2's value before this call.
    // For a camera without a value the call succeeds and must reset the pointer to null; a caller
    // has to check the pointer and not just the result.
    EXPECT_EQ(data.pData, nullptr);

    const int32_t* port =
        static_cast<const int32_t*>(ChiNodeUtils::GetPSMetaData(6, pairTag, 1, &table, session).pData);
    ASSERT_NE(port, nullptr);
    EXPECT_EQ(*port, 22);
    EXPECT_EQ(ChiNodeUtils::GetPSMetaData(6, pairTag, 0, &table, session).pData, nullptr);
}

TEST_F(SimHostTest, AHandleTheHostNeverMadeGetsNothing)
{
    host.Metadata().SetValue<int32_t>(pairTag, 1, 1);
    // The address of a local variable is a non-null handle that the host did not hand out, so a
    // mere null check would let it pass.
    int stranger      = 0;
    CHIHANDLE unknown = &stranger;
    // A value does exist for request 1, so the null comes from the unknown session and not from an
    // empty store.
    EXPECT_EQ(ChiNodeUtils::GetMetaData(1, pairTag, ChiMetadataDynamic, &table, unknown, 0).pData, nullptr);

    ChiMetadataInfo info{};
    info.size        = sizeof(info);
    info.hChiSession = unknown;
    EXPECT_EQ(table.pSetMetadata(&info), CDKResultEInvalidArg);
    // A refused call leaves no record, unlike the empty batch of a known session.
    EXPECT_TRUE(host.Metadata().SetMetadataCalls().empty());

    uint32_t cameraId = 77;
    ChiFlushInfo flush{};
    EXPECT_EQ(table.pQueryCameraId(unknown, &cameraId), CDKResultEInvalidArg);
    // On failure the output keeps what the caller put there, here 77. pGetCameraID has no result
    // code to return, so it answers 0 for an unknown handle.
    EXPECT_EQ(cameraId, 77u);
    EXPECT_EQ(table.pGetFlushInfo(unknown, &flush), CDKResultEInvalidArg);
    EXPECT_EQ(table.pGetCameraID(unknown), 0u);
}

TEST_F(SimHostTest, SessionsKeepTheirOwnCameraAndFlushState)
{
    CHIHANDLE other = host.CreateSession(5);
    // Set on the second session alone; the first must still report 0 below.
    ASSERT_TRUE(host.SetLastFlushedFrame(other, 120, 40));

    EXPECT_EQ(table.pGetCameraID(session), 3u);
    EXPECT_EQ(table.pGetCameraID(other), 5u);
    uint32_t cameraId = 0;
    ASSERT_EQ(table.pQueryCameraId(other, &cameraId), CDKResultSuccess);
    EXPECT_EQ(cameraId, 5u);

    ChiFlushInfo flush{};
    ASSERT_EQ(table.pGetFlushInfo(other, &flush), CDKResultSuccess);
    uint64_t atSixteen = 0;
    // Reads the number by its byte offset and not by field name, which pins its place in the
    // structure at byte 16.
    std::memcpy(&atSixteen, reinterpret_cast<const uint8_t*>(&flush) + 16, sizeof(atSixteen));
    EXPECT_EQ(atSixteen, 120u);
    ChiFlushInfo untouched{};
    ASSERT_EQ(table.pGetFlushInfo(session, &untouched), CDKResultSuccess);
    EXPECT_EQ(untouched.lastFlushedFrameNumber, 0u);

    host.DestroySession(other);
    // Once destroyed, the handle is treated like one the host does not know.
    EXPECT_EQ(table.pGetCameraID(other), 0u);
}

TEST_F(SimHostTest, VendorTagBaseQueriesBySectionAndByComponent)
{
    struct Case {
        uint32_t size;
        const char* section;
        const char* tag;
        CDKResult result;
        uint32_t base;
    };
    // A query without a tag name looks the name up as a component and gets the base of its first
    // section.
    const uint32_t componentBase = host.VendorTags().SectionsOf("com.test")[0].base;
    // The multicamera section is found although this test registers just its own catalogue. Size
    // 24 covers the whole structure; at 23 the query is refused even though its names are valid.
    const Case cases[]           = {
                  {24, "com.test.host", "pair", CDKResultSuccess, pairTag},
                  {24, "com.test", nullptr, CDKResultSuccess, componentBase},
                  {24, "com.qti.chi.multicamerainfo", "MasterCamera", CDKResultSuccess,
                   host.TagId("com.qti.chi.multicamerainfo", "MasterCamera")},
                  {24, "com.test.host", "missing", CDKResultEFailed, 0},
                  {24, "zid.ire.zuri.kiv", nullptr, CDKResultEFailed, 0}, // no node registered yet
                  {23, "com.test.host", "pair", CDKResultEInvalidArg, 0},
    };
    for (const Case& c : cases) {
        ChiVendorTagBaseInfo info{c.size, 0, c.section, c.tag};
        EXPECT_EQ(table.pGetVendorTagBase(&info), c.result) << c.section;
        // The base starts at 0 in each query, so an expected 0 means a failed query left it alone.
        EXPECT_EQ(info.vendorTagBase, c.base) << c.section;
    }
    const std::vector<SimHost::VendorTagQuery> queries = host.VendorTagQueries();
    // Failed and refused queries are recorded too, in call order, so these indexes match the cases
    // above.
    ASSERT_EQ(queries.size(), 6u);
    EXPECT_FALSE(queries[1].hasTagName);
    EXPECT_EQ(queries[3].tag, "missing");
    EXPECT_EQ(queries[3].result, CDKResultEFailed);
    EXPECT_EQ(queries[5].size, 23u);
    EXPECT_EQ(queries[5].section, "") << "names beyond the stated size are not read";
    EXPECT_FALSE(queries[5].hasTagName);
    EXPECT_EQ(table.pGetVendorTagBase(nullptr), CDKResultEInvalidPointer);
}

TEST_F(SimHostTest, UsecasePropertiesByName)
{
    const uint32_t values[6] = {1, 0, 4000, 3000, 1920, 1080};
    ASSERT_TRUE(host.SetUsecaseProperty("UsecaseIFEOutputResolution", values, sizeof(values)));

    uint32_t id = 0;
    ASSERT_EQ(table.pGetUsecasePropertyId(session, "UsecaseIFEOutputResolution", &id), CDKResultSuccess);
    // The id comes without pool bits.
    EXPECT_EQ(id & ChiTagPoolMask, 0u);
    const uint32_t* read = static_cast<const uint32_t*>(
        ChiNodeUtils::GetDataList(0, id, ChiMetadataDynamic, &table, session, 0).Holding(6));
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read[3], 3000u);

    uint32_t unknown = 0;
    EXPECT_EQ(table.pGetUsecasePropertyId(session, "NoSuchProperty", &unknown), CDKResultEFailed);
    EXPECT_EQ(unknown, 0u);
    // Setting a value does not create the name. An unknown property has to be defined first, which
    // is also when it gets its id.
    EXPECT_FALSE(host.SetUsecaseProperty("NoSuchProperty", values, sizeof(values)));

    const std::optional<uint32_t> defined = host.DefineUsecaseProperty("NoSuchProperty", ChiTagTypeInt32);
    ASSERT_TRUE(defined.has_value());
    // The new property must get an id of its own, or reading it would reach the resolution stored
    // above.
    EXPECT_NE(*defined, id);
    EXPECT_EQ(table.pGetUsecasePropertyId(session, "NoSuchProperty", &unknown), CDKResultSuccess);
    EXPECT_EQ(unknown, *defined);
}

TEST_F(SimHostTest, CacheOperationsAreRecordedInOrder)
{
    // Empty lists are enough, because the records are compared by address and flags.
    ChiImageList input{};
    ChiImageList output{};
    // The second argument is invalidate and the third is clean; the record keeps them apart, so
    // swapping them would show.
    EXPECT_EQ(table.pCacheOps(&input, 1, 0), CDKResultSuccess);
    EXPECT_EQ(table.pCacheOps(&output, 0, 1), CDKResultSuccess);
    const std::vector<SimHost::CacheOp> ops = host.CacheOps();
    ASSERT_EQ(ops.size(), 2u);
    EXPECT_EQ(ops[0].buffer, &input);
    EXPECT_EQ(ops[0].invalidate, 1u);
    EXPECT_EQ(ops[0].clean, 0u);
    EXPECT_EQ(ops[1].buffer, &output);
    EXPECT_EQ(ops[1].clean, 1u);
    host.ClearRecords();
    EXPECT_TRUE(host.CacheOps().empty());
}

TEST_F(SimHostTest, TheTableHasEveryOperationAndTheLayoutSize)
{
    // The size is part of the contract: the test node further down does not take a table that
    // states 407.
    EXPECT_EQ(table.size, 408u);
    EXPECT_NE(table.pGetMetadata, nullptr);
    EXPECT_NE(table.pSetMetadata, nullptr);
    EXPECT_NE(table.pGetVendorTagBase, nullptr);
    EXPECT_NE(table.pCacheOps, nullptr);
    EXPECT_NE(table.pGetCameraID, nullptr);
    EXPECT_NE(table.pQueryCameraId, nullptr);
    EXPECT_NE(table.pGetFlushInfo, nullptr);
    EXPECT_NE(table.pGetDataList, nullptr);
    EXPECT_NE(table.pGetMetadataByCameraId, nullptr);
    EXPECT_NE(table.pGetPSMetadata, nullptr);
    EXPECT_NE(table.pGetUsecasePropertyId, nullptr);
    // The host made last is the current one, the one the table's functions answer for.
    EXPECT_EQ(SimHost::Current(), &host);
}

// ---- with the test-only node library ---------------------------------------

std::string FakeNodePath()
{
    return std::string(KIV_BUILD_DIR) + "/libkivhost-fakenode.so";
}

FakeNodeState* FakeState()
{
    // RTLD_NOLOAD loads nothing; it yields a handle just when the library is already in the
    // process. The state is therefore that of the copy the host loaded, and null if no host has
    // loaded it yet.
    void* library = dlopen(FakeNodePath().c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (library == nullptr) {
        return nullptr;
    }
    auto stateOf = reinterpret_cast<FakeNodeState* (*)()>(dlsym(library, "FakeNodeStateOf"));
    // This gives back the reference taken by dlopen above. The host's own load keeps the library
    // mapped, so stateOf can still be called on the next line.
    dlclose(library);
    return stateOf != nullptr ? stateOf() : nullptr;
}

class SimHostLoaderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The host must load the library before FakeState looks for it. The state belongs to the
        // library and not to this host, so the tests compare its counters with earlier values or a
        // lower bound.
        ASSERT_TRUE(host.LoadNode(FakeNodePath())) << host.LastError();
        state = FakeState();
        ASSERT_NE(state, nullptr);
    }

    SimHost host;
    FakeNodeState* state = nullptr;
};

TEST_F(SimHostLoaderTest, LoadingHandsOverTheTableAndRegistersTheCatalogue)
{
    EXPECT_GE(state->entryCalls, 1);
    EXPECT_EQ(host.Callbacks().size, sizeof(ChiNodeCallbacks));
    EXPECT_EQ(state->interfaceCopy.size, 408u);
    // Each table the host builds carries the same function pointers, so the node's copy can be
    // compared with a new one.
    EXPECT_EQ(state->interfaceCopy.pGetMetadata, host.BuildInterface().pGetMetadata);
    EXPECT_EQ(state->componentQueryResult, CDKResultEFailed) << "the catalogue comes after the hand-over";

    const std::vector<KivSim::SimVendorTagRegistry::Section> sections =
        host.VendorTags().SectionsOf(SimHost::kNodeComponent);
    ASSERT_EQ(sections.size(), 3u);
    // Two sections share a name but have separate bases, and a lookup by name must search both:
    // "three" is entry 2 of the first and "served" entry 1 of the second.
    EXPECT_EQ(sections[0].name, "com.fake.alpha");
    EXPECT_EQ(sections[1].name, "com.fake.alpha");
    EXPECT_NE(sections[0].base, sections[1].base);
    EXPECT_EQ(host.TagId("com.fake.alpha", "three"), sections[0].base + 2);
    EXPECT_EQ(host.TagId("com.fake.alpha", "served"), sections[1].base + 1);
    EXPECT_EQ(host.TagId("com.fake.beta", "one"), sections[2].base);

    uint32_t base = 0;
    ChiVendorTagBaseInfo component{24, 0, SimHost::kNodeComponent, nullptr};
    ASSERT_EQ(host.BuildInterface().pGetVendorTagBase(&component), CDKResultSuccess);
    // With several sections, the component's base is that of the first.
    EXPECT_EQ(component.vendorTagBase, sections[0].base);
    EXPECT_EQ(host.VendorTags().ComponentBase(SimHost::kNodeComponent, &base), CDKResultSuccess);
}

TEST_F(SimHostLoaderTest, CreateNodeBuildsTheCreateInfoAndKeepsTheNodeHandle)
{
    CHIHANDLE session = host.CreateSession(6);
    KivSim::SimNodeCreateParams params;
    params.instanceId      = 257;
    params.nodeId          = 255;
    params.nodeCaps        = 0x3;
    params.nodeFlags       = 0x9;
    // One property has a value and one has none; both are passed on, and the node sees a count of
    // 2.
    params.properties      = {{0x100, std::string("2048")}, {0x101, std::nullopt}};
    // The offset lies above 32 bits, so cutting it to 32 bits would leave 5 and fail the check
    // below.
    params.requestIdOffset = 0x100000000ull + 5;

    const KivSim::SimNodeCreateResult created = host.CreateNode(session, params);
    ASSERT_EQ(created.result, CDKResultSuccess);
    ASSERT_NE(created.hNodeSession, nullptr);
    // The node adds a flag to the word during creation. The result holds the changed word, while
    // the node's own record further down shows the 0x9 it was given.
    EXPECT_EQ(created.nodeFlags, 0x9u | ChiNodeFlagPropertyRequested) << "the flags word as the node left it";

    const FakeNodeCreateRecord& seen = state->lastCreate;
    EXPECT_EQ(seen.size, 104u);
    EXPECT_EQ(seen.hChiSession, session);
    EXPECT_EQ(seen.instanceId, 257u);
    EXPECT_EQ(seen.nodeId, 255u);
    EXPECT_EQ(seen.nodeCaps, 0x3u);
    EXPECT_EQ(seen.nodeFlags, 0x9u);
    EXPECT_EQ(seen.propertyCount, 2u);
    EXPECT_EQ(seen.firstPropertyId, 0x100u);
    EXPECT_STREQ(seen.firstPropertyValue, "2048");
    EXPECT_EQ(seen.requestIdOffset, 0x100000005ull);
    EXPECT_EQ(seen.cameraId, 6u) << "the node asked the host for its session's camera";

    EXPECT_EQ(host.LiveNodes(), std::vector<CHIHANDLE>{created.hNodeSession});
    // Taken after creation, so it includes this node; destroying the node must lower it by exactly
    // one.
    const int live = state->liveNodes;
    EXPECT_EQ(host.DestroyNode(created.hNodeSession), CDKResultSuccess);
    EXPECT_EQ(state->liveNodes, live - 1);
    EXPECT_TRUE(host.LiveNodes().empty());
}

TEST_F(SimHostLoaderTest, ASmallCreateInfoOrABrokenTableReachesTheNodeAsSent)
{
    CHIHANDLE session = host.CreateSession(1);
    KivSim::SimNodeCreateParams params;
    // One byte less than the full 104. The host passes the size on unchanged, and the refusal
    // comes from the node.
    params.createInfoSize = 103;
    EXPECT_EQ(host.CreateNode(session, params).result, CDKResultEFailed);
    EXPECT_EQ(state->lastCreate.size, 103u);
    EXPECT_TRUE(host.LiveNodes().empty()) << "a failed creation leaves nothing to destroy";

    ChiNodeInterface broken = host.BuildInterface();
    broken.pGetCameraID     = nullptr;
    ASSERT_TRUE(host.HandOverInterface(broken));
    // The full size is restored so that the missing function is the one thing left to fail on.
    params.createInfoSize = sizeof(ChiNodeCreateInfo);
    EXPECT_EQ(host.CreateNode(session, params).result, CDKResultEInvalidPointer);

    const int calls = state->interfaceCalls;
    broken          = host.BuildInterface();
    broken.size     = 407;
    ASSERT_TRUE(host.HandOverInterface(broken));
    EXPECT_EQ(state->interfaceCalls, calls + 1);
    // The 407-byte table did have pGetCameraID, so a null here shows that the node still holds the
    // earlier table. The call counter rose all the same: the node was handed the table and did not
    // take it.
    EXPECT_EQ(state->interfaceCopy.pGetCameraID, nullptr) << "a 407-byte table was not taken";
}

TEST_F(SimHostLoaderTest, TheHostDestroysTheNodesItLeavesBehind)
{
    const int before = state->liveNodes;
    {
        // The inner block ends the second host's life while its node still exists, so its
        // destructor has to do the cleaning up.
        SimHost second;
        ASSERT_TRUE(second.LoadNode(FakeNodePath())) << second.LastError();
        ASSERT_EQ(second.CreateNode(second.CreateSession(0), {}).result, CDKResultSuccess);
        EXPECT_EQ(state->liveNodes, before + 1);
        EXPECT_EQ(SimHost::Current(), &second);
    }
    EXPECT_EQ(state->liveNodes, before);
    EXPECT_EQ(SimHost::Current(), &host) << "the earlier host answers the table again";
    // The table's functions answer for the current host, so this session of the first host is
    // known again once the second is gone.
    EXPECT_EQ(host.BuildInterface().pGetCameraID(host.CreateSession(4)), 4u);
}

TEST(SimHostPathTest, DefaultPathAndLoadFailures)
{
    SimHost host;
    // The environment names the folder; without it the host falls back to the build folder.
    const char* folder = std::getenv("KIV_BUILD_DIR");
    // An empty variable counts as unset; otherwise the path would begin at the root folder.
    const std::string expected =
        std::string(folder != nullptr && *folder != '\0' ? folder : KIV_BUILD_DIR) + "/zid.ire.zuri.kiv.so";
    EXPECT_EQ(SimHost::DefaultNodePath(), expected);
    EXPECT_FALSE(host.LoadNode("/nonexistent/zid.ire.zuri.kiv.so"));
    EXPECT_NE(host.LastError().find("dlopen"), std::string::npos);
    // After a failed load there is no entry point, and CreateNode reports an invalid pointer
    // instead of calling into a node.
    EXPECT_EQ(host.NodeEntry(), nullptr);
    EXPECT_EQ(host.CreateNode(host.CreateSession(0), {}).result, CDKResultEInvalidPointer);
}

} // namespace
