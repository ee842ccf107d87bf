#include "sim/framework/SimFramework.h"

#include "sim/framework/SimState.h"
#include "sim/framework/SimWaitPoints.h"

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

void SimState::ResetLocked()
{
    capability.clear();
    platformFrames.clear();
    databaseAvailable.clear();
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
    transformHooks.clear();
}

void SimFramework::Reset()
{
    SimState& state = State();
    SimFramework::VendorTagLocator oldLocator;
    std::shared_ptr<Kiv::PreviewFrame> oldPreview;
    std::map<uint32_t, TransformScript> oldScripts;
    std::map<uint32_t, TransformHook> oldHooks;
    {
        KivLock lock(state.mutex);
        // Scripted callables may hold shares of the test's objects; release them unlocked.
        oldLocator = std::move(state.locator);
        oldPreview = std::move(state.currentPreviewFrame);
        oldScripts = std::move(state.transformScripts);
        oldHooks   = std::move(state.transformHooks);
        state.ResetLocked();
    }
    ResetEventRecords();
    ResetBridgeRecords();
    SimWaitPoints::Clear();
}

void SimFramework::ClearRecords()
{
    SimState& state = State();
    std::vector<std::shared_ptr<SimDatabase>> databases;
    {
        KivLock lock(state.mutex);
        state.platformFrames.clear();
        state.vendorTagQueries.clear();
        state.previewFrames.clear();
        NcsRecord& ncs = state.ncsLog;
        ncs.registeredCameras.clear();
        ncs.sensorTypes.clear();
        ncs.windows.clear();
        ncs.windowCounts.clear();
        ncs.sampleReads.clear();
        ncs.unregistered.clear();
        for (const auto& entry : state.databases) {
            databases.push_back(entry.second);
        }
    }
    // Each database locks itself; not under the state's mutex.
    for (const auto& database : databases) {
        database->ClearWrites();
    }
    ClearBridgeCalls();
}

void SimFramework::SetKivCapabilitySupported(int32_t cameraId, bool supported)
{
    KivLock lock(State().mutex);
    State().capability[cameraId] = supported;
}

std::vector<uint32_t> SimFramework::PlatformFrameNumbers()
{
    KivLock lock(State().mutex);
    return State().platformFrames;
}

void SimFramework::SetDatabaseAvailable(int32_t cameraId, bool available)
{
    KivLock lock(State().mutex);
    State().databaseAvailable[cameraId] = available;
}

std::shared_ptr<SimDatabase> SimFramework::Database(int32_t cameraId)
{
    KivLock lock(State().mutex);
    std::shared_ptr<SimDatabase>& database = State().databases[cameraId];
    if (!database) {
        database = std::make_shared<SimDatabase>();
    }
    return database;
}

void SimFramework::SetEventAgencyAvailable(bool available)
{
    KivLock lock(State().mutex);
    State().agencyAvailable = available;
}

void SimFramework::SetEventClientCreationFails(bool fails)
{
    KivLock lock(State().mutex);
    State().clientCreationFails = fails;
}

void SimFramework::SetSubscribeResult(uint32_t eventId, int32_t result)
{
    KivLock lock(State().mutex);
    State().subscribeResults[eventId] = result;
}

void SimFramework::SetUnsubscribeResult(uint32_t eventId, int32_t result)
{
    KivLock lock(State().mutex);
    State().unsubscribeResults[eventId] = result;
}

std::shared_ptr<Kiv::IEvent> SimFramework::MakeMetaEvent(uint32_t eventId, ZqCamera::EventMeta meta)
{
    return std::make_shared<Kiv::MetaEvent>(eventId, std::move(meta));
}

void SimFramework::SetExtStreamInfo(int32_t cameraId, const QvKiv::ChiFramework::ExtStreamInfo& info)
{
    KivLock lock(State().mutex);
    State().extStreamInfo[cameraId] = info;
}

void SimFramework::ClearExtStreamInfo(int32_t cameraId)
{
    KivLock lock(State().mutex);
    State().extStreamInfo.erase(cameraId);
}

void SimFramework::SetNcsScript(const NcsScript& script)
{
    KivLock lock(State().mutex);
    State().ncsScript = script;
}

void SimFramework::SetNcsSamples(uint32_t cameraId, std::vector<QvKiv::ChiFramework::ChiNCSSample> samples)
{
    KivLock lock(State().mutex);
    State().ncsSamples[cameraId] = std::move(samples);
}

NcsRecord SimFramework::NcsLog()
{
    KivLock lock(State().mutex);
    return State().ncsLog;
}

void SimFramework::SetVendorTagLocator(VendorTagLocator locator)
{
    VendorTagLocator previous;
    KivLock lock(State().mutex);
    previous        = std::move(State().locator);
    State().locator = std::move(locator);
}

void SimFramework::SetChiContextEntryAvailable(bool available)
{
    KivLock lock(State().mutex);
    State().contextEntryAvailable = available;
}

void SimFramework::SetMetadataOpsProviderAvailable(bool available)
{
    KivLock lock(State().mutex);
    State().metadataOpsAvailable = available;
}

std::vector<std::pair<std::string, std::string>> SimFramework::VendorTagQueries()
{
    KivLock lock(State().mutex);
    return State().vendorTagQueries;
}

void SimFramework::SetHandleMetadata(void* handle, uint32_t tag, std::vector<uint8_t> value)
{
    KivLock lock(State().mutex);
    State().handleMetadata[{handle, tag}] = std::move(value);
}

void SimFramework::ClearHandleMetadata()
{
    KivLock lock(State().mutex);
    State().handleMetadata.clear();
}

std::vector<Kiv::PreviewFrame> SimFramework::PreviewFrames()
{
    KivLock lock(State().mutex);
    return State().previewFrames;
}

void SimFramework::ClearPreviewFrames()
{
    std::vector<Kiv::PreviewFrame> frames;
    std::shared_ptr<Kiv::PreviewFrame> current;
    KivLock lock(State().mutex);
    frames.swap(State().previewFrames);
    current.swap(State().currentPreviewFrame);
}

void SimFramework::SetInitBridgeResult(uint32_t instanceId, bool ok)
{
    KivLock lock(State().mutex);
    State().initBridgeResults[instanceId] = ok;
}

void SimFramework::SetStartBridgeResult(uint32_t instanceId, bool ok)
{
    KivLock lock(State().mutex);
    State().startBridgeResults[instanceId] = ok;
}

void SimFramework::SetTransformScript(uint32_t instanceId, TransformScript script)
{
    TransformScript previous;
    KivLock lock(State().mutex);
    previous                             = std::move(State().transformScripts[instanceId]);
    State().transformScripts[instanceId] = std::move(script);
}

void SimFramework::SetTransformHook(uint32_t instanceId, TransformHook hook)
{
    TransformHook previous;
    KivLock lock(State().mutex);
    if (hook) {
        previous                           = std::move(State().transformHooks[instanceId]);
        State().transformHooks[instanceId] = std::move(hook);
    } else {
        auto it = State().transformHooks.find(instanceId);
        if (it != State().transformHooks.end()) {
            previous = std::move(it->second);
            State().transformHooks.erase(it);
        }
    }
}

} // namespace KivSim
