// Framework results of any length and content, as the region service gets
// them: auto-track and single-object tracking, focus-assist records of both
// versions and body regions. Each is converted and published to the host;
// nothing may be read or written outside the record it came in.
#include "feature/node/KIVNode/KIVNodeFaceUtil.h"
#include "fuzz/FuzzHost.h"
#include "tests/support/KIVNodeFaceUtilTestPeer.h"

using Kiv::Adapter::Node::KIVNodeFaceUtil;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    KivFuzz::FuzzHost& fuzz       = KivFuzz::FuzzHost::Get();
    static ChiNodeInterface table = fuzz.host.BuildInterface();
    static KIVNodeFaceUtil* util  = [] {
        static Kiv::Adapter::Node::HostSession session;
        session.Bind(&table, KivFuzz::FuzzHost::Get().session);
        auto* made = new KIVNodeFaceUtil();
        (void)made->Init(session);
        made->StartRequest(320, 240);
        return made;
    }();

    // A face service keeps one record per object id it ever saw, for as long
    // as its node lives; each input starts from none, so that the records of
    // hundreds of thousands of inputs' ids do not pile up.
    (util->*KivTest::KIVNodeFaceUtilTestPeer::m_faceRectRecords).clear();
    KivFuzz::Input input(data, size);
    const uint8_t which = input.Take<uint8_t>();
    // Never 0: that number holds the session's usecase-wide values.
    util->StartPublication(1u + input.Take<uint16_t>());
    switch (which % 5) {
    case 0:
        (void)util->PublishAutoTrackInfo(input.Rest<int64_t>(), 0);
        break;
    case 1:
        (void)util->PublishSotInfo(input.Rest<int64_t>());
        break;
    case 2:
        (void)util->PublishLumoFocusAfInfo(input.Rest<uint8_t>());
        break;
    case 3:
        (void)util->PublishLumoFocusV2AfInfo(input.Rest<uint8_t>());
        break;
    default:
        (void)util->PublishHumanBodyInfo(input.Rest<int32_t>());
        break;
    }
    // Published values are copied by the host during the call; forget them,
    // and the values they replaced, so that memory stays flat.
    // Usecase-wide publications replace values of number 0, which holds
    // the camera configuration too.
    fuzz.host.Metadata().ReleaseNumber((util->*KivTest::KIVNodeFaceUtilTestPeer::m_requestId));
    fuzz.host.Metadata().ReleaseReplaced();
    fuzz.host.ClearRecords(); // the store's reads and calls, and every vendor-tag query
    return 0;
}
