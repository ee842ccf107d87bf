// The one value the region services of a process share: the stabilisation
// tag id, located by whichever node converts first. This executable starts
// with it unset, so the race below is a real first use.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "tests/faceutil/FaceUtilFixture.h"
#include "tests/support/KIVNodeFaceUtilTestPeer.h"

namespace {

using Kiv::Adapter::Node::KIVNodeFaceUtil;
using KivTest::FaceUtilFixture;
using KivTest::kUsecaseFlag;

class FaceUtilConcurrencyTest : public FaceUtilFixture {
protected:
    size_t EnabledQueries() const
    {
        size_t count = 0;
        for (const auto& query : m_host.VendorTagQueries()) {
            count += (query.section == "org.quic.camera.eisrealtime" && query.tag == "Enabled") ? 1 : 0;
        }
        return count;
    }
    size_t EnabledReads()
    {
        size_t count = 0;
        for (const auto& read : m_host.Metadata().Reads()) {
            count += (read.tag == m_enabledTag && read.number == 0) ? 1 : 0;
        }
        return count;
    }
    uint32_t m_enabledTag = 0;
};

TEST_F(FaceUtilConcurrencyTest, NodesRacingTheFirstConversionShareOneTagId)
{
    constexpr size_t kNodes = 8;
    SetConfigs(1, {{0, 4000, 3000, 4000, 3000}});
    // Stabilisation off, so that only the enable read touches the tag.
    m_enabledTag = Tag("org.quic.camera.eisrealtime", "Enabled") | kUsecaseFlag;
    m_host.Metadata().SetValue(m_enabledTag, 0, uint32_t{0});

    std::vector<std::unique_ptr<KIVNodeFaceUtil>> nodes;
    for (size_t i = 0; i < kNodes; ++i) {
        nodes.push_back(std::make_unique<KIVNodeFaceUtil>());
        ASSERT_EQ(nodes.back()->Init(BindSession(&m_interface, m_host.CreateSession(0))), CDKResultSuccess);
    }
    m_host.ClearRecords();

    std::atomic<size_t> waiting{kNodes};
    std::vector<std::thread> threads;
    for (size_t i = 0; i < kNodes; ++i) {
        threads.emplace_back([&, i] {
            waiting.fetch_sub(1);
            while (waiting.load() != 0) {
                std::this_thread::yield();
            }
            std::vector<CHIRectangle> rects{{0, 0, 4000, 3000}};
            nodes[i]->ConvertFromSensorDimenToActiveArray(rects);
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    const size_t firstRound = EnabledQueries();
    EXPECT_GE(firstRound, 1u);
    EXPECT_LE(firstRound, kNodes);
    EXPECT_EQ(EnabledReads(), kNodes);

    // Once located, nobody asks again, in any node, and every node reads.
    m_host.Metadata().SetValue(m_enabledTag, 0, uint32_t{1});
    for (const auto& node : nodes) {
        std::vector<CHIRectangle> rects;
        ((*node).*KivTest::KIVNodeFaceUtilTestPeer::m_marginRatio) = {0.1f, 0.1f};
        node->ConvertFromSensorDimenToActiveArray(rects);
        EXPECT_EQ(((*node).*KivTest::KIVNodeFaceUtilTestPeer::m_eisEnabled), 1u);
    }
    EXPECT_EQ(EnabledQueries(), firstRound);
    EXPECT_EQ(EnabledReads(), 2 * kNodes);
}

} // namespace
