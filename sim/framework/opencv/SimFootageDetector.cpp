/*
 * Finds faces and bodies in greyscale images and follows one object from frame to frame, using
 * OpenCV. Create loads the models that the other methods share. Each analysis wraps the caller's
 * pixels without copying them, runs a detector or the tracker, and turns the resulting rectangles
 * into detections clipped to the image. An unusable image gives an empty result, not an error.
 * Tracking keeps state between calls: StartTracking sets it up, and Track uses it until the object
 * is lost.
 */
#include "sim/framework/opencv/SimFootageDetector.h"

#include <algorithm>

#include <opencv2/core/utility.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/objdetect.hpp>
#include <opencv2/video/tracking.hpp>

namespace KivSim {
namespace {

// Faces smaller than this in the analysis image are noise to the cascade.
constexpr int kMinFacePixels   = 12;
// The people detector's default window is 64 by 128 pixels, so doubling the image lets it find a
// person about 32 by 64 pixels in the original.
constexpr int kBodyEnlargement = 2;

// The returned Mat does not own the pixels, so the caller's buffer must outlive it. A stride below
// the width is refused because rows would overlap.
cv::Mat Wrap(const SimLumaView& image)
{
    if (image.luma == nullptr || image.width == 0 || image.height == 0 || image.stride < image.width) {
        return cv::Mat();
    }
    // OpenCV reads through the view only; the const_cast is its API's, not a write.
    return cv::Mat(static_cast<int>(image.height), static_cast<int>(image.width), CV_8UC1,
                   const_cast<uint8_t*>(image.luma), image.stride);
}

// Divides the rectangle back to image scale, then clips it; right and bottom are exclusive. With
// divisor 2, a rectangle at (40, 20) of 128 by 256 becomes (20, 10) of 64 by 128. In a 160 by 120
// image its height is cut to 110, giving bottom 120, centroid (52, 65) and 7040 pixels.
SimDetection Box(const cv::Rect& rect, const cv::Mat& image, int divisor = 1)
{
    const cv::Rect clipped =
        cv::Rect(rect.x / divisor, rect.y / divisor, rect.width / divisor, rect.height / divisor) &
        cv::Rect(0, 0, image.cols, image.rows);
    SimDetection box;
    box.left      = clipped.x;
    box.top       = clipped.y;
    box.right     = clipped.x + clipped.width;
    box.bottom    = clipped.y + clipped.height;
    box.centroidX = clipped.x + clipped.width / 2.0;
    box.centroidY = clipped.y + clipped.height / 2.0;
    box.pixels    = static_cast<uint32_t>(clipped.area());
    return box;
}

} // namespace

struct SimFootageDetector::Models {
    cv::CascadeClassifier faces;
    cv::HOGDescriptor people;
    cv::Ptr<cv::TrackerMIL> tracker; // set while an object is followed
    cv::Mat enlarged;                // reused for the people detector
};

std::unique_ptr<SimFootageDetector> SimFootageDetector::Create(const std::string& faceCascade,
                                                               std::string* error)
{
    // The analysis runs on the framework's own thread, as on a device; OpenCV's
    // worker threads would compete with the session's threads for the cores.
    cv::setNumThreads(1);
    auto models = std::make_unique<Models>();
    // error is written only on failure and must not be null.
    if (!models->faces.load(faceCascade)) {
        *error = faceCascade + ": not a face cascade OpenCV can load";
        return nullptr;
    }
    // The HOG descriptor has no classifier until this is set, and Bodies depends on it.
    models->people.setSVMDetector(cv::HOGDescriptor::getDefaultPeopleDetector());
    return std::unique_ptr<SimFootageDetector>(new SimFootageDetector(std::move(models)));
}

SimFootageDetector::SimFootageDetector(std::unique_ptr<Models> models) : m_models(std::move(models)) {}

// Defined here, where Models is complete, because destroying the unique_ptr needs the full type.
SimFootageDetector::~SimFootageDetector() = default;

std::vector<SimDetection> SimFootageDetector::Faces(const SimLumaView& image)
{
    std::vector<SimDetection> found;
    const cv::Mat grey = Wrap(image);
    if (grey.empty()) {
        return found;
    }
    std::vector<cv::Rect> rects;
    m_models->faces.detectMultiScale(grey, rects, 1.1, 3, 0, cv::Size(kMinFacePixels, kMinFacePixels));
    for (const cv::Rect& rect : rects) {
        found.push_back(Box(rect, grey));
    }
    return found;
}

std::vector<SimDetection> SimFootageDetector::Bodies(const SimLumaView& image)
{
    std::vector<SimDetection> found;
    const cv::Mat grey = Wrap(image);
    if (grey.empty()) {
        return found;
    }
    // The result goes into the shared buffer, which is reallocated only when the image size
    // changes. Two calls of Bodies on one detector must therefore not overlap.
    cv::resize(grey, m_models->enlarged, cv::Size(grey.cols * kBodyEnlargement, grey.rows * kBodyEnlargement),
               0, 0, cv::INTER_LINEAR);
    // An image smaller than one detection window even after enlarging cannot hold a match, so the
    // detector is not run.
    if (m_models->enlarged.cols < m_models->people.winSize.width ||
        m_models->enlarged.rows < m_models->people.winSize.height) {
        return found;
    }
    std::vector<cv::Rect> rects;
    std::vector<double> weights;
    m_models->people.detectMultiScale(m_models->enlarged, rects, weights, 0, cv::Size(8, 8), cv::Size(), 1.05,
                                      2);
    for (const cv::Rect& rect : rects) {
        // The rectangles are in enlarged coordinates; the divisor brings them back to those of the
        // caller's image.
        found.push_back(Box(rect, grey, kBodyEnlargement));
    }
    return found;
}

bool SimFootageDetector::StartTracking(const SimLumaView& image, const SimDetection& box)
{
    // Dropped before any check, so a failed start leaves nothing tracked instead of the earlier
    // object.
    m_models->tracker.reset();
    const cv::Mat grey = Wrap(image);
    if (grey.empty()) {
        return false;
    }
    // The part outside the image is cut off: in an image 160 wide, a box from 150 to 170 keeps a
    // width of 10. Less than 2 pixels either way is refused.
    const cv::Rect area = cv::Rect(box.left, box.top, box.right - box.left, box.bottom - box.top) &
                          cv::Rect(0, 0, grey.cols, grey.rows);
    if (area.width < 2 || area.height < 2) {
        return false;
    }
    m_models->tracker = cv::TrackerMIL::create();
    m_models->tracker->init(grey, area);
    return true;
}

// An unusable image returns nothing but keeps the tracker, so the next frame can go on. A failed
// update or a box that is too small ends tracking until StartTracking is called again.
std::optional<SimDetection> SimFootageDetector::Track(const SimLumaView& image)
{
    const cv::Mat grey = Wrap(image);
    if (!m_models->tracker || grey.empty()) {
        return std::nullopt;
    }
    cv::Rect rect;
    if (!m_models->tracker->update(grey, rect)) {
        m_models->tracker.reset();
        return std::nullopt;
    }
    const SimDetection box = Box(rect, grey);
    // Measured after clipping, so an object that has moved out of the image also ends the
    // tracking.
    if (box.right - box.left < 2 || box.bottom - box.top < 2) {
        m_models->tracker.reset();
        return std::nullopt;
    }
    return box;
}

bool SimFootageDetector::Tracking() const
{
    return static_cast<bool>(m_models->tracker);
}

} // namespace KivSim
