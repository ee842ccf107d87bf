/*
 * Draws the chosen frames of a scenario as PNGs in memory and, separately, writes such PNGs to a
 * folder. Each choice becomes a picture with a caption and one or two boxes, which AddSnapshot
 * draws, encodes and appends. An encoding failure leaves the list empty, so callers tell it from
 * the error text.
 */
#include "tools/kivnode-sim/SessionSnapshots.h"

#include <filesystem>
#include <fstream>

#include "tools/kivnode-sim/SnapshotWriter.h"

namespace KivNodeSim {
namespace {

// The reasons joined by commas, then the error if there is one, or else a note when no box was
// published: reasons "a" and "b" with an error of 12 give "a, b", a dot and "error 12 px (active
// array)". A published box without an error adds nothing.
std::string Caption(const SnapshotChoice& choice)
{
    std::string caption;
    for (const std::string& reason : choice.reasons) {
        caption += (caption.empty() ? "" : ", ") + reason;
    }
    if (choice.error) {
        caption += " \u00b7 error " + std::to_string(*choice.error) + " px (active array)";
    } else if (!choice.published) {
        caption += " \u00b7 no box published";
    }
    return caption;
}

} // namespace

std::vector<Snapshot> DrawSessionSnapshots(const Scenario& scenario,
                                           const std::vector<SnapshotChoice>& chosen, uint32_t scale,
                                           std::string* error)
{
    std::vector<Snapshot> snapshots;
    for (const SnapshotChoice& choice : chosen) {
        SnapshotPicture picture;
        picture.frame   = choice.frame;
        picture.caption = Caption(choice);
        picture.boxes.push_back(AnalysisBox(scenario, choice.frame,
                                            SceneObjectBoxAt(scenario, TouchedObject(scenario), choice.frame),
                                            "true object", kTruthColour, true));
        if (choice.published) {
            picture.boxes.push_back(AnalysisBox(scenario, choice.frame, *choice.published,
                                                "published by the node", kPublishedColour, false));
        }
        // AddSnapshot has already emptied the list when it fails. Leaving the loop and not the
        // function lets the drawing caches be released on this path too.
        if (!AddSnapshot(AnalysisImage(scenario, choice.frame), picture, scale, &snapshots, error)) {
            break;
        }
    }
    ReleaseDrawingCaches();
    return snapshots;
}

bool AddSnapshot(const RgbImage& analysis, const SnapshotPicture& picture, uint32_t scale,
                 std::vector<Snapshot>* snapshots, std::string* error)
{
    Snapshot snapshot{picture.frame, picture.caption,
                      EncodePng(DrawSnapshot(analysis, picture, scale), error)};
    // An empty PNG is how EncodePng's failure shows here.
    if (snapshot.png.empty()) {
        snapshots->clear();
        return false;
    }
    snapshots->push_back(std::move(snapshot));
    return true;
}

bool WriteSnapshotFiles(const std::string& folder, const std::vector<Snapshot>& snapshots, std::string* error)
{
    std::error_code made;
    // A folder that already exists is no error, and missing parents are made too. The error_code
    // overload reports a failure without throwing.
    std::filesystem::create_directories(folder, made);
    if (made) {
        *error = folder + ": " + made.message();
        return false;
    }
    for (const Snapshot& snapshot : snapshots) {
        const std::string file = (std::filesystem::path(folder) / SnapshotFileName(snapshot.frame)).string();
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(snapshot.png.data()),
                  static_cast<std::streamsize>(snapshot.png.size()));
        // Closed before the test, because buffered bytes may fail to reach the disk only when they
        // are flushed. Files written before a failure stay in the folder.
        out.close();
        if (!out) {
            *error = file + ": the PNG could not be written";
            return false;
        }
    }
    return true;
}

} // namespace KivNodeSim
