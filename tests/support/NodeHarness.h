#pragma once
// The end-to-end boundary: the stand-in host with the built node loaded
// through dlopen and ChiNodeEntry, and the stand-in framework reset and wired
// to the host's vendor-tag registry. Tests drive the node only through the
// callback table, the host's function table and the framework's control API.
#include <gtest/gtest.h>

#include <memory>

#include "sim/framework/SimFramework.h"
#include "sim/host/SimHost.h"

namespace KivTest {

class NodeHarness : public ::testing::Test {
protected:
    void SetUp() override
    {
        KivSim::SimFramework::Reset();
        host = std::make_unique<KivSim::SimHost>();
        ASSERT_TRUE(host->LoadNode()) << host->LastError();
        KivSim::SimHost* raw = host.get();
        KivSim::SimFramework::SetVendorTagLocator([raw](const char* section, const char* tag, uint32_t* id) {
            return raw->LocateVendorTag(section, tag, id);
        });
        session = host->CreateSession(kCameraId);
    }

    void TearDown() override
    {
        host.reset();
        KivSim::SimFramework::Reset();
    }

    KivSim::SimNodeCreateResult Create(uint32_t instanceId)
    {
        KivSim::SimNodeCreateParams params;
        params.instanceId = instanceId;
        return host->CreateNode(session, params);
    }

    static constexpr uint32_t kCameraId = 3;
    std::unique_ptr<KivSim::SimHost> host;
    CHIHANDLE session = nullptr;
};

} // namespace KivTest
