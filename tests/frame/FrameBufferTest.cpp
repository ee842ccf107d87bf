// The frame's image-buffer list: per-index queries with their failure
// answers and messages, insertion, deletion with the delete-buffer
// callback, frame creation from a buffer, and the attribute copy between
// frames.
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

// Every test starts from a list of two entries, a real buffer at 0 and a null pointer at 1. One
// frame therefore offers a good index, an empty entry and, from 2 upward, indexes past the end.
// GoogleTest builds a new fixture object for each test, so changes to the frame don't carry over.
class FrameBufferTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Neighbouring fields get different values, 640 against 704 and 480 against 512, so a
        // getter that read stride for width or slice height for height would be noticed.
        TestBuffer::Shape shape;
        shape.width       = 640;
        shape.height      = 480;
        shape.stride      = 704;
        shape.sliceHeight = 512;
        // This is the buffer's own format code; getFormat answers a translated one, here 1.
        shape.format      = 270;
        shape.fd          = 42;
        first             = MakeBuffer(shape);
        // Entry 1 is empty: the readers must treat it as a missing buffer.
        frame = MakeFrame({first, nullptr});
    }

    // Members are destroyed in reverse order, so the capture declared first is still there while
    // the frame and its buffers go.
    LogCapture log;
    // The test keeps its own share, so it can compare pointers with what the frame answers.
    std::shared_ptr<TestBuffer> first;
    std::shared_ptr<FrameImpl> frame;
};

TEST_F(FrameBufferTest, NewFrameStartsFromItsTabledValues)
{
    EXPECT_EQ(frame->getType(), 0);
    EXPECT_EQ(frame->getBufferCount(), 2);
    EXPECT_EQ(frame->getFrameNum(0), 0);
    EXPECT_EQ(frame->GetChiFrameNum(0), 0u);
    EXPECT_EQ(frame->getCurRequestState(), -1);
    // Starts at 0 because -1 is expected: a getter that wrote nothing would fail the check.
    int mode = 0;
    frame->GetSensorStageMode(&mode);
    EXPECT_EQ(mode, -1);
    EXPECT_EQ(frame->GetMagicMomentTime(), -1);
    EXPECT_EQ(frame->GetMagicMomentDeleteTime(), -1);
    EXPECT_EQ(frame->GetMagicCaptureTime(), -1);
    // All bits set is what -1 becomes in an unsigned 32-bit value, so this is the unsigned
    // counterpart of the -1 answers around it.
    EXPECT_EQ(frame->GetFrameCaptureType(), 0xFFFFFFFFu);
    EXPECT_EQ(frame->GetCaptureTimestamp(), -1);
    int seq = 0;
    frame->getRefindexSeqId(seq);
    EXPECT_EQ(seq, -1);
    frame->getSeqId(seq);
    EXPECT_EQ(seq, -1);
    EXPECT_FLOAT_EQ(frame->GetMotionSpeed(), -1.0f);
    EXPECT_FALSE(frame->GetFacePortraitInfoStatus());
    EXPECT_EQ(frame->GetStreamType(), 0u);
    EXPECT_EQ(frame->GetOnOffStreamState(), zq::FRAME_BUFFER_STATE_NONE);
    HMatrixBetweenFrames tnr;
    // The matrix is filled with a non-zero pattern first, so the zeros checked below must have
    // been written by GetTnrMatrix.
    std::memset(&tnr, 0xAB, sizeof(tnr));
    EXPECT_EQ(frame->GetTnrMatrix(tnr), 0);
    for (uint8_t byte : tnr.bytes) {
        // ASSERT ends the test at the first wrong byte instead of reporting each one.
        ASSERT_EQ(byte, 0);
    }
    void* ois    = nullptr;
    int oisCount = -1;
    frame->GetOISData(&ois, oisCount);
    EXPECT_EQ(oisCount, 0);
    // A new frame hands out a non-null area together with a count of 0, so callers must go by the
    // count and not by the pointer.
    EXPECT_NE(ois, nullptr);
}

TEST_F(FrameBufferTest, GoodIndexAnswersTheBuffersShape)
{
    EXPECT_EQ(frame->getBuffer(0), first->GetAddr());
    unsigned int width = 0, height = 0, size = 0;
    EXPECT_EQ(frame->getFrameSizeInfo(&width, &height, &size, 0), 0);
    EXPECT_EQ(width, 640u);
    EXPECT_EQ(height, 480u);
    // The shape sets no size, so the expected value is taken from the buffer itself.
    EXPECT_EQ(size, first->GetSize());
    EXPECT_EQ(frame->getStride(0), 704);
    EXPECT_EQ(frame->getSliceHeight(0), 512);
    EXPECT_EQ(frame->getShareFd(0), 42);
    EXPECT_EQ(frame->getGraphicBuffer(0), first.get());
    // A value no translation in these tests produces, so the 1 below shows that code 270 was
    // translated and written.
    int format = -7;
    EXPECT_EQ(frame->getFormat(&format, 0), 0);
    EXPECT_EQ(format, 1);
    // Neither building the frame nor a successful query may leave a frame line; the failure tests
    // rely on a message meaning a failure.
    EXPECT_TRUE(log.FrameLines().empty());
}

// Each query with an index outside the list (both sides) and with the empty
// entry: its failure value and exact message.
struct BadIndexCase {
    // Serves twice: as the operation expected on the log line and as the label in a test failure.
    const char* operation;
    // Brings every query to one signature. Results are widened to long, and the pointer getters
    // are reduced to 0 for null and 1 for anything else.
    std::function<long(FrameImpl&, int)> call;
    long failValue;
    // A function rather than a string, because some messages contain the rejected index.
    std::function<std::string(int index)> outOfRangeBody;
    // A plain string is enough here, since the empty entry is tried at index 1 only.
    std::string emptyBody;
};

TEST_F(FrameBufferTest, BadIndexOrEmptyEntryFailsWithItsMessage)
{
    // The lambdas capture these by reference and use them as output arguments; format is also
    // checked after the loop.
    unsigned int w = 0, h = 0, s = 0;
    int format                 = 0;
    // Two points to keep when adding a row: getShareFd fails with 0 where the other integer
    // queries fail with -1, and the 2 inside some messages is the fixture's buffer count. For
    // index 1000, getFrameSizeInfo must log "getFrameSizeInfo getBuffer failed 1000, 2".
    const BadIndexCase cases[] = {
        {"getBuffer", [](FrameImpl& f, int i) { return f.getBuffer(i) == nullptr ? 0L : 1L; }, 0,
         [](int) { return std::string("getBuffer getBuffer failed"); }, "getBuffer getBuffer failed"},
        {"getFrameSizeInfo",
         [&](FrameImpl& f, int i) { return static_cast<long>(f.getFrameSizeInfo(&w, &h, &s, i)); }, -1,
         [](int i) { return "getFrameSizeInfo getBuffer failed " + std::to_string(i) + ", 2"; },
         "getFrameSizeInfo getFrameSizeInfo failed"},
        {"getFormat", [&](FrameImpl& f, int i) { return static_cast<long>(f.getFormat(&format, i)); }, -1,
         [](int) { return std::string("getFormat getBuffer failed"); }, "getFormat getFormat failed"},
        {"getStride", [](FrameImpl& f, int i) { return static_cast<long>(f.getStride(i)); }, -1,
         [](int) { return std::string("getStride getBuffer failed"); }, "getStride getFrameSizeInfo failed"},
        {"getSliceHeight", [](FrameImpl& f, int i) { return static_cast<long>(f.getSliceHeight(i)); }, -1,
         [](int) { return std::string("getSliceHeight getBuffer failed"); },
         "getSliceHeight getSliceHeight failed"},
        {"getShareFd", [](FrameImpl& f, int i) { return static_cast<long>(f.getShareFd(i)); }, 0,
         [](int i) { return "invalid index=" + std::to_string(i) + ", bufCount=2 or buffer is null"; },
         "invalid index=1, bufCount=2 or buffer is null"},
        {"getGraphicBuffer", [](FrameImpl& f, int i) { return f.getGraphicBuffer(i) == nullptr ? 0L : 1L; },
         0, [](int i) { return "invalid index=" + std::to_string(i) + ", bufCount=2 or buffer is null"; },
         "invalid index=1, bufCount=2 or buffer is null"},
    };
    for (const BadIndexCase& c : cases) {
        // -1 is just below the list, 2 equals the count and so is the first index past the end,
        // and 1000 is far outside.
        for (int index : {-1, 2, 1000}) {
            // Several messages are the same for every index, so without clearing, a line left by
            // the previous index would satisfy the check.
            log.Clear();
            EXPECT_EQ(c.call(*frame, index), c.failValue) << c.operation << " index " << index;
            EXPECT_TRUE(log.Has(c.operation, c.outOfRangeBody(index), kError))
                << c.operation << " index " << index;
        }
        // For getBuffer, getShareFd and getGraphicBuffer the empty entry is reported with the same
        // wording as a bad index, so the earlier lines must go first.
        log.Clear();
        EXPECT_EQ(c.call(*frame, 1), c.failValue) << c.operation << " empty entry";
        EXPECT_TRUE(log.Has(c.operation, c.emptyBody, kError)) << c.operation << " empty entry";
    }
    EXPECT_EQ(format, 0) << "a failed getFormat writes nothing";
}

TEST_F(FrameBufferTest, FormatCodesTranslateAndUnknownCodesLeaveTheOutput)
{
    // Pairs a buffer's format code with the value getFormat must leave in the output.
    struct FormatCase {
        uint32_t bufferFormat;
        int expected; // -99: output untouched
    };
    // The mapping is not one to one: 277 and 1022 both give 11. The codes 267, 0 and 278 have no
    // translation and must leave the output alone.
    const FormatCase cases[] = {
        {266, 12},  {269, 0},  {270, 1},  {274, 5},  {275, 13},  {276, 6}, {277, 11},
        {1022, 11}, {280, 14}, {281, 15}, {282, 16}, {267, -99}, {0, -99}, {278, -99},
    };
    for (const FormatCase& c : cases) {
        TestBuffer::Shape shape;
        shape.format = c.bufferFormat;
        auto f       = MakeFrame({MakeBuffer(shape)});
        // Preset to a value outside the translated ones, so an untouched output can be told from a
        // written 0.
        int format   = -99;
        // The call returns 0 for unknown codes too. A caller can't detect them by the result and
        // has to preset the output, as done here.
        EXPECT_EQ(f->getFormat(&format, 0), 0) << c.bufferFormat;
        EXPECT_EQ(format, c.expected) << c.bufferFormat;
    }
}

TEST_F(FrameBufferTest, ActualSizeComesFromBufferZero)
{
    unsigned int width = 1, height = 1;
    frame->getActualSize(&width, &height);
    EXPECT_EQ(width, 640u);
    EXPECT_EQ(height, 480u);

    // Two ways to lack a buffer 0: no entries at all, and a null entry followed by a good one. The
    // second shows that the query doesn't move on to a later buffer.
    for (auto& buffers : {std::vector<std::shared_ptr<ICameraBuffer>>{},
                          std::vector<std::shared_ptr<ICameraBuffer>>{nullptr, first}}) {
        log.Clear();
        auto f = MakeFrame(buffers);
        // Both outputs must still be 5 afterwards, because this query reports failure only through
        // the log and the untouched values.
        width = height = 5;
        f->getActualSize(&width, &height);
        EXPECT_EQ(width, 5u);
        EXPECT_EQ(height, 5u);
        EXPECT_TRUE(log.Has("getActualSize", "getActualSize getActualSize failed", kError));
    }
}

TEST_F(FrameBufferTest, InsertBufferAtCountAppendsAndBeyondFails)
{
    auto appended = MakeBuffer();
    // The count is 2, so index 2 is the position just past the last entry, where inserting means
    // appending.
    EXPECT_EQ(frame->InsertBuffer(2, appended), 0);
    ASSERT_EQ(frame->getBufferCount(), 3);
    EXPECT_EQ(frame->getCameraBuffers()[2], appended);

    // With 3 entries now, index 3 would still append; 4 is the first index that would leave a gap,
    // and it is refused without changing the list.
    EXPECT_EQ(frame->InsertBuffer(4, MakeBuffer()), -1);
    EXPECT_EQ(frame->getBufferCount(), 3);
    EXPECT_TRUE(log.Has("InsertBuffer", "insertBuffer: invalid index 4!", kError));

    // Inserting at 0 moves the rest up by one: the list becomes front, first, the null entry,
    // appended.
    auto front = MakeBuffer();
    EXPECT_EQ(frame->InsertBuffer(0, front), 0);
    const auto buffers = frame->getCameraBuffers();
    // ASSERT stops the test here on a wrong size, before the list is indexed.
    ASSERT_EQ(buffers.size(), 4u);
    EXPECT_EQ(buffers[0], front);
    EXPECT_EQ(buffers[1], first);

    // A null buffer is accepted and counted, taking the list from 4 to 5. This is how an empty
    // entry can arise.
    frame->addBuffer(nullptr);
    EXPECT_EQ(frame->getBufferCount(), 5);
}

// Deletion tests use a frame of three entries with the same deletable buffer at both ends and a
// non-deletable one between them. The recorded calls show whether the callback ran, for which
// frame and index, and at what moment.
class DeleteBufferTest : public FrameBufferTest {
protected:
    // Doesn't run the base set-up, so first stays null in these tests and frame is built here
    // alone.
    void SetUp() override
    {
        TestBuffer::Shape deletable;
        deletable.deletable = 1;
        owned               = MakeBuffer(deletable);
        borrowed            = MakeBuffer();
        frame               = MakeFrame({owned, borrowed, owned});
        // The count is read inside the callback, since afterwards there would be no telling
        // whether the entry was erased before or after the call.
        frame->SetDeleteBuffer([this](ZqCamera::Frame& f, int index) {
            calls.push_back({&f, index, f.getBufferCount()});
        });
    }

    struct Call {
        ZqCamera::Frame* frame;
        int index;
        // 3 means that the entry was still in the list when the callback ran; 2 would mean that it
        // had already been erased.
        int countDuringCall;
    };
    std::shared_ptr<TestBuffer> owned;
    std::shared_ptr<TestBuffer> borrowed;
    std::vector<Call> calls;
};

TEST_F(DeleteBufferTest, DeletableEntryCallsBackBeforeItIsErased)
{
    // The frame is passed to its own method: the argument is the frame whose entry is asked about,
    // the receiver is the one that loses the entry. Here they are the same.
    frame->deleteBuffer(frame, 0);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].frame, frame.get());
    EXPECT_EQ(calls[0].index, 0);
    // The callback runs with all three entries present, so it can still reach the buffer by its
    // index.
    EXPECT_EQ(calls[0].countDuringCall, 3);
    const auto buffers = frame->getCameraBuffers();
    ASSERT_EQ(buffers.size(), 2u);
    EXPECT_EQ(buffers[0], borrowed);
    // The same buffer stood at 0 and 2. Only the entry at 0 is erased, so deletion goes by
    // position and not by buffer, and the last entry moves down to 1.
    EXPECT_EQ(buffers[1], owned);
}

TEST_F(DeleteBufferTest, NonDeletableEntryIsErasedWithoutCallback)
{
    // Index 1 is the buffer built without the deletable mark, so the list shrinks but nothing is
    // recorded.
    frame->deleteBuffer(frame, 1);
    EXPECT_TRUE(calls.empty());
    const auto buffers = frame->getCameraBuffers();
    ASSERT_EQ(buffers.size(), 2u);
    EXPECT_EQ(buffers[0], owned);
    EXPECT_EQ(buffers[1], owned);
}

TEST_F(DeleteBufferTest, RefusedCallsChangeNothing)
{
    auto shortFrame = MakeFrame({owned});
    // Index 2 exists here as in the receiver, but holds null. Unlike the cases in the table below,
    // this is not a refusal.
    auto emptyEntry = MakeFrame({owned, nullptr, nullptr});
    struct RefusedCase {
        const char* what;
        std::shared_ptr<zq::ZqaIppFrame> target;
        int index;
    };
    // The index is checked against both lists: 2 is valid for the receiver with its three entries
    // but not for shortFrame with one, and that alone is enough to refuse.
    const RefusedCase cases[] = {
        {"null frame", nullptr, 0},
        {"negative index", frame, -1},
        {"index at count", frame, 3},
        {"index outside the named frame's list", shortFrame, 2},
    };
    // All cases can share one frame, because a refused call leaves the count at 3 for the next.
    for (const RefusedCase& c : cases) {
        frame->deleteBuffer(c.target, c.index);
        EXPECT_EQ(frame->getBufferCount(), 3) << c.what;
        EXPECT_TRUE(calls.empty()) << c.what;
    }
    // An empty entry of the named frame answers nothing, so no callback, but
    // this frame's entry still goes.
    frame->deleteBuffer(emptyEntry, 2);
    EXPECT_TRUE(calls.empty());
    // The receiver goes from 3 entries to 2 although the named frame's entry was null: the
    // argument decides about the callback, while the erasing is done on the receiver.
    EXPECT_EQ(frame->getBufferCount(), 2);
}

TEST_F(FrameBufferTest, KivCreateFrameMakesAnIndependentOneBufferFrame)
{
    // Gives the creating frame a number other than 0, so the 0 read from the made frame shows that
    // the number isn't inherited.
    frame->SetFrameNumber(9);
    auto buffer                           = MakeBuffer();
    std::shared_ptr<ZqCamera::Frame> made = frame->KivCreateFrame(buffer);
    ASSERT_TRUE(made);
    EXPECT_NE(made.get(), frame.get());
    ASSERT_EQ(made->getBufferCount(), 1);
    EXPECT_EQ(made->getCameraBuffers()[0], buffer);
    EXPECT_EQ(made->getFrameNum(0), 0);
    // The made frame has no metadata record, so the query answers null and logs the reason.
    EXPECT_EQ(made->GetMetaData(1, ChiMetadataDynamic, 0, 0, false), nullptr);
    EXPECT_TRUE(log.Has("GetMetaData", "GetMetaData m_halMeta is null", kError));
}

// attachBuffers copies exactly its listed attributes.
class AttachBuffersTest : public FrameBufferTest {
protected:
    // The base set-up supplies the target, frame, with its two entries. The rest builds a source
    // whose values can be recognised after the copy, followed by a few attributes that must stay
    // behind.
    void SetUp() override
    {
        FrameBufferTest::SetUp();
        meta            = std::make_shared<ZqCamera::KivFrameMetadata>();
        meta->requestId = 555;
        // The source shares the record with the fixture, which is why one test can count the
        // owners.
        source = std::make_shared<FrameImpl>(std::vector<std::shared_ptr<ICameraBuffer>>{MakeBuffer()}, meta);
        source->SetFrameNumber(17);
        // Needs more than 32 bits; a copy cut to 32 bits would give 2.
        source->SetChiFrameNumber(0x100000002ull);
        source->SetJpegName("IMG_1.jpg");
        source->SetStreamId(77);
        source->AttachWarpInfo(std::make_shared<vdh_warp_info>(), std::make_shared<vdh_warp_roi>(), 0);
        // 259 doesn't fit in a byte; cut to 8 bits it would read 3.
        source->SetInstanceId(259);
        source->SetPhysicalCameraMask({3, 4});
        source->SetSnapshotType("burst");
        // The three times are neighbouring but different, 11, 12 and 13, so a copy that swapped
        // two of them would fail.
        source->SetMagicMomentDeleteTime(11);
        source->SetMagicCaptureTime(12);
        source->SetMagicMomentTime(13);
        uint8_t blob[4] = {1, 2, 3, 4};
        source->attachCustomBuffer(blob, 4, "c");
        source->SetColorFilterArrayType(2);
        source->SetBpp(10);
        source->SetidcgDgainType(true);
        source->SetVideoInsensorzoomType(true);
        source->SetBshutterCapintent(6);
        source->SetSensorModeIndex(3);
        source->SetPrecaptureFlag(1);
        source->SetsensorsetModeId(5);
        source->SetframeDimension({1, 2, 3, 4});
        source->SetcropInfo({5, 6, 7, 8});
        source->SetPostInstanceId({260, 261});
        source->SetCurrentVideoState(2);
        source->SetOnOffStreamState(zq::FRAME_BUFFER_STATE_STREAM_ON);
        source->SetFrameCaptureType(4);
        source->SetLivePhotoTimeStamp(99);
        // Negative on purpose, so the sign has to survive the copy.
        source->SetFrameOffset(-2);
        source->SetRemosaicFlag(true);
        source->SetSelectThumbNailTime(1234);
        uint8_t jitter[32];
        for (int i = 0; i < 32; ++i) {
            // Bytes run from 1 to 32, so checking the first and the last shows that the copy
            // covers the full length.
            jitter[i] = static_cast<uint8_t>(i + 1);
        }
        source->SetJitterData(jitter);
        fDResultForPortraitInfoN portrait{};
        portrait.faceCount = 2;
        source->SetFacePortraitInfo(portrait);
        source->SetMotionSpeed(2.5f);
        source->SetStreamGetOisDataStatus(true);
        source->SetStabFlag(true);
        // Two records of 96 bytes each; the 2 passed with them counts records, not bytes.
        std::vector<uint8_t> ois(2 * 96, 0x5A);
        source->SetOISData(ois.data(), 2);
        // Without a host interface the sensor timestamp reads as 0, which
        // differs from the -1 of a new frame.
        source->SetCaptureTimestamp();
        // Not copied:
        source->setGrade(8);
        // The values set from here on differ from what the target answers for them by default, so
        // a copied one would show.
        source->setFlag(1);
        source->setDropFlagForJpeg(true);
        source->SetStreamType(11);
        source->SetZoomRatio(3.0f);
    }

    std::shared_ptr<FrameImpl> source;
    std::shared_ptr<ZqCamera::KivFrameMetadata> meta;
};

TEST_F(AttachBuffersTest, CopiesTheListedAttributesAndNothingElse)
{
    // With false the OIS area stays behind, which the count of 0 further down confirms.
    frame->attachBuffers(source.get(), false);

    EXPECT_EQ(frame->getFrameNum(0), 17);
    EXPECT_EQ(frame->GetChiFrameNum(0), 0x100000002ull);
    std::string name;
    frame->getJpegName(name);
    EXPECT_EQ(name, "IMG_1.jpg");
    EXPECT_EQ(frame->GetStreamId(), 77u);
    std::shared_ptr<vdh_warp_info> info, sourceInfo;
    std::shared_ptr<vdh_warp_roi> roi, sourceRoi;
    frame->GetWarpInfo(info, roi, 0);
    source->GetWarpInfo(sourceInfo, sourceRoi, 0);
    // Comparing the pointers shows that both frames share one warp object rather than holding
    // equal copies.
    EXPECT_EQ(info, sourceInfo);
    EXPECT_EQ(roi, sourceRoi);
    EXPECT_EQ(frame->GetInstanceId(), 259u);
    EXPECT_EQ(frame->GetRequestID(), 555u) << "the record is shared";
    // The three owners are the fixture's meta, the source and the target. A deep copy would leave
    // the count at 2.
    EXPECT_EQ(meta.use_count(), 3);
    int sensor = -1;
    EXPECT_EQ(frame->getBufferSensorId(&sensor, 1), 0);
    // Index 1 of the mask {3, 4} is 4.
    EXPECT_EQ(sensor, 4);
    EXPECT_EQ(frame->GetSnapshotType(), "burst");
    EXPECT_EQ(frame->GetMagicMomentDeleteTime(), 11);
    EXPECT_EQ(frame->GetMagicCaptureTime(), 12);
    EXPECT_EQ(frame->GetMagicMomentTime(), 13);
    EXPECT_EQ(frame->GetCustomBufferNames(), std::vector<std::string>{"c"});
    // One variable serves several getters in turn. The expected values 2, 10, 6 and 3 differ from
    // one to the next, so a getter that wrote nothing would fail.
    unsigned int u = 0;
    frame->GetColorFilterArrayType(&u);
    EXPECT_EQ(u, 2u);
    frame->GetBpp(&u);
    EXPECT_EQ(u, 10u);
    bool b = false;
    frame->GetidcgDgainType(&b);
    EXPECT_TRUE(b);
    // Reset because the previous getter left it true, which would hide a getter that writes
    // nothing.
    b = false;
    frame->GetVideoInsensorzoomType(&b);
    EXPECT_TRUE(b);
    frame->GetBshutterCapintent(&u);
    EXPECT_EQ(u, 6u);
    frame->GetSensorModeIndex(&u);
    EXPECT_EQ(u, 3u);
    EXPECT_EQ(frame->GetPrecaptureFlag(), 1);
    int mode = 0;
    frame->GetsensorsetModeId(&mode);
    EXPECT_EQ(mode, 5);
    unsigned int l, t, w, h;
    frame->GetframeDimension(&l, &t, &w, &h);
    // The extra parentheses keep the preprocessor from taking the commas inside the braces as
    // macro argument separators.
    EXPECT_EQ((std::vector<unsigned>{l, t, w, h}), (std::vector<unsigned>{1, 2, 3, 4}));
    frame->GetcropInfo(&l, &t, &w, &h);
    EXPECT_EQ((std::vector<unsigned>{l, t, w, h}), (std::vector<unsigned>{5, 6, 7, 8}));
    EXPECT_EQ(frame->GetPostInstanceId(), (std::vector<unsigned>{260, 261}));
    EXPECT_EQ(frame->GetCurrentVideoState(), 2u);
    EXPECT_EQ(frame->GetOnOffStreamState(), zq::FRAME_BUFFER_STATE_STREAM_ON);
    EXPECT_EQ(frame->GetFrameCaptureType(), 4u);
    EXPECT_EQ(frame->GetCaptureTimestamp(), 0);
    EXPECT_EQ(frame->GetLivePhotoTimeStamp(), 99);
    EXPECT_EQ(frame->GetFrameOffset(), -2);
    EXPECT_TRUE(frame->GetRemosaicFlag());
    EXPECT_EQ(frame->GetSelectThumbNailTime(), 1234u);
    uint8_t jitter[32] = {};
    frame->GetJitterData(jitter);
    EXPECT_EQ(jitter[0], 1);
    EXPECT_EQ(jitter[31], 32);
    EXPECT_TRUE(frame->GetFacePortraitInfoStatus());
    EXPECT_EQ(frame->GetFacePortraitInfo().faceCount, 2);
    EXPECT_FLOAT_EQ(frame->GetMotionSpeed(), 2.5f);
    EXPECT_TRUE(frame->GetStreamGetOisDataStatus());
    EXPECT_TRUE(frame->GetStabFlag());

    // Not copied: OIS without the flag, buffers, grade, drop flags, stream type, zoom.
    void* ois = nullptr;
    int count = -1;
    frame->GetOISData(&ois, count);
    EXPECT_EQ(count, 0);
    // The target keeps its own two entries; the source has only one.
    EXPECT_EQ(frame->getBufferCount(), 2);
    EXPECT_EQ(frame->getCameraBuffers()[0], first);
    int grade = -1;
    frame->GetGrade(grade);
    EXPECT_EQ(grade, 0);
    unsigned int drop = 9;
    EXPECT_EQ(frame->getDropFlag(&drop), 0);
    EXPECT_EQ(drop, 0u);
    // Preset to the opposite of the expected answer, as with drop above.
    bool jpegDrop = true;
    frame->getDropFlagForJpeg(&jpegDrop);
    EXPECT_FALSE(jpegDrop);
    EXPECT_EQ(frame->GetStreamType(), 0u);
    float zoom = -1;
    frame->GetZoomRatio(zoom);
    EXPECT_FLOAT_EQ(zoom, 0.0f);
}

TEST_F(AttachBuffersTest, LeavesEveryUnlistedAttributeAsItWas)
{
    // The source outlives this body (the fixture holds it) and runs its
    // callbacks when it goes, so the counter they share lives as long.
    auto callbacks = std::make_shared<int>(0);
    // Both callbacks add to one counter, so a single check at the end covers them.
    source->SetDeleteCallback([callbacks](ZqCamera::Frame&) { ++*callbacks; });
    source->SetDeleteBuffer([callbacks](ZqCamera::Frame&, int) { ++*callbacks; });
    source->setDualMatchFlag(true);
    source->setCaptureIntent(3);
    source->SetSensorStageMode(4);
    source->setCurRequestState(5);
    source->setSatChangeCameraId(6);
    source->setSatOutputBufferNum(7);
    source->SetPicSize(8);
    source->SetAEFrameType(9);
    source->SetCaptureTimerMode(true);
    source->SetRefindexSeqId(10);
    source->SetSeqId(11);
    source->SetDzWindowCropRegion({1, 2, 3, 4});
    source->SetSensorTimeIndex(12);
    ORBDataPack orb{};
    source->SetORBData(&orb);
    int slot = 0;
    source->setExParamsData(0, &slot);
    source->setExParamsData(1, &slot);
    int region[4] = {};
    source->SetPreCaptureCropRegion(region);
    HMatrixBetweenFrames tnr;
    std::memset(&tnr, 0x33, sizeof(tnr));
    source->SetTnrMatrix(tnr);
    zq::HardwareModulesWorkMode eis{1, 2};
    source->SetEISWorkModes(eis);
    // The block comes from new[] because the frame takes it over and frees it; the struct carries
    // its length, 4.
    source->SetCaptureExifs({new unsigned char[4], 4});
    uint8_t depth[4] = {1, 2, 3, 4};
    source->attachDepthBuffer(depth, 4);
    source->AttachLumBuffer(MakeBuffer(), 21);
    source->attachRGBDBuffer(MakeBuffer(), MakeBuffer(), 1);
    source->AttachRefYuvBuffer(MakeBuffer());
    source->AttachRefRawBuffer(MakeBuffer());
    source->AttachRefBodyMaskBuffer(MakeBuffer());
    // Makes the source busy. If the copy took the control flags along, the target's own HoldFrame
    // below would be refused.
    ASSERT_TRUE(source->HoldFrame());

    // Passes true, the wider form of the copy, to show that asking for the OIS area brings none of
    // these attributes with it.
    frame->attachBuffers(source.get(), true);

    bool b = true;
    frame->getDualMatchFlag(&b);
    EXPECT_FALSE(b);
    unsigned char intent = 1;
    frame->getCaptureIntent(intent);
    EXPECT_EQ(intent, 0);
    int i = 0;
    frame->GetSensorStageMode(&i);
    EXPECT_EQ(i, -1);
    EXPECT_EQ(frame->getCurRequestState(), -1);
    EXPECT_EQ(frame->getSatChangeCameraId(), 0u);
    EXPECT_EQ(frame->getSatOutputBufferNum(), 0u);
    EXPECT_EQ(frame->GetPicSize(), 0u);
    EXPECT_EQ(frame->GetAEFrameType(), 0);
    EXPECT_FALSE(frame->IsCaptureTimerMode());
    frame->getRefindexSeqId(i);
    EXPECT_EQ(i, -1);
    frame->getSeqId(i);
    EXPECT_EQ(i, -1);
    const RectItem dz = frame->GetDzWindowCropRegion();
    EXPECT_EQ(dz.width, 0);
    EXPECT_EQ(frame->GetSensorTimeIndex(), 0u);
    EXPECT_EQ(frame->GetORBData(), nullptr);
    EXPECT_EQ(frame->getExParamsData(0), nullptr);
    EXPECT_EQ(frame->getExParamsData(1), nullptr);
    EXPECT_EQ(frame->GetPreCaptureCropRegion(), nullptr);
    HMatrixBetweenFrames tnrOut;
    // Three patterns are kept apart: 0x33 in the source, 0x77 in the output and 0 expected. A
    // wrong result therefore tells a copied matrix from an unwritten output.
    std::memset(&tnrOut, 0x77, sizeof(tnrOut));
    frame->GetTnrMatrix(tnrOut);
    EXPECT_EQ(tnrOut.bytes[0], 0);
    zq::HardwareModulesWorkMode eisOut{9, 9};
    frame->GetEISWorkModes(eisOut);
    EXPECT_EQ(eisOut.eisWorkMode, 0u);
    EXPECT_EQ(eisOut.hardwareModuleMask, 0u);
    unsigned char* exif   = nullptr;
    unsigned int exifSize = 9;
    frame->GetCaptureExifs(&exif, exifSize);
    EXPECT_EQ(exifSize, 0u);
    EXPECT_EQ(exif, nullptr);
    // Starts as a non-null address, so the null expected below has to be written by the getter.
    void* address = &slot;
    int length    = -1;
    frame->getDepthBuffer(&address, &length);
    EXPECT_EQ(address, nullptr);
    EXPECT_EQ(frame->GetAttachLumaJpegSize(), 0);
    EXPECT_FALSE(frame->GetLumPtr());
    void* color    = &slot;
    void* depthOut = &slot;
    frame->getRGBDBuffer(&color, &depthOut, &length);
    EXPECT_EQ(color, nullptr);
    EXPECT_EQ(depthOut, nullptr);
    EXPECT_FALSE(frame->GetRefYuvBuffer());
    EXPECT_FALSE(frame->GetRefRawBuffer());
    EXPECT_FALSE(frame->GetRefBodyMaskBuffer());
    EXPECT_TRUE(frame->HoldFrame()) << "the control flags stay the target's own";

    TestBuffer::Shape deletable;
    deletable.deletable = 1;
    // Appended at index 2 and deleted right away. Deleting a deletable entry runs the
    // delete-buffer callback, so a copied one would raise the counter here.
    frame->addBuffer(MakeBuffer(deletable));
    frame->deleteBuffer(frame, 2);
    EXPECT_EQ(frame->getBufferCount(), 2);
    EXPECT_TRUE(frame->ReleaseFrame());
    // Drops the only share, so the target is destroyed on this line and a copied delete callback
    // would have run before the counter is read.
    frame.reset();
    EXPECT_EQ(*callbacks, 0) << "neither callback travels with the attributes";
    // Ends the hold taken above. The source's own callbacks can still run when the fixture goes,
    // which is after the counter was checked.
    EXPECT_TRUE(source->ReleaseFrame());
}

TEST_F(AttachBuffersTest, OisAreaTravelsOnlyWhenAsked)
{
    frame->attachBuffers(source.get(), true);
    void* ois = nullptr;
    int count = 0;
    frame->GetOISData(&ois, count);
    // ASSERT, because the lines below read into the second record.
    ASSERT_EQ(count, 2);
    const uint8_t* record = static_cast<const uint8_t*>(ois);
    EXPECT_EQ(record[0], 0x5A);
    // The source was filled with 0x5A throughout, yet this byte reads 0, so records don't come
    // back byte for byte as they were handed in.
    EXPECT_EQ(record[8], 0);
    // Offset 112 is byte 16 of the second record, which shows that the copy goes past the first.
    EXPECT_EQ(record[96 + 16], 0x5A);
    EXPECT_TRUE(log.Has("attachBuffers", "attachBuffers() OisData size = 2!", ANDROID_LOG_DEBUG));
}

TEST_F(AttachBuffersTest, SelfAttachKeepsVectorsMapAndOis)
{
    // Source and target are one object here. A copy that emptied its destination before reading
    // would lose the lists and the named buffers.
    source->attachBuffers(source.get(), false);
    EXPECT_EQ(source->GetPostInstanceId(), (std::vector<unsigned>{260, 261}));
    int sensor = -1;
    EXPECT_EQ(source->getBufferSensorId(&sensor, 0), 0);
    EXPECT_EQ(sensor, 3);
    EXPECT_EQ(source->GetCustomBufferNames(), std::vector<std::string>{"c"});
    EXPECT_EQ(source->getFrameNum(0), 17);

    // Asks for the OIS area as well, where source and destination memory would be the same. The
    // area must survive and no failed memcpy_s may be logged.
    source->attachBuffers(source.get(), true);
    void* ois = nullptr;
    int count = 0;
    source->GetOISData(&ois, count);
    ASSERT_EQ(count, 2);
    EXPECT_EQ(static_cast<const uint8_t*>(ois)[0], 0x5A);
    EXPECT_EQ(log.Count("attachBuffers", "attachBuffers : memcpy_s failed", kError), 0);
}

TEST_F(AttachBuffersTest, NullSourceIsRefused)
{
    // A number other than the new frame's 0, so a refused call that still reset the frame would be
    // noticed.
    frame->SetFrameNumber(3);
    frame->attachBuffers(nullptr, true);
    EXPECT_EQ(frame->getFrameNum(0), 3);
    EXPECT_TRUE(log.Has("attachBuffers", "attachBuffers() frameImpl is null!", kError));
}

} // namespace
