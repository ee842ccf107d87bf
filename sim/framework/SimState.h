#pragma once
// Scripted state of the stand-in framework shared by its parts (internal).
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "sim/framework/SimFramework.h"

namespace KivSim {

// NCS windows handed out and not yet given back: the samples of one query.
struct NcsData {
    std::vector<QvKiv::ChiFramework::ChiNCSSample> samples;
};

// Every field is guarded by mutex. Nothing calls out of the framework (into
// the node or a test's callable) while holding it.
struct SimState {
    std::mutex mutex;

    std::map<int32_t, bool> capability;
    std::vector<uint32_t> platformFrames;

    std::map<int32_t, bool> databaseAvailable;
    // Owned here; node proxies and tests hold further shares while they use one.
    std::map<int32_t, std::shared_ptr<SimDatabase>> databases;

    bool agencyAvailable     = true;
    bool clientCreationFails = false;
    std::map<uint32_t, int32_t> subscribeResults;
    std::map<uint32_t, int32_t> unsubscribeResults;

    std::map<int32_t, QvKiv::ChiFramework::ExtStreamInfo> extStreamInfo;
    NcsScript ncsScript;
    std::map<uint32_t, std::vector<QvKiv::ChiFramework::ChiNCSSample>> ncsSamples;
    NcsRecord ncsLog;
    uint64_t nextNcsHandle = 0x5000;
    std::map<uint64_t, uint32_t> ncsServices; // service handle -> camera id
    std::map<const void*, std::unique_ptr<NcsData>> ncsData;

    SimFramework::VendorTagLocator locator;
    bool contextEntryAvailable = true;
    bool metadataOpsAvailable  = true;
    std::vector<std::pair<std::string, std::string>> vendorTagQueries;
    std::map<std::pair<void*, uint32_t>, std::vector<uint8_t>> handleMetadata;

    std::vector<Kiv::PreviewFrame> previewFrames;
    // Owned by the preview manager until the next dissolve replaces it.
    std::shared_ptr<Kiv::PreviewFrame> currentPreviewFrame;

    std::map<uint32_t, bool> initBridgeResults;
    std::map<uint32_t, bool> startBridgeResults;
    std::map<uint32_t, TransformScript> transformScripts;

    // Back to the documented defaults.
    void ResetLocked();
};

SimState& State();

// Parts with state of their own forget what belongs to objects that are gone.
void ResetEventRecords();
void ResetBridgeRecords();

} // namespace KivSim
