/*
 * Checks the camera database a node writes through IDatabaseProxy against the SimDatabase that the
 * test reaches through SimFramework. Node writes are read back with the store's typed getters and
 * its write log, while presets travel the other way, from the store to the proxy. Both sides work
 * on one object per camera id, held by the framework, so the fixture resets it around each test.
 */
#include <gtest/gtest.h>

#include "platform/kiv/KIVProxy.h"
#include "sim/framework/SimFramework.h"

namespace {

using KivSim::SimDatabase;
using KivSim::SimFramework;

class DatabaseTest : public ::testing::Test {
protected:
    void SetUp() override { SimFramework::Reset(); }
    void TearDown() override { SimFramework::Reset(); }

    static std::shared_ptr<QvKiv::IDatabaseProxy> Proxy(int32_t cameraId)
    {
        return Kiv::Adapter::Common::KIVProxy::GetInstance()->GetDatabaseProxy(cameraId);
    }
};

TEST_F(DatabaseTest, TypedWritesAreStoredPerCameraAndReadBackInOrder)
{
    std::shared_ptr<QvKiv::IDatabaseProxy> camera0 = Proxy(0);
    std::shared_ptr<QvKiv::IDatabaseProxy> camera1 = Proxy(1);
    ASSERT_TRUE(camera0);
    ASSERT_TRUE(camera1);
    const uint32_t size[2] = {1920, 1080};
    EXPECT_TRUE(camera0->SetDimension(0x8405, size));
    EXPECT_TRUE(camera0->SetUint32(0x8431, 7u));
    EXPECT_TRUE(camera0->SetInt32(0x8433, -1));
    // Same key as on camera 0 but 9 in place of 7, so a store shared between cameras would show up
    // in the reads below.
    EXPECT_TRUE(camera1->SetUint32(0x8431, 9u));

    std::shared_ptr<SimDatabase> store = SimFramework::Database(0);
    EXPECT_EQ(store->Dimension(0x8405), std::make_pair(1920u, 1080u));
    EXPECT_EQ(store->Uint32(0x8431), 7u);
    EXPECT_EQ(store->Int32(0x8433), -1);
    EXPECT_EQ(SimFramework::Database(1)->Uint32(0x8431), 9u);
    EXPECT_FALSE(SimFramework::Database(1)->Has(0x8405));

    std::vector<SimDatabase::Write> writes = store->Writes();
    ASSERT_EQ(writes.size(), 3u);
    EXPECT_EQ(writes[0].key, 0x8405u);
    EXPECT_EQ(writes[0].kind, SimDatabase::Kind::Dimension);
    EXPECT_EQ(writes[1].kind, SimDatabase::Kind::Uint32);
    EXPECT_EQ(writes[2].kind, SimDatabase::Kind::Int32);
    // The same object answers the node and the test.
    EXPECT_EQ(Proxy(0).get(), static_cast<QvKiv::IDatabaseProxy*>(store.get()));
}

TEST_F(DatabaseTest, ByteReadsAnswerWhetherTheKeyIsPresent)
{
    std::shared_ptr<SimDatabase> store = SimFramework::Database(3);
    store->SetByteValue(0x3011, 1);
    store->SetBytes(0xc0020184, {});
    std::shared_ptr<QvKiv::IDatabaseProxy> proxy = Proxy(3);
    ASSERT_TRUE(proxy);
    ASSERT_TRUE(proxy->SetUint32(0x842e, 0x1234u));

    uint8_t value = 0xAA;
    EXPECT_TRUE(proxy->GetByte(0x3011, &value));
    EXPECT_EQ(value, 1);
    // A 32-bit value reads as its first byte.
    EXPECT_TRUE(proxy->GetByte(0x842e, &value));
    // The low byte of 0x1234 comes first in little-endian order, hence 0x34.
    EXPECT_EQ(value, 0x34);

    // Preset again so that the absent key and the empty one both have to leave the caller's byte
    // untouched.
    value = 0xAA;
    EXPECT_FALSE(proxy->GetByte(0xc002014d, &value));
    EXPECT_FALSE(proxy->GetByte(0xc0020184, &value)); // present but empty
    EXPECT_EQ(value, 0xAA);
    EXPECT_FALSE(proxy->GetByte(0x3011, nullptr));
    EXPECT_FALSE(proxy->SetDimension(0x8406, nullptr));
    // Presets are not writes of the node.
    EXPECT_EQ(store->Writes().size(), 1u);
}

TEST_F(DatabaseTest, CameraWithoutDatabaseGetsNoProxy)
{
    SimFramework::SetDatabaseAvailable(2, false);
    // The switch works per camera: 2 is refused while 4 still gets a proxy, and Reset brings 2
    // back.
    EXPECT_EQ(Proxy(2), nullptr);
    EXPECT_NE(Proxy(4), nullptr);
    SimFramework::Reset();
    EXPECT_NE(Proxy(2), nullptr);
}

} // namespace
