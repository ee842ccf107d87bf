// The framework's singletons as the node reaches them.
#include "platform/kiv/CSVEPlatformImpl.h"
#include "platform/kiv/KIVCapability.h"
#include "platform/kiv/KIVProxy.h"
#include "platform/kiv/PreviewFrame.h"
#include "platform/kiv/QvExtensionModule.h"
#include "sim/framework/SimCallClock.h"
#include "sim/framework/SimChiContext.h"
#include "sim/framework/SimEventAgency.h"
#include "sim/framework/SimState.h"
#include "sim/framework/SimTimeline.h"

namespace Kiv {
namespace Adapter {
namespace Common {

KIVProxy* KIVProxy::GetInstance()
{
    // Created on the first call, which C++ makes safe between threads, and never deleted, so the
    // pointer stays valid while the process exits. The other singletons here follow the same
    // pattern.
    static KIVProxy* proxy = new KIVProxy();
    return proxy;
}

std::shared_ptr<Kiv::IEventAgency> KIVProxy::GetEventAgency(int32_t /*scope*/)
{
    {
        // The inner braces end the lock before EventAgency() runs, so that call is made without
        // the state's mutex held.
        KivSim::SimLock lock(KivSim::State().mutex);
        if (!KivSim::State().agencyAvailable) {
            return nullptr;
        }
    }
    return KivSim::EventAgency();
}

// Returns null only for a camera scripted as unavailable. The lock covers just that check and is
// gone before Database() is called.
std::shared_ptr<QvKiv::IDatabaseProxy> KIVProxy::GetDatabaseProxy(int32_t cameraId)
{
    KIVSIM_TIMED_CALL();
    KIVSIM_NOTE_FRAMEWORK("framework.proxy.GetDatabaseProxy camera=%d", cameraId);
    {
        KivSim::SimLock lock(KivSim::State().mutex);
        auto available = KivSim::State().databaseAvailable.find(cameraId);
        // A camera with no entry counts as available; it takes an explicit false to refuse it.
        if (available != KivSim::State().databaseAvailable.end() && !available->second) {
            return nullptr;
        }
    }
    return KivSim::SimFramework::Database(cameraId);
}

PFNCHICONTEXTENTRY KIVProxy::GetChiContextEntry()
{
    KivSim::SimLock lock(KivSim::State().mutex);
    // The flag is read on each call and decides only what is returned now; clearing it later does
    // not take back a pointer already handed out.
    return KivSim::State().contextEntryAvailable ? KivSim::SimChiContextEntry : nullptr;
}

PFNKIVMETADATAOPSPROVIDER KIVProxy::GetMetadataOpsProvider()
{
    KivSim::SimLock lock(KivSim::State().mutex);
    return KivSim::State().metadataOpsAvailable ? KivSim::SimMetadataOpsProvider : nullptr;
}

KIVCapability* KIVCapability::GetInstance()
{
    static KIVCapability* capability = new KIVCapability();
    return capability;
}

bool KIVCapability::IsKivCapbilitySupported(int32_t cameraId)
{
    KIVSIM_TIMED_CALL();
    KIVSIM_NOTE_FRAMEWORK("framework.capability.IsKivCapbilitySupported camera=%d", cameraId);
    KivSim::SimLock lock(KivSim::State().mutex);
    auto it = KivSim::State().capability.find(cameraId);
    // Supported unless scripted otherwise: with only camera 2 set to false, camera 2 gives false
    // and camera 0 gives true. The lookup uses find, so asking adds no entry.
    return it == KivSim::State().capability.end() || it->second;
}

} // namespace Common
} // namespace Adapter
} // namespace Kiv

namespace Kiv {
namespace Adapter {
namespace CSVE {

CSVEPlatformImpl* CSVEPlatformImpl::GetInstance()
{
    static CSVEPlatformImpl* platform = new CSVEPlatformImpl();
    return platform;
}

void CSVEPlatformImpl::UpdateCameraFrameInfo(uint32_t frameNumber)
{
    KIVSIM_TIMED_CALL();
    KIVSIM_NOTE_FRAMEWORK("framework.platform.UpdateCameraFrameInfo frame=%u", frameNumber);
    KivSim::SimLock lock(KivSim::State().mutex);
    // Appends every report, repeats included, so a test can check both the order and the number of
    // updates.
    KivSim::State().platformFrames.push_back(frameNumber);
}

} // namespace CSVE
} // namespace Adapter
} // namespace Kiv

namespace Kiv {

PreviewFrameMgr* PreviewFrameMgr::GetPreviewFrameMgrInstance()
{
    static PreviewFrameMgr* manager = new PreviewFrameMgr();
    return manager;
}

// Records a copy of the frame and makes the passed share the current one. A null frame is noted in
// the timeline but changes neither the history nor the current frame.
void PreviewFrameMgr::UpdatePreviewFrameDissolve(std::shared_ptr<PreviewFrame> previewFrame)
{
    KIVSIM_TIMED_CALL();
    KIVSIM_NOTE_FRAMEWORK("framework.preview.UpdatePreviewFrameDissolve frame=%u",
                          previewFrame ? previewFrame->frameNumber : 0u);
    if (!previewFrame) {
        return;
    }
    // Takes over the previous frame's share. Being declared before the lock, it is destroyed after
    // the mutex is released, so if this was the last share the frame's destructor does not run
    // under the lock.
    std::shared_ptr<PreviewFrame> replaced;
    KivSim::SimLock lock(KivSim::State().mutex);
    // Must come before the move below, which empties previewFrame. The history holds the object's
    // value at this moment, not a share of it.
    KivSim::State().previewFrames.push_back(*previewFrame);
    replaced                            = std::move(KivSim::State().currentPreviewFrame);
    KivSim::State().currentPreviewFrame = std::move(previewFrame);
}

} // namespace Kiv

namespace QvKiv {
namespace ChiFramework {

QvExtensionModule* QvExtensionModule::GetInstance()
{
    static QvExtensionModule* module = new QvExtensionModule();
    return module;
}

// Returns 1 when info was filled and 0 otherwise, in which case info is left as it was. That
// happens for a null pointer, a size too small or a camera with no scripted entry.
int32_t QvExtensionModule::GetExtStreamInfo(int32_t cameraId, ExtStreamInfo* info, uint32_t size)
{
    KIVSIM_TIMED_CALL();
    KIVSIM_NOTE_FRAMEWORK("framework.extension.GetExtStreamInfo camera=%d", cameraId);
    // A caller's larger size is accepted, but only sizeof(ExtStreamInfo) bytes are the record
    // written below.
    if (info == nullptr || size < sizeof(ExtStreamInfo)) {
        return 0;
    }
    KivSim::SimLock lock(KivSim::State().mutex);
    auto it = KivSim::State().extStreamInfo.find(cameraId);
    if (it == KivSim::State().extStreamInfo.end()) {
        return 0;
    }
    *info = it->second;
    return 1;
}

void QvExtensionModule::GetNcsOps(ChiNCSOps* ops)
{
    KIVSIM_TIMED_CALL();
    KIVSIM_NOTE_FRAMEWORK("framework.extension.GetNcsOps");
    // Called without the state's mutex, since SimFillNcsOps takes it itself. It also handles a
    // null ops.
    KivSim::SimFillNcsOps(ops);
}

} // namespace ChiFramework
} // namespace QvKiv
