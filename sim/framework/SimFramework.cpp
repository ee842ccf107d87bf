/*
 * Holds the one shared state block of the simulated framework and the control calls that change it
 * or copy it out. A setter stores its value under the state mutex, and the NCS service and proxy
 * code look it up when the node calls in, so a new setting affects later calls and not answers
 * already given. Readers return copies, except for the per-camera database, which is shared. Where
 * a replaced value could run foreign destructors, it is moved into a local that outlives the lock.
 * Reset combines this state with the event and bridge records kept elsewhere.
 */
#include "sim/framework/SimFramework.h"

#include "sim/framework/SimState.h"

namespace KivSim {

SimState& State()
{
    // Never destroyed: framework threads and the node's static teardown may
    // still ask for it while the process exits.
    static SimState* state = new SimState();
    // C++ initialises a function-local static once even when several threads arrive together, so
    // the first caller needs no lock of its own.
    return *state;
}

// The caller must hold the state mutex. The service map, the open windows and nextNcsHandle are
// deliberately left alone: restarting the handle counter could give a new service the number of
// one still registered and overwrite its entry.
void SimState::ResetLocked()
{
    capability.clear();
    platformFrames.clear();
    databaseAvailable.clear();
    // Drops only the framework's shares. A holder of an old store keeps it, but the next lookup
    // for that camera creates a different, empty one.
    databases.clear();
    agencyAvailable     = true;
    clientCreationFails = false;
    subscribeResults.clear();
    unsubscribeResults.clear();
    extStreamInfo.clear();
    ncsScript = NcsScript{};
    ncsSamples.clear();
    // Services and windows still out stay valid for their holders; only the log restarts.
    ncsLog                    = NcsRecord{};
    // The gauges are recounted from the live maps because the log was just zeroed. With two
    // windows still out, the log restarts at puts 0 and outstandingData 2, and the next put makes
    // them 1 and 1.
    ncsLog.outstandingData    = static_cast<uint32_t>(ncsData.size());
    ncsLog.registeredServices = static_cast<uint32_t>(ncsServices.size());
    locator                   = nullptr;
    contextEntryAvailable     = true;
    metadataOpsAvailable      = true;
    vendorTagQueries.clear();
    handleMetadata.clear();
    previewFrames.clear();
    currentPreviewFrame.reset();
    initBridgeResults.clear();
    startBridgeResults.clear();
    transformScripts.clear();
}

void SimFramework::Reset()
{
    SimState& state = State();
    // These locals are declared outside the locked block, so what they take over is destroyed when
    // the function returns, after the mutex is free.
    SimFramework::VendorTagLocator oldLocator;
    std::shared_ptr<Kiv::PreviewFrame> oldPreview;
    std::map<uint32_t, TransformScript> oldScripts;
    {
        std::lock_guard<std::mutex> lock(state.mutex);
        // Scripted callables may hold shares of the test's objects; release them unlocked.
        oldLocator = std::move(state.locator);
        oldPreview = std::move(state.currentPreviewFrame);
        oldScripts = std::move(state.transformScripts);
        state.ResetLocked();
    }
    // Runs after the block above has released the state mutex, so these resets are not nested
    // inside it.
    ResetEventRecords();
    ResetBridgeRecords();
}

void SimFramework::SetKivCapabilitySupported(int32_t cameraId, bool supported)
{
    std::lock_guard<std::mutex> lock(State().mutex);
    State().capability[cameraId] = supported;
}

std::vector<uint32_t> SimFramework::PlatformFrameNumbers()
{
    std::lock_guard<std::mutex> lock(State().mutex);
    return State().platformFrames;
}

void SimFramework::SetDatabaseAvailable(int32_t cameraId, bool available)
{
    std::lock_guard<std::mutex> lock(State().mutex);
    State().databaseAvailable[cameraId] = available;
}

std::shared_ptr<SimDatabase> SimFramework::Database(int32_t cameraId)
{
    std::lock_guard<std::mutex> lock(State().mutex);
    // Indexing inserts an empty pointer for a new camera, which the next lines fill. Doing both
    // under one lock means two threads asking for the same camera get the same store.
    std::shared_ptr<SimDatabase>& database = State().databases[cameraId];
    if (!database) {
        database = std::make_shared<SimDatabase>();
    }
    return database;
}

void SimFramework::SetEventAgencyAvailable(bool available)
{
    std::lock_guard<std::mutex> lock(State().mutex);
    State().agencyAvailable = available;
}

void SimFramework::SetEventClientCreationFails(bool fails)
{
    std::lock_guard<std::mutex> lock(State().mutex);
    State().clientCreationFails = fails;
}

void SimFramework::SetSubscribeResult(uint32_t eventId, int32_t result)
{
    std::lock_guard<std::mutex> lock(State().mutex);
    State().subscribeResults[eventId] = result;
}

void SimFramework::SetUnsubscribeResult(uint32_t eventId, int32_t result)
{
    std::lock_guard<std::mutex> lock(State().mutex);
    State().unsubscribeResults[eventId] = result;
}

std::shared_ptr<Kiv::IEvent> SimFramework::MakeMetaEvent(uint32_t eventId, ZqCamera::EventMeta meta)
{
    return std::make_shared<Kiv::MetaEvent>(eventId, std::move(meta));
}

void SimFramework::SetExtStreamInfo(int32_t cameraId, const QvKiv::ChiFramework::ExtStreamInfo& info)
{
    std::lock_guard<std::mutex> lock(State().mutex);
    State().extStreamInfo[cameraId] = info;
}

void SimFramework::ClearExtStreamInfo(int32_t cameraId)
{
    std::lock_guard<std::mutex> lock(State().mutex);
    // After this the camera is answered like one that was never given stream information; erasing
    // an absent id does nothing.
    State().extStreamInfo.erase(cameraId);
}

void SimFramework::SetNcsScript(const NcsScript& script)
{
    std::lock_guard<std::mutex> lock(State().mutex);
    // Replaces the whole script. opsAvailable matters only when a function table is filled, while
    // the other fields are read on each service call, so they also affect services already
    // registered.
    State().ncsScript = script;
}

void SimFramework::SetNcsSamples(uint32_t cameraId, std::vector<QvKiv::ChiFramework::ChiNCSSample> samples)
{
    std::lock_guard<std::mutex> lock(State().mutex);
    // Replaces the camera's whole list. Windows already handed out hold their own copies and do
    // not change.
    State().ncsSamples[cameraId] = std::move(samples);
}

NcsRecord SimFramework::NcsLog()
{
    std::lock_guard<std::mutex> lock(State().mutex);
    return State().ncsLog;
}

void SimFramework::SetVendorTagLocator(VendorTagLocator locator)
{
    // Declared before the lock so that it is destroyed after it: locals die in reverse order, and
    // the old callable may release captured objects whose destructors come back into this API.
    VendorTagLocator previous;
    std::lock_guard<std::mutex> lock(State().mutex);
    previous        = std::move(State().locator);
    State().locator = std::move(locator);
}

void SimFramework::SetChiContextEntryAvailable(bool available)
{
    std::lock_guard<std::mutex> lock(State().mutex);
    State().contextEntryAvailable = available;
}

void SimFramework::SetMetadataOpsProviderAvailable(bool available)
{
    std::lock_guard<std::mutex> lock(State().mutex);
    State().metadataOpsAvailable = available;
}

std::vector<std::pair<std::string, std::string>> SimFramework::VendorTagQueries()
{
    std::lock_guard<std::mutex> lock(State().mutex);
    return State().vendorTagQueries;
}

void SimFramework::SetHandleMetadata(void* handle, uint32_t tag, std::vector<uint8_t> value)
{
    std::lock_guard<std::mutex> lock(State().mutex);
    // The key is the handle's address together with the tag, so one tag can have different bytes
    // per handle. The pointer is only stored here, not dereferenced.
    State().handleMetadata[{handle, tag}] = std::move(value);
}

void SimFramework::ClearHandleMetadata()
{
    std::lock_guard<std::mutex> lock(State().mutex);
    State().handleMetadata.clear();
}

std::vector<Kiv::PreviewFrame> SimFramework::PreviewFrames()
{
    std::lock_guard<std::mutex> lock(State().mutex);
    return State().previewFrames;
}

void SimFramework::ClearPreviewFrames()
{
    // Both locals precede the lock, so the swapped-out frames are released once the mutex is free.
    std::vector<Kiv::PreviewFrame> frames;
    std::shared_ptr<Kiv::PreviewFrame> current;
    std::lock_guard<std::mutex> lock(State().mutex);
    frames.swap(State().previewFrames);
    current.swap(State().currentPreviewFrame);
}

void SimFramework::SetInitBridgeResult(uint32_t instanceId, bool ok)
{
    std::lock_guard<std::mutex> lock(State().mutex);
    State().initBridgeResults[instanceId] = ok;
}

void SimFramework::SetStartBridgeResult(uint32_t instanceId, bool ok)
{
    std::lock_guard<std::mutex> lock(State().mutex);
    State().startBridgeResults[instanceId] = ok;
}

void SimFramework::SetTransformScript(uint32_t instanceId, TransformScript script)
{
    TransformScript previous;
    std::lock_guard<std::mutex> lock(State().mutex);
    // Indexing creates a default script when the instance has none, so the first call moves out an
    // empty one. The old script's action is destroyed after the lock, as with the locator.
    previous                             = std::move(State().transformScripts[instanceId]);
    State().transformScripts[instanceId] = std::move(script);
}

} // namespace KivSim
