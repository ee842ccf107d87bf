// The platform's non-camera-sensor service as the extension module offers
// it: services registered per camera, windows of scripted OIS samples.
#include <cstring>

#include "sim/framework/SimCallClock.h"
#include "sim/framework/SimChiContext.h"
#include "sim/framework/SimState.h"
#include "sim/framework/SimTimeline.h"

namespace KivSim {
namespace {

using QvKiv::ChiFramework::ChiNCSQuery;
using QvKiv::ChiFramework::ChiNCSQuerySample;
using QvKiv::ChiFramework::ChiNCSQueryWindow;
using QvKiv::ChiFramework::ChiNCSService;

// Logs the attempt before any check, so a null service or a scripted failure still shows in
// ncsLog. Only a success writes service->handle and adds an entry to ncsServices.
int32_t RegisterService(ChiNCSService* service, uint32_t cameraId)
{
    KIVSIM_TIMED_CALL();
    KIVSIM_NOTE_FRAMEWORK("framework.ncs.Register camera=%u", cameraId);
    SimState& state = State();
    SimLock lock(state.mutex);
    state.ncsLog.registeredCameras.push_back(cameraId);
    // One push per attempt, with 0 for a null service, keeps sensorTypes index for index with
    // registeredCameras.
    state.ncsLog.sensorTypes.push_back(service != nullptr ? service->sensorType : 0);
    if (service == nullptr) {
        return -1;
    }
    if (state.ncsScript.registerResult != 0) {
        return state.ncsScript.registerResult;
    }
    // The counter only moves up here, so unregistering a service does not free its handle for the
    // next one: after 0x5000 comes 0x5001.
    service->handle                    = state.nextNcsHandle++;
    state.ncsServices[service->handle] = cameraId;
    state.ncsLog.registeredServices    = static_cast<uint32_t>(state.ncsServices.size());
    return 0;
}

// Builds one window and returns the address of its NcsData as the handle. Null means failure; a
// valid window without samples still gets a handle, with *count at 0, and stays in ncsData until
// PutData takes it out.
void* QueryWindow(SimState& state, ChiNCSService* service, ChiNCSQuery* query, uint32_t* count)
    KIV_REQUIRES(state.mutex)
{
    if (query->pWindow == nullptr || count == nullptr) {
        return nullptr;
    }
    *count               = 0;
    const uint64_t start = query->pWindow->startTime;
    const uint64_t end   = query->pWindow->endTime;
    // Both paths below push to windowCounts once, so the two lists stay aligned. Queries refused
    // above appear in neither.
    state.ncsLog.windows.emplace_back(start, end);
    auto registered = state.ncsServices.find(service->handle);
    // The record's size names its version; a service reads no record it does not know.
    const bool knownRecord = query->pWindow->size == sizeof(QvKiv::ChiFramework::ChiNCSWindowRequest);
    if (registered == state.ncsServices.end() || !knownRecord || state.ncsScript.nullWindowHandle) {
        state.ncsLog.windowCounts.push_back(0);
        return nullptr;
    }
    auto data = std::make_unique<NcsData>();
    // Both ends are included: for a window from 100 to 200, samples at 100, 150, 200 and 201 give
    // a count of 3. A start later than the end matches nothing. The [] adds an empty list for a
    // camera that has no samples yet.
    for (const auto& sample : state.ncsSamples[registered->second]) {
        if (sample.timestamp >= start && sample.timestamp <= end) {
            data->samples.push_back(sample);
        }
    }
    *count = static_cast<uint32_t>(data->samples.size());
    state.ncsLog.windowCounts.push_back(*count);
    // Taken before the move, which leaves data empty. The address does not change as ownership
    // passes into the map, so it serves as both key and handle.
    void* handle = data.get();
    state.ncsData.emplace(handle, std::move(data));
    state.ncsLog.outstandingData = static_cast<uint32_t>(state.ncsData.size());
    return handle;
}

// The query type decides what service->handle means: a registered service for a window query, a
// window's data handle for a sample query. The mutex is taken here because QueryWindow needs it
// held.
void* GetData(ChiNCSService* service, ChiNCSQuery* query, uint32_t* count)
{
    KIVSIM_TIMED_CALL();
    KIVSIM_NOTE_FRAMEWORK("framework.ncs.GetData type=%u", query != nullptr ? query->type : 0u);
    if (service == nullptr || query == nullptr) {
        return nullptr;
    }
    SimState& state = State();
    SimLock lock(state.mutex);
    if (query->type == ChiNCSQueryWindow) {
        return QueryWindow(state, service, query, count);
    }
    if (query->type != ChiNCSQuerySample) {
        return nullptr;
    }
    // Logged before the lookup, so reads that end in null are recorded too.
    state.ncsLog.sampleReads.push_back(query->sampleIndex);
    // The sample query names the window's data handle in the service's place;
    // the handle is only a key here, never dereferenced.
    // NOLINTNEXTLINE(performance-no-int-to-ptr)
    auto data = state.ncsData.find(reinterpret_cast<const void*>(static_cast<uintptr_t>(service->handle)));
    // An index can be read only inside the window: with 3 samples, 0 to 2 are found and 3 gives
    // null. Indexes in missingSamples give null even when the sample is there.
    if (data == state.ncsData.end() || query->sampleIndex >= data->second->samples.size() ||
        state.ncsScript.missingSamples.count(query->sampleIndex) != 0) {
        return nullptr;
    }
    // Owned by the window's data until it is given back.
    return &data->second->samples[query->sampleIndex];
}

int32_t PutData(ChiNCSService* /*service*/, void* dataHandle)
{
    KIVSIM_TIMED_CALL();
    KIVSIM_NOTE_FRAMEWORK("framework.ncs.PutData");
    // Declared before the lock and so destroyed after it: the samples are freed once the mutex is
    // released.
    std::unique_ptr<NcsData> released;
    SimState& state = State();
    SimLock lock(state.mutex);
    auto data = state.ncsData.find(dataHandle);
    if (data == state.ncsData.end()) {
        return -1;
    }
    released = std::move(data->second);
    state.ncsData.erase(data);
    ++state.ncsLog.puts;
    state.ncsLog.outstandingData = static_cast<uint32_t>(state.ncsData.size());
    return 0;
}

// Erases the service before returning the scripted result, so a nonzero unregisterResult still
// leaves it unregistered. An unknown handle, or one erased before, gives -1. Windows in ncsData
// are not touched.
int32_t UnregisterService(uint64_t serviceHandle)
{
    KIVSIM_TIMED_CALL();
    KIVSIM_NOTE_FRAMEWORK("framework.ncs.Unregister");
    SimState& state = State();
    SimLock lock(state.mutex);
    state.ncsLog.unregistered.push_back(serviceHandle);
    if (state.ncsServices.erase(serviceHandle) == 0) {
        return -1;
    }
    state.ncsLog.registeredServices = static_cast<uint32_t>(state.ncsServices.size());
    return state.ncsScript.unregisterResult;
}

} // namespace

void SimFillNcsOps(QvKiv::ChiFramework::ChiNCSOps* ops)
{
    if (ops == nullptr) {
        return;
    }
    // Cleared first, so that with opsAvailable false the caller sees null entries instead of
    // whatever the table held before.
    std::memset(ops, 0, sizeof(*ops));
    SimLock lock(State().mutex);
    if (!State().ncsScript.opsAvailable) {
        return;
    }
    ops->pNcsRegisterService   = RegisterService;
    ops->pNcsGetData           = GetData;
    ops->pNcsPutData           = PutData;
    ops->pNcsUnregisterService = UnregisterService;
}

} // namespace KivSim
