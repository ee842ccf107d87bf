// Host records whose size field stops short of a field the node reads: each
// callback refuses them as it refuses a missing record, reads nothing beyond
// the stated size, and takes the record once it holds every field it reads.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "tests/support/NodeHarness.h"
#include "tests/support/NodeLog.h"

namespace {

using KivSim::BridgeCall;
using KivSim::SimFramework;
using KivTest::LoggedOnceInBothSinks;
using KivTest::NodeLevel;

constexpr uint32_t kInstance = 258;

size_t CountOps(BridgeCall::Op op)
{
    size_t count                      = 0;
    const KivSim::BridgeRecord bridge = SimFramework::Bridges(kInstance).back();
    for (const BridgeCall& call : bridge.calls) {
        count += call.op == op ? 1 : 0;
    }
    return count;
}

// One callback, sent a record of a given size field. `smallest` is the
// first size that holds every field the callback reads.
struct RecordCase {
    const char* name;
    uint32_t smallest;
    CDKResult refused;    // what a record one byte short gives
    const char* function; // the refusal's log function name, null when it logs nothing

    const char* message;        // its ERROR text
    std::function<bool()> took; // whether the node acted on the last record
};

class NodeRecordSizeTest : public KivTest::NodeHarness {
protected:
    void SetUp() override
    {
        KivTest::NodeHarness::SetUp();
        node = Create(kInstance).hNodeSession;
        ASSERT_NE(node, nullptr);
    }

    // A record of `size` bytes filled as the host would (node session at 8,
    // frame number 120 at 16), the rest of its 64 bytes a pattern the node
    // must not mistake for fields.
    template <typename Record> Record* Make(uint32_t size)
    {
        std::memset(m_bytes, 0xA5, sizeof(m_bytes));
        auto* record = reinterpret_cast<Record*>(m_bytes);
        static_assert(sizeof(Record) <= sizeof(m_bytes), "record fits the buffer");
        record->size         = size;
        record->hNodeSession = node;
        return record;
    }

    CDKResult Send(const std::string& name, uint32_t size)
    {
        const ChiNodeCallbacks& cb = host->Callbacks();
        if (name == "stream on") {
            return cb.pOnStreamOn(Make<ChiNodeOnStreamOnInfo>(size));
        }
        if (name == "stream off") {
            return cb.pOnStreamOff(Make<ChiNodeOnStreamOffInfo>(size));
        }
        if (name == "destroy") {
            // A destroy the node takes goes through the host, which then
            // forgets the node instead of destroying it again at the end.
            return size == sizeof(ChiNodeDestroyInfo) ? host->DestroyNode(node)
                                                      : cb.pDestroy(Make<ChiNodeDestroyInfo>(size));
        }
        if (name == "set buffer info") {
            return cb.pSetBufferInfo(Make<ChiNodeSetBufferPropertiesInfo>(size));
        }
        ChiNodeFlushRequestInfo* flush = Make<ChiNodeFlushRequestInfo>(size);
        flush->frameNum                = 120;
        return cb.pFlushRequest(flush);
    }

    bool CameraTableLookedUp() const
    {
        for (const KivSim::SimHost::VendorTagQuery& query : host->VendorTagQueries()) {
            if (query.tag == "PhysicalCameraConfigs") {
                return true;
            }
        }
        return false;
    }

    CHIHANDLE node = nullptr;

private:
    alignas(8) uint8_t m_bytes[64];
};

TEST_F(NodeRecordSizeTest, ARecordShortOfAFieldTheNodeReadsIsRefusedAndOneThatHoldsThemAllIsTaken)
{
    const std::vector<RecordCase> cases = {
        {"stream on", 16, CDKResultEInvalidPointer, "OnStreamOn", "Invalid argument",
         [] { return SimFramework::Bridges(kInstance).back().started; }},
        {"stream off", 16, CDKResultEInvalidPointer, "OnStreamOff", "Invalid argument",
         [] { return CountOps(BridgeCall::Op::Stop) != 0; }},
        {"set buffer info", 16, CDKResultEInvalidPointer, nullptr, nullptr,
         [this] { return CameraTableLookedUp(); }},
        {"flush request", 24, CDKResultSuccess, nullptr, nullptr,
         [] { return CountOps(BridgeCall::Op::Flush) != 0; }},
        // Last: taking it frees the node.
        {"destroy", 16, CDKResultEInvalidPointer, "DestroyKIVNode",
         "Invalid argument: CHINODEDESTROYINFO is null",
         [] { return !SimFramework::Bridges(kInstance).back().alive; }},
    };
    for (const RecordCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Eight bytes: the size the stream records were once accepted with,
        // though the session handle lies beyond it.
        for (uint32_t size : {8u, c.smallest - 1}) {
            SCOPED_TRACE(size);
            host->ClearRecords();
            KivTest::NodeLogCapture capture;
            EXPECT_EQ(Send(c.name, size), c.refused);
            EXPECT_FALSE(c.took());
            if (c.function != nullptr) {
                EXPECT_TRUE(LoggedOnceInBothSinks(capture, NodeLevel::Error, c.function, c.message));
            } else {
                EXPECT_TRUE(capture.WithTag("ChiX").empty());
            }
        }
        host->ClearRecords();
        EXPECT_EQ(Send(c.name, c.smallest), CDKResultSuccess);
        EXPECT_TRUE(c.took());
    }
}

} // namespace
