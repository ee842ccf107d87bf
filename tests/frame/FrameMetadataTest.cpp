// Frame metadata access against the stand-in host (metadata pools, vendor
// tags, recorded reads and writes) and the stand-in framework (metadata
// operations by handle, vendor-tag locator).
#include <cstdio>
#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "sim/framework/SimFramework.h"
#include "sim/host/SimHost.h"
#include "tests/frame/FrameTestSupport.h"

namespace {

using LogCapture = KivTest::FrameLogCapture;
using KivSim::SimFramework;
using KivSim::SimHost;
using KivSim::SimMetadataStore;
using KivTest::MakeBuffer;
using KivTest::MakeFrame;
using ZqCamera::FrameImpl;
using ZqCamera::KivFrameMetadata;
using ZqCamera::KivMetadataHandle;

// The level expected for the failed lookups below; the handle operations log their entry at info
// or debug level instead.
constexpr int kError             = ANDROID_LOG_ERROR;
// In decimal this is 196612, the form in which the SetMetaTagValue log line prints it.
constexpr uint32_t kTag          = 0x00030004;
constexpr uint32_t kInput        = 0x08000000;
constexpr uint32_t kTimestampTag = 0x000E0010;
constexpr uint64_t kRequest      = 40;
constexpr const char* kSection   = "com.zentavo.capture.metadata";

// The null pointer goes through %p rather than being spelled out, so the expected text follows the
// C library's own way of printing it.
std::string NullInterfaceLine(const char* operation)
{
    char text[96];
    std::snprintf(text, sizeof(text), "%s pChiNodeInterface is null %p", operation,
                  static_cast<void*>(nullptr));
    return text;
}

// The record in meta is shared between the test and its frames, so a test can change a field after
// the frame is built and the next call sees it. The host and the interface table are declared
// before the record and the frame, and so outlive them.
class FrameMetadataTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SimFramework::Reset();
        session                 = host.CreateSession(3);
        table                   = host.BuildInterface();
        meta                    = std::make_shared<KivFrameMetadata>();
        meta->requestId         = kRequest;
        meta->pChiNodeInterface = &table;
        meta->hChiSession       = session;
        // The section's tags are numbered in the order listed: timeIndex gets the base itself and
        // previewCameraIndex the base plus one.
        const auto base         = host.VendorTags().AddSection(
                    SimHost::kNodeComponent, kSection,
                    {{"timeIndex", ChiTagTypeInt64, 1}, {"previewCameraIndex", ChiTagTypeByte, 1}});
        ASSERT_TRUE(base.has_value());
        timeIndexTag = *base;
        previewIdTag = *base + 1;
        // Built last, once the framework is reset and the record is filled in.
        frame        = NewFrame();
    }
    void TearDown() override { SimFramework::Reset(); }

    // Tests that switch the framework's operations on or off call this again to get a frame built
    // under the new setting. The frames share one record.
    std::shared_ptr<FrameImpl> NewFrame()
    {
        return std::make_shared<FrameImpl>(
            std::vector<std::shared_ptr<ZqCamera::ICameraBuffer>>{MakeBuffer()}, meta);
    }
    // An empty list fails the expectation and yields a default record, because back() on an empty
    // vector is undefined.
    SimMetadataStore::ReadRecord LastRead()
    {
        const auto reads = host.Metadata().Reads();
        EXPECT_FALSE(reads.empty());
        return reads.empty() ? SimMetadataStore::ReadRecord{} : reads.back();
    }

    LogCapture log;
    SimHost host;
    CHIHANDLE session = nullptr;
    ChiNodeInterface table{};
    std::shared_ptr<KivFrameMetadata> meta;
    std::shared_ptr<FrameImpl> frame;
    uint32_t timeIndexTag = 0;
    uint32_t previewIdTag = 0;
};

// A frame built without a record must answer each query in the table with its failure value and
// one error line, and must not reach the host.
TEST_F(FrameMetadataTest, FrameWithoutRecordAnswersNothing)
{
    auto bare = MakeFrame({MakeBuffer()});
    struct NoRecordCase {
        const char* operation;
        std::function<bool(FrameImpl&)> answersNothing;
        const char* body;
    };
    // The base starts at 0, so a GetVendorTagBase that does nothing leaves it at 0.
    ChiVendorTagBaseInfo info{24, 0, kSection, "timeIndex"};
    int key                    = 0;
    const NoRecordCase cases[] = {
        {"GetMetaData", [](FrameImpl& f) { return f.GetMetaData(kTag, 2, 0, 0, true) == nullptr; },
         "GetMetaData m_halMeta is null"},
        {"GetRealtimeMetaData", [](FrameImpl& f) { return f.GetRealtimeMetaData(kTag, 2, 0) == nullptr; },
         "GetRealtimeMetaData m_halMeta is null"},
        {"GetDataList", [](FrameImpl& f) { return f.GetDataList(kTag, 2, 0, 0) == nullptr; },
         "GetDataList m_halMeta is null"},
        {"GetDynamicMetaByCamId",
         [](FrameImpl& f) { return f.GetDynamicMetaByCamId(kTag, 2, 0, 1) == nullptr; },
         "GetDynamicMetaByCamId m_halMeta is null"},
        {"GetPSMetaData", [](FrameImpl& f) { return f.GetPSMetaData(kTag, 1, 0) == nullptr; },
         "GetPSMetaData m_halMeta is null"},
        {"GetVendorTagBase",
         [&info](FrameImpl& f) {
             f.GetVendorTagBase(&info);
             return info.vendorTagBase == 0;
         },
         "GetVendorTagBase m_halMeta is null"},
        {"SetMetaData",
         [](FrameImpl& f) {
             int value = 1;
             return f.SetMetaData(kTag, &value, 1) == CDKResultEInvalidPointer;
         },
         "SetMetaData m_halMeta is null"},
        {"GetCameraID", [](FrameImpl& f) { return f.GetCameraID() == 0; }, "GetCameraID m_halMeta is null"},
        {"GetRequestID", [](FrameImpl& f) { return f.GetRequestID() == 0; },
         "GetRequestID m_halMeta is null"},
        {"getMdBufferAddr", [&key](FrameImpl& f) { return f.getMdBufferAddr(&key, 0) == nullptr; },
         "getMdBufferAddr error"},
        {"getTimestamp", [](FrameImpl& f) { return f.getTimestamp(0) == 0; }, "getTimestamp error !"},
        {"GetTimeIndex", [](FrameImpl& f) { return f.GetTimeIndex(0) == 0; }, "GetTimeIndex error !"},
    };
    // The log is cleared for each row, so a line left by an earlier operation cannot satisfy a
    // later check.
    for (const NoRecordCase& c : cases) {
        log.Clear();
        EXPECT_TRUE(c.answersNothing(*bare)) << c.operation;
        EXPECT_TRUE(log.Has(c.operation, c.body, kError)) << c.operation;
    }
    // The handle operations have nothing to call and only log their entry.
    bare->SetMetaTagValue(kTag, &key, 1, 1, 0);
    // Neither call has a result to check; the test just needs them to return without a record.
    bare->DumpChiMetadata("dump.bin", 0);
    bare->ReadChiMetadata(nullptr, 0);
    // A null file name is accepted and shows up as "(null)" in the line.
    EXPECT_TRUE(log.Has("ReadChiMetadata", "chiMetadata filename = (null), index = 0", ANDROID_LOG_INFO));
    EXPECT_TRUE(host.Metadata().Reads().empty());
}

// The input flag is added when the caller asks for input and the record's skipInputMask is 0. Row
// one therefore asks for 0x08030004 and reads 22; row two has the mask set, asks for 0x00030004
// and reads 11.
TEST_F(FrameMetadataTest, InputQueriesCarryTheInputFlagUnlessTheRecordSkipsIt)
{
    const uint32_t plainValue = 11, inputValue = 22;
    host.Metadata().SetValue(kTag, kRequest, plainValue);
    host.Metadata().SetValue(kTag | kInput, kRequest, inputValue);
    struct MaskCase {
        uint32_t skipInputMask;
        bool input;
        uint32_t askedTag;
        uint32_t value;
    };
    const MaskCase cases[] = {
        {0, true, kTag | kInput, inputValue},
        {1, true, kTag, plainValue},
        {0, false, kTag, plainValue},
        {1, false, kTag, plainValue},
    };
    for (const MaskCase& c : cases) {
        // The same frame serves all four rows, since it reads the mask from the shared record at
        // each query.
        meta->skipInputMask = c.skipInputMask;
        const void* data    = frame->GetMetaData(kTag, 2, 9, 0, c.input);
        ASSERT_NE(data, nullptr) << c.skipInputMask << c.input;
        EXPECT_EQ(*static_cast<const uint32_t*>(data), c.value);
        const auto read = LastRead();
        EXPECT_EQ(read.op, SimMetadataStore::ReadOp::GetMetadata);
        EXPECT_EQ(read.tag, c.askedTag);
        EXPECT_EQ(read.number, kRequest);
        EXPECT_EQ(read.type, 2u);
        EXPECT_EQ(read.extra, 9u);
        EXPECT_EQ(read.session, session);
    }
    // A missing value comes back as a null pointer, which callers have to check before reading
    // through it.
    EXPECT_EQ(frame->GetMetaData(kTag + 1, 2, 0, 0, false), nullptr) << "a tag without value";
}

// With no handles in the record the camera index selects nothing: 0, 1 and 7 all read the same
// value from the host, which makes three recorded reads.
TEST_F(FrameMetadataTest, EmptyHandleListSendsEveryCameraIndexToTheNodeInterface)
{
    host.Metadata().SetValue(kTag | kInput, kRequest, uint32_t{5});
    for (unsigned cameraIndex : {0u, 1u, 7u}) {
        const void* data = frame->GetMetaData(kTag, 2, 0, cameraIndex, true);
        ASSERT_NE(data, nullptr) << cameraIndex;
        EXPECT_EQ(*static_cast<const uint32_t*>(data), 5u);
    }
    EXPECT_EQ(host.Metadata().Reads().size(), 3u);
}

// An absent interface and one whose functions are null must fail alike, with the failure value and
// no host call.
TEST_F(FrameMetadataTest, RecordWithoutNodeInterfaceOrFunctionFailsEveryHostPath)
{
    // Value-initialization leaves the function pointers null; the size is filled in so that the
    // missing functions are what the second pass tests.
    ChiNodeInterface empty{};
    empty.size = sizeof(empty);
    for (ChiNodeInterface* nodeInterface : {static_cast<ChiNodeInterface*>(nullptr), &empty}) {
        meta->pChiNodeInterface = nodeInterface;
        log.Clear();
        EXPECT_EQ(frame->GetMetaData(kTag, 2, 0, 0, true), nullptr);
        // The line shows a null pointer in both passes, even in the second, where the interface
        // itself exists.
        EXPECT_TRUE(log.Has("GetMetaData", NullInterfaceLine("GetMetaData"), kError));
        EXPECT_EQ(frame->GetRealtimeMetaData(kTag, 2, 0), nullptr);
        // GetRealtimeMetaData reports a missing interface with the same text as a missing record,
        // unlike its neighbours here.
        EXPECT_TRUE(log.Has("GetRealtimeMetaData", "GetRealtimeMetaData m_halMeta is null", kError));
        EXPECT_EQ(frame->GetDataList(kTag, 2, 0, 0), nullptr);
        EXPECT_TRUE(log.Has("GetDataList", NullInterfaceLine("GetDataList"), kError));
        EXPECT_EQ(frame->GetDynamicMetaByCamId(kTag, 2, 0, 1), nullptr);
        EXPECT_EQ(frame->GetPSMetaData(kTag, 1, 0), nullptr);
        int value = 0;
        EXPECT_EQ(frame->SetMetaData(kTag, &value, 1), CDKResultEInvalidPointer);
        EXPECT_EQ(frame->GetCameraID(), 0u);
        EXPECT_TRUE(log.Has("GetCameraID", NullInterfaceLine("GetCameraID"), kError));
        ChiVendorTagBaseInfo info{24, 0, kSection, "timeIndex"};
        frame->GetVendorTagBase(&info);
        EXPECT_EQ(info.vendorTagBase, 0u);
    }
    EXPECT_TRUE(host.Metadata().Reads().empty());
    EXPECT_TRUE(host.Metadata().SetMetadataCalls().empty());
}

// The same tag is stored in three places with different values (1 for the request, 7 for camera 2,
// 8 for port 6), so the value read shows which host operation was used.
TEST_F(FrameMetadataTest, OtherReadsAndTheWriteGoToTheirHostOperations)
{
    host.Metadata().SetValue(kTag, kRequest, uint32_t{1});
    // The bytes 07 00 00 00 read back as 7 in a little-endian uint32_t. The length is passed
    // separately because the literal contains zero bytes.
    host.Metadata().SetForCamera(2, kTag, kRequest, "\x07\x00\x00\x00", 4);
    host.Metadata().SetForPort(6, kTag, kRequest, "\x08\x00\x00\x00", 4);

    // The third argument, 4, arrives as the read's extra value; the 99 does not appear there.
    const void* list = frame->GetDataList(kTag, 2, 4, 99);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(LastRead().op, SimMetadataStore::ReadOp::DataList);
    EXPECT_EQ(LastRead().tag, kTag) << "no input flag on data lists";
    EXPECT_EQ(LastRead().extra, 4u);

    // The camera id travels as the scope of the read, here 2; for the port-specific read below the
    // scope is the port, 6.
    const void* byCamera = frame->GetDynamicMetaByCamId(kTag, 2, 0, 2);
    ASSERT_NE(byCamera, nullptr);
    EXPECT_EQ(*static_cast<const uint32_t*>(byCamera), 7u);
    EXPECT_EQ(LastRead().op, SimMetadataStore::ReadOp::ByCamera);
    EXPECT_EQ(LastRead().scope, 2u);

    const void* byPort = frame->GetPSMetaData(kTag, 6, 123);
    ASSERT_NE(byPort, nullptr);
    EXPECT_EQ(*static_cast<const uint32_t*>(byPort), 8u);
    EXPECT_EQ(LastRead().op, SimMetadataStore::ReadOp::PortSpecific);
    EXPECT_EQ(LastRead().scope, 6u);

    const void* realtime = frame->GetRealtimeMetaData(kTag, 2, 0);
    ASSERT_NE(realtime, nullptr);
    EXPECT_EQ(LastRead().tag, kTag) << "no input flag on real-time reads";

    const uint8_t bytes[3] = {9, 8, 7};
    // The cast is needed because SetMetaData takes a non-const pointer. The recorded bytes are
    // compared below with the ones passed in.
    EXPECT_EQ(frame->SetMetaData(kTag, const_cast<uint8_t*>(bytes), 3), CDKResultSuccess);
    const auto calls = host.Metadata().SetMetadataCalls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].session, session);
    ASSERT_EQ(calls[0].tags.size(), 1u);
    EXPECT_EQ(calls[0].tags[0].tagId, kTag);
    EXPECT_EQ(calls[0].tags[0].requestId, kRequest);
    EXPECT_EQ(calls[0].tags[0].count, 3u);
    EXPECT_EQ(calls[0].tags[0].bytes, (std::vector<uint8_t>{9, 8, 7}));

    // This is the 3 that the fixture's session was created with, found through the session handle
    // in the record.
    EXPECT_EQ(frame->GetCameraID(), 3u);
    EXPECT_EQ(frame->GetRequestID(), kRequest);
}

// GetTimeIndex and getBufferLogicalId look their tag up by section and name first, then read it
// with the input flag set. A failure in either step ends in the same error line.
TEST_F(FrameMetadataTest, NamedTagsResolveThroughTheHostAndReadAsInput)
{
    // The tags exist but hold no value yet, so the lookup succeeds and the read fails.
    EXPECT_EQ(frame->GetTimeIndex(0), 0u);
    EXPECT_TRUE(log.Has("GetTimeIndex", "GetTimeIndex error !", kError));
    int logical = -1;
    EXPECT_EQ(frame->getBufferLogicalId(&logical, 0), -1);
    EXPECT_TRUE(log.Has("getBufferLogicalId", "getBufferLogicalId error !", kError));
    // A failed call leaves the caller's variable as it was, so the result code has to be checked.
    EXPECT_EQ(logical, -1);

    host.Metadata().SetValue(timeIndexTag | kInput, kRequest, uint64_t{0x123456789ull});
    host.Metadata().SetValue(previewIdTag | kInput, kRequest, uint8_t{200});
    // The value needs more than 32 bits, so a narrowed result would not match.
    EXPECT_EQ(frame->GetTimeIndex(5), 0x123456789ull);
    EXPECT_EQ(frame->getBufferLogicalId(&logical, 3), 0);
    // Read as a signed byte, 200 would come out as -56.
    EXPECT_EQ(logical, 200) << "the first byte, unsigned";
    EXPECT_EQ(frame->getBufferLogicalId(nullptr, 0), -1);

    // At least two queries are required rather than an exact number; the last one belongs to
    // getBufferLogicalId, the latest lookup made.
    const auto queries = host.VendorTagQueries();
    ASSERT_GE(queries.size(), 2u);
    EXPECT_EQ(queries.back().section, kSection);
    EXPECT_EQ(queries.back().tag, "previewCameraIndex");
    EXPECT_EQ(queries.back().size, 24u);
}

// Without a node interface the base can come from the framework's locator, but that path needs two
// things: a non-empty handle list and a frame built while the framework's operations were
// available.
TEST_F(FrameMetadataTest, WithoutNodeInterfaceVendorTagsComeFromTheFrameworkTable)
{
    meta->pChiNodeInterface = nullptr;
    // The locator answers 0x4321 for whatever name it is given, so the names are checked
    // separately through the recorded queries.
    SimFramework::SetVendorTagLocator([](const char*, const char*, uint32_t* id) {
        *id = 0x4321;
        return 0;
    });
    auto withOps = NewFrame();
    ChiVendorTagBaseInfo info{24, 0, kSection, "timeIndex"};
    withOps->GetVendorTagBase(&info);
    EXPECT_EQ(info.vendorTagBase, 0u) << "an empty handle list leaves the base alone";
    EXPECT_TRUE(SimFramework::VendorTagQueries().empty());

    // A default entry with no handle in it is enough: what counts here is that the list is not
    // empty.
    meta->metadataHandles.push_back(std::make_shared<KivMetadataHandle>());
    withOps->GetVendorTagBase(&info);
    EXPECT_EQ(info.vendorTagBase, 0x4321u);
    const auto queries = SimFramework::VendorTagQueries();
    ASSERT_EQ(queries.size(), 1u);
    EXPECT_EQ(queries[0].first, kSection);
    EXPECT_EQ(queries[0].second, "timeIndex");

    // Switching the provider off comes before the second frame is built, so that frame has no
    // operations to use.
    SimFramework::SetMetadataOpsProviderAvailable(false);
    auto withoutOps    = NewFrame();
    // Reset so that the 0x4321 from the earlier lookup cannot be mistaken for, or hide, this
    // call's result.
    info.vendorTagBase = 0;
    withoutOps->GetVendorTagBase(&info);
    EXPECT_EQ(info.vendorTagBase, 0u) << "no table entry to call";
}

// Adds a three-entry list to the record: index 0 is complete, index 1 is a null pointer, index 2
// is an entry with no handle or buffer. Index 3 is the first one past the end.
class HandleListTest : public FrameMetadataTest {
protected:
    void SetUp() override
    {
        FrameMetadataTest::SetUp();
        auto first             = std::make_shared<KivMetadataHandle>();
        first->hMetadata       = &handleToken;
        first->pMetadataBuffer = &bufferToken;
        auto nullHandle        = std::make_shared<KivMetadataHandle>();
        meta->metadataHandles  = {first, nullptr, nullHandle};
        // The handle and the host hold different values for the same tag, 0x2A and 99, so the
        // value read tells which path was taken.
        SimFramework::SetHandleMetadata(&handleToken, kTag | kInput, {0x2A, 0, 0, 0});
        host.Metadata().SetValue(kTag | kInput, kRequest, uint32_t{99});
    }
    // These two serve as unique addresses; their contents do not matter.
    int handleToken = 0;
    int bufferToken = 0;
};

// An index inside the list is answered by its handle or not at all: a null or handle-less entry
// gives null and does not fall back to the host. The host is asked for an index past the end.
TEST_F(HandleListTest, CameraIndexInsideTheListReadsThroughItsHandle)
{
    auto withOps     = NewFrame();
    const void* data = withOps->GetMetaData(kTag, 2, 0, 0, true);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(*static_cast<const uint32_t*>(data), 0x2Au);
    EXPECT_EQ(withOps->GetMetaData(kTag, 2, 0, 1, true), nullptr) << "empty entry";
    EXPECT_EQ(withOps->GetMetaData(kTag, 2, 0, 2, true), nullptr) << "entry without handle";
    EXPECT_TRUE(host.Metadata().Reads().empty()) << "inside the list the host is not asked";

    // Index 3 equals the list's size, so this is the boundary case.
    const void* beyond = withOps->GetMetaData(kTag, 2, 0, 3, true);
    ASSERT_NE(beyond, nullptr);
    EXPECT_EQ(*static_cast<const uint32_t*>(beyond), 99u);

    SimFramework::SetMetadataOpsProviderAvailable(false);
    auto withoutOps = NewFrame();
    EXPECT_EQ(withoutOps->GetMetaData(kTag, 2, 0, 0, true), nullptr) << "no table, no call";
}

// An address comes back when the key is non-null, the index lies in the list, the entry exists and
// its buffer is set. The frame uses the key as a precondition; its value here is just 0.
TEST_F(HandleListTest, BufferAddressNeedsKeyIndexEntryAndAddress)
{
    int key = 0;
    EXPECT_EQ(frame->getMdBufferAddr(&key, 0), &bufferToken);
    struct BadCase {
        int* key;
        int index;
    };
    // In order: no key, a negative index, the null entry, the entry without a buffer, and an index
    // equal to the list's size.
    const BadCase cases[] = {{nullptr, 0}, {&key, -1}, {&key, 1}, {&key, 2}, {&key, 3}};
    for (const BadCase& c : cases) {
        log.Clear();
        EXPECT_EQ(frame->getMdBufferAddr(c.key, c.index), nullptr) << c.index;
        EXPECT_TRUE(log.Has("getMdBufferAddr", "getMdBufferAddr error", kError)) << c.index;
    }
}

// One call made through the record's function pointers. Fields that do not apply to a function
// stay null, zero or empty.
struct HandleCall {
    std::string function;
    KivMetadataHandle* entry;
    uint32_t tag;
    const void* value;
    uint32_t count;
    uint32_t typeId;
    std::string file;
};
// The record takes plain function pointers with no room for a context argument, so the recorders
// below need a list with static lifetime. It outlives a test, which is why its user clears it
// first.
std::vector<HandleCall>& HandleCalls()
{
    static std::vector<HandleCall> calls;
    return calls;
}
int32_t RecordSetTag(KivMetadataHandle* entry, uint32_t tag, const void* value, uint32_t count,
                     uint32_t typeId)
{
    HandleCalls().push_back({"set", entry, tag, value, count, typeId, ""});
    return 0;
}
// The name is copied into a std::string, so it must not be null here, and the copy stays valid
// after the call.
int32_t RecordDump(KivMetadataHandle* entry, const char* file)
{
    HandleCalls().push_back({"dump", entry, 0, nullptr, 0, 0, file});
    return 0;
}
int32_t RecordRead(KivMetadataHandle* entry, const char* file)
{
    HandleCalls().push_back({"read", entry, 0, nullptr, 0, 0, file});
    return 0;
}

// The handle functions are optional, and each is called just for a present entry inside the list.
// The entry log lines appear even when there is no function to call.
TEST_F(HandleListTest, HandleFunctionsGetTheEntryAndNothingOutsideTheList)
{
    HandleCalls().clear();
    int value = 0;
    // Without functions nothing is called.
    frame->SetMetaTagValue(kTag, &value, 1, 2, 0);
    frame->DumpChiMetadata("a.bin", 0);
    EXPECT_TRUE(HandleCalls().empty());
    EXPECT_TRUE(log.Has("SetMetaTagValue", "SetMetaTagValue: tagID = 196612, typeId = 2", ANDROID_LOG_DEBUG));
    EXPECT_TRUE(log.Has("DumpChiMetadata", "chiMetadata filename = a.bin, index = 0", ANDROID_LOG_INFO));

    // Set on the shared record after the frame was built, and in effect from the next call on.
    meta->pfnSetTagValue  = RecordSetTag;
    meta->pfnDumpMetadata = RecordDump;
    meta->pfnReadMetadata = RecordRead;
    // Index 0 is present, 1 is the null entry, 3 and 100 lie past the end. Of the twelve calls
    // made in this loop, the three for index 0 get through.
    for (unsigned index : {0u, 1u, 3u, 100u}) {
        frame->SetMetaTagValue(kTag, &value, 4, 2, index);
        frame->DumpChiMetadata("d.bin", index);
        frame->ReadChiMetadata("r.bin", index);
    }
    const auto& calls = HandleCalls();
    // An assertion rather than an expectation, because the indexing below needs three elements.
    ASSERT_EQ(calls.size(), 3u) << "only entry 0 is a present entry inside the list";
    EXPECT_EQ(calls[0].function, "set");
    EXPECT_EQ(calls[0].entry, meta->metadataHandles[0].get());
    EXPECT_EQ(calls[0].tag, kTag);
    EXPECT_EQ(calls[0].value, &value);
    EXPECT_EQ(calls[0].count, 4u);
    EXPECT_EQ(calls[0].typeId, 2u);
    EXPECT_EQ(calls[1].function, "dump");
    EXPECT_EQ(calls[1].file, "d.bin");
    EXPECT_EQ(calls[2].function, "read");
    EXPECT_EQ(calls[2].file, "r.bin");
    EXPECT_EQ(calls[2].entry, meta->metadataHandles[0].get());
}

// The seconds are widened to 64 bits before the multiplication, so the product does not overflow
// where time_t is 32 bits wide.
int64_t ClockNs(clockid_t clock)
{
    timespec now{};
    clock_gettime(clock, &now);
    return static_cast<int64_t>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

// The sensor value counts nanoseconds on the boot clock. The real timestamp is that value moved to
// the wall clock by adding the current difference between the two clocks.
TEST_F(FrameMetadataTest, TimestampsComeFromTheSensorTagOnTheBootClock)
{
    // No timestamp is stored yet, so the real timestamp is 0, and the capture timestamp is -1
    // because it has not been set.
    EXPECT_EQ(frame->getRealTimestamp(0), 0);
    EXPECT_TRUE(log.Has("getRealTimestamp", "getRealTimestamp error !", kError));
    EXPECT_EQ(frame->GetCaptureTimestamp(), -1);

    const int64_t sensor = 5000000123LL;
    host.Metadata().SetValue(kTimestampTag | kInput, kRequest, sensor);
    EXPECT_EQ(frame->getTimestamp(0), sensor);

    // The offset is sampled on both sides of the call, so the one the frame computes should fall
    // between the two samples, give or take the slack. Subtracting sensor from the result recovers
    // the frame's offset.
    const int64_t before = ClockNs(CLOCK_REALTIME) - ClockNs(CLOCK_BOOTTIME);
    const int64_t real   = frame->getRealTimestamp(0);
    const int64_t after  = ClockNs(CLOCK_REALTIME) - ClockNs(CLOCK_BOOTTIME);
    // The offset between the two clocks only moves when the wall clock is
    // stepped; allow for the reads of the clocks themselves.
    const int64_t slack = 50 * 1000 * 1000;
    EXPECT_GE(real - sensor, std::min(before, after) - slack);
    EXPECT_LE(real - sensor, std::max(before, after) + slack);

    // Stores the sensor value itself in the frame, with no shift to the wall clock.
    frame->SetCaptureTimestamp();
    EXPECT_EQ(frame->GetCaptureTimestamp(), sensor);
}

} // namespace

// What the host receives, field by field: a node interface whose functions
// keep a copy of every record they are handed and answer a data pointer.
struct SeenQuery {
    std::string function;
    // A copied record still holds the caller's pointers, which may not be valid after the call, so
    // the tag and the tag data are also kept by value below.
    ChiMetadataInfo info{};
    ChiPSMetadataInfo psInfo{};
    ChiTagData tagData{};
    uint32_t tagId    = 0;
    // Tells a query with no private data apart from one whose private value is 0.
    bool hasExtra     = false;
    uint32_t extra    = 0;
    uint32_t cameraId = 0;
};
std::vector<SeenQuery>& SeenQueries()
{
    static std::vector<SeenQuery> seen;
    return seen;
}
int g_answer = 0;
// What the seeing host answers a read; it leaves its pointer behind either way.
CDKResult g_readResult = CDKResultSuccess;

CDKResult SeeInfo(const char* function, ChiMetadataInfo* info, uint32_t cameraId)
{
    SeenQuery query;
    query.function = function;
    query.info     = *info;
    query.tagId    = *info->pTagList;
    query.tagData  = *info->pTagData;
    query.hasExtra = info->pPrivData != nullptr;
    query.extra    = query.hasExtra ? *static_cast<const uint32_t*>(info->pPrivData) : 0;
    query.cameraId = cameraId;
    SeenQueries().push_back(query);
    info->pTagData->pData = &g_answer;
    return g_readResult;
}
CDKResult SeeGetMetadata(ChiMetadataInfo* info)
{
    return SeeInfo("get", info, 0);
}
CDKResult SeeDataList(ChiMetadataInfo* info)
{
    return SeeInfo("list", info, 0);
}
CDKResult SeeByCamera(ChiMetadataInfo* info, uint32_t cameraId)
{
    return SeeInfo("camera", info, cameraId);
}
CDKResult SeeSetMetadata(ChiMetadataInfo* info)
{
    (void)SeeInfo("set", info, 0);
    return 17; // passed through unchanged
}
CDKResult SeePortSpecific(ChiPSMetadataInfo* info)
{
    SeenQuery query;
    query.function = "port";
    query.psInfo   = *info;
    query.tagId    = *info->pTagList;
    query.tagData  = *info->pTagData;
    SeenQueries().push_back(query);
    info->pTagData->pData = &g_answer;
    return g_readResult;
}
CDKResult SeeCameraId(CHIHANDLE, uint32_t* cameraId)
{
    SeenQuery query;
    query.function = "cameraId";
    query.extra    = *cameraId; // the preset
    SeenQueries().push_back(query);
    *cameraId = 12;
    return CDKResultSuccess;
}

// Makes one call per frame operation and then compares the recorded entries with the table by
// position, so calls and rows must keep the same order.
TEST(FrameQueryRecordTest, EveryHostQueryCarriesItsRecordFields)
{
    SeenQueries().clear();
    ChiNodeInterface seeing{};
    seeing.size                   = sizeof(seeing);
    seeing.pGetMetadata           = SeeGetMetadata;
    seeing.pGetDataList           = SeeDataList;
    seeing.pGetMetadataByCameraId = SeeByCamera;
    seeing.pSetMetadata           = SeeSetMetadata;
    seeing.pGetPSMetadata         = SeePortSpecific;
    seeing.pQueryCameraId         = SeeCameraId;
    // The frame passes the session on as an opaque handle, so the address of a local is enough to
    // recognize it.
    int sessionToken              = 0;
    auto meta                     = std::make_shared<KivFrameMetadata>();
    // Wider than 32 bits on purpose: cut to 32 bits it would become 0x34567890 and the comparison
    // would fail.
    meta->requestId               = 0x1234567890ull;
    meta->pChiNodeInterface       = &seeing;
    meta->hChiSession             = &sessionToken;
    // No buffers are needed, as these queries depend on the record alone.
    auto frame = std::make_shared<FrameImpl>(std::vector<std::shared_ptr<ZqCamera::ICameraBuffer>>{}, meta);

    EXPECT_EQ(frame->GetMetaData(kTag, 2, 5, 0, true), &g_answer);
    // This goes through pGetMetadata as well, so it is recorded as a second "get", without the
    // input flag.
    EXPECT_EQ(frame->GetRealtimeMetaData(kTag, 1, 6), &g_answer);
    EXPECT_EQ(frame->GetDataList(kTag, 2, 7, 99), &g_answer);
    EXPECT_EQ(frame->GetDynamicMetaByCamId(kTag, 2, 8, 3), &g_answer);
    uint8_t value[6] = {};
    EXPECT_EQ(frame->SetMetaData(kTag, value, 6), 17);
    EXPECT_EQ(frame->GetPSMetaData(kTag, 4, 55), &g_answer);
    EXPECT_EQ(frame->GetCameraID(), 12u);

    const auto& seen = SeenQueries();
    // Guards the fixed indexes below: five general queries, then the port query at 5 and the
    // camera id at 6.
    ASSERT_EQ(seen.size(), 7u);
    struct InfoCase {
        const char* function;
        uint32_t tagId;
        ChiMetadataType type;
        bool hasExtra;
        uint32_t extra;
        uint32_t tagDataSize;
        const void* data;
        uint64_t dataSize;
        uint32_t cameraId;
    };
    // The four reads send a tag data size of 0, no data and the extra value from the call. The
    // write sends size 48, the caller's pointer with its 6 bytes, type 0 and no private data.
    const InfoCase cases[] = {
        {"get", kTag | kInput, 2, true, 5, 0, nullptr, 0, 0}, {"get", kTag, 1, true, 6, 0, nullptr, 0, 0},
        {"list", kTag, 2, true, 7, 0, nullptr, 0, 0},         {"camera", kTag, 2, true, 8, 0, nullptr, 0, 3},
        {"set", kTag, 0, false, 0, 48, value, 6, 0},
    };
    for (size_t i = 0; i < 5; ++i) {
        const InfoCase& c   = cases[i];
        const SeenQuery& q  = seen[i];
        // Labels a failure with its row, for example "3 camera".
        const std::string n = std::to_string(i) + " " + c.function;
        EXPECT_EQ(q.function, c.function) << n;
        EXPECT_EQ(q.info.size, 56u) << n;
        EXPECT_EQ(q.info.hChiSession, &sessionToken) << n;
        EXPECT_EQ(q.info.tagNum, 1u) << n;
        EXPECT_EQ(q.tagId, c.tagId) << n;
        EXPECT_EQ(q.info.metadataType, c.type) << n;
        EXPECT_EQ(q.hasExtra, c.hasExtra) << n;
        EXPECT_EQ(q.extra, c.extra) << n;
        EXPECT_EQ(q.tagData.size, c.tagDataSize) << n;
        EXPECT_EQ(q.tagData.requestId, 0x1234567890ull) << n;
        EXPECT_EQ(q.tagData.pData, c.data) << n;
        EXPECT_EQ(q.tagData.dataSize, c.dataSize) << n;
        EXPECT_EQ(q.tagData.reserved[0], 0u) << n;
        EXPECT_EQ(q.tagData.reserved[1], 0u) << n;
        EXPECT_EQ(q.cameraId, c.cameraId) << n;
    }

    // The port number, 4, has a field of its own; the 55 passed to GetPSMetaData shows up in none
    // of the fields checked here.
    const SeenQuery& port = seen[5];
    EXPECT_EQ(port.function, "port");
    EXPECT_EQ(port.psInfo.size, 40u);
    EXPECT_EQ(port.psInfo.hChiSession, &sessionToken);
    EXPECT_EQ(port.psInfo.portId, 4u);
    EXPECT_EQ(port.psInfo.tagNum, 1u);
    EXPECT_EQ(port.tagId, kTag);
    EXPECT_EQ(port.tagData.size, 0u);
    EXPECT_EQ(port.tagData.requestId, 0x1234567890ull);
    EXPECT_EQ(port.tagData.pData, nullptr);
    EXPECT_EQ(port.tagData.dataSize, 0u);

    EXPECT_EQ(seen[6].function, "cameraId");
    EXPECT_EQ(seen[6].extra, 0u) << "the output is preset to 0";
}

// A host that reports a failure gives no value, whatever pointer it left in
// the tag data: every read path of the frame answers null then, as the
// node's own reads do.
TEST(FrameQueryRecordTest, AFailedHostReadAnswersNothing)
{
    ChiNodeInterface seeing{};
    seeing.size                   = sizeof(seeing);
    seeing.pGetMetadata           = SeeGetMetadata;
    seeing.pGetDataList           = SeeDataList;
    seeing.pGetMetadataByCameraId = SeeByCamera;
    seeing.pGetPSMetadata         = SeePortSpecific;
    int sessionToken              = 0;
    auto meta                     = std::make_shared<KivFrameMetadata>();
    meta->pChiNodeInterface       = &seeing;
    meta->hChiSession             = &sessionToken;
    auto frame = std::make_shared<FrameImpl>(std::vector<std::shared_ptr<ZqCamera::ICameraBuffer>>{}, meta);

    g_readResult = CDKResultEFailed;
    EXPECT_EQ(frame->GetMetaData(kTag, 2, 0, 0, true), nullptr);
    EXPECT_EQ(frame->GetRealtimeMetaData(kTag, 2, 0), nullptr);
    EXPECT_EQ(frame->GetDataList(kTag, 2, 0, 0), nullptr);
    EXPECT_EQ(frame->GetDynamicMetaByCamId(kTag, 2, 0, 1), nullptr);
    EXPECT_EQ(frame->GetPSMetaData(kTag, 4, 0), nullptr);
    g_readResult = CDKResultSuccess;
    EXPECT_EQ(frame->GetMetaData(kTag, 2, 0, 0, true), &g_answer) << "the same read succeeds";
}
