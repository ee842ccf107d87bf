/*
 * Checks that the boxes reported for an analysis frame come back in the values its request
 * published. AddFrame decides whether a frame counts, PublishedBy decodes the published records
 * and converts them back to analysis-image pixels, and Compare pairs them with the reported boxes
 * and adds to the shared counts and histogram. Result and Verdict read those totals without
 * changing them, so they may be called once all frames are in or midway.
 */
#include "tools/kivnode-sim/RoundTrip.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace KivNodeSim {
namespace {

constexpr const char* kFaceRectsTag = "com.zentavo.capture.metadata.orlixFaceRects";
constexpr const char* kAutoTrackTag = "com.zentavo.capture.metadata.autoTrackInfos";
const std::string kHumanBodyTag     = std::string(kUsecaseTagPrefix) + "UsecaseHumanBodyInfo";

std::vector<int32_t> Int32Values(const PublishedValue& value)
{
    // The division drops an incomplete last value: 10 bytes give two values.
    std::vector<int32_t> values(value.bytes.size() / sizeof(int32_t));
    // An empty vector may hand out a null data pointer, which memcpy must not be given even for a
    // size of zero.
    if (!values.empty()) {
        std::memcpy(values.data(), value.bytes.data(), values.size() * sizeof(int32_t));
    }
    return values;
}

// The input frame map the node fits to the analysis image: the part of the
// sensor output the image showed, cropped centrally to the image's aspect
// (its origin and scale).
struct Fit {
    double left = 0, top = 0, scaleX = 1, scaleY = 1;
};

// Takes the largest centred part of the view that has the image's aspect. For a 4000x3000 view at
// (0, 0) and a 640x360 image, rW is 6.25 and rH about 8.33, so r is 6.25; the part is 4000x2250,
// with its left at 0, its top at 375 and both scales 6.25.
Fit AnalysisFit(const Scenario& s, const CHIRectangle& view)
{
    const float sW = static_cast<float>(view.width), sH = static_cast<float>(view.height);
    const float cW = static_cast<float>(s.analysis.width), cH = static_cast<float>(s.analysis.height);
    Fit fit;
    // An image without a width or height would divide by zero below; the default fit leaves
    // coordinates as they are.
    if (cW == 0 || cH == 0) {
        return fit;
    }
    const float rW  = sW / cW;
    const float rH  = sH / cH;
    const float r   = rW > rH ? rH : rW;
    // The size is cut to whole pixels in single precision, and the scales below are taken from the
    // cut size and not from r, so scaleX and scaleY can differ slightly. Changing the precision or
    // the rounding here shifts every converted box.
    const auto newW = static_cast<int32_t>(r * cW);
    const auto newH = static_cast<int32_t>(r * cH);
    // The node halves the margins in integers, truncating.
    const int32_t marginX = (view.width - newW) / 2;
    const int32_t marginY = (view.height - newH) / 2;
    fit.left              = view.left + marginX;
    fit.top               = view.top + marginY;
    fit.scaleX            = static_cast<double>(newW) / cW;
    fit.scaleY            = static_cast<double>(newH) / cH;
    return fit;
}

// The error is the worst of the four edges, so one misplaced edge is enough: [10, 10, 50, 50]
// against [10, 11, 50, 53] gives 3.
double EdgeError(const AnalysisRect& back, const KivSim::SimDetection& reported)
{
    return std::max({std::abs(back.left - reported.left), std::abs(back.top - reported.top),
                     std::abs(back.right - reported.right), std::abs(back.bottom - reported.bottom)});
}

std::string Describe(const char* kind, uint32_t frame, size_t index, const KivSim::SimDetection& box)
{
    return std::string(kind) + " " + std::to_string(index) + " of frame " + std::to_string(frame) + " [" +
           std::to_string(box.left) + ", " + std::to_string(box.top) + ", " + std::to_string(box.right) +
           ", " + std::to_string(box.bottom) + "]";
}

} // namespace

AnalysisRect FromSensorOutput(const Scenario& scenario, const CHIRectangle& view, int64_t left, int64_t top,
                              int64_t right, int64_t bottom)
{
    const Fit fit = AnalysisFit(scenario, view);
    return AnalysisRect{(static_cast<double>(left) - fit.left) / fit.scaleX,
                        (static_cast<double>(top) - fit.top) / fit.scaleY,
                        (static_cast<double>(right) - fit.left) / fit.scaleX,
                        (static_cast<double>(bottom) - fit.top) / fit.scaleY};
}

AnalysisRect FromActiveArray(const Scenario& scenario, const CHIRectangle& view, int64_t left, int64_t top,
                             int64_t right, int64_t bottom)
{
    // The session's active array and sensor output have the same size: the
    // sensor output covers the whole array, one to one.
    return FromSensorOutput(scenario, view, left, top, right, bottom);
}

PublishedBoxes PublishedBy(const Scenario& s, const RequestRecord& request, const CHIRectangle& view)
{
    PublishedBoxes boxes;
    if (const PublishedValue* v = FindPublished(request, kFaceRectsTag)) {
        const std::vector<int32_t> pub = Int32Values(*v);
        // A negative count becomes 0 before the cast, which would otherwise turn it into a huge
        // unsigned number.
        const size_t n                 = pub.empty() ? 0 : static_cast<size_t>(std::max(pub[0], 0));
        // Face i takes values 3 + 4i to 6 + 4i, and the loop stops where the last of them is not
        // there: a count of 3 in a record of 11 values gives two faces.
        for (size_t i = 0; i < n && 3 + 4 * i + 3 < pub.size(); ++i) {
            boxes.faces.push_back(
                AnalysisRect{static_cast<double>(pub[3 + 4 * i]), static_cast<double>(pub[4 + 4 * i]),
                             static_cast<double>(pub[5 + 4 * i]), static_cast<double>(pub[6 + 4 * i])});
        }
    }
    if (const PublishedValue* v = FindPublished(request, kHumanBodyTag)) {
        const std::vector<int32_t> pub = Int32Values(*v);
        const size_t n                 = pub.empty() ? 0 : static_cast<size_t>(std::max(pub[0], 0));
        for (size_t i = 0; i < n && 5 + 5 * i < pub.size(); ++i) {
            // A body is left, top, width and height, so right and bottom are sums; in 64 bits they
            // cannot overflow for any 32-bit values.
            const int64_t l = pub[2 + 5 * i], t = pub[3 + 5 * i];
            boxes.bodies.push_back(FromSensorOutput(s, view, l, t, l + pub[4 + 5 * i], t + pub[5 + 5 * i]));
        }
    }
    if (const PublishedValue* v = FindPublished(request, kAutoTrackTag)) {
        const std::vector<int64_t> pub = Int64Values(*v);
        const size_t n                 = pub.empty() ? 0 : static_cast<size_t>(std::max<int64_t>(pub[0], 0));
        // After the count each object takes 16 values, of which 4 to 7 are its box. An object
        // whose 16 values are not all there is left out.
        for (size_t k = 0; k < n && 1 + 16 * k + 15 < pub.size(); ++k) {
            const int64_t* box = &pub[1 + 16 * k + 4];
            boxes.tracked.push_back(FromActiveArray(s, view, box[0], box[1], box[2], box[3]));
        }
    }
    return boxes;
}

// The scenario is held by reference and read in AddFrame, so it must outlive the tally.
RoundTripTally::RoundTripTally(const Scenario& scenario) : m_scenario(scenario), m_histogram(kBins, 0) {}

// Boxes are paired by position, with no search for the nearest: the node has to keep the order of
// the report. Published boxes beyond the reported ones are neither counted nor judged.
void RoundTripTally::Compare(const char* kind, RoundTripKind& counts, uint32_t frame,
                             const std::vector<KivSim::SimDetection>& reported,
                             const std::vector<AnalysisRect>& back)
{
    for (size_t i = 0; i < reported.size(); ++i) {
        ++counts.reported;
        if (i >= back.size()) {
            if (m_trip.firstProblem.empty()) {
                m_trip.firstProblem =
                    Describe(kind, frame, i, reported[i]) + " is not in the request's publication";
            }
            continue;
        }
        ++counts.published;
        ++m_trip.found;
        const double error = EdgeError(back[i], reported[i]);
        m_trip.maxError    = std::max(m_trip.maxError, error);
        // An error of 1.234 goes to bin 123; one of 25 pixels would be bin 2500 and goes to the
        // last, 999.
        ++m_histogram[std::min(static_cast<size_t>(std::lround(error / kBinSize)), kBins - 1)];
        if (error <= kRoundTripLimit) {
            ++m_trip.within;
        } else if (m_trip.firstProblem.empty()) {
            char text[160];
            (void)std::snprintf(text, sizeof(text), " came back as [%.1f, %.1f, %.1f, %.1f], %.1f pixels off",
                                back[i].left, back[i].top, back[i].right, back[i].bottom, error);
            m_trip.firstProblem = Describe(kind, frame, i, reported[i]) + text;
        }
    }
}

void RoundTripTally::AddFrame(const AnalysisRecord& analysis, const RequestRecord& request,
                              const CHIRectangle& view, bool timedOut)
{
    // Requests of other paths leave no trace in the tally, not even in the timed-out count.
    if (request.path != RequestPath::Framework) {
        return;
    }
    if (timedOut) {
        ++m_trip.timedOut;
        return;
    }
    ++m_trip.frames;
    const PublishedBoxes published = PublishedBy(m_scenario, request, view);
    Compare("face", m_trip.faces, analysis.frame, analysis.reportedFaces, published.faces);
    Compare("body", m_trip.bodies, analysis.frame, analysis.reportedBodies, published.bodies);
    // There is at most one reported tracked object, so it is compared with the first published
    // one.
    if (analysis.reportedAutoTrack) {
        Compare("tracked object", m_trip.tracked, analysis.frame, {analysis.reportedBox}, published.tracked);
    }
}

RoundTrip RoundTripTally::Result() const
{
    RoundTrip trip = m_trip;
    uint64_t seen  = 0;
    // Finds the first bin at which half of the found boxes are reached. With five boxes in bins 3,
    // 3, 7, 9 and 20, bin 3 reaches two (4 < 5) and bin 7 three (6 >= 5), so the median is 0.07.
    // As the last bin stands for 9.99, the median never reads higher, while maxError is exact.
    for (size_t bin = 0; bin < kBins && trip.found > 0; ++bin) {
        seen += m_histogram[bin];
        if (2 * seen >= trip.found) {
            trip.medianError = static_cast<double>(bin) * kBinSize;
            break;
        }
    }
    return trip;
}

CheckResult RoundTripTally::Verdict() const
{
    const RoundTrip trip = Result();
    const uint64_t boxes = trip.faces.reported + trip.bodies.reported + trip.tracked.reported;
    CheckResult result;
    result.name = CheckName::kRoundTrip;
    if (boxes == 0) {
        result.status = CheckStatus::NotApplicable;
        result.detail = "the framework reported no box";
        return result;
    }
    char text[200];
    (void)std::snprintf(text, sizeof(text),
                        "%llu of %llu boxes back within %.0f analysis pixels (worst %.2f) over %u frames",
                        static_cast<unsigned long long>(trip.within), static_cast<unsigned long long>(boxes),
                        kRoundTripLimit, trip.maxError, trip.frames);
    result.detail = text;
    if (trip.timedOut != 0) {
        result.detail += "; " + std::to_string(trip.timedOut) + " timed-out frame(s) left out";
    }
    // Compare records a first problem for a missing box as well as for one beyond the limit, so an
    // empty text means that every counted box came back within it.
    result.status = trip.firstProblem.empty() ? CheckStatus::Pass : CheckStatus::Fail;
    if (!trip.firstProblem.empty()) {
        result.detail += "; first: " + trip.firstProblem;
    }
    return result;
}

} // namespace KivNodeSim
