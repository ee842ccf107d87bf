/*
 * Carries events from the framework's side to the clients that subscribed to them. SimFramework's
 * functions forward to one process-wide agency, which queues each event on one of its workers;
 * there DeliverNow picks the subscribed clients and calls them. Each client shares a record with
 * the agency, holding its subscriptions, calls and counts under the agency's mutex. Callbacks run
 * without that mutex, so they may subscribe or create clients themselves.
 */
#include "sim/framework/SimEventAgency.h"

#include <algorithm>
#include <future>

#include "sim/framework/SimState.h"

namespace KivSim {
namespace {

// The first non-zero scripted answer among the ids, or 0.
int32_t ScriptedResult(const std::map<uint32_t, int32_t>& results, const std::vector<uint32_t>& eventIds)
{
    // The order of the request decides, not that of the script: with -1 scripted for id 5 and -2
    // for id 7, a request for 7, 5 answers -2.
    for (uint32_t id : eventIds) {
        auto it = results.find(id);
        if (it != results.end() && it->second != 0) {
            return it->second;
        }
    }
    return 0;
}

} // namespace

SimEventClient::SimEventClient(std::shared_ptr<SimEventAgency> agency,
                               std::shared_ptr<EventClientRecord> record)
    : m_agency(std::move(agency)), m_record(std::move(record))
{
}

SimEventClient::~SimEventClient()
{
    // Done before the mutex is taken, because a running callback may need that mutex, for instance
    // to subscribe. The record outlives the client in the agency's list and is marked dead below.
    m_callback.Set(nullptr);
    KivLock lock(m_agency->Mutex());
    m_record->alive       = false;
    m_record->hasCallback = false;
    m_record->subscribed.clear();
}

int32_t SimEventClient::SubscribeEvents(const std::vector<uint32_t>& eventIds)
{
    return ChangeSubscription(eventIds, true);
}

int32_t SimEventClient::UnsubscribeEvents(const std::vector<uint32_t>& eventIds)
{
    return ChangeSubscription(eventIds, false);
}

int32_t SimEventClient::ChangeSubscription(const std::vector<uint32_t>& eventIds, bool subscribe)
{
    int32_t result = 0;
    {
        // The state's mutex is released before the agency's is taken; the two are not nested here.
        KivLock lock(State().mutex);
        result = ScriptedResult(subscribe ? State().subscribeResults : State().unsubscribeResults, eventIds);
    }
    KivLock lock(m_agency->Mutex());
    (subscribe ? m_record->subscribeCalls : m_record->unsubscribeCalls).push_back(eventIds);
    (subscribe ? m_record->subscribeResults : m_record->unsubscribeResults).push_back(result);
    // The call and its answer are already logged. One refused id refuses the whole request, so the
    // other ids are not applied either.
    if (result != 0) {
        return result;
    }
    for (uint32_t id : eventIds) {
        if (subscribe) {
            m_record->subscribed.insert(id);
        } else {
            m_record->subscribed.erase(id);
        }
    }
    return 0;
}

void SimEventClient::SetEventCallback(Kiv::EventCallback callback)
{
    // Read before the move, since the callback's state afterwards cannot be relied on. Setting an
    // empty callback records the client as having none.
    const bool installed = static_cast<bool>(callback);
    m_callback.Set(std::move(callback));
    KivLock lock(m_agency->Mutex());
    m_record->hasCallback = installed;
}

bool SimEventClient::Deliver(const std::shared_ptr<Kiv::IEvent>& event, int32_t* result)
{
    return m_callback.Invoke(result, event);
}

std::shared_ptr<Kiv::IEventClient> SimEventAgency::CreateEventClient(const std::string& name)
{
    {
        KivLock lock(State().mutex);
        // Tested before anything is created, so a failed creation leaves no record and uses up no
        // id.
        if (State().clientCreationFails) {
            return nullptr;
        }
    }
    auto record   = std::make_shared<EventClientRecord>();
    record->name  = name;
    record->alive = true;
    KivLock lock(m_mutex);
    PruneExpired(m_clients);
    TrimDeadRecords(m_records);
    record->clientId = m_nextId++;
    // shared_from_this needs an agency already owned by a shared_ptr, as EventAgency() makes it.
    // The client holds the agency strongly while the agency holds it weakly; two strong links
    // would keep both alive for good.
    auto client      = std::make_shared<SimEventClient>(shared_from_this(), record);
    m_clients.push_back(client);
    m_records.push_back(record);
    return client;
}

EventDelivery SimEventAgency::DeliverNow(const std::shared_ptr<Kiv::IEvent>& event)
{
    EventDelivery delivery;
    delivery.thread = std::this_thread::get_id();
    if (!event) {
        return delivery;
    }
    const uint32_t eventId = event->GetEventId();
    // Shares taken here keep each receiver alive until its call has returned.
    std::vector<std::shared_ptr<SimEventClient>> receivers;
    {
        KivLock lock(m_mutex);
        // The receivers are fixed before the first callback runs, so a subscription that a
        // callback changes takes effect with the next event.
        for (const auto& weak : m_clients) {
            std::shared_ptr<SimEventClient> client = weak.lock();
            if (client && client->Record()->subscribed.count(eventId) != 0) {
                receivers.push_back(std::move(client));
            }
        }
    }
    for (const auto& client : receivers) {
        int32_t result = 0;
        // A subscriber without a callback is passed over: of three subscribers with one such,
        // receivers is 2 and results holds two entries.
        if (client->Deliver(event, &result)) {
            ++delivery.receivers;
            delivery.results.push_back(result);
            KivLock lock(m_mutex);
            ++client->Record()->eventsDelivered;
        }
    }
    return delivery;
}

// Queues the delivery and blocks until the worker has run it, so a callback must not call this for
// the thread it is running on: the job would wait behind its own caller.
EventDelivery SimEventAgency::Deliver(std::shared_ptr<Kiv::IEvent> event, uint32_t thread)
{
    auto done                         = std::make_shared<std::promise<EventDelivery>>();
    std::future<EventDelivery> result = done->get_future();
    // The promise is shared between caller and job. If the worker refuses the job nobody would
    // fulfil it, so the empty delivery is returned without touching the future.
    if (!m_workers[thread % SimFramework::kEventThreads].Post(
            [self = shared_from_this(), event, done] { done->set_value(self->DeliverNow(event)); })) {
        return EventDelivery{};
    }
    return result.get();
}

void SimEventAgency::Post(std::shared_ptr<Kiv::IEvent> event, uint32_t thread)
{
    // The job holds shares of the agency and the event, so both last until it has run, though the
    // caller does not wait.
    m_workers[thread % SimFramework::kEventThreads].Post(
        [self = shared_from_this(), event] { self->DeliverNow(event); });
}

void SimEventAgency::WaitDelivered()
{
    // The workers are waited for in turn, so they are idle together at the end only if nothing is
    // posted meanwhile.
    for (SimWorker& worker : m_workers) {
        worker.WaitIdle();
    }
}

std::vector<EventClientRecord> SimEventAgency::Records()
{
    KivLock lock(m_mutex);
    std::vector<EventClientRecord> records;
    for (const auto& record : m_records) {
        // Copies the contents, not the pointer, so the caller can read the snapshot without the
        // mutex.
        records.push_back(*record);
    }
    return records;
}

void SimEventAgency::ForgetDeadRecords()
{
    KivLock lock(m_mutex);
    // Records of living clients stay, with their subscriptions and logged calls.
    m_records.erase(
        std::remove_if(m_records.begin(), m_records.end(),
                       [](const std::shared_ptr<EventClientRecord>& record) { return !record->alive; }),
        m_records.end());
    m_clients.erase(
        std::remove_if(m_clients.begin(), m_clients.end(),
                       [](const std::weak_ptr<SimEventClient>& client) { return client.expired(); }),
        m_clients.end());
}

// The first call creates the agency and later ones return shares of it; a function-local static is
// initialised once even when threads race here.
std::shared_ptr<SimEventAgency> EventAgency()
{
    // Deliberately never released: its thread may outlive every static of the process.
    static auto* agency = new std::shared_ptr<SimEventAgency>(std::make_shared<SimEventAgency>());
    return *agency;
}

void ResetEventRecords()
{
    EventAgency()->ForgetDeadRecords();
}

std::vector<EventClientRecord> SimFramework::EventClients()
{
    return EventAgency()->Records();
}

EventDelivery SimFramework::DeliverEvent(std::shared_ptr<Kiv::IEvent> event)
{
    return EventAgency()->Deliver(std::move(event));
}

void SimFramework::PostEvent(std::shared_ptr<Kiv::IEvent> event)
{
    EventAgency()->Post(std::move(event));
}

EventDelivery SimFramework::DeliverEventOn(uint32_t thread, std::shared_ptr<Kiv::IEvent> event)
{
    return EventAgency()->Deliver(std::move(event), thread);
}

void SimFramework::PostEventOn(uint32_t thread, std::shared_ptr<Kiv::IEvent> event)
{
    EventAgency()->Post(std::move(event), thread);
}

void SimFramework::WaitEventsDelivered()
{
    EventAgency()->WaitDelivered();
}

} // namespace KivSim
