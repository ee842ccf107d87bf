/*
 * Produces labelled pictures of a footage session after it has run. FootageSnapshotFrames picks
 * the frames, FootagePicture gathers the boxes and caption for one of them from the session's
 * records, and DrawFootageSnapshots plays the footage again to draw them. The footage only moves
 * forward, so the pictures must arrive in ascending frame order, which is the order the frame
 * selection returns.
 */
#include "tools/kivnode-sim/FootageSnapshot.h"

#include <algorithm>
#include <cmath>
#include <set>

#include "sim/host/SimImageList.h"
#include "tools/kivnode-sim/FootageScene.h"
#include "tools/kivnode-sim/RoundTrip.h"

namespace KivNodeSim {
namespace {

// Number of evenly spread frames, first and last included; it must stay above 1 because kSpread -
// 1 is a divisor.
constexpr uint32_t kSpread = 4;

// Rounds before limiting, so 254.6 becomes 255, and -3 becomes 0 instead of wrapping in the 8-bit
// cast.
uint8_t Clamp(double v)
{
    return static_cast<uint8_t>(std::clamp(std::lround(v), 0L, 255L));
}

LabelledBox Labelled(double left, double top, double right, double bottom, const std::string& label,
                     Rgb colour, bool outside)
{
    return LabelledBox{left, top, right, bottom, label, colour, outside};
}

} // namespace

std::vector<uint32_t> FootageSnapshotFrames(const Scenario& scenario, const std::vector<uint32_t>& asked)
{
    const uint32_t played = scenario.frames;
    // The set sorts the frames and drops duplicates, for instance a touch on a frame the spread
    // has already chosen.
    std::set<uint32_t> frames;
    for (uint32_t i = 0; i < kSpread && played > 0; ++i) {
        // Multiplying before dividing makes the last step land exactly on the last frame: 240
        // frames give 1, 80, 160 and 240. With a single frame all four steps give 1.
        frames.insert(1 + i * (played - 1) / (kSpread - 1));
    }
    for (const TouchRequest& touch : scenario.touches) {
        frames.insert(touch.frame);
    }
    for (uint32_t frame : asked) {
        // Requested frames that were not played are dropped silently.
        if (frame >= 1 && frame <= played) {
            frames.insert(frame);
        }
    }
    return {frames.begin(), frames.end()};
}

RgbImage FootageAnalysisImage(const Scenario& scenario, const KivSim::SimFootageFrame& picture)
{
    KivSim::SimImageShape shape =
        KivSim::SimImageShape::Of(ChiFormatYUV420NV12, scenario.analysis.width, scenario.analysis.height,
                                  scenario.analysis.width, scenario.analysis.height);
    // Plane 0 is the luma and plane 1 the interleaved chroma, as read below.
    shape.planes = 2;
    KivSim::SimImageList list(shape);
    KivSim::FillImageList(picture, list);
    RgbImage image;
    image.width  = shape.width;
    image.height = shape.height;
    image.pixels.resize(static_cast<size_t>(shape.width) * shape.height * 3);
    const uint8_t* luma   = list.Plane(0, 0);
    const uint8_t* chroma = list.Plane(0, 1);
    // Both planes are stepped by shape.width, so the indexing holds only while their rows carry no
    // padding.
    for (uint32_t y = 0; y < shape.height; ++y) {
        for (uint32_t x = 0; x < shape.width; ++x) {
            // BT.601 in the studio range, as OpenCV's YUV conversion writes it.
            const double l = 1.164 * (luma[static_cast<size_t>(y) * shape.width + x] - 16);
            // Four pixels share one Cb, Cr pair, and a chroma row is as long as a luma row. At
            // width 640, pixel x = 5, y = 3 reads offset 640 + 4 = 644 for Cb and 645 for Cr.
            const uint8_t* c =
                chroma + static_cast<size_t>(y / 2) * shape.width + static_cast<size_t>(x / 2) * 2;
            const double cb = c[0] - 128.0, cr = c[1] - 128.0;
            uint8_t* p = &image.pixels[(static_cast<size_t>(y) * shape.width + x) * 3];
            // With neutral chroma of 128 both differences are 0 and the three channels are equal:
            // luma 16 gives 0, luma 235 gives 254.9 and so 255.
            p[0]       = Clamp(l + 1.596 * cr);
            p[1]       = Clamp(l - 0.392 * cb - 0.813 * cr);
            p[2]       = Clamp(l + 2.017 * cb);
        }
    }
    return image;
}

// Either record may be null, and its boxes are then left out. The framework's boxes are used as
// they are, while the node's go through PublishedBy with the view of this frame.
SnapshotPicture FootagePicture(const Scenario& scenario, uint32_t frame, const AnalysisRecord* analysis,
                               const RequestRecord* request, const CHIRectangle& view)
{
    SnapshotPicture picture;
    picture.frame = frame;
    if (analysis != nullptr) {
        const AnalysisRecord& a = *analysis;
        for (const KivSim::SimDetection& box : a.reportedFaces) {
            picture.boxes.push_back(Labelled(box.left, box.top, box.right, box.bottom, "face (framework)",
                                             kReportedColour, true));
        }
        for (const KivSim::SimDetection& box : a.reportedBodies) {
            picture.boxes.push_back(Labelled(box.left, box.top, box.right, box.bottom, "person (framework)",
                                             kReportedColour, true));
        }
        if (a.reportedAutoTrack) {
            const KivSim::SimDetection& box = a.reportedBox;
            picture.boxes.push_back(Labelled(box.left, box.top, box.right, box.bottom, "tracked (framework)",
                                             kReportedColour, true));
        }
    }
    const PublishedBoxes published =
        request != nullptr ? PublishedBy(scenario, *request, view) : PublishedBoxes{};
    // Pointers let one loop cover the three lists without copying them, since an initializer list
    // cannot hold references.
    for (const std::vector<AnalysisRect>* boxes : {&published.faces, &published.bodies, &published.tracked}) {
        for (const AnalysisRect& box : *boxes) {
            picture.boxes.push_back(Labelled(box.left, box.top, box.right, box.bottom,
                                             "published by the node", kPublishedColour, false));
        }
    }
    const bool touched = std::any_of(scenario.touches.begin(), scenario.touches.end(),
                                     [frame](const TouchRequest& t) { return t.frame == frame; });
    // Counts what the node published, not what the framework reported, so a frame without a
    // request record reads "0 faces, 0 people, nothing tracked (published)".
    picture.caption = std::string(touched ? "touch \u00b7 " : "") + std::to_string(published.faces.size()) +
                      " faces, " + std::to_string(published.bodies.size()) + " people, " +
                      (published.tracked.empty() ? "nothing tracked" : "tracking") + " (published)";
    return picture;
}

std::vector<Snapshot> DrawFootageSnapshots(const Scenario& scenario,
                                           const std::vector<SnapshotPicture>& pictures, uint32_t scale,
                                           std::string* error)
{
    // A newly opened source starts before its first picture, so frame numbers can be matched by
    // counting reads.
    std::unique_ptr<KivSim::SimSceneSource> footage = OpenFootage(scenario.scene, error);
    if (!footage) {
        return {};
    }
    footage->SetLoop(scenario.scene.loop);
    std::vector<Snapshot> snapshots;
    for (const SnapshotPicture& picture : pictures) {
        const uint32_t frame = picture.frame;
        bool reached         = true;
        // Frame n is the n-th picture read. For frames 1 and 80 this reads once, then 79 times
        // more.
        while (reached && footage->FramesRead() < frame) {
            reached = footage->Next();
        }
        if (!reached) {
            *error = "the footage ended before frame " + std::to_string(frame) +
                     (footage->Error().empty() ? "" : ": " + footage->Error());
            // Footage that ends early yields no pictures at all, rather than a part of those asked
            // for.
            snapshots.clear();
            break;
        }
        if (!AddSnapshot(FootageAnalysisImage(scenario, footage->Current()), picture, scale, &snapshots,
                         error)) {
            break;
        }
    }
    // The loop is left by break on errors, so the caches are released on those paths too.
    ReleaseDrawingCaches();
    return snapshots;
}

} // namespace KivNodeSim
