#pragma once
// What the stand-in framework's face engine reports for a frame in which it
// found several faces: the records the node reads, in the layouts it reads
// them. Every value but the boxes comes from the caller (a scene's script);
// the boxes are where the faces were found, in analysis-image pixels.
//
//   "orlixFaceRects"        face count, the highest smile score, the id of
//                           the face that has it, then left, top, right,
//                           bottom of each face
//   "orlixFaceEulerAngles"  face count, then yaw, pitch, roll of each face
//   "orlixFaceRolls"        face count, then the roll class of each face
//   "orlixFacePortrait"     ten rectangles (left, top, right, bottom: the
//                           face boxes), then the face count at element 40
//   "autoTrackInfos"        one object record per face (class 1, the face's
//                           id), after an optional tracked object
//   "humanBodyInfo"         body count, then id, left, top, width, height
//   "magicMomentTimestamp", "magicMomentVideoFirstFrame", "livePhotoDetection",
//   "preview_eis_offset"    one event each, with the given values
//
// Stateless; every function may run on any thread.
#include <cstdint>
#include <vector>

#include "platform/kiv/Event.h"
#include "sim/framework/SimDetector.h"

namespace KivSim {

struct SimFace {
    int32_t id = 0;
    SimDetection box; // analysis-image pixels
    int32_t yaw = 0, pitch = 0, roll = 0;
    int32_t rollClass  = 0;
    int32_t smileScore = 0;
};

struct SimTrackedObject {
    SimDetection box;
    int64_t id          = 0;
    int64_t objectClass = 0;
};

class SimFaceEvents {
public:
    static constexpr uint32_t kMaxFaces      = 10;
    static constexpr uint32_t kPortraitRects = 10;

    static ZqCamera::EventMeta FaceRects(const std::vector<SimFace>& faces);
    static ZqCamera::EventMeta EulerAngles(const std::vector<SimFace>& faces);
    static ZqCamera::EventMeta Rolls(const std::vector<SimFace>& faces);
    static ZqCamera::EventMeta Portrait(const std::vector<SimFace>& faces);
    // The tracked object first (when there is one), then every face.
    static ZqCamera::EventMeta AutoTrack(const std::vector<SimTrackedObject>& tracked,
                                         const std::vector<SimFace>& faces);
    // One body, its box in analysis-image pixels.
    static ZqCamera::EventMeta HumanBody(int32_t id, const SimDetection& body);
    static ZqCamera::EventMeta MagicMomentTimestamp(int64_t timestamp);
    static ZqCamera::EventMeta MagicMomentFirstFrame(uint8_t mark);
    static ZqCamera::EventMeta LivePhoto(const std::vector<int32_t>& values);
    static ZqCamera::EventMeta PreviewEisOffset(const std::vector<double>& values);
};

} // namespace KivSim
