#pragma once
// The framework's event agency and its clients (internal).
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/KivThreadSafety.h"
#include "platform/kiv/Event.h"
#include "sim/framework/SimCallbackSlot.h"
#include "sim/framework/SimFramework.h"
#include "sim/framework/SimWorker.h"

namespace KivSim {

class SimEventAgency;

// Thread-safe. Its record is guarded by the agency's mutex.
class SimEventClient : public Kiv::IEventClient {
public:
    SimEventClient(std::shared_ptr<SimEventAgency> agency, std::shared_ptr<EventClientRecord> record);
    // Withdraws the callback first, so no delivery outlives the client.
    ~SimEventClient() override;

    int32_t SubscribeEvents(const std::vector<uint32_t>& eventIds) override;
    int32_t UnsubscribeEvents(const std::vector<uint32_t>& eventIds) override;
    void SetEventCallback(Kiv::EventCallback callback) override;

    // On the agency's thread: false when the client has no callback.
    bool Deliver(const std::shared_ptr<Kiv::IEvent>& event, int32_t* result);
    const std::shared_ptr<EventClientRecord>& Record() const { return m_record; }

private:
    // Answers the scripted result; only a 0 changes the subscribed set.
    int32_t ChangeSubscription(const std::vector<uint32_t>& eventIds, bool subscribe);

    // Owned jointly with the proxy; keeps the agency (and its thread) alive while clients exist.
    std::shared_ptr<SimEventAgency> m_agency;
    std::shared_ptr<EventClientRecord> m_record; // shared with the agency's record list
    SimCallbackSlot<int32_t(std::shared_ptr<Kiv::IEvent>)> m_callback;
};

// Thread-safe. m_mutex guards m_clients, m_records, m_nextId and every
// record's fields. Each of the agency's threads delivers its events one at a
// time and in order; events on different threads reach the clients
// concurrently, as the framework's analysis threads do.
class SimEventAgency : public Kiv::IEventAgency, public std::enable_shared_from_this<SimEventAgency> {
public:
    std::shared_ptr<Kiv::IEventClient> CreateEventClient(const std::string& name) override;

    // On thread `thread` modulo SimFramework::kEventThreads.
    EventDelivery Deliver(std::shared_ptr<Kiv::IEvent> event, uint32_t thread = 0);
    void Post(std::shared_ptr<Kiv::IEvent> event, uint32_t thread = 0);
    // Every thread idle.
    void WaitDelivered();
    std::vector<EventClientRecord> Records();
    void ForgetDeadRecords();

    KivMutex& Mutex() KIV_RETURN_CAPABILITY(m_mutex) { return m_mutex; }

private:
    EventDelivery DeliverNow(const std::shared_ptr<Kiv::IEvent>& event);

    KivMutex m_mutex;
    uint64_t m_nextId KIV_GUARDED_BY(m_mutex) = 1;
    std::vector<std::weak_ptr<SimEventClient>> m_clients KIV_GUARDED_BY(m_mutex);
    // Shared with each client; kept here after the client has gone, until Reset.
    // The records' own fields are guarded by m_mutex too, which the analysis
    // cannot be told: the record type is the framework's public snapshot.
    std::vector<std::shared_ptr<EventClientRecord>> m_records KIV_GUARDED_BY(m_mutex);
    SimWorker m_workers[SimFramework::kEventThreads];
};

// The process-wide agency; never destroyed before the process ends.
std::shared_ptr<SimEventAgency> EventAgency();

} // namespace KivSim
