#pragma once
// Helpers shared by the frame suites: a capture of the Android log, a camera
// buffer whose shape and lifetime a test controls, and frame construction.
#include <atomic>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "feature/frame/FrameImpl.h"
#include "platform/android/Android.h"
#include "tests/support/LogCapture.h"

namespace KivTest {

// One frame log line split into its parts: "<operation><<line>>: <body>".
struct FrameLogLine {
    int priority = 0;
    std::string tag;
    std::string operation;
    int line = 0;
    std::string body;
    std::string raw;
};

inline FrameLogLine SplitFrameLine(int priority, const std::string& tag, const std::string& message)
{
    FrameLogLine out;
    out.priority       = priority;
    out.tag            = tag;
    out.raw            = message;
    const size_t open  = out.raw.find('<');
    const size_t close = out.raw.find(">: ", open == std::string::npos ? 0 : open);
    if (open != std::string::npos && close != std::string::npos) {
        out.operation = out.raw.substr(0, open);
        out.line      = std::atoi(out.raw.substr(open + 1, close - open - 1).c_str());
        out.body      = out.raw.substr(close + 3);
    } else {
        out.body = out.raw;
    }
    return out;
}

// The frame's view of the captured Android log: its "KivFrame" lines, parsed.
// Installs the shared capture for its lifetime. Thread-safe, as the capture.
class FrameLogCapture {
public:
    std::vector<FrameLogLine> FrameLines() const
    {
        std::vector<FrameLogLine> lines;
        for (const KivTest::LogLine& line : m_capture.WithTag("KivFrame")) {
            lines.push_back(SplitFrameLine(line.priority, line.tag, line.message));
        }
        return lines;
    }

    // Number of frame lines with exactly this operation, body and priority.
    int Count(const std::string& operation, const std::string& body, int priority) const
    {
        int count = 0;
        for (const FrameLogLine& line : FrameLines()) {
            if (line.operation == operation && line.body == body && line.priority == priority &&
                line.line > 0) {
                ++count;
            }
        }
        return count;
    }

    bool Has(const std::string& operation, const std::string& body, int priority) const
    {
        return Count(operation, body, priority) > 0;
    }

    void Clear() { m_capture.Clear(); }

private:
    KivTest::LogCapture m_capture;
};

// A camera buffer in heap memory with a shape the test chooses. Calls
// `onDestroy` (if set) when the last share goes. Its queries are const and
// thread-safe like a real buffer's.
class TestBuffer : public ZqCamera::ICameraBuffer {
public:
    struct Shape {
        uint32_t width       = 64;
        uint32_t height      = 32;
        uint32_t stride      = 80;
        uint32_t sliceHeight = 40;
        uint32_t format      = 269;
        int32_t fd           = 7;
        int32_t deletable    = 0;
    };

    explicit TestBuffer(Shape shape, std::function<void()> onDestroy = {})
        : m_shape(shape), m_memory(shape.width * shape.height), m_onDestroy(std::move(onDestroy))
    {
    }
    ~TestBuffer() override
    {
        if (m_onDestroy) {
            m_onDestroy();
        }
    }

    uint32_t GetWidth() const override { return m_shape.width; }
    uint32_t GetHeight() const override { return m_shape.height; }
    uint32_t GetSize() const override { return static_cast<uint32_t>(m_memory.size()); }
    uint32_t GetStride() const override { return m_shape.stride; }
    uint32_t GetSliceHeight() const override { return m_shape.sliceHeight; }
    uint32_t GetFormat() const override { return m_shape.format; }
    int32_t GetFd(uint32_t plane) const override { return plane == 0 ? m_shape.fd : -1; }
    void* GetAddr() const override
    {
        return m_memory.empty() ? nullptr : const_cast<uint8_t*>(m_memory.data());
    }
    std::shared_ptr<ZqCamera::BufferHandle> GetHandle() const override { return nullptr; }
    int32_t IsDeletable() const override { return m_shape.deletable; }
    const char* GetName() const override { return "TestBuffer"; }

private:
    Shape m_shape;
    std::vector<uint8_t> m_memory;
    std::function<void()> m_onDestroy;
};

inline std::shared_ptr<TestBuffer> MakeBuffer(TestBuffer::Shape shape         = {},
                                              std::function<void()> onDestroy = {})
{
    return std::make_shared<TestBuffer>(shape, std::move(onDestroy));
}

inline std::shared_ptr<ZqCamera::FrameImpl>
MakeFrame(std::vector<std::shared_ptr<ZqCamera::ICameraBuffer>> buffers = {})
{
    return std::make_shared<ZqCamera::FrameImpl>(std::move(buffers));
}

} // namespace KivTest
