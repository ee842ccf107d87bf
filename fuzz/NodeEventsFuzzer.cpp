// The event path as the framework drives it: result events of any tag, type
// and count, with value lists of any length, delivered on the framework's
// event thread to a node that is streaming, between stream off and on again,
// flushes and the node's destruction. Also events a faulty framework could
// send: one whose id changes between reads, one with a metadata id but no
// metadata inside. The node takes every metadata event (answer 0), refuses
// every other one with -22 and says so in the log.
#include "fuzz/FuzzEvents.h"
#include "fuzz/FuzzHost.h"
#include "fuzz/FuzzOracle.h"

namespace {

using KivFuzz::Input;
using KivFuzz::LibraryHost;
using KivFuzz::NodeWarnings;
using KivFuzz::TakeMeta;

constexpr uint32_t kMetadata        = 0x2002;
constexpr uint32_t kPartialMetadata = 0x2004;
constexpr int kMaxSteps             = 40;

// A metadata event whose id is read as a scripted sequence: the agency's
// read first, then the node's.
class ShiftingEvent : public Kiv::MetaEvent {
public:
    ShiftingEvent(std::vector<uint32_t> ids, ZqCamera::EventMeta meta)
        : Kiv::MetaEvent(kMetadata, std::move(meta)), m_ids(std::move(ids))
    {
    }
    uint32_t GetEventId() const override
    {
        const size_t read = m_reads.fetch_add(1);
        return m_ids[read < m_ids.size() ? read : m_ids.size() - 1];
    }

private:
    std::vector<uint32_t> m_ids;
    mutable std::atomic<size_t> m_reads{0};
};

// A metadata id with nothing behind it.
class EmptyEvent : public Kiv::IEvent {
public:
    explicit EmptyEvent(uint32_t id) : m_id(id) {}
    uint32_t GetEventId() const override { return m_id; }

private:
    uint32_t m_id;
};

// Delivers and checks the answers of the one subscribed node.
void Deliver(std::shared_ptr<Kiv::IEvent> event, bool refused, bool streaming)
{
    NodeWarnings::Get().Clear();
    const KivSim::EventDelivery delivery = KivSim::SimFramework::DeliverEvent(std::move(event));
    if (!streaming || delivery.receivers == 0) {
        return;
    }
    KIV_FUZZ_CHECK(delivery.results.size() == 1, "one subscribed node, one answer: %lld",
                   static_cast<long long>(delivery.results.size()));
    if (refused) {
        KIV_FUZZ_CHECK(delivery.results[0] == -22, "an event of another id was not refused: %lld",
                       static_cast<long long>(delivery.results[0]));
        KIV_FUZZ_CHECK((NodeWarnings::Get().Count() != 0), "a refused event was not logged");
    } else {
        KIV_FUZZ_CHECK(delivery.results[0] == 0, "a metadata event was not taken: %lld",
                       static_cast<long long>(delivery.results[0]));
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    LibraryHost& fuzz = LibraryHost::Get();
    fuzz.BeginInput();
    Input input(data, size);
    const uint32_t instance = input.TakeBool() ? 257 : 256 + input.Take<uint8_t>() % 10;
    CHIHANDLE node          = fuzz.CreateNode(instance);
    KIV_FUZZ_CHECK(node != nullptr, "the node could not be created: %lld", static_cast<long long>(instance));
    ChiNodeOnStreamOnInfo on{static_cast<uint32_t>(sizeof(on)), 0, node};
    ChiNodeOnStreamOffInfo off{static_cast<uint32_t>(sizeof(off)), 0, node};
    bool streaming = fuzz.Callbacks().pOnStreamOn(&on) == CDKResultSuccess;

    for (int step = 0; step < kMaxSteps && !input.Empty(); ++step) {
        switch (input.Take<uint8_t>() % 8) {
        case 0:
        case 1:
        case 2: {
            const uint32_t id = input.TakeBool() ? kMetadata : kPartialMetadata;
            Deliver(KivSim::SimFramework::MakeMetaEvent(id, TakeMeta(input)), false, streaming);
            break;
        }
        case 3: {
            // The agency reads the id once to find the subscribers; the node
            // then reads it twice, once on the event and once on its metadata.
            std::vector<uint32_t> ids = {kMetadata, input.Take<uint32_t>(), input.Take<uint32_t>()};
            const bool refused        = ids[1] != kMetadata && ids[1] != kPartialMetadata;
            Deliver(std::make_shared<ShiftingEvent>(std::move(ids), TakeMeta(input)), refused, streaming);
            break;
        }
        case 4:
            Deliver(std::make_shared<EmptyEvent>(input.TakeBool() ? kMetadata : kPartialMetadata), false,
                    streaming);
            break;
        case 5:
            KIV_FUZZ_CHECK(fuzz.Callbacks().pOnStreamOff(&off) == CDKResultSuccess, "stream off");
            streaming = false;
            break;
        case 6:
            streaming = fuzz.Callbacks().pOnStreamOn(&on) == CDKResultSuccess;
            break;
        default:
            fuzz.Callbacks().pFlushAll(node);
            break;
        }
    }
    fuzz.EndInput();
    return 0;
}
