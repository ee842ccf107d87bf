/*
 * Plays a video file as a scene source through OpenCV's FFmpeg back end. OpenVideo hands out a
 * source only after Open has succeeded, so reading can rely on an even, non-zero frame size. Each
 * read decodes into m_bgr, converts the cropped picture to m_i420 and passes that block to
 * FrameFromRaw.
 */
#include "sim/host/video/SimVideoSource.h"

#include <opencv2/imgproc.hpp>
#include <opencv2/videoio.hpp>

namespace KivSim {
namespace {

class SimVideoSource : public SimSceneSource {
public:
    explicit SimVideoSource(const std::string& path) : m_path(path) {}

    bool Open(std::string* error)
    {
        if (!m_capture.open(m_path, cv::CAP_FFMPEG)) {
            *error = m_path + ": not a video the system's FFmpeg can read";
            return false;
        }
        // Clearing the lowest bit rounds down to an even size, as 4:2:0 chroma needs: 1921 becomes
        // 1920, and 1 becomes 0, which is refused below.
        m_width  = static_cast<uint32_t>(m_capture.get(cv::CAP_PROP_FRAME_WIDTH)) & ~1u;
        m_height = static_cast<uint32_t>(m_capture.get(cv::CAP_PROP_FRAME_HEIGHT)) & ~1u;
        if (m_width == 0 || m_height == 0) {
            *error = m_path + ": the video has no frame size";
            return false;
        }
        return true;
    }

    std::string Describe() const override
    {
        return "video " + m_path + " (" + std::to_string(m_width) + "x" + std::to_string(m_height) + ")";
    }

    uint32_t Length() const override
    {
        const double frames = m_capture.get(cv::CAP_PROP_FRAME_COUNT);
        // A count of zero or less is answered as 0.
        return frames > 0 ? static_cast<uint32_t>(frames) : 0;
    }

protected:
    bool ReadFrame(SimFootageFrame* frame) override
    {
        if (!m_capture.read(m_bgr) || m_bgr.empty()) {
            return false;
        }
        // A frame may be larger than the stored size but not smaller, because cropping beyond a
        // cv::Mat throws.
        if (m_bgr.type() != CV_8UC3 || static_cast<uint32_t>(m_bgr.cols) < m_width ||
            static_cast<uint32_t>(m_bgr.rows) < m_height) {
            SetError(m_path + ": frame " + std::to_string(FramesRead() + 1) + " is not a " +
                     std::to_string(m_width) + "x" + std::to_string(m_height) + " colour picture");
            return false;
        }
        // The crop is a view of the top left corner, not a copy. The result is one byte per
        // element and half as many rows again: 1920x1080 gives 1620 rows, 3110400 bytes.
        cv::cvtColor(m_bgr(cv::Rect(0, 0, static_cast<int>(m_width), static_cast<int>(m_height))), m_i420,
                     cv::COLOR_BGR2YUV_I420);
        const SimRawLayout layout{SimRawFormat::I420, m_width, m_height, m_width, m_height};
        return FrameFromRaw(m_i420.ptr(), m_i420.total() * m_i420.elemSize(), layout, frame);
    }

    bool Rewind() override { return m_capture.set(cv::CAP_PROP_POS_FRAMES, 0); }

private:
    std::string m_path;
    cv::VideoCapture m_capture;
    uint32_t m_width  = 0;
    uint32_t m_height = 0;
    cv::Mat m_bgr;  // the decoded frame, reused
    cv::Mat m_i420; // its conversion, one continuous block
};

} // namespace

std::unique_ptr<SimSceneSource> OpenVideo(const std::string& path, std::string* error)
{
    auto source = std::make_unique<SimVideoSource>(path);
    if (!source->Open(error)) {
        return nullptr;
    }
    return source;
}

} // namespace KivSim
