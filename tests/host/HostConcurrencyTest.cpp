// The host function table used from several threads at once, as host
// request threads and framework threads use it.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "platform/chi/ChiNodeUtils.h"
#include "sim/host/SimHost.h"
#include "tests/host/HostTestSupport.h"

namespace {

class HostConcurrencyTest : public ::testing::TestWithParam<int> {};

// Each thread publishes a value and reads it back, reads one shared static value, and looks up the
// tag, all through the same table.
TEST_P(HostConcurrencyTest, PublishersAndReadersSeeTheirOwnValues)
{
    const int threads       = GetParam();
    constexpr int kRequests = 200;
    KivSim::SimHost host;
    CHIHANDLE session      = host.CreateSession(0);
    ChiNodeInterface table = host.BuildInterface();
    const uint32_t tag     = host.TagId("com.qti.chi.multicamerainfo", "MasterCamera");
    ASSERT_NE(tag, 0u);
    // Written before any thread starts, so the workers only ever read it.
    host.Metadata().SetValue<int32_t>(tag | ChiTagStaticPoolFlag, 0, 42);

    std::atomic<int> mismatches{0};
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
        workers.emplace_back([&, t] {
            for (int i = 0; i < kRequests; ++i) {
                // Gives each thread its own range of numbers: thread 0 uses 1 to 200, thread 1
                // uses 100001 to 100200. No two writes share a number, so a foreign value read
                // back can only come from mixed-up storage.
                const uint64_t number = static_cast<uint64_t>(t) * 100000 + i + 1;
                int32_t value         = t * 1000 + i;
                OneTagWrite write(session, tag, number, &value, 1);
                table.pSetMetadata(write.Info());

                const int32_t* own = static_cast<const int32_t*>(
                    ChiNodeUtils::GetMetaData(number, tag, ChiMetadataDynamic, &table, session, 0)
                        .Holding(1));
                const int32_t* fixed = static_cast<const int32_t*>(
                    ChiNodeUtils::GetMetaData(number, tag | ChiTagStaticPoolFlag, ChiMetadataStatic, &table,
                                              session, 0)
                        .Holding(1));
                ChiVendorTagBaseInfo query{24, 0, "com.qti.chi.multicamerainfo", "MasterCamera"};
                table.pGetVendorTagBase(&query);
                const uint32_t located = query.vendorTagBase;
                // Failures are only counted here and checked once after the join, so a broken run
                // gives one message instead of hundreds.
                if (own == nullptr || *own != t * 1000 + i || fixed == nullptr || *fixed != 42 ||
                    located != tag) {
                    ++mismatches;
                }
            }
        });
    }
    for (std::thread& worker : workers) {
        worker.join();
    }
    EXPECT_EQ(mismatches.load(), 0);
    // With 4 threads both logs must hold 800 entries. A lost entry would point to unsynchronised
    // logging, and the SetValue and TagId calls made during setup must not appear in them.
    EXPECT_EQ(host.Metadata().SetMetadataCalls().size(), static_cast<size_t>(threads * kRequests));
    EXPECT_EQ(host.VendorTagQueries().size(), static_cast<size_t>(threads * kRequests));
}

INSTANTIATE_TEST_SUITE_P(Threads, HostConcurrencyTest, ::testing::Values(2, 4, 8));

} // namespace
