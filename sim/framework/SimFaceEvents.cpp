/*
 * Builds event records from given faces, bodies and tracked objects. Each function sets the tag,
 * the value type and the one value array that goes with that type. The face records share a zeroed
 * array of 150 values but differ in where the face count sits and in how many values a face takes.
 * Inputs beyond a record's room are left out, and nothing is kept between calls.
 */
#include "sim/framework/SimFaceEvents.h"

#include <algorithm>

namespace KivSim {
namespace {

constexpr uint32_t kFaceRectsTag       = 0xc0000010;
constexpr uint32_t kEulerAnglesTag     = 0xc0000104;
constexpr uint32_t kRollsTag           = 0xc0000105;
constexpr uint32_t kPortraitTag        = 0xc0000106;
constexpr uint32_t kAutoTrackTag       = 0xc00201b5;
constexpr uint32_t kHumanBodyTag       = 0xc00201b8;
constexpr uint32_t kMagicTimestampTag  = 0xc0040014;
constexpr uint32_t kMagicFirstFrameTag = 0xc0040015;
constexpr uint32_t kLivePhotoTag       = 0xc004001d;
constexpr uint32_t kPreviewEisTag      = 0xc0000086;
constexpr uint32_t kFaceArrayCount     = 150;
constexpr uint32_t kAutoTrackCount     = 1443;
constexpr uint32_t kAutoTrackFields    = 16;
constexpr uint32_t kAutoTrackObjects   = 90;
constexpr uint32_t kHumanBodyCount     = 76;
constexpr uint32_t kTypeByte = 0, kTypeInt32 = 1, kTypeInt64 = 3, kTypeDouble = 4;

// The count is passed separately because it may be smaller than the array: face records keep their
// full length and report just the part in use.
ZqCamera::EventMeta Int32Event(uint32_t tag, std::vector<int32_t> values, uint32_t count)
{
    ZqCamera::EventMeta meta;
    meta.tagId       = tag;
    meta.type        = kTypeInt32;
    meta.count       = count;
    meta.int32Values = std::move(values);
    return meta;
}

size_t FaceCount(const std::vector<SimFace>& faces)
{
    // This limit keeps the writes inside the 150 values. The widest user needs 3 + 4 values per
    // face, so kMaxFaces may not exceed 36 unless kFaceArrayCount grows too.
    return std::min<size_t>(faces.size(), SimFaceEvents::kMaxFaces);
}

// Face count, then `per` values of each face.
template <typename Fill>
ZqCamera::EventMeta PerFace(uint32_t tag, const std::vector<SimFace>& faces, size_t per, Fill fill)
{
    std::vector<int32_t> values(kFaceArrayCount, 0);
    const size_t n = FaceCount(faces);
    values[0]      = static_cast<int32_t>(n);
    for (size_t i = 0; i < n; ++i) {
        // `fill` receives the start of this face's own slice and may write `per` values there.
        // With three per face, the second face fills values 4 to 6 and two faces give a count of
        // 7.
        fill(faces[i], &values[1 + per * i]);
    }
    return Int32Event(tag, std::move(values), static_cast<uint32_t>(1 + per * n));
}

} // namespace

ZqCamera::EventMeta SimFaceEvents::FaceRects(const std::vector<SimFace>& faces)
{
    std::vector<int32_t> values(kFaceArrayCount, 0);
    const size_t n = FaceCount(faces);
    values[0]      = static_cast<int32_t>(n);
    for (size_t i = 0; i < n; ++i) {
        // Values 1 and 2 hold the best smile score and the id of the face it came from. Scores of
        // 30, 80 and 80 report 80 with the second face's id, as a tie keeps the earlier face; with
        // no score above 0 both stay 0.
        if (faces[i].smileScore > values[1]) {
            values[1] = faces[i].smileScore;
            values[2] = faces[i].id;
        }
        values[3 + 4 * i]     = faces[i].box.left;
        values[3 + 4 * i + 1] = faces[i].box.top;
        values[3 + 4 * i + 2] = faces[i].box.right;
        values[3 + 4 * i + 3] = faces[i].box.bottom;
    }
    return Int32Event(kFaceRectsTag, std::move(values), static_cast<uint32_t>(3 + 4 * n));
}

ZqCamera::EventMeta SimFaceEvents::EulerAngles(const std::vector<SimFace>& faces)
{
    // The order yaw, pitch, roll is part of the record's layout.
    return PerFace(kEulerAnglesTag, faces, 3, [](const SimFace& face, int32_t* out) {
        out[0] = face.yaw;
        out[1] = face.pitch;
        out[2] = face.roll;
    });
}

ZqCamera::EventMeta SimFaceEvents::Rolls(const std::vector<SimFace>& faces)
{
    return PerFace(kRollsTag, faces, 1, [](const SimFace& face, int32_t* out) { out[0] = face.rollClass; });
}

// Unlike the other face records this one has no leading count: the rectangles start at value 0 and
// their number follows the last rectangle slot. That place does not move with the number of faces,
// so the reported count is constant as well. The array has 150 values, which limits kPortraitRects
// to 37.
ZqCamera::EventMeta SimFaceEvents::Portrait(const std::vector<SimFace>& faces)
{
    std::vector<int32_t> values(kFaceArrayCount, 0);
    const size_t n = std::min<size_t>(faces.size(), kPortraitRects);
    for (size_t i = 0; i < n; ++i) {
        values[4 * i]     = faces[i].box.left;
        values[4 * i + 1] = faces[i].box.top;
        values[4 * i + 2] = faces[i].box.right;
        values[4 * i + 3] = faces[i].box.bottom;
    }
    values[size_t{4} * kPortraitRects] = static_cast<int32_t>(n);
    return Int32Event(kPortraitTag, std::move(values), 4 * kPortraitRects + 1);
}

ZqCamera::EventMeta SimFaceEvents::AutoTrack(const std::vector<SimTrackedObject>& tracked,
                                             const std::vector<SimFace>& faces)
{
    // A copy, so that the faces can be appended as objects of class 1. They come after the tracked
    // objects and are therefore the first to be dropped: 88 tracked objects and 5 faces fill the
    // 90 places with just two of the faces.
    std::vector<SimTrackedObject> objects = tracked;
    for (const SimFace& face : faces) {
        objects.push_back({face.box, face.id, 1});
    }
    ZqCamera::EventMeta meta;
    meta.tagId = kAutoTrackTag;
    meta.type  = kTypeInt64;
    meta.count = kAutoTrackCount;
    meta.int64Values.assign(kAutoTrackCount, 0);
    const size_t n      = std::min<size_t>(objects.size(), kAutoTrackObjects);
    meta.int64Values[0] = static_cast<int64_t>(n);
    for (size_t k = 0; k < n; ++k) {
        // Object k starts at value 1 + 16k, so the second starts at 17 and has its box in values
        // 21 to 24 and 26 to 29. The 90 objects end at value 1440; the two values after them stay
        // 0.
        int64_t* fields = &meta.int64Values[1 + kAutoTrackFields * k];
        fields[0]       = objects[k].id;
        fields[1]       = objects[k].objectClass;
        for (uint32_t slot : {4u, 9u}) {
            fields[slot]     = objects[k].box.left;
            fields[slot + 1] = objects[k].box.top;
            fields[slot + 2] = objects[k].box.right;
            fields[slot + 3] = objects[k].box.bottom;
        }
    }
    return meta;
}

// Reports a single body under the caller's id, where SimDetector::HumanBodyEvent numbers several
// by position. The box is given as left, top, width and height, and the full 76 values are
// reported with the unused places at 0.
ZqCamera::EventMeta SimFaceEvents::HumanBody(int32_t id, const SimDetection& body)
{
    std::vector<int32_t> values(kHumanBodyCount, 0);
    values[0] = 1;
    values[1] = id;
    values[2] = body.left;
    values[3] = body.top;
    values[4] = body.right - body.left;
    values[5] = body.bottom - body.top;
    return Int32Event(kHumanBodyTag, std::move(values), kHumanBodyCount);
}

ZqCamera::EventMeta SimFaceEvents::MagicMomentTimestamp(int64_t timestamp)
{
    ZqCamera::EventMeta meta;
    meta.tagId       = kMagicTimestampTag;
    meta.type        = kTypeInt64;
    meta.count       = 1;
    meta.int64Values = {timestamp};
    return meta;
}

ZqCamera::EventMeta SimFaceEvents::MagicMomentFirstFrame(uint8_t mark)
{
    ZqCamera::EventMeta meta;
    meta.tagId      = kMagicFirstFrameTag;
    meta.type       = kTypeByte;
    meta.count      = 1;
    meta.byteValues = {mark};
    return meta;
}

ZqCamera::EventMeta SimFaceEvents::LivePhoto(const std::vector<int32_t>& values)
{
    // The caller determines the layout: the values pass through unchanged and their number becomes
    // the count, so an empty list gives a record with count 0.
    return Int32Event(kLivePhotoTag, values, static_cast<uint32_t>(values.size()));
}

ZqCamera::EventMeta SimFaceEvents::PreviewEisOffset(const std::vector<double>& values)
{
    ZqCamera::EventMeta meta;
    meta.tagId        = kPreviewEisTag;
    meta.type         = kTypeDouble;
    // Taken from the list as given, with no fixed length imposed; the values travel in the double
    // array, matching the type set above.
    meta.count        = static_cast<uint32_t>(values.size());
    meta.doubleValues = values;
    return meta;
}

} // namespace KivSim
