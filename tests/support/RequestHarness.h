#pragma once
// The request boundary: nodes of the loaded library, image lists of real
// memory for their ports, and the stand-in host's request driver, so that a
// test submits requests the way a host does and then reads what the host
// and the framework recorded.
//
// Request ids differ from frame numbers (requestId = frame + kRequestIdBase),
// so that a read under the wrong number finds nothing.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/kiv/ZqaIppFrame.h"
#include "sim/host/SimCameraConfigs.h"
#include "sim/host/SimImageList.h"
#include "sim/host/SimRequestDriver.h"
#include "tests/support/NodeHarness.h"

namespace KivTest {

// One request with the image lists it points at; owns them all.
struct TestRequest {
    std::vector<std::unique_ptr<KivSim::SimImageList>> inputs;
    std::vector<std::unique_ptr<KivSim::SimImageList>> outputs;
    std::unique_ptr<KivSim::SimRequest> request;

    KivSim::SimRequest& operator*() { return *request; }
    ChiNodeProcessRequestInfo& Info() { return request->Info(); }
    ChiDependencyInfo& Dependency() { return request->Dependency(); }
    ChiNodeBypassInfo& Bypass() { return request->Bypass(); }
    uint64_t Frame() { return request->Info().frameNum; }
    uint32_t RequestId() { return request->Info().requestId; }
};

class RequestHarness : public NodeHarness {
protected:
    static constexpr uint32_t kSensorTimestampTag = 0xE0010;
    static constexpr uint32_t kRequestIdBase      = 1000;
    static constexpr const char* kCapture         = "com.zentavo.capture.metadata";
    static constexpr const char* kCapabilities    = "com.zentavo.device.capabilities";
    static constexpr const char* kMultiCamera     = "com.qti.chi.multicamerainfo";

    CHIHANDLE StartNode(uint32_t instanceId, uint32_t nodeFlags = 0, bool streamOn = true)
    {
        KivSim::SimNodeCreateParams params;
        params.instanceId                         = instanceId;
        params.nodeFlags                          = nodeFlags;
        const KivSim::SimNodeCreateResult created = host->CreateNode(session, params);
        EXPECT_EQ(created.result, CDKResultSuccess);
        if (streamOn) {
            EXPECT_EQ(host->StreamOn(created.hNodeSession), CDKResultSuccess);
        }
        return created.hNodeSession;
    }

    std::unique_ptr<TestRequest> MakeRequest(CHIHANDLE node, uint64_t frame, uint32_t inputs = 1,
                                             uint32_t outputs = 1, const KivSim::SimImageShape& shape = {})
    {
        auto made = std::make_unique<TestRequest>();
        std::vector<CHINODEBUFFERHANDLE> in;
        std::vector<CHINODEBUFFERHANDLE> out;
        for (uint32_t i = 0; i < inputs; ++i) {
            made->inputs.push_back(std::make_unique<KivSim::SimImageList>(shape));
            made->inputs.back()->FillPattern(static_cast<uint8_t>(frame + i));
            in.push_back(made->inputs.back()->List());
        }
        for (uint32_t i = 0; i < outputs; ++i) {
            made->outputs.push_back(std::make_unique<KivSim::SimImageList>(shape));
            out.push_back(made->outputs.back()->List());
        }
        made->request = std::make_unique<KivSim::SimRequest>(
            node, frame, static_cast<uint32_t>(frame) + kRequestIdBase, std::move(in), std::move(out));
        return made;
    }

    void PublishTimestamp(uint64_t frame)
    {
        host->Metadata().SetValue<int64_t>(kSensorTimestampTag, frame,
                                           static_cast<int64_t>(frame) * 33000000);
    }

    // The whole protocol with the timestamp already published.
    KivSim::SimRequestOutcome Serve(TestRequest& request)
    {
        PublishTimestamp(request.Frame());
        return driver->Submit(*request);
    }

    template <typename T>
    void SetTag(const char* section, const char* tag, uint32_t pool, uint64_t number, const T& value)
    {
        ASSERT_TRUE(host->SetTagValue(section, tag, pool, number, &value, sizeof(T)))
            << section << " " << tag;
    }

    void SetTagBytes(const char* section, const char* tag, uint32_t pool, uint64_t number,
                     const std::vector<uint8_t>& bytes)
    {
        ASSERT_TRUE(host->SetTagValue(section, tag, pool, number, bytes.data(), bytes.size())) << tag;
    }

    // The fields of a "PhysicalCameraConfigs" entry these tests set; the
    // stand-in host's builder places them.
    struct CameraEntry {
        uint32_t cameraId        = 0;
        int32_t masterValue      = 0;
        uint32_t sensorModeIndex = 0;
        uint32_t cfaWord         = 0;
    };

    // Publishes the camera table and has the node read it, as the host does
    // when it sets buffer properties.
    CDKResult SetCameras(CHIHANDLE node, const std::vector<CameraEntry>& cameras)
    {
        std::vector<KivSim::SimCameraEntry> entries(cameras.size());
        for (size_t i = 0; i < cameras.size(); ++i) {
            entries[i].cameraId          = cameras[i].cameraId;
            entries[i].masterValue       = cameras[i].masterValue;
            entries[i].sensorModeIndex   = cameras[i].sensorModeIndex;
            entries[i].sensorModeCfaWord = cameras[i].cfaWord;
        }
        KivSim::PublishPhysicalCameraConfigs(*host, KivSim::PhysicalCameraConfigsValue(entries),
                                             {ChiTagSessionPoolFlag});
        ChiNodeSetBufferPropertiesInfo props = {};
        props.size                           = sizeof(props);
        props.hNodeSession                   = node;
        return host->Callbacks().pSetBufferInfo(&props);
    }

    // What the framework was handed: every frame an instance's bridge took,
    // with the thread that was inside TransformFrame. m_framesMutex guards both.
    struct TakenFrame {
        std::shared_ptr<ZqCamera::Frame> frame;
        std::shared_ptr<ZqCamera::Frame> output;
        std::thread::id callerThread;
    };

    void RecordFrames(uint32_t instanceId)
    {
        KivSim::SimFramework::SetTransformHook(instanceId, [this](const KivSim::TransformContext& context) {
            std::lock_guard<std::mutex> lock(m_framesMutex);
            m_frames.push_back({std::static_pointer_cast<ZqCamera::Frame>(context.input), context.output,
                                context.callerThread});
        });
    }

    std::vector<TakenFrame> Frames()
    {
        std::lock_guard<std::mutex> lock(m_framesMutex);
        return m_frames;
    }

    void ClearFrames()
    {
        std::lock_guard<std::mutex> lock(m_framesMutex);
        m_frames.clear();
    }

    void SetUp() override
    {
        NodeHarness::SetUp();
        driver = std::make_unique<KivSim::SimRequestDriver>(*host);
    }

    void TearDown() override
    {
        KivSim::SimFramework::Reset();
        ClearFrames();
        driver.reset();
        NodeHarness::TearDown();
    }

    std::unique_ptr<KivSim::SimRequestDriver> driver;

private:
    std::mutex m_framesMutex;
    std::vector<TakenFrame> m_frames;
};

} // namespace KivTest
