/*
 * Opens recorded footage as a scene source and runs face, body and tracking analysis on camera
 * buffers. The OpenCV parts are compiled only with KIV_HAVE_OPENCV; without it the same entry
 * points return null and set the error to kNoOpenCV, so callers need no conditional code. An
 * analyser keeps its tracker from one call to the next, so the frames of a session go through one
 * instance in order.
 */
#include "tools/kivnode-sim/FootageScene.h"

#include <algorithm>

#include "sim/host/SimRawDumpSource.h"
#ifdef KIV_HAVE_OPENCV
#include "sim/framework/opencv/SimFootageDetector.h"
#include "sim/host/video/SimVideoSource.h"
#endif

namespace KivNodeSim {
namespace {

#ifndef KIV_HAVE_OPENCV
constexpr const char* kNoOpenCV =
    "this build of kivnode-sim has no OpenCV (a cross build without the target's "
    "OpenCV packages): videos and the footage detector are not available";
#else
// The luma plane of a camera buffer, within the size it reports.
KivSim::SimLumaView LumaOf(const ZqCamera::ICameraBuffer& buffer)
{
    KivSim::SimLumaView view;
    view.luma   = static_cast<const uint8_t*>(buffer.GetAddr());
    view.width  = buffer.GetWidth();
    view.stride = buffer.GetStride();
    view.height = buffer.GetHeight();
    // Rows that would reach past the end of the buffer are cut off. 640 by 480 needs 307200 bytes;
    // a buffer of 300000 leaves 468 whole rows. The 64-bit product cannot wrap, and a zero stride
    // gives an empty view instead of a division by zero.
    if (view.stride == 0 || static_cast<uint64_t>(view.stride) * view.height > buffer.GetSize()) {
        view.height = view.stride == 0 ? 0 : static_cast<uint32_t>(buffer.GetSize() / view.stride);
    }
    return view;
}

class OpenCVAnalyser : public FootageAnalyser {
public:
    explicit OpenCVAnalyser(std::unique_ptr<KivSim::SimFootageDetector> detector)
        : m_detector(std::move(detector))
    {
    }

    FootageFindings Analyse(const ZqCamera::ICameraBuffer& buffer,
                            const std::optional<std::vector<int64_t>>& touch) override
    {
        const KivSim::SimLumaView image = LumaOf(buffer);
        FootageFindings found;
        // Faces and bodies are searched for on every frame, whatever happens to the tracker below.
        found.faces  = m_detector->Faces(image);
        found.bodies = m_detector->Bodies(image);
        // The box is in elements 2 to 5, so a shorter request is treated as no touch at all.
        if (touch && touch->size() >= 6) {
            KivSim::SimDetection region;
            region.left   = static_cast<int32_t>((*touch)[2]);
            region.top    = static_cast<int32_t>((*touch)[3]);
            region.right  = static_cast<int32_t>((*touch)[4]);
            region.bottom = static_cast<int32_t>((*touch)[5]);
            // The region the application touched is the object in this frame.
            if (m_detector->StartTracking(image, region)) {
                // On the starting frame the touched region itself is the answer; Track takes over
                // with the next frame.
                found.tracked = region;
                return found;
            }
        }
        // Reached without a touch and also when tracking could not start on the touched region.
        found.tracked = m_detector->Track(image);
        return found;
    }

private:
    std::unique_ptr<KivSim::SimFootageDetector> m_detector;
};
#endif

} // namespace

std::unique_ptr<KivSim::SimSceneSource> OpenFootage(const SceneSource& scene, std::string* error)
{
    std::unique_ptr<KivSim::SimSceneSource> source;
    if (scene.kind == SceneKind::RawDump) {
        source = KivSim::OpenRawDump(scene.path, scene.dump, error);
    } else if (scene.kind == SceneKind::Video) {
#ifdef KIV_HAVE_OPENCV
        source = KivSim::OpenVideo(scene.path, error);
#else
        *error = kNoOpenCV;
#endif
    } else {
        *error = "the synthetic scene is drawn, not played";
    }
    // Looping applies to dumps and videos alike, and is skipped when opening failed and *error
    // holds the reason.
    if (source) {
        source->SetLoop(scene.loop);
    }
    return source;
}

std::unique_ptr<FootageAnalyser> FootageAnalyser::Create(const Scenario& scenario, std::string* error)
{
#ifdef KIV_HAVE_OPENCV
    // A scenario without a cascade of its own uses the path compiled into the build.
    const std::string cascade = scenario.faceCascade.empty() ? KIV_FACE_CASCADE : scenario.faceCascade;
    std::unique_ptr<KivSim::SimFootageDetector> detector = KivSim::SimFootageDetector::Create(cascade, error);
    if (!detector) {
        return nullptr;
    }
    return std::make_unique<OpenCVAnalyser>(std::move(detector));
#else
    (void)scenario;
    *error = kNoOpenCV;
    return nullptr;
#endif
}

} // namespace KivNodeSim
