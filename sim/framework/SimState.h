#pragma once
// Scripted state of the stand-in framework shared by its parts (internal).
#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "platform/KivThreadSafety.h"
#include "sim/framework/SimFramework.h"

namespace KivSim {

// NCS windows handed out and not yet given back: the samples of one query.
struct NcsData {
    std::vector<QvKiv::ChiFramework::ChiNCSSample> samples;
};

// Every field is guarded by mutex. Nothing calls out of the framework (into
// the node or a test's callable) while holding it.
struct SimState {
    KivMutex mutex;

    std::map<int32_t, bool> capability KIV_GUARDED_BY(mutex);
    std::vector<uint32_t> platformFrames KIV_GUARDED_BY(mutex);

    std::map<int32_t, bool> databaseAvailable KIV_GUARDED_BY(mutex);
    // Owned here; node proxies and tests hold further shares while they use one.
    std::map<int32_t, std::shared_ptr<SimDatabase>> databases KIV_GUARDED_BY(mutex);

    bool agencyAvailable KIV_GUARDED_BY(mutex)     = true;
    bool clientCreationFails KIV_GUARDED_BY(mutex) = false;
    std::map<uint32_t, int32_t> subscribeResults KIV_GUARDED_BY(mutex);
    std::map<uint32_t, int32_t> unsubscribeResults KIV_GUARDED_BY(mutex);

    std::map<int32_t, QvKiv::ChiFramework::ExtStreamInfo> extStreamInfo KIV_GUARDED_BY(mutex);
    NcsScript ncsScript KIV_GUARDED_BY(mutex);
    std::map<uint32_t, std::vector<QvKiv::ChiFramework::ChiNCSSample>> ncsSamples KIV_GUARDED_BY(mutex);
    NcsRecord ncsLog KIV_GUARDED_BY(mutex);
    uint64_t nextNcsHandle KIV_GUARDED_BY(mutex) = 0x5000;
    std::map<uint64_t, uint32_t> ncsServices KIV_GUARDED_BY(mutex); // service handle -> camera id
    std::map<const void*, std::unique_ptr<NcsData>> ncsData KIV_GUARDED_BY(mutex);

    SimFramework::VendorTagLocator locator KIV_GUARDED_BY(mutex);
    bool contextEntryAvailable KIV_GUARDED_BY(mutex) = true;
    bool metadataOpsAvailable KIV_GUARDED_BY(mutex)  = true;
    std::vector<std::pair<std::string, std::string>> vendorTagQueries KIV_GUARDED_BY(mutex);
    std::map<std::pair<void*, uint32_t>, std::vector<uint8_t>> handleMetadata KIV_GUARDED_BY(mutex);

    std::vector<Kiv::PreviewFrame> previewFrames KIV_GUARDED_BY(mutex);
    // Owned by the preview manager until the next dissolve replaces it.
    std::shared_ptr<Kiv::PreviewFrame> currentPreviewFrame KIV_GUARDED_BY(mutex);

    std::map<uint32_t, bool> initBridgeResults KIV_GUARDED_BY(mutex);
    std::map<uint32_t, bool> startBridgeResults KIV_GUARDED_BY(mutex);
    std::map<uint32_t, TransformScript> transformScripts KIV_GUARDED_BY(mutex);
    std::map<uint32_t, TransformHook> transformHooks KIV_GUARDED_BY(mutex);

    // Back to the documented defaults.
    void ResetLocked() KIV_REQUIRES(mutex);
};

SimState& State();

// Parts with state of their own forget what belongs to objects that are gone.
void ResetEventRecords();
void ResetBridgeRecords();
// Every bridge, live or gone, forgets its calls and keeps its state and counts.
void ClearBridgeCalls();

// Records of bridges and event clients that are gone are kept for the newest
// few only: tests read what the last destroyed node left behind, and a long
// run (a fuzzer creating and destroying nodes for hours) stays flat. Called
// with the lock that guards the records held.
constexpr size_t kDeadRecordsKept = 16;

template <typename Record> void TrimDeadRecords(std::vector<std::shared_ptr<Record>>& records)
{
    size_t dead = 0;
    for (const auto& record : records) {
        dead += record->alive ? 0 : 1;
    }
    for (auto it = records.begin(); it != records.end() && dead > kDeadRecordsKept;) {
        if (!(*it)->alive) {
            it = records.erase(it);
            --dead;
        } else {
            ++it;
        }
    }
}

template <typename T> void PruneExpired(std::vector<std::weak_ptr<T>>& objects)
{
    objects.erase(std::remove_if(objects.begin(), objects.end(),
                                 [](const std::weak_ptr<T>& object) { return object.expired(); }),
                  objects.end());
}

} // namespace KivSim
