/*
 * Checks the function tables that KIVProxy hands out for vendor tag lookup and metadata reads,
 * with SimFramework playing the host. The lookup tests fetch an entry or provider from the proxy
 * singleton, let it fill a struct owned by the test, then call through the filled pointers and
 * compare the answers with what was scripted. The scripted state is static and shared between
 * tests, so the fixture resets it on both sides of each one, and a script must be in place before
 * the call that depends on it.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/kiv/KIVProxy.h"
#include "sim/framework/SimFramework.h"

namespace {

using Kiv::Adapter::Common::ChiContextOps;
using Kiv::Adapter::Common::ChiMetadataOps;
using Kiv::Adapter::Common::ChiTagOps;
using Kiv::Adapter::Common::KIVProxy;
using KivSim::SimFramework;

class ChiContextTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SimFramework::Reset();
        // A host that knows one tag.
        SimFramework::SetVendorTagLocator([](const char* section, const char* tag, uint32_t* id) {
            // Comparing through std::string needs non-null names, so a null section has to be
            // answered before the locator is reached.
            if (std::string(section) == "com.zentavo.capture.metadata" &&
                std::string(tag) == "cameraSessionSceneMode") {
                *id = 0x80010000;
                return 0;
            }
            // A miss leaves *id alone, which the tests detect by presetting it to 5.
            return -1;
        });
    }
    void TearDown() override { SimFramework::Reset(); }
};

TEST_F(ChiContextTest, TagOperationsAnswerVendorTagLocationsThroughTheHost)
{
    Kiv::Adapter::Common::PFNCHICONTEXTENTRY entry = KIVProxy::GetInstance()->GetChiContextEntry();
    ASSERT_NE(entry, nullptr);
    ChiContextOps context;
    // Garbage in each byte makes the size check meaningful: a size the entry did not write would
    // read as all ones.
    std::memset(&context, 0xFF, sizeof(context));
    entry(&context);
    EXPECT_EQ(context.size, sizeof(ChiContextOps));
    ASSERT_NE(context.pTagOps, nullptr);
    ChiTagOps tagOps{};
    context.pTagOps(&tagOps);
    ASSERT_NE(tagOps.pQueryVendorTagLocation, nullptr);

    uint32_t id = 0;
    EXPECT_EQ(tagOps.pQueryVendorTagLocation("com.zentavo.capture.metadata", "cameraSessionSceneMode", &id),
              0);
    EXPECT_EQ(id, 0x80010000u);
    id = 5;
    EXPECT_NE(tagOps.pQueryVendorTagLocation("HAL_PRIVATE_METADATA", "HAL_PRIVATE_CAMERA_SCENE_MODE", &id),
              0);
    EXPECT_EQ(id, 5u);
    EXPECT_NE(tagOps.pQueryVendorTagLocation(nullptr, "x", &id), 0);
    EXPECT_NE(
        tagOps.pQueryVendorTagLocation("com.zentavo.capture.metadata", "cameraSessionSceneMode", nullptr), 0);

    // Refused calls are logged too: the hit, the unknown tag, the null section and the null id
    // make four, with the unknown tag at index 1.
    auto queries = SimFramework::VendorTagQueries();
    ASSERT_EQ(queries.size(), 4u);
    EXPECT_EQ(queries[1], std::make_pair(std::string("HAL_PRIVATE_METADATA"),
                                         std::string("HAL_PRIVATE_CAMERA_SCENE_MODE")));

    // The table fetched earlier stays in use, so this shows that the locator is looked up at call
    // time and not captured when the table was filled.
    SimFramework::SetVendorTagLocator(nullptr);
    id = 5;
    EXPECT_NE(tagOps.pQueryVendorTagLocation("com.zentavo.capture.metadata", "cameraSessionSceneMode", &id),
              0);
    EXPECT_EQ(id, 5u);
}

TEST_F(ChiContextTest, MetadataOperationsReadThroughHandlesAndLocateTags)
{
    Kiv::Adapter::Common::PFNKIVMETADATAOPSPROVIDER provider =
        KIVProxy::GetInstance()->GetMetadataOpsProvider();
    ASSERT_NE(provider, nullptr);
    ChiMetadataOps ops;
    std::memset(&ops, 0xFF, sizeof(ops));
    provider(&ops);
    ASSERT_NE(ops.pGetMetadata, nullptr);
    ASSERT_NE(ops.pQueryVendorTagLocation, nullptr);
    uint32_t id = 0;
    EXPECT_EQ(ops.pQueryVendorTagLocation("com.zentavo.capture.metadata", "cameraSessionSceneMode", &id), 0);
    EXPECT_EQ(id, 0x80010000u);

    int handleObject = 0;
    void* handle     = &handleObject;
    SimFramework::SetHandleMetadata(handle, 0x000E0010, {1, 2, 3, 4, 5, 6, 7, 8});
    uint32_t tags[2] = {0x000E0010, 0x00010000};
    ChiTagData data[2]{};
    ChiMetadataInfo info{};
    info.size     = sizeof(info);
    info.tagNum   = 1;
    info.pTagList = tags;
    info.pTagData = data;
    // With tagNum 1 only tags[0] is read; index 7 is the last of its eight bytes and holds 8.
    EXPECT_EQ(ops.pGetMetadata(handle, &info, 0xFFFFFFFF), 0);
    ASSERT_NE(data[0].pData, nullptr);
    EXPECT_EQ(static_cast<uint8_t*>(data[0].pData)[7], 8);

    info.tagNum   = 2;
    // The second tag was not set on this handle. Its slot starts non-null, so null afterwards
    // proves it was cleared, while the first slot is still filled although the call as a whole
    // fails.
    data[1].pData = &handleObject;
    EXPECT_NE(ops.pGetMetadata(handle, &info, 0xFFFFFFFF), 0);
    EXPECT_NE(data[0].pData, nullptr);
    EXPECT_EQ(data[1].pData, nullptr);
    // data[0] still points at the previous answer here, so an unknown handle must clear it and not
    // leave a stale pointer.
    int otherObject = 0;
    info.tagNum     = 1;
    EXPECT_NE(ops.pGetMetadata(&otherObject, &info, 0xFFFFFFFF), 0);
    EXPECT_EQ(data[0].pData, nullptr);
    EXPECT_NE(ops.pGetMetadata(handle, nullptr, 0xFFFFFFFF), 0);
}

TEST_F(ChiContextTest, ProvidersCanBeAbsent)
{
    SimFramework::SetChiContextEntryAvailable(false);
    SimFramework::SetMetadataOpsProviderAvailable(false);
    EXPECT_EQ(KIVProxy::GetInstance()->GetChiContextEntry(), nullptr);
    EXPECT_EQ(KIVProxy::GetInstance()->GetMetadataOpsProvider(), nullptr);
    SimFramework::Reset();
    EXPECT_NE(KIVProxy::GetInstance()->GetChiContextEntry(), nullptr);
    EXPECT_NE(KIVProxy::GetInstance()->GetMetadataOpsProvider(), nullptr);
}

} // namespace
