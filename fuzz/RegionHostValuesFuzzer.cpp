// The region service against a host whose every value may be missing, short
// or made of arbitrary bytes (HostileHost): camera configurations, sensor
// mode, crop maps, stabilisation margins, preview boundary, the tracking
// requests to translate, zoom and scene mode. A sequence of the service's
// steps runs on a fresh service: geometry updates, request translation and
// the publishers with framework results of any length, at any small-image
// size.
//
// What must hold: nothing is published with more values than the host
// registered for its tag, and every translated tracking request lies inside
// the small image, unless the service said at ERROR that the image's bounds
// were unusable.
#include <cstdint>
#include <vector>

#include "feature/node/KIVNode/KIVNodeFaceUtil.h"
#include "feature/node/KIVNode/TagMapRelation.h"
#include "fuzz/FuzzHost.h"
#include "fuzz/FuzzOracle.h"
#include "fuzz/HostileHost.h"
#include "tests/support/KIVNodeFaceUtilTestPeer.h"

namespace {

using Kiv::Adapter::Node::KIVNodeFaceUtil;

// The two translated settings: inner result tag, values, first corner.
struct Translated {
    uint32_t innerTag;
    size_t values;
    size_t firstCorner;
};
constexpr Translated kTranslated[] = {{0xC00201BDu, 8, 2}, {0xC00201BEu, 5, 0}};

template <typename T> std::vector<T> TakeList(KivFuzz::Input& input)
{
    std::vector<T> values(input.Take<uint8_t>());
    for (T& value : values) {
        value = input.Take<T>();
    }
    return values;
}

void CheckTranslationsInside(KivSim::SimHost& host, uint32_t width, uint32_t height, bool boundsRefused)
{
    for (const Translated& kind : kTranslated) {
        const uint32_t tag = ZqCamera::TagMapRelation::Instance()->ConvertInnerEnum2OutEnum(kind.innerTag);
        for (const auto& published : host.Metadata().Published(tag)) {
            KIV_FUZZ_CHECK(published.count == kind.values && published.bytes.size() == kind.values * 8,
                           "translated request 0x%08x published with %llu values", kind.innerTag,
                           static_cast<unsigned long long>(published.count));
            if (boundsRefused) {
                continue;
            }
            int64_t corners[4];
            std::memcpy(corners, published.bytes.data() + kind.firstCorner * 8, sizeof(corners));
            const int64_t limits[4] = {width, height, width, height};
            for (size_t c = 0; c < 4; ++c) {
                KIV_FUZZ_CHECK(corners[c] >= 0 && corners[c] <= limits[c],
                               "corner %zu of 0x%08x is %lld, outside the %ux%u small image", c,
                               kind.innerTag, static_cast<long long>(corners[c]), width, height);
            }
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    KivFuzz::FuzzHost& fuzz         = KivFuzz::FuzzHost::Get();
    KivFuzz::NodeWarnings& warnings = KivFuzz::NodeWarnings::Get();
    static ChiNodeInterface table   = KivFuzz::HostileHost::Table(fuzz.host.BuildInterface());

    // What earlier inputs published is gone; the camera is configured again.
    fuzz.host.Metadata().Clear();
    KivFuzz::SeedCameraConfiguration(fuzz.host);
    KivFuzz::Input input(data, size);
    const uint32_t width  = input.Take<uint32_t>();
    const uint32_t height = input.Take<uint32_t>();
    const uint64_t id     = input.Take<uint16_t>();
    const uint8_t steps   = input.Take<uint8_t>() % 12;
    std::vector<uint8_t> order(steps);
    for (uint8_t& step : order) {
        step = input.Take<uint8_t>();
    }

    warnings.Clear();
    fuzz.host.ClearRecords();
    KivFuzz::HostileHost::Begin(&input);
    {
        // A session per input: the hostile host may answer each input's lookups differently.
        Kiv::Adapter::Node::HostSession session;
        session.Bind(&table, fuzz.session);
        KIVNodeFaceUtil util;
        (void)util.Init(session);
        util.StartRequest(width, height);
        util.StartPublication(id);
        for (uint8_t step : order) {
            switch (step % 11) {
            case 0:
                util.UpdateSensorDimen();
                break;
            case 1:
                (void)util.UpdateSensorModeData();
                break;
            case 2:
                (void)util.TranslateROIRequest();
                break;
            case 3:
                (void)util.PublishAutoTrackInfo(TakeList<int64_t>(input), input.Take<uint8_t>() % 4);
                break;
            case 4:
                (void)util.PublishSotInfo(TakeList<int64_t>(input));
                break;
            case 5: {
                // Focus records are thousands of bytes: take what the input has.
                (void)util.PublishLumoFocusAfInfo(input.Rest<uint8_t>());
                break;
            }
            case 6:
                (void)util.PublishLumoFocusV2AfInfo(input.Rest<uint8_t>());
                break;
            case 7:
                (void)util.PublishHumanBodyInfo(TakeList<int32_t>(input));
                break;
            case 8: {
                Kiv::Adapter::Node::RoiRegion region;
                (void)util.GetPreviewActiveArrayROI(region);
                break;
            }
            case 9: {
                std::vector<CHIRectangle> rects = TakeList<CHIRectangle>(input);
                (void)util.ConvertFromTinyDimenToSensorDimen(rects);
                util.ConvertFromSensorDimenToActiveArray(rects);
                break;
            }
            default:
                (void)util.GetEnableAfMotionTrack();
                break;
            }
            (util.*KivTest::KIVNodeFaceUtilTestPeer::m_requestId) += step % 3;
        }
    }
    KivFuzz::HostileHost::End();

    KivFuzz::CheckPublishedCounts(fuzz.host);
    const bool boundsRefused = warnings.Contains("Invalid boundary");
    CheckTranslationsInside(fuzz.host, width, height, boundsRefused);
    fuzz.host.ClearRecords();
    return 0;
}
