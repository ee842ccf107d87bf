// FrameImpl frame control: the (valid, busy) state machine under
// m_frameCtrlMutex. A holder marks a frame busy while it works on it; an
// invalidation waits a bounded time for the holder to let go, so a frame
// that somebody forgot to release is reported instead of blocking forever.
#include <chrono>

#include "feature/frame/FrameImpl.h"
#include "feature/frame/KivFrameLog.h"
#include "platform/KivWaitPoint.h"

namespace ZqCamera {

namespace {
constexpr unsigned kInvalidateRetries = 10;
constexpr std::chrono::milliseconds kInvalidateWait{500};
} // namespace

bool FrameImpl::HoldFrame()
{
    KIV_FRAME_CTRL_LOG("enter, obj %p", static_cast<void*>(this));
    KivLock lock(m_frameCtrlMutex);
    if (m_validFlag && !m_busyFlag) {
        m_busyFlag = true;
        KIV_FRAME_CTRL_LOG("valid idle frame set to busy");
        return true;
    }
    KIV_FRAME_CTRL_LOG("not a proper frame to hold, validFlag(%d), busyFlag(%d)", m_validFlag, m_busyFlag);
    return false;
}

bool FrameImpl::ReleaseFrame()
{
    KIV_FRAME_CTRL_LOG("enter, obj %p", static_cast<void*>(this));
    KivLock lock(m_frameCtrlMutex);
    if (m_validFlag && m_busyFlag) {
        m_busyFlag = false;
        KIV_FRAME_CTRL_LOG("valid busy frame set to idle");
        m_frameCtrlCond.notify_all();
        return true;
    }
    KIV_FRAME_CTRL_LOG("not a proper frame to release, validFlag(%d), busyFlag(%d)", m_validFlag, m_busyFlag);
    return false;
}

bool FrameImpl::InvalidateFrame()
{
    KivLock lock(m_frameCtrlMutex);
    if (!m_validFlag) {
        return true;
    }
    if (!m_busyFlag) {
        m_validFlag = false;
        return true;
    }
    for (unsigned retry = 0; retry < kInvalidateRetries; ++retry) {
        KIV_FRAME_CTRL_LOG("busy frame wait for idle, retry count %u", retry);
        KivWaitPoint("frame invalidation wait");
        // One bounded wait per retry; an early wake-up without a release
        // simply uses up a retry.
        m_frameCtrlCond.wait_for(lock.Native(), kInvalidateWait);
        if (!m_busyFlag) {
            KIV_FRAME_CTRL_LOG("busy frame wait for idle done, retry count %u, set to invalid", retry);
            m_validFlag = false;
            return true;
        }
    }
    KIV_FRAME_CTRL_LOG(
        "busy frame wait for idle timeout, invalidate frame failed, validFlag(%d), busyFlag(%d)", m_validFlag,
        m_busyFlag);
    return false;
}

bool FrameImpl::ValidateFrame()
{
    KIV_FRAME_CTRL_LOG("enter, obj %p", static_cast<void*>(this));
    KivLock lock(m_frameCtrlMutex);
    if (m_validFlag) {
        KIV_FRAME_CTRL_LOG("frame already valid, just return");
    } else if (m_busyFlag) {
        KIV_FRAME_CTRL_LOG("busy Frame must be valid");
    } else {
        m_validFlag = true;
        KIV_FRAME_CTRL_LOG("idle invalid Frame, set to valid");
    }
    return true;
}

} // namespace ZqCamera
