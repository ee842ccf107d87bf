// The node's host session against the stand-in host: what it asks the host
// for, and how often.
#include <gtest/gtest.h>

#include <cstdint>
#include <thread>

#include "feature/node/KIVNode/HostSession.h"
#include "sim/host/SimHost.h"

namespace {

using Kiv::Adapter::Node::HostRead;
using Kiv::Adapter::Node::HostSession;
using Kiv::Adapter::Node::HostTag;
using Kiv::Adapter::Node::RequestReads;
using KivSim::SimHost;

class HostSessionTest : public ::testing::Test {
protected:
    HostSessionTest() : m_table(m_host.BuildInterface()), m_handle(m_host.CreateSession(0))
    {
        m_session.Bind(&m_table, m_handle);
        m_masterTag = m_host.TagId("com.qti.chi.multicamerainfo", "MasterCamera") | ChiTagInputPoolFlag;
        m_host.Metadata().SetValue(m_masterTag, kNumber, uint32_t{1});
        m_host.ClearRecords();
    }

    size_t HostReadsOf(uint32_t tag)
    {
        size_t count = 0;
        for (const auto& read : m_host.Metadata().Reads()) {
            count += read.tag == tag ? 1 : 0;
        }
        return count;
    }

    static constexpr uint64_t kNumber = 7;
    SimHost m_host;
    ChiNodeInterface m_table;
    CHIHANDLE m_handle;
    HostSession m_session;
    uint32_t m_masterTag = 0;
};

TEST_F(HostSessionTest, EachTagIdIsAskedOfTheHostOncePerSessionFoundOrNot)
{
    struct Case {
        HostTag tag;
        CDKResult expected;
    };
    // The stand-in host knows the multi-camera section but not the maker's
    // tags, whose catalogue this host never registered.
    const Case cases[] = {{HostTag::kMasterCamera, CDKResultSuccess},
                          {HostTag::kSceneMode, CDKResultEFailed}};
    for (const Case& c : cases) {
        m_host.ClearRecords();
        uint32_t first = 0xdead;
        EXPECT_EQ(m_session.Lookup(c.tag, &first), c.expected);
        for (int i = 0; i < 3; ++i) {
            uint32_t again = 0xbeef;
            EXPECT_EQ(m_session.Lookup(c.tag, &again), c.expected);
            EXPECT_EQ(again, first);
        }
        EXPECT_EQ(m_host.VendorTagQueries().size(), 1u);
    }
    uint32_t id = 0;
    ASSERT_EQ(m_session.Lookup(HostTag::kMasterCamera, &id), CDKResultSuccess);
    EXPECT_EQ(id | ChiTagInputPoolFlag, m_masterTag);

    // A new session asks again: ids belong to the host that gave them.
    m_host.ClearRecords();
    HostSession other;
    other.Bind(&m_table, m_handle);
    EXPECT_EQ(other.Lookup(HostTag::kMasterCamera, &id), CDKResultSuccess);
    EXPECT_EQ(m_host.VendorTagQueries().size(), 1u);
}

TEST_F(HostSessionTest, WithinARequestAValueIsReadOnceUntilTheNodeWritesIt)
{
    EXPECT_EQ(m_session.ReadOne<uint32_t>(HostRead::kMetadata, kNumber, m_masterTag), 1u);
    EXPECT_EQ(m_session.ReadOne<uint32_t>(HostRead::kMetadata, kNumber, m_masterTag), 1u);
    EXPECT_EQ(HostReadsOf(m_masterTag), 2u) << "outside a request every read goes to the host";

    m_host.ClearRecords();
    {
        RequestReads reads(m_session);
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(m_session.ReadOne<uint32_t>(HostRead::kMetadata, kNumber, m_masterTag), 1u);
        }
        EXPECT_EQ(HostReadsOf(m_masterTag), 1u);
        // Another number, another operation: other values.
        EXPECT_FALSE(m_session.ReadOne<uint32_t>(HostRead::kMetadata, kNumber + 1, m_masterTag).has_value());
        (void)m_session.Fetch(HostRead::kDataList, kNumber, m_masterTag);
        EXPECT_EQ(HostReadsOf(m_masterTag), 3u);

        // Another thread does not serve this request.
        std::thread([this] { (void)m_session.Fetch(HostRead::kMetadata, kNumber, m_masterTag); }).join();
        EXPECT_EQ(HostReadsOf(m_masterTag), 4u);

        // What the node writes is read again, from whichever pool.
        const uint32_t written = 2;
        EXPECT_EQ(m_session.PublishTag(kNumber, m_masterTag & ~ChiTagInputPoolFlag, &written, 1),
                  CDKResultSuccess);
        (void)m_session.Fetch(HostRead::kMetadata, kNumber, m_masterTag);
        EXPECT_EQ(HostReadsOf(m_masterTag), 5u);
    }
    (void)m_session.Fetch(HostRead::kMetadata, kNumber, m_masterTag);
    EXPECT_EQ(HostReadsOf(m_masterTag), 6u) << "the request's reads end with it";
}

} // namespace
