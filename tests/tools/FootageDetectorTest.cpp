// The OpenCV framework on the sample clip's analysis images: it finds the
// people walking, nothing on a flat picture, and follows a touched person
// from frame to frame; a cascade it cannot load is refused by name.
#include <gtest/gtest.h>

#include "sim/framework/opencv/SimFootageDetector.h"
#include "sim/host/SimImageList.h"
#include "sim/host/video/SimVideoSource.h"

namespace {

using KivSim::SimDetection;
using KivSim::SimFootageDetector;

// Runs the OpenCV detector on pictures written into a 320x240 analysis image, the first of them
// frames of the sample clip. A frame is filled into the image, and the view of its luma plane goes
// to body search, face search or tracking, so boxes come back in analysis pixels, not clip pixels.
// Each test creates its own detector, so a tracked person never carries over from one test to the
// next.
const std::string kClip = std::string(TOOLS_TEST_DATA) + "/footage/pedestrians.avi";

// The analysis image a session gives the node: 320x240 NV12, stride 384.
class AnalysisImage {
public:
    AnalysisImage() : m_list(Shape()) {}
    void Fill(const KivSim::SimFootageFrame& frame) { KivSim::FillImageList(frame, m_list); }
    KivSim::SimLumaView View() { return {m_list.Plane(0, 0), 320, 240, 384}; }

private:
    // Static because it runs in the constructor's initializer, before the image list it describes
    // exists.
    static KivSim::SimImageShape Shape()
    {
        KivSim::SimImageShape shape = KivSim::SimImageShape::Of(ChiFormatYUV420NV12, 320, 240, 384, 256);
        // NV12 holds two planes, full-size luma and interleaved chroma; the view reads only plane
        // 0.
        shape.planes                = 2;
        return shape;
    }
    KivSim::SimImageList m_list;
};

std::unique_ptr<SimFootageDetector> Detector()
{
    std::string error;
    auto detector = SimFootageDetector::Create(KIV_FACE_CASCADE, &error);
    // ASSERT_NE cannot stand in a function that returns a value, so this only records the failure
    // and each caller asserts on the pointer again.
    EXPECT_NE(detector, nullptr) << error;
    return detector;
}

bool Inside(const SimDetection& box)
{
    // Right and bottom may equal 320 and 240, as edges one past the last pixel; an empty or
    // inverted box fails.
    return box.left >= 0 && box.top >= 0 && box.right <= 320 && box.bottom <= 240 && box.right > box.left &&
           box.bottom > box.top;
}

TEST(FootageDetector, FindsThePeopleOfTheClipAndNothingOnAFlatPicture)
{
    std::string error;
    auto clip = KivSim::OpenVideo(kClip, &error);
    ASSERT_NE(clip, nullptr) << error;
    ASSERT_TRUE(clip->Next());
    auto detector = Detector();
    ASSERT_NE(detector, nullptr);
    AnalysisImage image;
    image.Fill(clip->Current());
    const std::vector<SimDetection> people = detector->Bodies(image.View());
    EXPECT_FALSE(people.empty());
    for (const SimDetection& person : people) {
        EXPECT_TRUE(Inside(person)) << person.left << "," << person.top << "," << person.right << ","
                                    << person.bottom;
        EXPECT_GT(person.bottom - person.top, person.right - person.left) << "people stand taller than wide";
    }
    // Refilling the same image overwrites the walkers, so the same detector now sees one even
    // grey.
    image.Fill(KivSim::SimFootageFrame::Grey(768, 576));
    EXPECT_TRUE(detector->Bodies(image.View()).empty());
    EXPECT_TRUE(detector->Faces(image.View()).empty());
}

TEST(FootageDetector, FollowsATouchedPersonFromFrameToFrame)
{
    std::string error;
    auto clip = KivSim::OpenVideo(kClip, &error);
    ASSERT_NE(clip, nullptr) << error;
    auto detector = Detector();
    ASSERT_NE(detector, nullptr);
    AnalysisImage image;
    ASSERT_TRUE(clip->Next());
    image.Fill(clip->Current());
    EXPECT_FALSE(detector->Track(image.View()).has_value()) << "nothing touched yet";
    // The box starts at 400,300, wholly outside the 320x240 image, so there is nothing to follow
    // and the start is refused.
    EXPECT_FALSE(detector->StartTracking(image.View(), SimDetection{400, 300, 450, 350}));
    const std::vector<SimDetection> people = detector->Bodies(image.View());
    ASSERT_FALSE(people.empty());
    SimDetection last = people.front();
    ASSERT_TRUE(detector->StartTracking(image.View(), last));
    // Frame 1 was read above for the touch, so nine more frames are followed, each loaded before
    // it is tracked.
    for (int frame = 2; frame <= 10; ++frame) {
        ASSERT_TRUE(clip->Next());
        image.Fill(clip->Current());
        const std::optional<SimDetection> seen = detector->Track(image.View());
        ASSERT_TRUE(seen.has_value()) << "lost at frame " << frame;
        EXPECT_TRUE(Inside(*seen));
        // The tracker keeps the touched size and a walker moves a few pixels a frame.
        EXPECT_LE(std::abs((seen->right - seen->left) - (last.right - last.left)), 1);
        // Left and top moves are summed and held against the previous frame, not the touch: 7
        // across and 5 down just passes, while the whole walk may go further.
        EXPECT_LE(std::abs(seen->left - last.left) + std::abs(seen->top - last.top), 12) << "frame " << frame;
        last = *seen;
    }
    EXPECT_TRUE(detector->Tracking());
}

TEST(FootageDetector, RefusesACascadeItCannotLoad)
{
    std::string error;
    EXPECT_EQ(SimFootageDetector::Create("/nonexistent/cascade.xml", &error), nullptr);
    EXPECT_EQ(error, "/nonexistent/cascade.xml: not a face cascade OpenCV can load");
}

} // namespace
