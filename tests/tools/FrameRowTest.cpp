// The node's own time of a request is the host thread's CPU time in the
// process calls less the time it ran in the stand-ins: elapsed time and the
// framework's transform, which the thread waits through blocked, play no part.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/kivnode-sim/FrameRow.h"

namespace {

using KivNodeSim::Clock;
using KivNodeSim::RequestRecord;

struct OwnCase {
    std::string name;
    bool monitored;
    Clock insideNode;    // elapsed
    Clock insideNodeCpu; // host-thread CPU time
    Clock standInTime;
    Clock frameworkTime;
    Clock expectedOwn;
};

RequestRecord Record(const OwnCase& c)
{
    RequestRecord record;
    record.instance      = 256;
    record.monitored     = c.monitored;
    record.insideNode    = c.insideNode;
    record.insideNodeCpu = c.insideNodeCpu;
    record.standInTime   = c.standInTime;
    record.frameworkTime = c.frameworkTime;
    return record;
}

TEST(NodeOwnTime, IsHostThreadCpuLessStandInCpu)
{
    const std::vector<OwnCase> cases = {
        {"unmonitored, transform inside the stand-ins", false, 900'000, 850'000, 830'000, 800'000, 20'000},
        {"monitored, waited blocked for the pool", true, 9'000'000, 60'000, 45'000, 8'000'000, 15'000},
        {"monitored, transform shorter than the wait", true, 120'000, 30'000, 12'000, 50'000, 18'000},
        {"no stand-in call", false, 7'000, 6'500, 0, 0, 6'500},
        {"more stand-in than call time, clamped", false, 5'000, 4'000, 4'100, 0, 0},
        {"clock off", false, 0, 0, 0, 0, 0},
    };
    for (const OwnCase& c : cases) {
        EXPECT_EQ(KivNodeSim::NodeOwnTime(Record(c)), c.expectedOwn) << c.name;
    }
}

TEST(NodeOwnTime, RowCarriesOwnAndWallInMicroseconds)
{
    const OwnCase c{"monitored", true, 9'000'000, 60'000, 45'000, 8'000'000, 15'000};
    const KivNodeSim::FrameRow row = KivNodeSim::MakeFrameRow(KivNodeSim::Scenario{}, Record(c), false);
    EXPECT_DOUBLE_EQ(row.nodeOwnUs, 15.0);
    EXPECT_DOUBLE_EQ(row.wallUs, 9'000.0);
    EXPECT_DOUBLE_EQ(row.transformMs, 8.0);
}

} // namespace
