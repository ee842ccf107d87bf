/*
 * Turns the phone-like part of a scenario into JSON and back, then checks it as a whole. Reading
 * takes two passes: PhoneFieldsFromJson tests the type and range of the fields that are present
 * and writes them straight into the scenario, and ValidatePhoneFields afterwards compares fields
 * with one another. A failing step returns false and stops the rest, leaving the JSON path and the
 * expected value with the shared ScenarioFieldReader. The scenario can then be half filled, so it
 * should not be used after a failure. Key names are spelled out separately in the writer, the
 * readers and the two name sets, and a new field has to be added to all of them.
 */
#include "tools/kivnode-sim/ScenarioPhoneJson.h"

#include "sim/framework/SimDetector.h"
#include "sim/host/SimDualCamera.h"

namespace KivNodeSim {
namespace {

using nlohmann::json;
using Reader = ScenarioFieldReader;

// Upper bound for frame numbers while parsing. The scenario's own frame count may not be known at
// that point, so ValidatePhoneFields tests magic moments against it later.
constexpr int64_t kMaxFrames = 100000;
constexpr double kMaxZoom    = 8.0;
// The EIS margins are fractions of the sensor size, so 0.4 on a side of 4000 pixels is 1600
// pixels.
constexpr double kMaxMargin  = 0.4;

// The words must stay the two that PhoneFieldsFromJson accepts, or a written scenario could not be
// read again.
const char* RigName(CameraRig rig)
{
    return rig == CameraRig::Dual ? "dual" : "single";
}

// Counterpart of Waypoints, with the same keys. The order of the list is kept, because the reader
// insists on rising frames.
json WaypointsJson(const std::vector<ObjectWaypoint>& points)
{
    json list = json::array();
    for (const ObjectWaypoint& w : points) {
        list.push_back({{"frame", w.frame}, {"centerX", w.centerX}, {"centerY", w.centerY}});
    }
    return list;
}

// Replaces the list with the one in the file. Keys missing from an entry keep the defaults of
// ObjectWaypoint, and entries accepted before a bad one stay in the list.
bool Waypoints(Reader& r, const json& value, const std::string& path, std::vector<ObjectWaypoint>* out)
{
    // Cleared first so that the file's points do not join those already in the scenario. An empty
    // array therefore leaves no points, which ValidatePhoneFields refuses for a face.
    out->clear();
    return r.Each(value, path, [&](const json& item, const std::string& at) {
        ObjectWaypoint w;
        // The range of the centre reaches below zero, so a path may begin or end left of or above
        // the origin.
        if (!r.Object(item, at, {"frame", "centerX", "centerY"}) ||
            (item.contains("frame") && !r.Integer(item["frame"], at + ".frame", &w.frame, 1, kMaxFrames)) ||
            (item.contains("centerX") &&
             !r.Integer(item["centerX"], at + ".centerX", &w.centerX, -8192, 16384)) ||
            (item.contains("centerY") &&
             !r.Integer(item["centerY"], at + ".centerY", &w.centerY, -8192, 16384))) {
            return false;
        }
        // Frames must rise strictly, which also rules out duplicates: with 1, 30, 30 the third
        // entry fails because 30 <= 30. An entry without a frame is compared by its default.
        if (!out->empty() && w.frame <= out->back().frame) {
            return r.Fail(at + ".frame", "a frame after the previous waypoint's");
        }
        out->push_back(w);
        return true;
    });
}

// Takes a plain list of frame numbers from 1 up, with no demand on order or repeats.
bool Frames(Reader& r, const json& value, const std::string& path, std::vector<uint32_t>* out)
{
    out->clear();
    return r.Each(value, path, [&](const json& item, const std::string& at) {
        uint32_t frame = 0;
        if (!r.Integer(item, at, &frame, 1, kMaxFrames)) {
            return false;
        }
        out->push_back(frame);
        return true;
    });
}

// Shared by the smile scenes and the smileScenesDropped fault, so both accept the same range of 0
// to 255.
bool SceneModes(Reader& r, const json& value, const std::string& path, std::vector<int32_t>* out)
{
    out->clear();
    return r.Each(value, path, [&](const json& item, const std::string& at) {
        int32_t mode = 0;
        if (!r.Integer(item, at, &mode, 0, 255)) {
            return false;
        }
        out->push_back(mode);
        return true;
    });
}

// Follows the pattern of Waypoints: the file's list replaces the old one and frames must rise
// strictly. A ratio below 1.0 or above kMaxZoom is refused.
bool ZoomPoints(Reader& r, const json& value, Scenario* s)
{
    s->zoom.clear();
    return r.Each(value, "$.zoom", [&](const json& item, const std::string& at) {
        ZoomPoint p;
        if (!r.Object(item, at, {"frame", "ratio"}) ||
            (item.contains("frame") && !r.Integer(item["frame"], at + ".frame", &p.frame, 1, kMaxFrames)) ||
            (item.contains("ratio") && !r.Number(item["ratio"], at + ".ratio", &p.ratio, 1.0, kMaxZoom))) {
            return false;
        }
        if (!s->zoom.empty() && p.frame <= s->zoom.back().frame) {
            return r.Fail(at + ".frame", "a frame after the previous zoom point's");
        }
        s->zoom.push_back(p);
        return true;
    });
}

// Reads into the settings in place, so a key left out keeps the value the scenario already had.
// The && chain stops at the first bad key.
bool Eis(Reader& r, const json& value, Stabilisation* eis)
{
    const std::string path = "$.eis";
    return r.Object(value, path, {"enabled", "lookAhead", "marginX", "marginY"}) &&
           (!value.contains("enabled") || r.Bool(value["enabled"], path + ".enabled", &eis->enabled)) &&
           (!value.contains("lookAhead") ||
            r.Bool(value["lookAhead"], path + ".lookAhead", &eis->lookAhead)) &&
           (!value.contains("marginX") ||
            r.Number(value["marginX"], path + ".marginX", &eis->marginX, 0.0, kMaxMargin)) &&
           (!value.contains("marginY") ||
            r.Number(value["marginY"], path + ".marginY", &eis->marginY, 0.0, kMaxMargin));
}

// Fills one face, with `at` as its path, such as "$.faces[1]", for error texts. Rules that involve
// several faces, and the need for a waypoint, are left to ValidatePhoneFields.
bool Face(Reader& r, const json& item, const std::string& at, SceneFace* face)
{
    if (!r.Object(item, at,
                  {"id", "width", "height", "brightness", "waypoints", "yaw", "pitch", "roll", "rollClass",
                   "smile"})) {
        return false;
    }
    // A missing key counts as success and leaves the default untouched. A bad one is reported with
    // its full path, for example "$.faces[0].yaw".
    auto integer = [&](const char* key, int32_t* out, int64_t low, int64_t high) {
        return !item.contains(key) || r.Integer(item[key], at + "." + key, out, low, high);
    };
    if (!integer("id", &face->id, 1, 1000) || !integer("width", &face->width, 1, 8192) ||
        !integer("height", &face->height, 1, 8192) || !integer("yaw", &face->yaw, -180, 180) ||
        !integer("pitch", &face->pitch, -180, 180) || !integer("roll", &face->roll, -180, 180) ||
        !integer("rollClass", &face->rollClass, 0, 255)) {
        return false;
    }
    // The tracker sees what is at least as bright as its threshold.
    if (item.contains("brightness") && !r.Integer(item["brightness"], at + ".brightness", &face->brightness,
                                                  KivSim::SimDetector::kDefaultThreshold, 255)) {
        return false;
    }
    if (item.contains("waypoints") && !Waypoints(r, item["waypoints"], at + ".waypoints", &face->waypoints)) {
        return false;
    }
    if (item.contains("smile")) {
        // Done only when the key is present, so a face without "smile" keeps the default changes
        // of SceneFace.
        face->smile.clear();
        if (!r.Each(item["smile"], at + ".smile", [&](const json& change, const std::string& where) {
                SmileChange c;
                if (!r.Object(change, where, {"fromFrame", "score"}) ||
                    (change.contains("fromFrame") &&
                     !r.Integer(change["fromFrame"], where + ".fromFrame", &c.fromFrame, 1, kMaxFrames)) ||
                    (change.contains("score") &&
                     !r.Integer(change["score"], where + ".score", &c.score, 0, 255))) {
                    return false;
                }
                face->smile.push_back(c);
                return true;
            })) {
            return false;
        }
    }
    return true;
}

bool Faces(Reader& r, const json& value, Scenario* s)
{
    s->faces.clear();
    return r.Each(value, "$.faces", [&](const json& item, const std::string& at) {
        // A fresh face for every entry: missing keys take the defaults of the type, not the values
        // of a built-in face at the same position.
        SceneFace face;
        if (!Face(r, item, at, &face)) {
            return false;
        }
        s->faces.push_back(face);
        return true;
    });
}

// Detection and the scene list are independent: giving one leaves the other as it was.
bool Smile(Reader& r, const json& value, SmileSettings* smile)
{
    return r.Object(value, "$.smile", {"detection", "scenes"}) &&
           (!value.contains("detection") ||
            r.Bool(value["detection"], "$.smile.detection", &smile->detection)) &&
           (!value.contains("scenes") || SceneModes(r, value["scenes"], "$.smile.scenes", &smile->scenes));
}

// Reads the phone-related faults out of the common "faults" object. Names it does not know are not
// refused here, since that object also holds faults read elsewhere.
bool PhoneFaults(Reader& r, const json& faults, Faults* f)
{
    const std::string path = "$.faults";
    auto has               = [&faults](const char* key) { return faults.contains(key); };
    if ((has("faceTrackShift") &&
         !r.Integer(faults["faceTrackShift"], path + ".faceTrackShift", &f->faceTrackShift, -64, 64)) ||
        (has("yawOffset") &&
         !r.Integer(faults["yawOffset"], path + ".yawOffset", &f->yawOffset, -180, 180)) ||
        (has("smileScenesDropped") && !SceneModes(r, faults["smileScenesDropped"],
                                                  path + ".smileScenesDropped", &f->smileScenesDropped)) ||
        (has("magicMomentEcho") &&
         !r.Bool(faults["magicMomentEcho"], path + ".magicMomentEcho", &f->magicMomentEcho)) ||
        (has("trackerHoldsOverSwitch") &&
         !r.Bool(faults["trackerHoldsOverSwitch"], path + ".trackerHoldsOverSwitch",
                 &f->trackerHoldsOverSwitch)) ||
        (has("switchFlagDropped") &&
         !r.Bool(faults["switchFlagDropped"], path + ".switchFlagDropped", &f->switchFlagDropped)) ||
        (has("secondCameraAsMaster") &&
         !r.Bool(faults["secondCameraAsMaster"], path + ".secondCameraAsMaster", &f->secondCameraAsMaster))) {
        return false;
    }
    if (has("sceneModeRemap")) {
        const json& remap    = faults["sceneModeRemap"];
        const std::string at = path + ".sceneModeRemap";
        // Both ends are required, unlike most fields, because a remap with one end missing would
        // have no usable meaning.
        if (!r.Object(remap, at, {"from", "to"}) || !remap.contains("from") || !remap.contains("to")) {
            // r.Object has already reported a value that is no object. For an object with a
            // missing or unknown key, the error names the pair that is needed.
            return remap.is_object() ? r.Fail(at, "an object with from and to") : false;
        }
        if (!r.Integer(remap["from"], at + ".from", &f->sceneModeRemap.from, 0, 255) ||
            !r.Integer(remap["to"], at + ".to", &f->sceneModeRemap.to, 0, 255)) {
            return false;
        }
    }
    return true;
}

} // namespace

// "faults" is not in this list because the object is not exclusive to the phone fields; its inner
// names are in PhoneFaultNames.
const std::set<std::string>& PhoneFieldNames()
{
    // Built on the first call and kept for the whole run, so the returned reference stays valid.
    static const std::set<std::string> names = {
        "description", "cameras",           "zoom",     "eis",         "faces",
        "smile",       "magicMomentFrames", "bodyFace", "sceneResults"};
    return names;
}

const std::set<std::string>& PhoneFaultNames()
{
    static const std::set<std::string> names = {"faceTrackShift",     "yawOffset",
                                                "smileScenesDropped", "magicMomentEcho",
                                                "sceneModeRemap",     "trackerHoldsOverSwitch",
                                                "switchFlagDropped",  "secondCameraAsMaster"};
    return names;
}

// Adds to a document that may already hold other fields; it sets its own keys and leaves the rest
// alone. Apart from an unset scene mode remap, values are written even when they equal the
// defaults.
void PhoneFieldsToJson(const Scenario& s, json* doc)
{
    json& d          = *doc;
    d["description"] = s.description;
    d["cameras"]     = RigName(s.cameras);
    // An explicit array, so that a scenario without zoom points writes [] and not null.
    d["zoom"]        = json::array();
    for (const ZoomPoint& p : s.zoom) {
        d["zoom"].push_back({{"frame", p.frame}, {"ratio", p.ratio}});
    }
    d["eis"]   = {{"enabled", s.eis.enabled},
                  {"lookAhead", s.eis.lookAhead},
                  {"marginX", s.eis.marginX},
                  {"marginY", s.eis.marginY}};
    d["faces"] = json::array();
    for (const SceneFace& f : s.faces) {
        json smile = json::array();
        for (const SmileChange& c : f.smile) {
            smile.push_back({{"fromFrame", c.fromFrame}, {"score", c.score}});
        }
        d["faces"].push_back({{"id", f.id},
                              {"width", f.width},
                              {"height", f.height},
                              {"brightness", f.brightness},
                              {"waypoints", WaypointsJson(f.waypoints)},
                              {"yaw", f.yaw},
                              {"pitch", f.pitch},
                              {"roll", f.roll},
                              {"rollClass", f.rollClass},
                              {"smile", smile}});
    }
    d["smile"]                   = {{"detection", s.smile.detection}, {"scenes", s.smile.scenes}};
    d["magicMomentFrames"]       = s.magicMomentFrames;
    d["bodyFace"]                = s.bodyFace;
    d["sceneResults"]            = s.sceneResults;
    // Taken by reference through operator[], which creates the object if it is missing and
    // otherwise keeps the faults already written to it.
    json& faults                 = d["faults"];
    faults["faceTrackShift"]     = s.faults.faceTrackShift;
    faults["yawOffset"]          = s.faults.yawOffset;
    faults["smileScenesDropped"] = s.faults.smileScenesDropped;
    faults["magicMomentEcho"]    = s.faults.magicMomentEcho;
    // A negative `from` means no remap. It is left out because the reader accepts 0 to 255, so
    // writing -1 would give a file that cannot be read back.
    if (s.faults.sceneModeRemap.from >= 0) {
        faults["sceneModeRemap"] = {{"from", s.faults.sceneModeRemap.from},
                                    {"to", s.faults.sceneModeRemap.to}};
    }
    faults["trackerHoldsOverSwitch"] = s.faults.trackerHoldsOverSwitch;
    faults["switchFlagDropped"]      = s.faults.switchFlagDropped;
    faults["secondCameraAsMaster"]   = s.faults.secondCameraAsMaster;
}

// A field that is absent keeps its value in the scenario, so the caller has to pass one that
// already holds the defaults.
bool PhoneFieldsFromJson(Reader& r, const json& doc, Scenario* s)
{
    auto has = [&doc](const char* key) { return doc.contains(key); };
    if (has("description") && !r.String(doc["description"], "$.description", &s->description)) {
        return false;
    }
    if (has("cameras")) {
        std::string rig;
        // The comparison is exact, so "Dual" is refused. A value of the wrong type ends here too,
        // which makes the error name the two allowed words instead of just asking for a string.
        if (!r.String(doc["cameras"], "$.cameras", &rig) || (rig != "single" && rig != "dual")) {
            return r.Fail("$.cameras", "\"single\" or \"dual\"");
        }
        s->cameras = rig == "dual" ? CameraRig::Dual : CameraRig::Single;
    }
    // bodyFace is tested here for its range alone; whether a face has that id is settled in
    // ValidatePhoneFields, once the list of faces is final.
    if ((has("zoom") && !ZoomPoints(r, doc["zoom"], s)) || (has("eis") && !Eis(r, doc["eis"], &s->eis)) ||
        (has("faces") && !Faces(r, doc["faces"], s)) ||
        (has("smile") && !Smile(r, doc["smile"], &s->smile)) ||
        (has("magicMomentFrames") &&
         !Frames(r, doc["magicMomentFrames"], "$.magicMomentFrames", &s->magicMomentFrames)) ||
        (has("bodyFace") && !r.Integer(doc["bodyFace"], "$.bodyFace", &s->bodyFace, 0, 1000)) ||
        (has("sceneResults") && !r.Bool(doc["sceneResults"], "$.sceneResults", &s->sceneResults))) {
        return false;
    }
    return !has("faults") || PhoneFaults(r, doc["faults"], &s->faults);
}

// Run this after all fields are read, since it also looks at the sensor, camera id, object and
// frame count, which are not parsed here. The first broken rule is the one reported.
bool ValidatePhoneFields(Reader& r, const Scenario& s)
{
    // The simulated pair has a fixed sensor size and wide camera id, so a dual scenario must agree
    // with them.
    if (s.cameras == CameraRig::Dual && (s.sensor.width != KivSim::SimDualCamera::kActiveWidth ||
                                         s.sensor.height != KivSim::SimDualCamera::kActiveHeight ||
                                         s.cameraId != KivSim::SimDualCamera::kWideId)) {
        return r.Fail("$.cameras", "\"dual\" only with the pair's sensor (4000 x 3000) and camera id 0");
    }
    for (size_t i = 0; i < s.faces.size(); ++i) {
        const std::string at = "$.faces[" + std::to_string(i) + "]";
        if (s.faces[i].waypoints.empty()) {
            return r.Fail(at + ".waypoints", "at least one waypoint");
        }
        // Each face is compared with those before it, so the later of two equal faces gets the
        // blame: if faces 0 and 2 share an id, the path is "$.faces[2].id".
        for (size_t j = 0; j < i; ++j) {
            if (s.faces[j].id == s.faces[i].id) {
                return r.Fail(at + ".id", "a face id not used before in the list");
            }
            if (s.faces[j].brightness == s.faces[i].brightness) {
                return r.Fail(at + ".brightness",
                              "a brightness no other face has (it is the face's identity)");
            }
        }
        // The same rule against the scene's object, when there is one: an equal brightness would
        // make the two indistinguishable.
        if (HasObject(s) && s.faces[i].brightness == s.object.brightness) {
            return r.Fail(at + ".brightness", "a brightness other than the object's");
        }
    }
    if (s.faces.size() > 10) {
        return r.Fail("$.faces", "at most 10 faces");
    }
    // 0 means that no face is chosen, so it needs no match in the list.
    if (s.bodyFace != 0) {
        bool known = false;
        for (const SceneFace& face : s.faces) {
            known = known || face.id == s.bodyFace;
        }
        if (!known) {
            return r.Fail("$.bodyFace", "0 or the id of one of the faces");
        }
    }
    for (size_t i = 0; i < s.magicMomentFrames.size(); ++i) {
        // The lower bound of 1 was enforced by Frames. In a scenario of 100 frames, 100 is
        // accepted and 101 refused.
        if (s.magicMomentFrames[i] > s.frames) {
            return r.Fail("$.magicMomentFrames[" + std::to_string(i) + "]",
                          "a frame from 1 to " + std::to_string(s.frames) + " (the frame count)");
        }
    }
    return true;
}

} // namespace KivNodeSim
