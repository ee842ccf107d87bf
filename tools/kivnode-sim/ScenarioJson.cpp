/*
 * Converts a scenario to JSON and back, and reads and writes it as a file. Reading goes from the
 * file text to a JSON document, then field by field into a copy of the default scenario, and then
 * through the rules that span several fields; the caller's scenario is assigned after these steps
 * have passed. Writing builds the same document from the struct, without validating it. The fields
 * of the phone part are handed to functions of their own in both directions. A single
 * ScenarioError travels through the reading steps and carries the file, the JSON path and what was
 * expected there.
 */
#include "tools/kivnode-sim/ScenarioJson.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <set>
#include <sstream>

#include "sim/framework/SimDetector.h"
#include "tools/kivnode-sim/InstanceNames.h"
#include "tools/kivnode-sim/ScenarioFieldReader.h"
#include "tools/kivnode-sim/ScenarioPhoneJson.h"

namespace KivNodeSim {
namespace {

using nlohmann::json;
using Reader = ScenarioFieldReader;

// The order has to match ScenarioFieldReader::RectValue, which reads the edges by index.
json RectJson(const Rect& r)
{
    return json::array({r.left, r.top, r.right, r.bottom});
}

// Upper limit for a frame number while a single field is read; ValidateScenario later holds
// several of the frame lists to the scenario's own frame count.
constexpr int64_t kMaxFrames   = 100000;
constexpr int64_t kMaxOffset   = 8192;  // active-array pixels, the largest sensor side
constexpr int64_t kMaxTagCount = 65535; // values of one tag as a host registers it

} // namespace

// With a path the text reads like "a.json: $.fps: expected an integer from 1 to 240". Without one,
// the expected text stands alone as the whole complaint, and the word "expected" is not added.
std::string ScenarioError::Message() const
{
    std::string where = file.empty() ? std::string("scenario") : file;
    if (path.empty()) {
        return where + ": " + expected;
    }
    return where + ": " + path + ": expected " + expected;
}

// Default values are written out too, so the document mostly does not depend on DefaultScenario
// when it is read back; an omitted scene or faceCascade is the exception here. Keys must match the
// names ScenarioFromJson knows, because it refuses an unknown field.
json ScenarioToJson(const Scenario& s)
{
    json doc;
    doc["name"]      = s.name;
    doc["cameraId"]  = s.cameraId;
    // A braced list whose items are all pairs starting with a string becomes a JSON object, not an
    // array.
    doc["sensor"]    = {{"width", s.sensor.width}, {"height", s.sensor.height}};
    doc["analysis"]  = {{"width", s.analysis.width}, {"height", s.analysis.height}};
    doc["preview"]   = {{"width", s.preview.width}, {"height", s.preview.height}};
    // The explicit array matters for the lists that may be empty: an untouched json value is null,
    // which Each refuses on reading. An empty list also has to be present to clear the default
    // one, since an omitted key keeps it.
    doc["instances"] = json::array();
    for (const ScenarioInstance& instance : s.instances) {
        doc["instances"].push_back({{"id", instance.id}, {"role", RoleName(instance.role)}});
    }
    doc["frames"]     = s.frames;
    doc["fps"]        = s.fps;
    doc["sceneModes"] = json::array();
    for (const SceneModeChange& change : s.sceneModes) {
        doc["sceneModes"].push_back({{"fromFrame", change.fromFrame}, {"mode", change.mode}});
    }
    json waypoints = json::array();
    for (const ObjectWaypoint& w : s.object.waypoints) {
        waypoints.push_back({{"frame", w.frame}, {"centerX", w.centerX}, {"centerY", w.centerY}});
    }
    doc["object"]            = {{"width", s.object.width},
                                {"height", s.object.height},
                                {"brightness", s.object.brightness},
                                {"waypoints", waypoints}};
    doc["flushBeforeFrames"] = s.flushBeforeFrames;
    doc["streamCycles"]      = json::array();
    for (const StreamCycle& cycle : s.streamCycles) {
        doc["streamCycles"].push_back(
            {{"offAfterFrame", cycle.offAfterFrame}, {"onBeforeFrame", cycle.onBeforeFrame}});
    }
    doc["slowAnalysisFrames"] = s.slowAnalysisFrames;
    doc["slowAnalysisMs"]     = s.slowAnalysisMs;
    doc["touches"]            = json::array();
    for (const TouchRequest& touch : s.touches) {
        doc["touches"].push_back({{"frame", touch.frame}, {"region", RectJson(touch.region)}});
    }
    doc["captures"] = json::array();
    for (const CaptureRequest& capture : s.captures) {
        doc["captures"].push_back({{"frame", capture.frame}, {"jpegName", capture.jpegName}});
    }
    json dropped = json::array();
    for (const DroppedRequest& d : s.faults.droppedRequests) {
        dropped.push_back({{"instance", d.instance}, {"frame", d.frame}});
    }
    json shrunk = json::array();
    for (const ShrunkTagCount& t : s.faults.shrunkTagCounts) {
        shrunk.push_back({{"tag", t.tag}, {"count", t.count}});
    }
    doc["faults"] = {{"detectorBoxScale", s.faults.detectorBoxScale},
                     {"droppedRequests", dropped},
                     {"bridgeInitFails", s.faults.bridgeInitFails},
                     {"flushSkips", s.faults.flushSkips},
                     {"touchOffset", {{"x", s.faults.touchOffsetX}, {"y", s.faults.touchOffsetY}}},
                     {"shrunkTagCounts", shrunk}};
    // For a synthetic scene the key is left out together with its path and loop, so reading back
    // takes the scene from DefaultScenario.
    if (s.scene.kind != SceneKind::Synthetic) {
        json scene = {{"kind", SceneKindName(s.scene.kind)}, {"path", s.scene.path}, {"loop", s.scene.loop}};
        // Raw frames carry no description of themselves, so the layout goes along. ReadScene
        // requires width and height for a dump, and stride and sliceHeight are written even when
        // they equal those.
        if (s.scene.kind == SceneKind::RawDump) {
            scene["format"]      = KivSim::RawFormatName(s.scene.dump.format);
            scene["width"]       = s.scene.dump.width;
            scene["height"]      = s.scene.dump.height;
            scene["stride"]      = s.scene.dump.stride;
            scene["sliceHeight"] = s.scene.dump.sliceHeight;
        }
        doc["scene"] = scene;
    }
    doc["detector"] = DetectorName(s.detector);
    if (!s.faceCascade.empty()) {
        doc["faceCascade"] = s.faceCascade;
    }
    // Comes after the assignments above because assigning doc["faults"] replaces whatever that key
    // already holds.
    PhoneFieldsToJson(s, &doc);
    return doc;
}

namespace {

// Fills the scene in place, so optional fields that are absent keep the values it came with. The
// kind is required, and it decides whether the layout fields are read.
bool ReadScene(Reader& r, const json& doc, SceneSource* scene)
{
    const std::string path = "$.scene";
    if (!r.Object(doc, path,
                  {"kind", "path", "loop", "format", "width", "height", "stride", "sliceHeight"})) {
        return false;
    }
    std::string kind;
    // Missing, not a string and not a known name all end in the same Fail, whose list of choices
    // overwrites the plain "a string" that String may have recorded.
    if (!doc.contains("kind") || !r.String(doc["kind"], path + ".kind", &kind) ||
        !SceneKindFromName(kind, &scene->kind)) {
        return r.Fail(path + ".kind", "one of \"synthetic\", \"video\", \"dump\"");
    }
    if (doc.contains("path") && !r.String(doc["path"], path + ".path", &scene->path)) {
        return false;
    }
    if (doc.contains("loop")) {
        if (!doc["loop"].is_boolean()) {
            return r.Fail(path + ".loop", "true or false");
        }
        scene->loop = doc["loop"].get<bool>();
    }
    // The layout fields are known names for every kind, but their values are read for a dump only.
    if (scene->kind != SceneKind::RawDump) {
        return true;
    }
    std::string format = "nv12";
    if (doc.contains("format") && (!r.String(doc["format"], path + ".format", &format) ||
                                   !KivSim::RawFormatFromName(format, &scene->dump.format))) {
        return r.Fail(path + ".format", "one of \"nv12\", \"nv21\", \"i420\"");
    }
    KivSim::SimRawLayout& dump = scene->dump;
    // Reported at the scene itself, since either field or both may be missing.
    if (!doc.contains("width") || !doc.contains("height")) {
        return r.Fail(path, "the dump's width and height");
    }
    if (!r.Integer(doc["width"], path + ".width", &dump.width, 2, 16384) ||
        !r.Integer(doc["height"], path + ".height", &dump.height, 2, 16384)) {
        return false;
    }
    // Without padding a row is as long as the picture is wide, so these defaults must be set after
    // width and height and before the optional fields. A 1920 by 1080 dump with only "stride":
    // 2048 ends up with stride 2048 and sliceHeight 1080.
    dump.stride      = dump.width;
    dump.sliceHeight = dump.height;
    if ((doc.contains("stride") && !r.Integer(doc["stride"], path + ".stride", &dump.stride, 2, 65536)) ||
        (doc.contains("sliceHeight") &&
         !r.Integer(doc["sliceHeight"], path + ".sliceHeight", &dump.sliceHeight, 2, 65536))) {
        return false;
    }
    // The ranges above look at one number at a time; Problem() judges the finished layout, and an
    // empty text means it is accepted.
    const std::string problem = dump.Problem();
    return problem.empty() || r.Fail(path, "a usable layout (" + problem + ")");
}

} // namespace

// Works on a local copy and assigns out in the last step, so a refused document leaves the
// caller's scenario unchanged. Absent fields keep their defaults, and a list that is present
// replaces the default list instead of adding to it. The error reported is the first in the order
// of this code, not in the order of the document.
bool ScenarioFromJson(const json& doc, Scenario* out, ScenarioError* error)
{
    Reader r(error);
    Scenario s                   = DefaultScenario();
    std::set<std::string> fields = {"name",
                                    "cameraId",
                                    "sensor",
                                    "analysis",
                                    "preview",
                                    "instances",
                                    "frames",
                                    "fps",
                                    "sceneModes",
                                    "object",
                                    "flushBeforeFrames",
                                    "streamCycles",
                                    "slowAnalysisFrames",
                                    "slowAnalysisMs",
                                    "touches",
                                    "captures",
                                    "faults",
                                    "scene",
                                    "detector",
                                    "faceCascade"};
    // The phone names join the set because PhoneFieldsFromJson reads them later and Object would
    // refuse them as unknown. Taking begin and end from two calls requires both to refer to the
    // same container.
    fields.insert(PhoneFieldNames().begin(), PhoneFieldNames().end());
    if (!r.Object(doc, "$", fields)) {
        return false;
    }
    // A key with the value null counts as present and fails its type check; it does not fall back
    // to the default. The test also has to precede doc[key], because operator[] on a const json
    // requires the key to exist.
    auto has = [&doc](const char* key) { return doc.contains(key); };
    if (has("name") && !r.String(doc["name"], "$.name", &s.name)) {
        return false;
    }
    if (has("cameraId") && !r.Integer(doc["cameraId"], "$.cameraId", &s.cameraId, 0, 15)) {
        return false;
    }
    // A size may name one side only: {"width": 4000} for the sensor keeps the default height.
    if ((has("sensor") && !r.SizeValue(doc["sensor"], "$.sensor", &s.sensor)) ||
        (has("analysis") && !r.SizeValue(doc["analysis"], "$.analysis", &s.analysis)) ||
        (has("preview") && !r.SizeValue(doc["preview"], "$.preview", &s.preview))) {
        return false;
    }
    if (has("instances")) {
        // Cleared before reading, so "instances": [] really leaves none, which ValidateScenario
        // then refuses.
        s.instances.clear();
        if (!r.Each(doc["instances"], "$.instances", [&](const json& item, const std::string& path) {
                ScenarioInstance instance;
                std::string role;
                if (!r.Object(item, path, {"id", "role"}) || !item.contains("id") ||
                    !r.Integer(item["id"], path + ".id", &instance.id, 256, 265)) {
                    // Only a missing id still needs a message here. In the other cases Object or
                    // Integer has recorded its own, and a second Fail would replace it.
                    return item.is_object() && !item.contains("id")
                               ? r.Fail(path + ".id", "an instance id from 256 to 265")
                               : false;
                }
                if (!item.contains("role") || !r.String(item["role"], path + ".role", &role) ||
                    !RoleFromName(role, &instance.role)) {
                    return r.Fail(path + ".role", "one of \"analysis\", \"preview\", \"capture\"");
                }
                s.instances.push_back(instance);
                return true;
            })) {
            return false;
        }
    }
    if ((has("frames") && !r.Integer(doc["frames"], "$.frames", &s.frames, 1, kMaxFrames)) ||
        (has("fps") && !r.Integer(doc["fps"], "$.fps", &s.fps, 1, 240))) {
        return false;
    }
    if (has("sceneModes")) {
        s.sceneModes.clear();
        // Both fields are optional; an absent one keeps the initial value of SceneModeChange.
        if (!r.Each(doc["sceneModes"], "$.sceneModes", [&](const json& item, const std::string& path) {
                SceneModeChange change;
                if (!r.Object(item, path, {"fromFrame", "mode"}) ||
                    (item.contains("fromFrame") &&
                     !r.Integer(item["fromFrame"], path + ".fromFrame", &change.fromFrame, 1, kMaxFrames)) ||
                    (item.contains("mode") &&
                     !r.Integer(item["mode"], path + ".mode", &change.mode, -1, 255))) {
                    return false;
                }
                s.sceneModes.push_back(change);
                return true;
            })) {
            return false;
        }
    }
    // Each part of the object can be given alone. The lowest brightness is the simulated
    // detector's default threshold, so a darker object is refused when it is read.
    if (has("object")) {
        const json& object = doc["object"];
        if (!r.Object(object, "$.object", {"width", "height", "brightness", "waypoints"}) ||
            (object.contains("width") &&
             !r.Integer(object["width"], "$.object.width", &s.object.width, 0, 8192)) ||
            (object.contains("height") &&
             !r.Integer(object["height"], "$.object.height", &s.object.height, 0, 8192)) ||
            (object.contains("brightness") &&
             !r.Integer(object["brightness"], "$.object.brightness", &s.object.brightness,
                        KivSim::SimDetector::kDefaultThreshold, 255))) {
            return false;
        }
        if (object.contains("waypoints")) {
            // Reached only when the field is present, so an object that changes just its width
            // keeps the default waypoints.
            s.object.waypoints.clear();
            if (!r.Each(object["waypoints"], "$.object.waypoints",
                        [&](const json& item, const std::string& path) {
                            ObjectWaypoint w;
                            // Centers may lie outside the picture, by up to 8192 pixels on either
                            // side of the largest sensor: -8192 on one side and 8192 + 8192 =
                            // 16384 on the other.
                            if (!r.Object(item, path, {"frame", "centerX", "centerY"}) ||
                                (item.contains("frame") &&
                                 !r.Integer(item["frame"], path + ".frame", &w.frame, 1, kMaxFrames)) ||
                                (item.contains("centerX") &&
                                 !r.Integer(item["centerX"], path + ".centerX", &w.centerX, -8192, 16384)) ||
                                (item.contains("centerY") &&
                                 !r.Integer(item["centerY"], path + ".centerY", &w.centerY, -8192, 16384))) {
                                return false;
                            }
                            // Frames must rise strictly, and the list holds only accepted
                            // waypoints, so comparing with the last one is enough. Frames 1, 30,
                            // 30 fail at $.object.waypoints[2].frame.
                            if (!s.object.waypoints.empty() && w.frame <= s.object.waypoints.back().frame) {
                                return r.Fail(path + ".frame", "a frame after the previous waypoint's");
                            }
                            s.object.waypoints.push_back(w);
                            return true;
                        })) {
                return false;
            }
        }
    }
    // Reads a plain list of frame numbers. An absent key is a success that keeps the default list.
    // Order and duplicates are not checked.
    auto frameList = [&](const char* key, std::vector<uint32_t>* list) {
        if (!has(key)) {
            return true;
        }
        list->clear();
        return r.Each(doc[key], std::string("$.") + key, [&](const json& item, const std::string& path) {
            uint32_t frame = 0;
            if (!r.Integer(item, path, &frame, 1, kMaxFrames)) {
                return false;
            }
            list->push_back(frame);
            return true;
        });
    };
    if (!frameList("flushBeforeFrames", &s.flushBeforeFrames) ||
        !frameList("slowAnalysisFrames", &s.slowAnalysisFrames)) {
        return false;
    }
    if (has("slowAnalysisMs") &&
        !r.Integer(doc["slowAnalysisMs"], "$.slowAnalysisMs", &s.slowAnalysisMs, 1, 5000)) {
        return false;
    }
    if (has("streamCycles")) {
        s.streamCycles.clear();
        if (!r.Each(doc["streamCycles"], "$.streamCycles", [&](const json& item, const std::string& path) {
                StreamCycle cycle;
                if (!r.Object(item, path, {"offAfterFrame", "onBeforeFrame"}) ||
                    !item.contains("offAfterFrame") || !item.contains("onBeforeFrame")) {
                    // A value that is not an object keeps the message of Object. For an object the
                    // message names both fields, whichever of them is missing.
                    return item.is_object() ? r.Fail(path, "an object with offAfterFrame and onBeforeFrame")
                                            : false;
                }
                if (!r.Integer(item["offAfterFrame"], path + ".offAfterFrame", &cycle.offAfterFrame, 1,
                               kMaxFrames) ||
                    !r.Integer(item["onBeforeFrame"], path + ".onBeforeFrame", &cycle.onBeforeFrame, 1,
                               kMaxFrames)) {
                    return false;
                }
                // Equal frames are refused as well: off after 10 can be followed by on before 11
                // at the earliest. ValidateScenario relies on this order when it checks the later
                // frame only.
                if (cycle.onBeforeFrame <= cycle.offAfterFrame) {
                    return r.Fail(path + ".onBeforeFrame", "a frame after offAfterFrame");
                }
                s.streamCycles.push_back(cycle);
                return true;
            })) {
            return false;
        }
    }
    if (has("touches")) {
        s.touches.clear();
        if (!r.Each(doc["touches"], "$.touches", [&](const json& item, const std::string& path) {
                TouchRequest touch;
                if (!r.Object(item, path, {"frame", "region"}) || !item.contains("frame") ||
                    !item.contains("region")) {
                    return item.is_object() ? r.Fail(path, "an object with frame and region") : false;
                }
                // RectValue accepts four integers in any order, so the sides are compared
                // separately below. [100, 100, 100, 200] passes here and fails there, because
                // right equals left.
                if (!r.Integer(item["frame"], path + ".frame", &touch.frame, 1, kMaxFrames) ||
                    !r.RectValue(item["region"], path + ".region", &touch.region)) {
                    return false;
                }
                // An application asks for a region with an inside; an
                // inverted or empty one would be judged against nothing.
                if (touch.region.right <= touch.region.left || touch.region.bottom <= touch.region.top) {
                    return r.Fail(path + ".region", "left < right and top < bottom");
                }
                s.touches.push_back(touch);
                return true;
            })) {
            return false;
        }
    }
    if (has("captures")) {
        s.captures.clear();
        if (!r.Each(doc["captures"], "$.captures", [&](const json& item, const std::string& path) {
                CaptureRequest capture;
                // The frame is required, while an absent jpegName keeps the initial value of
                // CaptureRequest.
                if (!r.Object(item, path, {"frame", "jpegName"}) || !item.contains("frame")) {
                    return item.is_object()
                               ? r.Fail(path + ".frame", "a frame from 1 to " + std::to_string(kMaxFrames))
                               : false;
                }
                if (!r.Integer(item["frame"], path + ".frame", &capture.frame, 1, kMaxFrames) ||
                    (item.contains("jpegName") &&
                     !r.String(item["jpegName"], path + ".jpegName", &capture.jpegName))) {
                    return false;
                }
                // size() counts bytes, not characters: 128 letters of two bytes each in UTF-8 make
                // 256 and are refused.
                if (capture.jpegName.size() > 255) {
                    return r.Fail(path + ".jpegName", "a name of at most 255 bytes");
                }
                s.captures.push_back(capture);
                return true;
            })) {
            return false;
        }
    }
    if (has("faults")) {
        const json& faults               = doc["faults"];
        // Phone faults share the "faults" object, so their names have to be known here even though
        // they are read elsewhere.
        std::set<std::string> faultNames = {"detectorBoxScale", "droppedRequests", "bridgeInitFails",
                                            "flushSkips",       "touchOffset",     "shrunkTagCounts"};
        faultNames.insert(PhoneFaultNames().begin(), PhoneFaultNames().end());
        // Also establishes that "faults" is an object, which the later blocks that look inside it
        // build on.
        if (!r.Object(faults, "$.faults", faultNames) ||
            (faults.contains("detectorBoxScale") &&
             !r.Number(faults["detectorBoxScale"], "$.faults.detectorBoxScale", &s.faults.detectorBoxScale,
                       0.01, 100.0))) {
            return false;
        }
        if (faults.contains("droppedRequests")) {
            s.faults.droppedRequests.clear();
            if (!r.Each(faults["droppedRequests"], "$.faults.droppedRequests",
                        [&](const json& item, const std::string& path) {
                            DroppedRequest d;
                            // The instance is held to the id range only; it is not compared with
                            // the scenario's list of instances here.
                            if (!r.Object(item, path, {"instance", "frame"}) || !item.contains("instance") ||
                                !item.contains("frame")) {
                                return item.is_object() ? r.Fail(path, "an object with instance and frame")
                                                        : false;
                            }
                            if (!r.Integer(item["instance"], path + ".instance", &d.instance, 256, 265) ||
                                !r.Integer(item["frame"], path + ".frame", &d.frame, 1, kMaxFrames)) {
                                return false;
                            }
                            s.faults.droppedRequests.push_back(d);
                            return true;
                        })) {
                return false;
            }
        }
    }
    if (has("faults")) {
        // Both faults are plain lists of instance ids, so one loop reads them and an absent one
        // keeps its default.
        for (const char* key : {"bridgeInitFails", "flushSkips"}) {
            if (!doc["faults"].contains(key)) {
                continue;
            }
            // The key is wrapped in std::string because == on two char pointers compares
            // addresses. A name other than bridgeInitFails goes to flushSkips, so a further key in
            // the loop needs a choice of its own.
            std::vector<uint32_t>& list =
                std::string(key) == "bridgeInitFails" ? s.faults.bridgeInitFails : s.faults.flushSkips;
            list.clear();
            if (!r.Each(doc["faults"][key], std::string("$.faults.") + key,
                        [&](const json& item, const std::string& path) {
                            uint32_t id = 0;
                            if (!r.Integer(item, path, &id, 256, 265)) {
                                return false;
                            }
                            list.push_back(id);
                            return true;
                        })) {
                return false;
            }
        }
    }
    if (has("faults") && doc["faults"].contains("touchOffset")) {
        const json& offset     = doc["faults"]["touchOffset"];
        const std::string path = "$.faults.touchOffset";
        // Either axis may be left out and then keeps its default. Negative offsets are allowed.
        if (!r.Object(offset, path, {"x", "y"}) ||
            (offset.contains("x") &&
             !r.Integer(offset["x"], path + ".x", &s.faults.touchOffsetX, -kMaxOffset, kMaxOffset)) ||
            (offset.contains("y") &&
             !r.Integer(offset["y"], path + ".y", &s.faults.touchOffsetY, -kMaxOffset, kMaxOffset))) {
            return false;
        }
    }
    if (has("faults") && doc["faults"].contains("shrunkTagCounts")) {
        s.faults.shrunkTagCounts.clear();
        if (!r.Each(doc["faults"]["shrunkTagCounts"], "$.faults.shrunkTagCounts",
                    [&](const json& item, const std::string& path) {
                        ShrunkTagCount t;
                        if (!r.Object(item, path, {"tag", "count"}) || !item.contains("tag") ||
                            !item.contains("count")) {
                            return item.is_object() ? r.Fail(path, "an object with tag and count") : false;
                        }
                        if (!r.String(item["tag"], path + ".tag", &t.tag)) {
                            return false;
                        }
                        // The last dot separates section from tag, so the section may contain dots
                        // itself. In "a.b.count" the dot is at 3 and the tag starts at 4, which is
                        // accepted; "count" has no dot, ".count" has no section and "a." has no
                        // tag.
                        const size_t dot = t.tag.rfind('.');
                        if (dot == std::string::npos || dot == 0 || dot + 1 == t.tag.size()) {
                            return r.Fail(path + ".tag", "a tag name as \"section.tag\"");
                        }
                        // Names are compared as whole strings against the entries accepted so far,
                        // so the later of two equal ones is reported. This comes before the count
                        // is read, so a repeated tag is reported even if its count is wrong too.
                        for (const ShrunkTagCount& earlier : s.faults.shrunkTagCounts) {
                            if (earlier.tag == t.tag) {
                                return r.Fail(path + ".tag", "a tag not listed before");
                            }
                        }
                        if (!r.Integer(item["count"], path + ".count", &t.count, 1, kMaxTagCount)) {
                            return false;
                        }
                        s.faults.shrunkTagCounts.push_back(t);
                        return true;
                    })) {
            return false;
        }
    }
    if (has("scene") && !ReadScene(r, doc["scene"], &s.scene)) {
        return false;
    }
    std::string detector;
    // As with the scene's kind, the list of choices replaces the message that String may have
    // left.
    if (has("detector") &&
        (!r.String(doc["detector"], "$.detector", &detector) || !DetectorFromName(detector, &s.detector))) {
        return r.Fail("$.detector", "one of \"synthetic\", \"footage\"");
    }
    if (has("faceCascade") && !r.String(doc["faceCascade"], "$.faceCascade", &s.faceCascade)) {
        return false;
    }
    // The phone fields must be in s before validation, because ValidateScenario ends by checking
    // them with ValidatePhoneFields.
    if (!PhoneFieldsFromJson(r, doc, &s) || !ValidateScenario(s, error)) {
        return false;
    }
    *out = s;
    return true;
}

// Checks the rules that tie fields together, which reading one field cannot see. It takes a
// finished Scenario and does not repeat the single ranges: a frame number of 0, for instance, is
// stopped on reading but not by the frame checks here.
bool ValidateScenario(const Scenario& s, ScenarioError* error)
{
    Reader r(error);
    std::set<uint32_t> ids;
    size_t analysis = 0;
    for (size_t i = 0; i < s.instances.size(); ++i) {
        const std::string path = "$.instances[" + std::to_string(i) + "]";
        // insert reports false in second when the id is already there, so ids 257, 258, 257 fail
        // at $.instances[2].id.
        if (!ids.insert(s.instances[i].id).second) {
            return r.Fail(path + ".id", "an instance id not used before in the list");
        }
        if (s.instances[i].role == InstanceRole::Analysis) {
            ++analysis;
            // The rule holds in one direction: the analysis role needs this id, but the id may
            // carry another role.
            if (s.instances[i].id != kAnalysisInstance) {
                return r.Fail(path + ".role",
                              "\"analysis\" only for instance 257, the node of the small image");
            }
        }
    }
    // Catches an empty list from a document as well as one in a scenario built in code.
    if (s.instances.empty()) {
        return r.Fail("$.instances", "at least one instance");
    }
    if (analysis > 1) {
        return r.Fail("$.instances", "at most one analysis instance");
    }
    // Touches and slow frames are for the node of the small image.
    if (analysis == 0 && !s.touches.empty()) {
        return r.Fail("$.touches", "no touch requests, or an analysis instance (257) to receive them");
    }
    if (analysis == 0 && !s.slowAnalysisFrames.empty()) {
        return r.Fail("$.slowAnalysisFrames", "no slow frames, or an analysis instance (257) to have them");
    }
    // Only the presence of a path is checked; whether the file or folder exists is not tested
    // here.
    if (s.scene.kind != SceneKind::Synthetic && s.scene.path.empty()) {
        return r.Fail("$.scene.path", "the footage's file or folder");
    }
    if (s.scene.kind == SceneKind::Synthetic && s.detector == DetectorKind::Footage) {
        return r.Fail("$.detector",
                      "\"synthetic\" on the synthetic scene (the footage detector is for footage)");
    }
    // An explicit "waypoints": [] removes the default ones and can lead here. A single face in the
    // scene is enough instead.
    if (HasGroundTruth(s) && s.object.waypoints.empty() && s.faces.empty()) {
        return r.Fail("$.object.waypoints", "at least one waypoint, or faces in the scene");
    }
    // Sides are compared separately, not by area: 480 by 640 does not fit a sensor of 640 by 480,
    // because the height is too large.
    if (s.analysis.width > s.sensor.width || s.analysis.height > s.sensor.height) {
        return r.Fail("$.analysis", "a size no larger than the sensor's");
    }
    // Tests the upper end only, since the reader has already required at least 1. The last frame
    // is included: with 100 frames, 100 passes and 101 fails.
    auto inRange = [&](uint32_t frame, const std::string& path) {
        return frame <= s.frames ||
               r.Fail(path, "a frame from 1 to " + std::to_string(s.frames) + " (the frame count)");
    };
    for (size_t i = 0; i < s.touches.size(); ++i) {
        if (!inRange(s.touches[i].frame, "$.touches[" + std::to_string(i) + "].frame")) {
            return false;
        }
    }
    for (size_t i = 0; i < s.captures.size(); ++i) {
        if (!inRange(s.captures[i].frame, "$.captures[" + std::to_string(i) + "].frame")) {
            return false;
        }
    }
    for (size_t i = 0; i < s.flushBeforeFrames.size(); ++i) {
        if (!inRange(s.flushBeforeFrames[i], "$.flushBeforeFrames[" + std::to_string(i) + "]")) {
            return false;
        }
    }
    for (size_t i = 0; i < s.slowAnalysisFrames.size(); ++i) {
        if (!inRange(s.slowAnalysisFrames[i], "$.slowAnalysisFrames[" + std::to_string(i) + "]")) {
            return false;
        }
    }
    // Checking the later frame covers both, because reading has put offAfterFrame before it. Off
    // after 99 and on before 100 fits a scenario of 100 frames.
    for (size_t i = 0; i < s.streamCycles.size(); ++i) {
        if (!inRange(s.streamCycles[i].onBeforeFrame,
                     "$.streamCycles[" + std::to_string(i) + "].onBeforeFrame")) {
            return false;
        }
    }
    return ValidatePhoneFields(r, s);
}

std::string JsonSyntaxErrorText(const std::string& what, size_t byte)
{
    const size_t at = what.find("line ");
    return at != std::string::npos ? what.substr(at) : "byte " + std::to_string(byte) + ": " + what;
}

// Leaves document unchanged on failure. The error text does not name the file, so the caller adds
// it.
bool ParseJsonFile(const std::string& file, json* document, std::string* syntaxError)
{
    // Binary mode keeps line ends untranslated, so the positions in an error refer to the bytes of
    // the file.
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        *syntaxError = "cannot be opened";
        return false;
    }
    // The extra parentheses around the first iterator keep the line from being parsed as a
    // function declaration.
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // An empty file also ends up in the handler, since an empty text is not a JSON document. Only
    // parse errors are turned into a return value.
    try {
        *document = json::parse(text);
        return true;
    } catch (const json::parse_error& e) {
        *syntaxError = JsonSyntaxErrorText(e.what(), e.byte);
        return false;
    }
}

bool ReadScenarioFile(const std::string& file, Scenario* scenario, ScenarioError* error)
{
    // Set before anything can fail, because Fail fills in only the path and the expectation.
    error->file = file;
    json doc;
    std::string syntaxError;
    if (!ParseJsonFile(file, &doc, &syntaxError)) {
        error->path     = "$";
        error->expected = "a JSON document (" + syntaxError + ")";
        return false;
    }
    if (!ScenarioFromJson(doc, scenario, error)) {
        return false;
    }
    // Footage named in a scenario file lies beside the file unless the path is absolute.
    const std::filesystem::path footage(scenario->scene.path);
    // An empty path counts as relative, so without the first test a scene with no footage would
    // get the scenario's folder as its path. The joining works on the text alone: "cases/run.json"
    // with "clips/../a.mp4" gives "cases/a.mp4", and nothing is looked up on disk.
    if (!footage.empty() && footage.is_relative()) {
        scenario->scene.path =
            (std::filesystem::path(file).parent_path() / footage).lexically_normal().string();
    }
    return true;
}

// Opening the stream empties an existing file before the new text is written.
bool WriteScenarioFile(const std::string& file, const Scenario& scenario, std::string* error)
{
    std::ofstream out(file);
    if (!out) {
        *error = file + ": cannot be written";
        return false;
    }
    // dump throws on a string that is not valid UTF-8, so the names and paths in the scenario have
    // to be UTF-8.
    out << ScenarioToJson(scenario).dump(2) << "\n";
    // Closing flushes the buffer, so a full disk may show up only now; the stream has to be tested
    // after this, not before.
    out.close();
    if (!out) {
        *error = file + ": writing failed";
        return false;
    }
    return true;
}

} // namespace KivNodeSim
