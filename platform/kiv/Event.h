#pragma once
// Events of the imaging framework: result events, the clients that receive
// them and the agency that hands out clients.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace ZqCamera {

// One analysis result of the framework: an inner tag id with a typed list of
// values. A plain value type; copies are deep.
struct EventMeta {
    uint32_t tagId = 0;
    uint32_t type  = 0; // which list is meant: 0 byte, 1 int32, 2 float, 3 int64, 4 double
    uint32_t count = 0; // values to publish; need not match the list's length
    std::vector<uint8_t> byteValues;
    std::vector<int32_t> int32Values;
    std::vector<float> floatValues;
    std::vector<int64_t> int64Values;
    std::vector<double> doubleValues;
};

} // namespace ZqCamera

namespace Kiv {

// The two metadata result events; each carries one EventMeta.
constexpr uint32_t KIV_EVENT_METADATA         = 0x2002;
constexpr uint32_t KIV_EVENT_METADATA_PARTIAL = 0x2004;

class MetaEvent;

// An event as the agency delivers it. Events are immutable once delivered
// and may be read on any thread.
class IEvent {
public:
    // Must stay the first operation: receivers read the id before anything else.
    virtual uint32_t GetEventId() const = 0;
    virtual ~IEvent()                   = default;
    // A share of the concrete metadata event, empty for every other kind, so
    // that receivers need no type inspection.
    virtual std::shared_ptr<MetaEvent> GetMetaEvent() { return nullptr; }
};

// Metadata event (ids 0x2002 and 0x2004). Always owned by shared pointers:
// the agency creates it with std::make_shared and hands out shares.
class MetaEvent : public IEvent, public std::enable_shared_from_this<MetaEvent> {
public:
    MetaEvent(uint32_t eventId, ZqCamera::EventMeta meta) : m_eventId(eventId), m_meta(std::move(meta)) {}

    uint32_t GetEventId() const override { return m_eventId; }
    std::shared_ptr<MetaEvent> GetMetaEvent() override { return weak_from_this().lock(); }
    const ZqCamera::EventMeta& GetEventMeta() const { return m_meta; }

private:
    uint32_t m_eventId;
    ZqCamera::EventMeta m_meta;
};

// Receives an event on a framework thread; 0 when taken, negative when refused.
using EventCallback = std::function<int32_t(std::shared_ptr<IEvent>)>;

// A subscriber of the agency. Thread-safe.
class IEventClient {
public:
    virtual ~IEventClient() = default;
    // 0 on success; an id list is subscribed as a whole or not at all.
    virtual int32_t SubscribeEvents(const std::vector<uint32_t>& eventIds)   = 0;
    virtual int32_t UnsubscribeEvents(const std::vector<uint32_t>& eventIds) = 0;
    // Replaces the callback; an empty one withdraws it. When this returns, no
    // framework thread is inside the previous callback or will enter it again
    // (unless the call comes from inside that callback, which then finishes).
    virtual void SetEventCallback(EventCallback callback) = 0;
};

// Thread-safe.
class IEventAgency {
public:
    virtual ~IEventAgency() = default;
    // Null when the agency cannot serve another client.
    virtual std::shared_ptr<IEventClient> CreateEventClient(const std::string& name) = 0;
};

} // namespace Kiv
