/*
 * Checks how the simulated event agency registers clients and delivers events to them. A client
 * made by the agency needs both a callback and a subscription to an event id; DeliverEvent then
 * calls it on a framework thread and reports receivers, results and thread to the test.
 * SimFramework also keeps a record per client of its calls and their results, which outlives the
 * client itself until Reset. The last test looks at the events alone and at when they give out a
 * share of their concrete type.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "platform/kiv/KIVProxy.h"
#include "sim/framework/SimFramework.h"

namespace {

using KivSim::EventClientRecord;
using KivSim::SimFramework;

class EventAgencyTest : public ::testing::Test {
protected:
    void SetUp() override { SimFramework::Reset(); }
    void TearDown() override { SimFramework::Reset(); }

    // Asks the proxy afresh on each call, so a change of SetEventAgencyAvailable shows at the next
    // use.
    static std::shared_ptr<Kiv::IEventAgency> Agency()
    {
        return Kiv::Adapter::Common::KIVProxy::GetInstance()->GetEventAgency(-1);
    }

    static ZqCamera::EventMeta Meta(uint32_t tagId, std::vector<int32_t> values)
    {
        ZqCamera::EventMeta meta;
        meta.tagId       = tagId;
        meta.type        = 1;
        // The count has to be taken before values is moved from on the next line; afterwards its
        // size can no longer be relied on.
        meta.count       = static_cast<uint32_t>(values.size());
        meta.int32Values = std::move(values);
        return meta;
    }

    // Returns a copy of the first record with this name, so clients looked up this way need
    // distinct names within a test. A miss fails the test but still returns an empty record, and
    // the caller's checks run on.
    static EventClientRecord RecordOf(const std::string& name)
    {
        for (const EventClientRecord& record : SimFramework::EventClients()) {
            if (record.name == name) {
                return record;
            }
        }
        ADD_FAILURE() << "no client named " << name;
        return {};
    }
};

TEST_F(EventAgencyTest, OnlySubscribedClientsReceiveEventsOnAFrameworkThread)
{
    std::shared_ptr<Kiv::IEventAgency> agency = Agency();
    ASSERT_TRUE(agency);
    std::shared_ptr<Kiv::IEventClient> subscribed = agency->CreateEventClient("KIVNode");
    std::shared_ptr<Kiv::IEventClient> bystander  = agency->CreateEventClient("other");
    ASSERT_TRUE(subscribed);
    ASSERT_TRUE(bystander);

    // Both are plain variables written on the framework thread. They can be read without a lock
    // because DeliverEvent returns only once it has the callback's result.
    std::thread::id receiverThread;
    std::vector<int32_t> seenValues;
    subscribed->SetEventCallback([&](std::shared_ptr<Kiv::IEvent> event) {
        receiverThread                       = std::this_thread::get_id();
        std::shared_ptr<Kiv::MetaEvent> meta = event->GetMetaEvent();
        if (!meta) {
            // An event without metadata would surface as -22 in delivery.results, where the test
            // expects 0.
            return -22;
        }
        seenValues = meta->GetEventMeta().int32Values;
        return 0;
    });
    std::atomic<int> bystanderCalls{0};
    bystander->SetEventCallback([&](std::shared_ptr<Kiv::IEvent>) {
        ++bystanderCalls;
        return 0;
    });
    // Separate calls add up: the client ends with both ids, and the bystander shares only 0x2004.
    EXPECT_EQ(subscribed->SubscribeEvents({0x2002}), 0);
    EXPECT_EQ(subscribed->SubscribeEvents({0x2004}), 0);
    EXPECT_EQ(bystander->SubscribeEvents({0x2004}), 0);

    KivSim::EventDelivery delivery =
        SimFramework::DeliverEvent(SimFramework::MakeMetaEvent(0x2002, Meta(0xc0000010, {1, 90, 3})));
    EXPECT_EQ(delivery.receivers, 1u);
    EXPECT_EQ(delivery.results, std::vector<int32_t>{0});
    EXPECT_NE(delivery.thread, std::this_thread::get_id());
    EXPECT_EQ(receiverThread, delivery.thread);
    EXPECT_EQ(seenValues, (std::vector<int32_t>{1, 90, 3}));
    EXPECT_EQ(bystanderCalls.load(), 0);

    EXPECT_EQ(subscribed->UnsubscribeEvents({0x2002}), 0);
    delivery = SimFramework::DeliverEvent(SimFramework::MakeMetaEvent(0x2002, Meta(0xc0000010, {0})));
    EXPECT_EQ(delivery.receivers, 0u);

    EventClientRecord record = RecordOf("KIVNode");
    EXPECT_TRUE(record.alive);
    EXPECT_TRUE(record.hasCallback);
    // Each call is logged as its own list, whereas subscribed holds the net result: 0x2002 and
    // 0x2004 added, 0x2002 removed. One event counts as delivered because the second found no
    // receiver.
    EXPECT_EQ(record.subscribeCalls, (std::vector<std::vector<uint32_t>>{{0x2002}, {0x2004}}));
    EXPECT_EQ(record.unsubscribeCalls, (std::vector<std::vector<uint32_t>>{{0x2002}}));
    EXPECT_EQ(record.subscribed, (std::set<uint32_t>{0x2004}));
    EXPECT_EQ(record.eventsDelivered, 1u);
}

TEST_F(EventAgencyTest, ScriptedSubscriptionFailureIsAnsweredAndSubscribesNothing)
{
    // Results are scripted per event id and must be set before the client makes the matching call.
    SimFramework::SetSubscribeResult(0x2004, -1);
    SimFramework::SetUnsubscribeResult(0x2002, -5);
    std::shared_ptr<Kiv::IEventClient> client = Agency()->CreateEventClient("KIVNode");
    ASSERT_TRUE(client);
    std::atomic<int> calls{0};
    // The comma operator counts the call and still returns 0 as the callback's result.
    client->SetEventCallback([&](std::shared_ptr<Kiv::IEvent>) { return ++calls, 0; });
    EXPECT_EQ(client->SubscribeEvents({0x2002}), 0);
    EXPECT_EQ(client->SubscribeEvents({0x2004}), -1);
    // One failing id fails the whole list, even though 0x2002 alone was accepted before.
    EXPECT_EQ(client->SubscribeEvents({0x2002, 0x2004}), -1);
    EXPECT_EQ(SimFramework::DeliverEvent(SimFramework::MakeMetaEvent(0x2004, {})).receivers, 0u);
    // A failed unsubscribe changes nothing, so the next 0x2002 event still finds one receiver.
    EXPECT_EQ(client->UnsubscribeEvents({0x2002}), -5);
    EXPECT_EQ(SimFramework::DeliverEvent(SimFramework::MakeMetaEvent(0x2002, {})).receivers, 1u);
    EXPECT_EQ(calls.load(), 1);
    EventClientRecord record = RecordOf("KIVNode");
    EXPECT_EQ(record.subscribeResults, (std::vector<int32_t>{0, -1, -1}));
    EXPECT_EQ(record.unsubscribeResults, (std::vector<int32_t>{-5}));
}

TEST_F(EventAgencyTest, WithdrawnOrReleasedClientsReceiveNothing)
{
    std::shared_ptr<Kiv::IEventClient> client = Agency()->CreateEventClient("KIVNode");
    std::atomic<int> calls{0};
    client->SetEventCallback([&](std::shared_ptr<Kiv::IEvent>) { return ++calls, 0; });
    ASSERT_EQ(client->SubscribeEvents({0x2002}), 0);
    // The subscription stays in place, so zero receivers here comes from the missing callback
    // alone.
    client->SetEventCallback(nullptr);
    EXPECT_EQ(SimFramework::DeliverEvent(SimFramework::MakeMetaEvent(0x2002, {})).receivers, 0u);
    EXPECT_FALSE(RecordOf("KIVNode").hasCallback);

    // The callback is put back first, so that releasing the client is the only reason left for it
    // to receive nothing.
    client->SetEventCallback([&](std::shared_ptr<Kiv::IEvent>) { return ++calls, 0; });
    client.reset();
    EXPECT_EQ(SimFramework::DeliverEvent(SimFramework::MakeMetaEvent(0x2002, {})).receivers, 0u);
    EXPECT_EQ(calls.load(), 0);
    // The record is still found after the client is gone; only its alive flag changes.
    EXPECT_FALSE(RecordOf("KIVNode").alive);
    SimFramework::Reset();
    EXPECT_TRUE(SimFramework::EventClients().empty());
}

TEST_F(EventAgencyTest, AgencyAndClientCreationCanBeMadeToFail)
{
    SimFramework::SetEventAgencyAvailable(false);
    EXPECT_EQ(Agency(), nullptr);
    SimFramework::SetEventAgencyAvailable(true);
    SimFramework::SetEventClientCreationFails(true);
    // The agency itself is back, so the null below comes from client creation, and a failed
    // creation leaves no record.
    ASSERT_TRUE(Agency());
    EXPECT_EQ(Agency()->CreateEventClient("KIVNode"), nullptr);
    EXPECT_TRUE(SimFramework::EventClients().empty());
}

TEST(MetaEventTest, OnlyMetadataEventsHandOutTheirConcreteShare)
{
    // Leaves GetMetaEvent as inherited while reporting an id that metadata events also use.
    class OtherEvent : public Kiv::IEvent {
    public:
        uint32_t GetEventId() const override { return 0x2002; }
    };
    std::shared_ptr<Kiv::IEvent> meta = KivSim::SimFramework::MakeMetaEvent(0x2004, ZqCamera::EventMeta{});
    std::shared_ptr<Kiv::MetaEvent> concrete = meta->GetMetaEvent();
    ASSERT_TRUE(concrete);
    // Compared as base pointers to show that the share refers to the same object and not to a
    // copy.
    EXPECT_EQ(static_cast<Kiv::IEvent*>(concrete.get()), meta.get());
    EXPECT_EQ(concrete->GetEventId(), 0x2004u);
    // A look-alike id is no proof of the concrete type.
    OtherEvent other;
    EXPECT_EQ(other.GetMetaEvent(), nullptr);
    // Not owned by a shared pointer: no share can be handed out.
    Kiv::MetaEvent unowned(0x2002, ZqCamera::EventMeta{});
    EXPECT_EQ(unowned.GetMetaEvent(), nullptr);
}

} // namespace
