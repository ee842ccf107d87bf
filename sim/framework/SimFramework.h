#pragma once
// Control API of the stand-in imaging framework and camera-buffer library
// (libkivfw-sim.so). Tests and the kivnode-sim tool script the framework
// here and read back what the node did to it; the node itself only sees the
// contract in platform/kiv.
//
// Every function is static and thread-safe. Reset() restores the defaults
// below and forgets the records of destroyed bridges and event clients
// (live ones keep working and keep their records). Between resets only the
// newest 16 records of destroyed bridges and of destroyed event clients are
// kept, so that a long run does not grow.
// ClearRecords() forgets what was recorded so far (bridge calls, database
// writes, platform frame numbers, preview frames, vendor-tag queries, the
// NCS log's lists) and keeps every state and script, so that a long session
// with live nodes stays flat as well.
//
// Defaults: every camera is supported by the framework and has a database;
// the event agency exists and creates clients; subscriptions answer 0; no
// camera has extension stream information; the NCS service is present and
// registers, with no samples; the CHI context entry and the metadata
// operations provider exist, but answer no vendor tag until a locator is
// installed; InitBridge and StartBridge succeed; TransformFrame takes the
// frame, does nothing else and returns the input frame at once through the
// processed-frame callback.
//
// Capability and platform layer
//   SetKivCapabilitySupported(cameraId, supported)
//   PlatformFrameNumbers()           frame numbers given to UpdateCameraFrameInfo, in order
// Databases (one per camera id, created on first use)
//   SetDatabaseAvailable(cameraId, available)   false: GetDatabaseProxy answers null
//   Database(cameraId)               the camera's store (read what the node wrote, or preset values)
// Events
//   SetEventAgencyAvailable(bool), SetEventClientCreationFails(bool)
//   SetSubscribeResult(eventId, rc), SetUnsubscribeResult(eventId, rc)
//                                    a list answers the first non-zero rc of its ids and then
//                                    changes nothing; 0 (default) subscribes / unsubscribes
//   EventClients()                   every client created (name, calls, subscriptions)
//   DeliverEvent(event)              delivers on the framework's event thread to every client
//                                    subscribed to the event id and waits; answers the results
//   PostEvent(event), WaitEventsDelivered()   the same without waiting; waits for every thread
//   DeliverEventOn(thread, event), PostEventOn(thread, event)
//                                    the same on one of kEventThreads framework threads (modulo);
//                                    thread 0 is the one DeliverEvent uses. Each thread keeps the
//                                    order of its events; different threads deliver concurrently
//   MakeMetaEvent(eventId, meta)     a metadata event as the framework makes them
// Extension module and NCS OIS service
//   SetExtStreamInfo(cameraId, info), ClearExtStreamInfo(cameraId)
//   SetNcsScript(script), SetNcsSamples(cameraId, samples), NcsLog()
// CHI context entry and frame metadata operations
//   SetVendorTagLocator(locator)     answers vendor-tag location queries (e.g. wired to the
//                                    stand-in host's LocateVendorTag); empty: not found
//   SetChiContextEntryAvailable(bool), SetMetadataOpsProviderAvailable(bool)
//   VendorTagQueries()               every (section, tag) asked, in order
//   SetHandleMetadata(handle, tag, bytes), ClearHandleMetadata()
//                                    values the get-metadata-by-handle operation answers
// Preview frames
//   PreviewFrames(), ClearPreviewFrames()   copies of every preview frame the manager got
// Bridges (NodeAdapter)
//   SetInitBridgeResult(instanceId, ok), SetStartBridgeResult(instanceId, ok)
//   SetTransformScript(instanceId, script)  what TransformFrame does for that instance
//   SetTransformHook(instanceId, hook)      hook(context) runs on the bridge's transform thread for
//                                    every frame the instance's bridges take, after the scripted
//                                    processing time, hold and buffer-supply call and before the
//                                    script's action: the frame handed over (context.input: buffers,
//                                    attributes, OIS samples, crop region, metadata record) and the
//                                    output frame the node supplied (context.output, if asked for).
//                                    The hook may read and write both frames' buffers; it must not
//                                    call back into the bridge. An empty hook removes it.
//   SimLatch                         a gate a scripted transform (TransformScript::hold) or frame
//                                    return (TransformScript::holdReturn) waits at until opened
//   Bridges(), Bridges(instanceId)          state and recorded calls, oldest bridge first
//   RequestOutput(instanceId)        calls the buffer-supply callback of the newest live bridge
//                                    of the instance on a framework thread and answers its frame
//   ReturnFrame(instanceId, frame)   calls its processed-frame callback on a framework thread
//                                    and waits; false when there is no such bridge or callback
//   WaitBridgesIdle()                returns when every live bridge has delivered what is due
// Timeline (SimTimeline.h)
//   SimTimeline::Start/Stop/Entries  every host call, framework call and node log line, in order
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/KivThreadSafety.h"
#include "platform/kiv/DatabaseProxy.h"
#include "platform/kiv/Event.h"
#include "platform/kiv/NodeAdapter.h"
#include "platform/kiv/PreviewFrame.h"
#include "platform/kiv/QvExtensionModule.h"

namespace KivSim {

// The per-camera database: the node's view is QvKiv::IDatabaseProxy; tests
// also read typed values back and preset values. Thread-safe; m_mutex
// guards m_values and m_writes.
class SimDatabase : public QvKiv::IDatabaseProxy {
public:
    enum class Kind { Int32, Uint32, Dimension, Bytes };
    struct Write {
        uint32_t key;
        Kind kind;
        std::vector<uint8_t> bytes;
    };

    bool SetInt32(uint32_t key, int32_t value) override;
    bool SetUint32(uint32_t key, uint32_t value) override;
    bool SetDimension(uint32_t key, const uint32_t* widthHeight) override;
    bool GetByte(uint32_t key, uint8_t* value) override;

    // Presets a value without recording it as a write.
    void SetBytes(uint32_t key, std::vector<uint8_t> bytes);
    void SetByteValue(uint32_t key, uint8_t value) { SetBytes(key, {value}); }
    void Erase(uint32_t key);

    bool Has(uint32_t key) const;
    std::optional<std::vector<uint8_t>> Bytes(uint32_t key) const;
    std::optional<uint32_t> Uint32(uint32_t key) const; // the first four bytes
    std::optional<int32_t> Int32(uint32_t key) const;
    std::optional<std::pair<uint32_t, uint32_t>> Dimension(uint32_t key) const;
    std::vector<Write> Writes() const; // every write of the node, in order
    void Clear();                      // values and writes
    void ClearWrites();                // writes only; the values stay

private:
    bool Store(uint32_t key, Kind kind, const void* data, size_t size);

    mutable KivMutex m_mutex;
    std::map<uint32_t, std::vector<uint8_t>> m_values KIV_GUARDED_BY(m_mutex);
    std::vector<Write> m_writes KIV_GUARDED_BY(m_mutex);
};

// Records and scripts below are plain values: copies handed out by the
// control API, owned by the caller.
struct EventClientRecord {
    uint64_t clientId = 0;
    std::string name;
    bool alive       = false;
    bool hasCallback = false;
    std::vector<std::vector<uint32_t>> subscribeCalls;
    std::vector<int32_t> subscribeResults;
    std::vector<std::vector<uint32_t>> unsubscribeCalls;
    std::vector<int32_t> unsubscribeResults;
    std::set<uint32_t> subscribed;
    uint32_t eventsDelivered = 0;
};

struct EventDelivery {
    uint32_t receivers = 0;       // clients whose callback was called
    std::vector<int32_t> results; // their answers, in client creation order
    std::thread::id thread;       // the framework thread that delivered
};

struct NcsScript {
    bool opsAvailable      = true;     // false: GetNcsOps fills a table of nulls
    int32_t registerResult = 0;        // non-zero: registration fails, no handle
    bool nullWindowHandle  = false;    // the window query answers no data (as it always does for a
                                       // window request whose size field is not 40)
    std::set<uint32_t> missingSamples; // sample indices the service answers with null
    int32_t unregisterResult = 0;      // non-zero: answered by unregister (service still ends)
};

struct NcsRecord {
    std::vector<uint32_t> registeredCameras;            // camera id of every register call
    std::vector<uint32_t> sensorTypes;                  // sensor type of every register call
    std::vector<std::pair<uint64_t, uint64_t>> windows; // start and end of every window query
    std::vector<uint32_t> windowCounts;                 // samples answered per window query
    std::vector<uint32_t> sampleReads;                  // every sample index asked for
    uint32_t puts = 0;
    std::vector<uint64_t> unregistered; // handles given to unregister
    uint32_t outstandingData    = 0;    // window answers not given back
    uint32_t registeredServices = 0;    // services not unregistered
};

// A gate that framework threads wait at until a test opens it: lets a test
// hold a transform or a frame return for exactly as long as it needs, with
// no sleeps. Thread-safe; m_mutex guards m_open and m_arrivals. Once open it
// stays open.
class SimLatch {
public:
    void Open()
    {
        {
            KivLock lock(m_mutex);
            m_open = true;
        }
        m_changed.notify_all();
    }
    bool IsOpen() const
    {
        KivLock lock(m_mutex);
        return m_open;
    }
    // The held side: counts the arrival and waits until the latch is open.
    void Wait()
    {
        KivLock lock(m_mutex);
        ++m_arrivals;
        m_changed.notify_all();
        while (!m_open) {
            m_changed.wait(lock.Native());
        }
    }
    // The test side: true once `count` threads have arrived at Wait; false
    // after `limit` (a guard against a hung test, not a timing).
    bool WaitArrived(uint32_t count = 1, std::chrono::milliseconds limit = std::chrono::seconds(30)) const
    {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        KivLock lock(m_mutex);
        while (m_arrivals < count) {
            if (m_changed.wait_until(lock.Native(), deadline) == std::cv_status::timeout) {
                return m_arrivals >= count;
            }
        }
        return true;
    }
    uint32_t Arrivals() const
    {
        KivLock lock(m_mutex);
        return m_arrivals;
    }

private:
    mutable KivMutex m_mutex;
    mutable std::condition_variable m_changed;
    bool m_open KIV_GUARDED_BY(m_mutex)         = false;
    uint32_t m_arrivals KIV_GUARDED_BY(m_mutex) = 0;
};

// What TransformFrame does for an instance. On the bridge's own thread, in
// this order, while the caller waits: spend processingTime; wait at hold;
// call the buffer-supply callback if requestOutput; fill the first buffer of
// the supplied frame with outputFill; run the instance's transform hook; run
// action. Then TransformFrame returns and, returnDelay later (on another
// framework thread, after waiting at holdReturn), the chosen frame is handed
// to the processed-frame callback, unless a Flush dropped it.
struct TransformContext {
    uint32_t instanceId = 0;
    std::shared_ptr<zq::ZqaIppFrame> input;
    std::shared_ptr<ZqCamera::Frame> output; // what the buffer-supply callback answered
    std::thread::id callerThread;            // the thread inside TransformFrame
};

struct TransformScript {
    enum class Return { Input, Output, None };
    std::chrono::microseconds processingTime{0};
    bool requestOutput = false;
    std::optional<uint8_t> outputFill;
    std::function<void(TransformContext&)> action;
    Return returnFrame = Return::Input;
    std::chrono::milliseconds returnDelay{0};
    std::shared_ptr<SimLatch> hold;       // shared with the test, which opens it
    std::shared_ptr<SimLatch> holdReturn; // the same for the frame's return
    bool refuse = false; // TransformFrame answers -1 and takes nothing, as a bridge that cannot
    // Runs on the thread inside TransformFrame once the bridge has taken the
    // frame, before the work starts: what only that thread can note (that it
    // exists, and later that it ended) is noted from here.
    std::function<void(uint32_t instanceId)> onCallerThread;
};

using TransformHook = std::function<void(const TransformContext&)>;

struct BridgeCall {
    enum class Op {
        RegisterGetBuffer,
        RegisterProcess,
        UnRegisterProcess,
        UnRegisterGetBuffer,
        Init,
        Uninit,
        Start,
        Stop,
        Flush,
        SetFrameInfo,
        Transform,
    };
    Op op;
    int64_t arg = 0;   // camera id (Init), stream type (UnRegisterGetBuffer), frame number
                       // (SetFrameInfo, Transform: the frame's getFrameNum)
    uint32_t arg2 = 0; // input count (SetFrameInfo)
    bool result   = true;
};

struct BridgeRecord {
    uint64_t bridgeId   = 0; // one per NodeAdapter object
    uint32_t instanceId = 0;
    int32_t cameraId    = -1;
    bool alive          = false;
    bool initialised    = false;
    bool started        = false;
    bool hasGetBufferCb = false;
    bool hasProcessCb   = false;
    std::vector<BridgeCall> calls;
    uint32_t transforms      = 0; // frames taken by TransformFrame
    uint32_t outputsSupplied = 0; // non-empty answers of the buffer-supply callback
    uint32_t framesReturned  = 0; // processed-frame callbacks made
    uint32_t framesDropped   = 0; // frames Flush kept from the processed-frame callback
};

class SimFramework {
public:
    static void Reset();
    static void ClearRecords();

    static void SetKivCapabilitySupported(int32_t cameraId, bool supported);
    static std::vector<uint32_t> PlatformFrameNumbers();

    static void SetDatabaseAvailable(int32_t cameraId, bool available);
    // The framework owns the store; the caller holds a share while it reads.
    static std::shared_ptr<SimDatabase> Database(int32_t cameraId);

    static void SetEventAgencyAvailable(bool available);
    static void SetEventClientCreationFails(bool fails);
    static void SetSubscribeResult(uint32_t eventId, int32_t result);
    static void SetUnsubscribeResult(uint32_t eventId, int32_t result);
    static std::vector<EventClientRecord> EventClients();
    static constexpr uint32_t kEventThreads = 4;
    static EventDelivery DeliverEvent(std::shared_ptr<Kiv::IEvent> event);
    static void PostEvent(std::shared_ptr<Kiv::IEvent> event);
    static EventDelivery DeliverEventOn(uint32_t thread, std::shared_ptr<Kiv::IEvent> event);
    static void PostEventOn(uint32_t thread, std::shared_ptr<Kiv::IEvent> event);
    static void WaitEventsDelivered();
    static std::shared_ptr<Kiv::IEvent> MakeMetaEvent(uint32_t eventId, ZqCamera::EventMeta meta);

    static void SetExtStreamInfo(int32_t cameraId, const QvKiv::ChiFramework::ExtStreamInfo& info);
    static void ClearExtStreamInfo(int32_t cameraId);
    static void SetNcsScript(const NcsScript& script);
    static void SetNcsSamples(uint32_t cameraId, std::vector<QvKiv::ChiFramework::ChiNCSSample> samples);
    static NcsRecord NcsLog();

    using VendorTagLocator = std::function<int32_t(const char* section, const char* tag, uint32_t* id)>;
    static void SetVendorTagLocator(VendorTagLocator locator);
    static void SetChiContextEntryAvailable(bool available);
    static void SetMetadataOpsProviderAvailable(bool available);
    static std::vector<std::pair<std::string, std::string>> VendorTagQueries();
    static void SetHandleMetadata(void* handle, uint32_t tag, std::vector<uint8_t> value);
    static void ClearHandleMetadata();

    static std::vector<Kiv::PreviewFrame> PreviewFrames();
    static void ClearPreviewFrames();

    static void SetInitBridgeResult(uint32_t instanceId, bool ok);
    static void SetStartBridgeResult(uint32_t instanceId, bool ok);
    static void SetTransformScript(uint32_t instanceId, TransformScript script);
    static void SetTransformHook(uint32_t instanceId, TransformHook hook);
    static std::vector<BridgeRecord> Bridges();
    static std::vector<BridgeRecord> Bridges(uint32_t instanceId);
    static std::shared_ptr<ZqCamera::Frame> RequestOutput(uint32_t instanceId);
    static bool ReturnFrame(uint32_t instanceId, std::shared_ptr<ZqCamera::Frame> frame);
    static void WaitBridgesIdle();
};

} // namespace KivSim
