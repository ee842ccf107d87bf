// Frame attributes and side buffers: null-pointer answers, extra-parameter
// slots, OIS samples, named custom buffers, depth, RGB-D, luma, reference and
// warp buffers, EXIF ownership, TNR and jitter copies, portrait results, and
// the operations the frame accepts without supporting them.
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/frame/FrameTestSupport.h"

namespace {

using LogCapture = KivTest::FrameLogCapture;
using KivTest::MakeBuffer;
using KivTest::MakeFrame;
using KivTest::TestBuffer;
using ZqCamera::FrameImpl;
using ZqCamera::ICameraBuffer;

constexpr int kError = ANDROID_LOG_ERROR;
constexpr int kInfo  = ANDROID_LOG_INFO;
constexpr int kDebug = ANDROID_LOG_DEBUG;

// Each test gets a new frame holding one buffer. The log member is declared before the frame, so
// it is constructed first and destroyed last and outlives the frame it watches.
class FrameAttributeTest : public ::testing::Test {
protected:
    LogCapture log;
    std::shared_ptr<FrameImpl> frame = MakeFrame({MakeBuffer()});
};

// The level is part of the contract as well as the text: GetVideoInsensorzoomType reports its null
// pointer at debug level, while the other getters in the table report an error.
TEST_F(FrameAttributeTest, PointerGettersRefuseNullWithTheirMessage)
{
    struct NullCase {
        const char* operation;
        // Wrapping the call lets one table drive getters whose pointer types differ. getDropFlag
        // is the row with a status to check, so its lambda also expects -1.
        std::function<void(FrameImpl&)> callWithNull;
        const char* body;
        int priority;
    };
    const NullCase cases[] = {
        {"getDropFlagForJpeg", [](FrameImpl& f) { f.getDropFlagForJpeg(nullptr); }, "input ptr is null",
         kError},
        {"getDualMatchFlag", [](FrameImpl& f) { f.getDualMatchFlag(nullptr); }, "input ptr is null", kError},
        {"GetSensorModeIndex", [](FrameImpl& f) { f.GetSensorModeIndex(nullptr); }, "input ptr is null",
         kError},
        {"GetColorFilterArrayType", [](FrameImpl& f) { f.GetColorFilterArrayType(nullptr); },
         "input ptr is null", kError},
        {"GetSensorStageMode", [](FrameImpl& f) { f.GetSensorStageMode(nullptr); }, "input ptr is null",
         kError},
        {"GetidcgDgainType", [](FrameImpl& f) { f.GetidcgDgainType(nullptr); }, "input idcgDgainType is null",
         kError},
        {"GetBpp", [](FrameImpl& f) { f.GetBpp(nullptr); }, "input pBpp is null", kError},
        {"GetVideoInsensorzoomType", [](FrameImpl& f) { f.GetVideoInsensorzoomType(nullptr); },
         "input videoInsensorzoomTag is null", kDebug},
        {"GetBshutterCapintent", [](FrameImpl& f) { f.GetBshutterCapintent(nullptr); },
         "input bshutterIntent is null", kError},
        {"getDropFlag", [](FrameImpl& f) { EXPECT_EQ(f.getDropFlag(nullptr), -1); }, "input ptr is null",
         kError},
    };
    for (const NullCase& c : cases) {
        // The log is emptied for each row, so a message left by an earlier row cannot satisfy this
        // one.
        log.Clear();
        c.callWithNull(*frame);
        EXPECT_TRUE(log.Has(c.operation, c.body, c.priority)) << c.operation;
    }
}

// Every pair is set first, each to a value of its own, and only then read:
// a getter wired to a neighbouring member shows up as a wrong value.
TEST_F(FrameAttributeTest, EveryPlainPairKeepsItsOwnValue)
{
    // The frame hands back the addresses of region and orb themselves, as the pointer comparisons
    // below show, so both must stay alive until the getters have run.
    int region[4] = {};
    ORBDataPack orb{};
    frame->SetFrameNumber(101);
    // The value needs more than 32 bits; a path that narrowed it would return 3. The stream id
    // below works the same way and would come back as 7.
    frame->SetChiFrameNumber(0x200000003ull);
    frame->setSatChangeCameraId(103);
    frame->setSatOutputBufferNum(104);
    frame->setCurRequestState(105);
    frame->SetPrecaptureFlag(106);
    frame->SetStreamId(0x300000007ull);
    frame->SetPreCaptureCropRegion(region);
    frame->setGrade(108);
    frame->setDropFlagForJpeg(true);
    frame->setDualMatchFlag(true);
    frame->SetSensorModeIndex(109);
    frame->SetColorFilterArrayType(110);
    frame->SetSensorStageMode(111);
    frame->SetidcgDgainType(true);
    frame->SetBpp(112);
    frame->SetVideoInsensorzoomType(true);
    frame->SetBshutterCapintent(113);
    frame->setFlag(114);
    frame->SetJpegName("pair.jpg");
    frame->SetRefindexSeqId(115);
    frame->SetSeqId(116);
    frame->setCaptureIntent(117);
    zq::HardwareModulesWorkMode eis{118, 119};
    frame->SetEISWorkModes(eis);
    // 1.25 and 2.75 are exact in binary floating point, so storing them loses nothing.
    frame->SetZoomRatio(1.25f);
    frame->SetORBData(&orb);
    frame->SetSnapshotType("night");
    frame->SetMagicMomentTime(120);
    frame->SetMagicMomentDeleteTime(121);
    frame->SetMagicCaptureTime(122);
    frame->SetPicSize(123);
    frame->SetAEFrameType(124);
    frame->SetLivePhotoTimeStamp(125);
    frame->SetFrameOffset(126);
    frame->SetStreamType(127);
    frame->SetsensorsetModeId(128);
    frame->SetframeDimension({129, 130, 131, 132});
    frame->SetcropInfo({133, 134, 135, 136});
    frame->SetCurrentVideoState(137);
    frame->SetOnOffStreamState(zq::FRAME_BUFFER_STATE_STREAM_OFF);
    frame->SetFrameCaptureType(138);
    frame->SetStreamGetOisDataStatus(true);
    frame->SetInstanceId(139);
    frame->SetCaptureTimerMode(true);
    frame->SetRemosaicFlag(true);
    frame->SetMotionSpeed(2.75f);
    frame->SetStabFlag(true);
    frame->SetDzWindowCropRegion({140, 141, 142, 143});
    frame->SetSensorTimeIndex(144);
    frame->SetPostInstanceId({145, 146});

    // The argument does not select or change anything here: a frame given number 101 answers 101
    // when asked with 7.
    EXPECT_EQ(frame->getFrameNum(7), 101);
    EXPECT_EQ(frame->GetChiFrameNum(7), 0x200000003ull);
    EXPECT_EQ(frame->getSatChangeCameraId(), 103u);
    EXPECT_EQ(frame->getSatOutputBufferNum(), 104u);
    EXPECT_EQ(frame->getCurRequestState(), 105);
    EXPECT_EQ(frame->GetPrecaptureFlag(), 106);
    EXPECT_EQ(frame->GetStreamId(), 0x300000007ull);
    EXPECT_EQ(frame->GetPreCaptureCropRegion(), region);
    // The int and unsigned scratch variables are reused from getter to getter. Since each stored
    // value differs from the one before it, a getter that wrote nothing would leave the previous
    // number behind and fail.
    int i = 0;
    frame->GetGrade(i);
    EXPECT_EQ(i, 108);
    // A bool has no value of its own to tell it from its neighbours, so b goes back to false
    // before each read and a getter that writes nothing is caught.
    bool b = false;
    frame->getDropFlagForJpeg(&b);
    EXPECT_TRUE(b);
    b = false;
    frame->getDualMatchFlag(&b);
    EXPECT_TRUE(b);
    unsigned int u = 0;
    frame->GetSensorModeIndex(&u);
    EXPECT_EQ(u, 109u);
    frame->GetColorFilterArrayType(&u);
    EXPECT_EQ(u, 110u);
    frame->GetSensorStageMode(&i);
    EXPECT_EQ(i, 111);
    b = false;
    frame->GetidcgDgainType(&b);
    EXPECT_TRUE(b);
    frame->GetBpp(&u);
    EXPECT_EQ(u, 112u);
    b = false;
    frame->GetVideoInsensorzoomType(&b);
    EXPECT_TRUE(b);
    frame->GetBshutterCapintent(&u);
    EXPECT_EQ(u, 113u);
    EXPECT_EQ(frame->getDropFlag(&u), 0);
    EXPECT_EQ(u, 114u);
    std::string name;
    EXPECT_EQ(frame->getJpegName(name), 0);
    EXPECT_EQ(name, "pair.jpg");
    EXPECT_EQ(frame->getRefindexSeqId(i), 0);
    EXPECT_EQ(i, 115);
    EXPECT_EQ(frame->getSeqId(i), 0);
    EXPECT_EQ(i, 116);
    unsigned char intent = 0;
    frame->getCaptureIntent(intent);
    EXPECT_EQ(intent, 117);
    // The output starts zeroed, and the two members are checked separately so that a swap of 118
    // and 119 would show.
    zq::HardwareModulesWorkMode eisOut{};
    EXPECT_EQ(frame->GetEISWorkModes(eisOut), 0);
    EXPECT_EQ(eisOut.eisWorkMode, 118u);
    EXPECT_EQ(eisOut.hardwareModuleMask, 119u);
    float f = 0;
    EXPECT_EQ(frame->GetZoomRatio(f), 0);
    EXPECT_FLOAT_EQ(f, 1.25f);
    EXPECT_EQ(frame->GetORBData(), &orb);
    EXPECT_EQ(frame->GetSnapshotType(), "night");
    EXPECT_EQ(frame->GetMagicMomentTime(), 120);
    EXPECT_EQ(frame->GetMagicMomentDeleteTime(), 121);
    EXPECT_EQ(frame->GetMagicCaptureTime(), 122);
    EXPECT_EQ(frame->GetPicSize(), 123u);
    EXPECT_EQ(frame->GetAEFrameType(), 124);
    EXPECT_EQ(frame->GetLivePhotoTimeStamp(), 125);
    EXPECT_EQ(frame->GetFrameOffset(), 126);
    EXPECT_EQ(frame->GetStreamType(), 127u);
    EXPECT_EQ(frame->GetsensorsetModeId(&i), 0);
    EXPECT_EQ(i, 128);
    // Four different numbers per rectangle pin the output order left, top, width, height. The same
    // variables are reused for the crop, whose values differ from those of the dimension.
    unsigned int l = 0, t = 0, w = 0, h = 0;
    EXPECT_EQ(frame->GetframeDimension(&l, &t, &w, &h), 0);
    EXPECT_EQ((std::vector<unsigned>{l, t, w, h}), (std::vector<unsigned>{129, 130, 131, 132}));
    EXPECT_EQ(frame->GetcropInfo(&l, &t, &w, &h), 0);
    EXPECT_EQ((std::vector<unsigned>{l, t, w, h}), (std::vector<unsigned>{133, 134, 135, 136}));
    EXPECT_EQ(frame->GetCurrentVideoState(), 137u);
    EXPECT_EQ(frame->GetOnOffStreamState(), zq::FRAME_BUFFER_STATE_STREAM_OFF);
    EXPECT_EQ(frame->GetFrameCaptureType(), 138u);
    EXPECT_TRUE(frame->GetStreamGetOisDataStatus());
    EXPECT_EQ(frame->GetInstanceId(), 139u);
    EXPECT_TRUE(frame->IsCaptureTimerMode());
    EXPECT_TRUE(frame->GetRemosaicFlag());
    EXPECT_FLOAT_EQ(frame->GetMotionSpeed(), 2.75f);
    EXPECT_TRUE(frame->GetStabFlag());
    const RectItem dz = frame->GetDzWindowCropRegion();
    EXPECT_EQ((std::vector<int>{dz.left, dz.top, dz.width, dz.height}),
              (std::vector<int>{140, 141, 142, 143}));
    EXPECT_EQ(frame->GetSensorTimeIndex(), 144u);
    EXPECT_EQ(frame->GetPostInstanceId(), (std::vector<unsigned>{145, 146}));
    // The push goes through the returned reference into the frame, so a caller that only wants to
    // edit its own list has to copy it first.
    frame->GetPostInstanceId().push_back(147);
    EXPECT_EQ(frame->GetPostInstanceId().size(), 3u) << "the getter hands out the stored vector";
}

// One null among the four outputs refuses the whole call, and nothing is written to the others.
TEST_F(FrameAttributeTest, RectangleAndModeGettersRefuseNullOutputs)
{
    frame->SetframeDimension({1, 2, 3, 4});
    frame->SetsensorsetModeId(6);
    unsigned int l = 0, t = 0, w = 0;
    EXPECT_EQ(frame->GetframeDimension(&l, &t, &w, nullptr), -1);
    // The stored left is 1, so a zero here shows that the getter checks its pointers before it
    // writes the first output.
    EXPECT_EQ(l, 0u);
    // The null is in the first position this time, while the call above had it in the last, so a
    // check of one end alone would not pass.
    EXPECT_EQ(frame->GetcropInfo(nullptr, &t, &w, &l), -1);
    EXPECT_EQ(frame->GetsensorsetModeId(nullptr), -1);
    int mode = 0;
    // The refused call has not disturbed the stored mode.
    EXPECT_EQ(frame->GetsensorsetModeId(&mode), 0);
    EXPECT_EQ(mode, 6);
}

// A slot keeps the caller's address, not a copy. Writes to an index outside 0 and 1 are dropped
// without touching the two real slots, and reads there give a null pointer.
TEST_F(FrameAttributeTest, ExtraParameterSlotsAreZeroAndOneOnly)
{
    int first = 0, second = 0, third = 0;
    frame->setExParamsData(0, &first);
    frame->setExParamsData(1, &second);
    frame->setExParamsData(2, &third);
    frame->setExParamsData(-1, &third);
    EXPECT_EQ(frame->getExParamsData(0), &first);
    EXPECT_EQ(frame->getExParamsData(1), &second);
    EXPECT_EQ(frame->getExParamsData(2), nullptr);
    EXPECT_EQ(frame->getExParamsData(-1), nullptr);
}

// The time is larger than 32 bits can hold, so both the stored value and the number printed in the
// log must keep their 64-bit width. Reading the time logs a line just as setting it does.
TEST_F(FrameAttributeTest, ThumbnailTimeIsLoggedBothWays)
{
    frame->SetSelectThumbNailTime(1234567890123ull);
    EXPECT_EQ(frame->GetSelectThumbNailTime(), 1234567890123ull);
    EXPECT_TRUE(log.Has("SetSelectThumbNailTime", "SetSelectThumbNailTime : 1234567890123", kInfo));
    EXPECT_TRUE(log.Has("GetSelectThumbNailTime", "GetSelectThumbNailTime : 1234567890123", kInfo));
}

// A record is 96 bytes, of which the frame copies bytes 0 to 7 and 16 to 31 and leaves the rest
// zero. Of the 300 records offered, the first 256 are kept and the count reports 256.
TEST_F(FrameAttributeTest, OisKeepsAtMost256RecordsAndOnlyTheirTimestampAndPosition)
{
    std::vector<uint8_t> input(300 * 96);
    for (size_t i = 0; i < input.size(); ++i) {
        // The values run from 1 to 251 and are never 0, so a byte that was copied cannot be
        // mistaken for one that was left out. The pattern repeats every 251 bytes, which does not
        // line up with 96-byte records, so a record copied from its neighbour's place shows up.
        input[i] = static_cast<uint8_t>(1 + (i * 7) % 251);
    }
    frame->SetOISData(input.data(), 300);
    void* area = nullptr;
    int count  = 0;
    // The getter hands out the address of the frame's own storage, so what is read through it
    // changes with the next successful set.
    frame->GetOISData(&area, count);
    ASSERT_EQ(count, 256);
    const uint8_t* stored = static_cast<const uint8_t*>(area);
    for (size_t record = 0; record < 256; ++record) {
        for (size_t byte = 0; byte < 96; ++byte) {
            const size_t at   = record * 96 + byte;
            // Bytes 8 to 15 and everything from 32 on must be zero even though the input there is
            // not.
            const bool kept   = byte < 8 || (byte >= 16 && byte < 32);
            const uint8_t exp = kept ? input[at] : 0;
            ASSERT_EQ(stored[at], exp) << "record " << record << " byte " << byte;
        }
    }

    // A later, shorter set clears what the earlier one left behind.
    frame->SetOISData(input.data() + 96, 1);
    frame->GetOISData(&area, count);
    ASSERT_EQ(count, 1);
    EXPECT_EQ(stored[0], input[96]);
    // The pointer taken before the second set still sees the frame's storage. This byte belongs to
    // record 1, which the first set had filled with a nonzero value, so a zero proves that the old
    // records were wiped.
    EXPECT_EQ(stored[96], 0);
}

// A zero count, a negative count and a null source are all treated as no data: each logs one info
// line, three in total, and the two records set first stay in place.
TEST_F(FrameAttributeTest, OisWithoutDataChangesNothing)
{
    std::vector<uint8_t> input(2 * 96, 0x11);
    frame->SetOISData(input.data(), 2);
    for (int badCount : {0, -3}) {
        frame->SetOISData(input.data(), badCount);
    }
    frame->SetOISData(nullptr, 5);
    EXPECT_EQ(log.Count("SetOISData", "SetOISData : no input ois data", kInfo), 3);
    void* area = nullptr;
    int count  = 0;
    frame->GetOISData(&area, count);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(static_cast<const uint8_t*>(area)[0], 0x11);
    // The count starts at a value the frame never held, so the 0 below must have been written: a
    // null area pointer still gets a count, but of zero.
    count = 9;
    frame->GetOISData(nullptr, count);
    EXPECT_EQ(count, 0);
}

// Adds a short way to attach named buffers to the frame that the base fixture creates.
class CustomBufferTest : public FrameAttributeTest {
protected:
    void Attach(const char* name, uint8_t fill, int length = 8)
    {
        // The bytes live in a local vector that is gone when the helper returns. Tests that read a
        // buffer afterwards therefore depend on attachCustomBuffer having taken a copy.
        std::vector<uint8_t> data(static_cast<size_t>(length), fill);
        frame->attachCustomBuffer(data.data(), length, name);
    }
    std::map<std::string, void*> Addresses()
    {
        std::map<std::string, void*> out;
        for (const auto& entry : frame->GetCustomBuffer()) {
            out[entry.first] = entry.second->GetAddr();
        }
        return out;
    }
};

// The names are attached out of order and come back sorted by byte value: B is 0x42 and precedes
// a, which is 0x61, and a shorter name precedes a longer one that begins with it.
TEST_F(CustomBufferTest, NamesComeInByteOrder)
{
    for (const char* name : {"b", "a", "B", "aa"}) {
        Attach(name, 1);
    }
    EXPECT_EQ(frame->GetCustomBufferNames(), (std::vector<std::string>{"B", "a", "aa", "b"}));
    EXPECT_EQ(frame->GetCustomBufferSize(), 4);
}

// The two ways in treat a known name differently: attach replaces its buffer, while insert skips
// it and only adds names that are new.
TEST_F(CustomBufferTest, AttachReplacesAndInsertKeepsExistingNames)
{
    Attach("a", 0x0A, 8);
    Attach("b", 0x0B, 4);
    Attach("a", 0x1A, 12);
    void* address = nullptr;
    int length    = 0;
    frame->GetCustomBufferByName("a", &address, length);
    ASSERT_NE(address, nullptr);
    EXPECT_EQ(length, 12);
    // Index 11 lies beyond the 8 bytes of the first attach, so it can only be read correctly if
    // the buffer was replaced by one of the new length.
    EXPECT_EQ(static_cast<uint8_t*>(address)[11], 0x1A);
    const void* oldA = address;

    auto newA = MakeBuffer();
    auto c    = MakeBuffer();
    frame->insertCustomBuffer({{"a", newA}, {"c", c}});
    const auto map = frame->GetCustomBuffer();
    ASSERT_EQ(map.size(), 3u);
    EXPECT_EQ(map.at("a")->GetAddr(), oldA) << "insert keeps the old buffer of a name";
    // insert stores the shared pointer it is given, so the caller and the frame refer to the same
    // buffer; attach copies bytes instead.
    EXPECT_EQ(map.at("c"), c);

    // Detach takes no name and drops all the entries at once.
    frame->detachCustomBuffer();
    EXPECT_EQ(frame->GetCustomBufferSize(), 0);
    EXPECT_TRUE(frame->GetCustomBufferNames().empty());
}

// A failed lookup writes neither output, so a caller must initialise both or it will read whatever
// they held before. The sentinels here stand for such earlier contents.
TEST_F(CustomBufferTest, UnknownNameLeavesTheOutputs)
{
    Attach("a", 1);
    int sentinel  = 0;
    void* address = &sentinel;
    int length    = -5;
    frame->GetCustomBufferByName("zz", &address, length);
    EXPECT_EQ(address, &sentinel);
    EXPECT_EQ(length, -5);
    EXPECT_TRUE(log.Has("GetCustomBufferByName", "zz not found error!", kError));
    // This overload differs from the one above in the case of its first letter as well as in its
    // arguments. The name exists, yet the address is not written.
    frame->getCustomBufferByName("a", &address);
    EXPECT_EQ(address, &sentinel) << "the two-argument form is accepted and ignored";
}

// Null data, a zero length and a null name are each refused on their own with the same message,
// and no entry is created under the valid name.
TEST_F(CustomBufferTest, BadArgumentsAreRefused)
{
    uint8_t data[4] = {};
    frame->attachCustomBuffer(nullptr, 4, "a");
    frame->attachCustomBuffer(data, 0, "a");
    frame->attachCustomBuffer(data, 4, nullptr);
    EXPECT_EQ(log.Count("attachCustomBuffer", "attachCustomBuffer() paras error!", kError), 3);
    EXPECT_EQ(frame->GetCustomBufferSize(), 0);
    int length = 0;
    frame->GetCustomBufferByName(nullptr, nullptr, length);
    EXPECT_TRUE(log.Has("GetCustomBufferByName", "GetCustomBufferByName() paras error!", kError));
}

// The frame keeps its own bytes, so the caller may reuse or free the source after attaching. Null
// data and zero length are refused with one message each.
TEST_F(FrameAttributeTest, DepthBufferHoldsACopyOfTheData)
{
    uint8_t data[10];
    for (int i = 0; i < 10; ++i) {
        data[i] = static_cast<uint8_t>(i * 3);
    }
    frame->attachDepthBuffer(data, 10);
    void* address = nullptr;
    int length    = 0;
    frame->getDepthBuffer(&address, &length);
    ASSERT_NE(address, nullptr);
    // A different address with equal contents is what tells a copy from a stored pointer.
    EXPECT_NE(address, data);
    EXPECT_EQ(length, 10);
    EXPECT_EQ(std::memcmp(address, data, 10), 0);

    frame->attachDepthBuffer(nullptr, 10);
    frame->attachDepthBuffer(data, 0);
    EXPECT_EQ(log.Count("attachDepthBuffer", "attachDepthBuffer() paras error!", kError), 2);
    frame->getDepthBuffer(nullptr, &length);
    EXPECT_TRUE(log.Has("getDepthBuffer", "getDepthBuffer() paras error!", kError));

    frame->detachDepthBuffer();
    // Unlike a lookup of an unknown custom name, reading a missing depth buffer does write its
    // outputs: the earlier address and the length 10 are replaced by null and 0.
    frame->getDepthBuffer(&address, &length);
    EXPECT_EQ(address, nullptr);
    EXPECT_EQ(length, 0);
}

// The pair is accepted only with both halves and a nonzero last argument. The colour buffer is 100
// x 10 and the depth buffer 20 x 5, so the reported size shows which half it came from.
TEST_F(FrameAttributeTest, RgbdReportsTheDepthHalfsSize)
{
    TestBuffer::Shape colorShape;
    colorShape.width  = 100;
    colorShape.height = 10;
    TestBuffer::Shape depthShape;
    depthShape.width  = 20;
    depthShape.height = 5;
    auto color        = MakeBuffer(colorShape);
    auto depth        = MakeBuffer(depthShape);

    frame->attachRGBDBuffer(nullptr, depth, 1);
    frame->attachRGBDBuffer(color, nullptr, 1);
    frame->attachRGBDBuffer(color, depth, 0);
    EXPECT_EQ(log.Count("attachRGBDBuffer", "attachRGBDBuffer() paras error!", kError), 3);

    void* c  = nullptr;
    void* d  = nullptr;
    // Starting at -1 shows that the getter writes 0 when no pair is attached.
    int size = -1;
    frame->getRGBDBuffer(&c, &d, &size);
    EXPECT_EQ(c, nullptr);
    EXPECT_EQ(d, nullptr);
    EXPECT_EQ(size, 0);

    frame->attachRGBDBuffer(color, depth, 1);
    frame->getRGBDBuffer(&c, &d, &size);
    // Equal addresses mean that the frame refers to the caller's buffers and has not copied their
    // contents.
    EXPECT_EQ(c, color->GetAddr());
    EXPECT_EQ(d, depth->GetAddr());
    EXPECT_EQ(size, 100) << "depth buffer of 20 x 5 bytes";

    // All three outputs are required; one null pointer is enough for the query to be refused.
    frame->getRGBDBuffer(&c, nullptr, &size);
    EXPECT_TRUE(log.Has("getRGBDBuffer", "getRGBDBuffer() paras error!", kError));

    frame->detachRGBDBuffer();
    frame->getRGBDBuffer(&c, &d, &size);
    EXPECT_EQ(c, nullptr);
    EXPECT_EQ(d, nullptr);
    EXPECT_EQ(size, 0);
}

// The size passed at attach time outlives the buffer. After a detach, GetAttachLumaJpegSize still
// answers 77 while GetLumBuffer answers 0, so the first cannot be used to tell whether a buffer is
// attached.
TEST_F(FrameAttributeTest, LumaBufferKeepsItsJpegSizeAfterDetach)
{
    frame->AttachLumBuffer(nullptr, 5);
    EXPECT_TRUE(log.Has("AttachLumBuffer", "AttachLumBuffer() paras error!", kError));
    // The refused call brought a size of 5, and that must not be stored either.
    EXPECT_EQ(frame->GetAttachLumaJpegSize(), 0);

    auto luma = MakeBuffer();
    frame->AttachLumBuffer(luma, 77);
    void* address = nullptr;
    int size      = 0;
    frame->GetLumBuffer(&address, &size);
    EXPECT_EQ(address, luma->GetAddr());
    // This is the number given to AttachLumBuffer, handed back as it was.
    EXPECT_EQ(size, 77);
    EXPECT_EQ(frame->GetLumPtr(), luma);

    frame->DetachLumBuffer();
    EXPECT_EQ(frame->GetAttachLumaJpegSize(), 77);
    frame->GetLumBuffer(&address, &size);
    EXPECT_EQ(address, nullptr);
    EXPECT_EQ(size, 0);
    EXPECT_FALSE(frame->GetLumPtr());
    frame->GetLumBuffer(nullptr, &size);
    EXPECT_TRUE(log.Has("GetLumBuffer", "GetLumBuffer() paras error!", kError));
}

// A null pointer does not act as a detach: the call is refused with a message and the buffer
// attached before it remains.
TEST_F(FrameAttributeTest, ReferenceBuffersRefuseEmptyPointers)
{
    struct RefCase {
        const char* operation;
        // The buffer type is spelled out here, which lets the table's lambdas take it as auto.
        std::function<void(FrameImpl&, std::shared_ptr<ICameraBuffer>)> attach;
        std::function<std::shared_ptr<ICameraBuffer>(FrameImpl&)> get;
    };
    const RefCase cases[] = {
        {"AttachRefYuvBuffer", [](FrameImpl& f, auto b) { f.AttachRefYuvBuffer(b); },
         [](FrameImpl& f) { return f.GetRefYuvBuffer(); }},
        {"AttachRefRawBuffer", [](FrameImpl& f, auto b) { f.AttachRefRawBuffer(b); },
         [](FrameImpl& f) { return f.GetRefRawBuffer(); }},
        {"AttachRefBodyMaskBuffer", [](FrameImpl& f, auto b) { f.AttachRefBodyMaskBuffer(b); },
         [](FrameImpl& f) { return f.GetRefBodyMaskBuffer(); }},
    };
    for (const RefCase& c : cases) {
        auto buffer = MakeBuffer();
        c.attach(*frame, buffer);
        // Passing null second is deliberate, since there is then an earlier buffer that a careless
        // setter would overwrite.
        c.attach(*frame, nullptr);
        EXPECT_TRUE(log.Has(c.operation, std::string(c.operation) + "() paras error!", kError))
            << c.operation;
        EXPECT_EQ(c.get(*frame), buffer) << c.operation;
    }
}

// The info is mandatory and the region is optional: without an info the attach is refused, while a
// missing region is stored and read back as empty.
TEST_F(FrameAttributeTest, WarpPairNeedsItsInfo)
{
    auto info = std::make_shared<vdh_warp_info>();
    frame->AttachWarpInfo(nullptr, std::make_shared<vdh_warp_roi>(), 0);
    // The message contains the frame's address, which differs from run to run, so the expected
    // text has to be built here with the same format.
    char expected[96];
    std::snprintf(expected, sizeof(expected), "frame %p, AttachWarpInfo: attach warp info is null",
                  static_cast<void*>(frame.get()));
    EXPECT_TRUE(log.Has("AttachWarpInfo", expected, kError));

    frame->AttachWarpInfo(info, nullptr, 3);
    std::shared_ptr<vdh_warp_info> gotInfo;
    // This starts out filled so that the empty result below has to come from the getter
    // overwriting it.
    std::shared_ptr<vdh_warp_roi> gotRoi = std::make_shared<vdh_warp_roi>();
    // The last argument does not pick a slot. The pair is attached with 3, read with 7 and
    // detached with 1, and all of these calls act on the same pair.
    frame->GetWarpInfo(gotInfo, gotRoi, 7);
    EXPECT_EQ(gotInfo, info);
    EXPECT_FALSE(gotRoi);
    frame->DetachWarpInfo(1);
    frame->GetWarpInfo(gotInfo, gotRoi, 0);
    EXPECT_FALSE(gotInfo);
}

// The index is a position in the mask, not a sensor id: with the mask {5, 6}, index 1 gives 6.
// Indices 2 and -1 fall outside it and are refused, as is a null output.
TEST_F(FrameAttributeTest, SensorIdsAnswerInsideTheMaskOnly)
{
    frame->SetPhysicalCameraMask({5, 6});
    int sensor = -1;
    EXPECT_EQ(frame->getBufferSensorId(&sensor, 1), 0);
    EXPECT_EQ(sensor, 6);
    sensor = -1;
    EXPECT_EQ(frame->getBufferSensorId(&sensor, 2), -1);
    EXPECT_EQ(frame->getBufferSensorId(&sensor, -1), -1);
    EXPECT_EQ(frame->getBufferSensorId(nullptr, 0), -1);
    // The refused queries have left the output alone.
    EXPECT_EQ(sensor, -1);
    // This has to come before the next query, which does write a log line.
    EXPECT_TRUE(log.FrameLines().empty()) << "the sensor id query fails silently";

    // GetPhysicalCameraID does not look at the mask set above. It reports a list of size 0 and
    // answers 0, although the mask has two entries.
    EXPECT_EQ(frame->GetPhysicalCameraID(0), 0u);
    EXPECT_TRUE(
        log.Has("GetPhysicalCameraID", "GetPhysicalCameraID error index(0), physicalid size is 0", kError));
}

// The setter takes over a block allocated with new[], so the test never deletes one itself.
// Replacing a block with a different one frees the earlier one, and whatever is held last is freed
// with the frame.
TEST_F(FrameAttributeTest, ExifReplacementFreesTheEarlierBlockOnce)
{
    unsigned char* data = nullptr;
    unsigned int size   = 99;
    frame->GetCaptureExifs(&data, size);
    EXPECT_EQ(size, 0u);
    EXPECT_EQ(data, nullptr);

    unsigned char* firstBlock  = new unsigned char[16];
    unsigned char* secondBlock = new unsigned char[32];
    frame->SetCaptureExifs({firstBlock, 16});
    frame->SetCaptureExifs({firstBlock, 16}); // the same block again: still one owner
    // From here on firstBlock has been freed and must not be used again. Had the repeated set
    // above released it as well, this would be a second delete of the same memory.
    frame->SetCaptureExifs({secondBlock, 32});
    frame->GetCaptureExifs(&data, size);
    EXPECT_EQ(data, secondBlock);
    EXPECT_EQ(size, 32u);

    // Size 0 reports no data pointer; the frame still owns and frees the block.
    unsigned char* emptyBlock = new unsigned char[1];
    frame->SetCaptureExifs({emptyBlock, 0});
    // This variable still holds the address of secondBlock, which the frame has just released, so
    // it is cleared before the getter is asked again.
    data = nullptr;
    frame->GetCaptureExifs(&data, size);
    EXPECT_EQ(size, 0u);
    EXPECT_EQ(data, nullptr);
    // A null data pointer is accepted, and the size is still written.
    frame->GetCaptureExifs(nullptr, size);
    EXPECT_EQ(size, 0u);
}

// Both copies have a fixed length. The matrix is compared in full, while the jitter source and
// destination are made twice as long as the 32 bytes the frame moves, so that a longer copy would
// show.
TEST_F(FrameAttributeTest, TnrMatrixAndJitterCopyExactlyTheirSize)
{
    HMatrixBetweenFrames in;
    for (size_t i = 0; i < sizeof(in.bytes); ++i) {
        in.bytes[i] = static_cast<uint8_t>(i + 1);
    }
    EXPECT_EQ(frame->SetTnrMatrix(in), 0);
    HMatrixBetweenFrames out{};
    EXPECT_EQ(frame->GetTnrMatrix(out), 0);
    EXPECT_EQ(std::memcmp(&in, &out, sizeof(in)), 0);

    uint8_t jitterIn[64];
    for (int i = 0; i < 64; ++i) {
        jitterIn[i] = static_cast<uint8_t>(0x80 + i);
    }
    frame->SetJitterData(jitterIn);
    uint8_t jitterOut[64];
    // The source bytes run from 0x80 to 0xBF, so 0xEE cannot come from them and marks whatever the
    // getter did not touch.
    std::memset(jitterOut, 0xEE, sizeof(jitterOut));
    frame->GetJitterData(jitterOut);
    EXPECT_EQ(std::memcmp(jitterOut, jitterIn, 32), 0);
    EXPECT_EQ(jitterOut[32], 0xEE) << "exactly 32 bytes";

    // A missing source keeps what the frame holds.
    frame->SetJitterData(nullptr);
    EXPECT_TRUE(log.Has("SetJitterData", "SetJitterData : memcpy_s failed", kError));
    // Clearing the destination first means that matching bytes can only have come from the frame,
    // not from the earlier read.
    std::memset(jitterOut, 0, sizeof(jitterOut));
    frame->GetJitterData(jitterOut);
    EXPECT_EQ(std::memcmp(jitterOut, jitterIn, 32), 0);
    // There is nothing to compare here; the call passes if it returns without touching the null
    // destination.
    frame->GetJitterData(nullptr);
}

// The status tells a frame that was never given a result from one that was, so a reader should ask
// for it before using the stored values.
TEST_F(FrameAttributeTest, PortraitInfoIsValidOnlyOnceSet)
{
    EXPECT_FALSE(frame->GetFacePortraitInfoStatus());
    fDResultForPortraitInfoN info{};
    info.faceCount  = 3;
    // A nonzero value this far into the array makes a copy that stops early visible in the byte
    // comparison.
    info.values[44] = -8;
    frame->SetFacePortraitInfo(info);
    EXPECT_TRUE(frame->GetFacePortraitInfoStatus());
    const fDResultForPortraitInfoN got = frame->GetFacePortraitInfo();
    EXPECT_EQ(std::memcmp(&got, &info, sizeof(info)), 0);
}

// These calls exist so that users of the interface can make them, but they have no effect. The
// test fixes their return values and then checks that the output arguments kept what they held, so
// callers must not take a 0 result to mean that an output was filled.
TEST_F(FrameAttributeTest, UnsupportedOperationsGiveTheirFixedAnswers)
{
    int sentinel           = 0x5EED;
    unsigned int usentinel = 0x5EED;
    long lsentinel         = 0x5EED;
    bool flag              = true;
    // This points at a local variable so that a call that cleared or replaced it would be noticed.
    void* pointer          = &sentinel;
    std::string text       = "keep";
    const long stamp       = 7;
    eis_sensor_crop_region crop{1, 2, 3, 4};

    EXPECT_EQ(frame->GetImageTimestamp(), 0);
    EXPECT_EQ(frame->SetImageTimestamp(stamp), 0);
    // The set above returned 0 as if it had worked, yet the 7 it was given is not stored.
    EXPECT_EQ(frame->GetImageTimestamp(), 0);
    EXPECT_EQ(frame->getMultiTimestamp(0), 0);
    EXPECT_EQ(frame->getFrameIndex(), 0);
    EXPECT_EQ(frame->getMetadata(), nullptr);
    EXPECT_EQ(frame->addRef("t"), 0);
    EXPECT_EQ(frame->clone("t"), nullptr);
    EXPECT_FALSE(frame->GetAttachedGraphicBuffer());
    EXPECT_EQ(frame->getPHYS(0), 0u);
    EXPECT_EQ(frame->getIOVA(0), 0u);
    EXPECT_EQ(frame->getBufferSize(0), 0);
    EXPECT_EQ(frame->getRawType(&sentinel, 0), 0);
    EXPECT_EQ(frame->getBufferSensorPosition(&sentinel, 0), 0);
    EXPECT_EQ(frame->getBufferOptMask(&usentinel), 0);
    EXPECT_EQ(frame->getDepthAddr(0), nullptr);
    EXPECT_EQ(frame->getDeptIOVA(0), nullptr);
    EXPECT_EQ(frame->getDepthGraphicBuffer(0), nullptr);
    EXPECT_EQ(frame->getDeptBufferSizeInfo(&usentinel, &usentinel, &usentinel, &usentinel, &sentinel, 0), 0);
    EXPECT_EQ(frame->getDeptTimestamp(&lsentinel, 0), 0);
    frame->getGraphicBufferAddressAndSize(&pointer, &usentinel, &usentinel, &usentinel, &sentinel);
    // This query answers -1, while its neighbours with similar arguments answer 0; a caller that
    // tests for failure sees a difference.
    EXPECT_EQ(frame->getCaptureInfo(&sentinel, 4, 0), -1);
    EXPECT_EQ(frame->GetRaw2YuvOutYuvCropRegion(&sentinel, 4, 0), 0);
    EXPECT_EQ(frame->getCaptureCropRegionInfo(&sentinel, 4, 0), 0);
    EXPECT_EQ(frame->getPQSettingMode(text, 0), 0);
    frame->getInterpolateFlag(&flag);
    unsigned int offset = 0x5EED;
    EXPECT_EQ(frame->GetDownScaleBufferOffset(offset), 0);
    frame->GetSensorCropROI(crop);
    EXPECT_EQ(frame->GetDevIOVA(zq::CAMERA_BUF_DEV_GPU, 0), 0u);
    EXPECT_EQ(frame->GetVideoStatus(), 0);
    EXPECT_TRUE(frame->GetRawCaptureExifs().empty());
    frame->GetDumpExifJpgName(text);
    EXPECT_EQ(frame->GetBufferPhySensorId(0), 0);
    // The getter below does work and writes its outputs: width starts at 0 and comes back as 64,
    // not as the 1 passed here.
    frame->setActualSize(1, 1);
    unsigned int width = 0, height = 0;
    frame->getActualSize(&width, &height);

    // The same few variables were passed to many of the calls above, so one check at the end
    // covers them all, though a failure does not say which call wrote.
    EXPECT_EQ(sentinel, 0x5EED);
    EXPECT_EQ(usentinel, 0x5EEDu);
    EXPECT_EQ(lsentinel, 0x5EED);
    EXPECT_EQ(offset, 0x5EEDu);
    EXPECT_TRUE(flag);
    EXPECT_EQ(pointer, &sentinel);
    EXPECT_EQ(text, "keep");
    EXPECT_EQ(crop.width, 3);
    EXPECT_EQ(width, 64u) << "setActualSize stores nothing";
}

} // namespace
