/*
 * Turns a raw dump, either one file of back-to-back frames or a folder with one frame per file,
 * into frames for the base class's Next. OpenRawDump constructs the source and hands it out only
 * when the constructor reported no problem. ReadFrame then picks the next listed file or the open
 * stream, ReadBytes loads one frame into the reused m_bytes, and FrameFromRaw converts it. Rewind
 * takes either form back to its first frame for a looping pass.
 */
#include "sim/host/SimRawDumpSource.h"

#include <algorithm>
#include <filesystem>

namespace KivSim {

SimRawDumpSource::SimRawDumpSource(const std::string& path, const SimRawLayout& layout, std::string* error)
    : m_path(path), m_layout(layout)
{
    const std::string problem = layout.Problem();
    if (!problem.empty()) {
        *error = "raw dump layout " + std::to_string(layout.width) + "x" + std::to_string(layout.height) +
                 " stride " + std::to_string(layout.stride) + " slice height " +
                 std::to_string(layout.sliceHeight) + ": " + problem;
        return;
    }
    std::error_code code;
    m_folder = std::filesystem::is_directory(path, code);
    if (m_folder) {
        for (const auto& entry : std::filesystem::directory_iterator(path, code)) {
            if (entry.is_regular_file(code)) {
                m_files.push_back(entry.path().string());
            }
        }
        // Directory iteration has no defined order. The sort compares text, so frame10 comes
        // before frame2 unless the numbers are zero-padded.
        std::sort(m_files.begin(), m_files.end());
        if (m_files.empty()) {
            *error = path + ": the folder holds no frame files";
        }
        return;
    }
    m_files.push_back(path);
    m_stream.open(path, std::ios::binary);
    if (!m_stream) {
        *error = path + ": cannot be opened";
        return;
    }
    m_fileBytes = std::filesystem::file_size(path, code);
    if (m_fileBytes < layout.FrameBytes()) {
        *error = path + ": " + std::to_string(m_fileBytes) + " bytes, less than one frame of " +
                 std::to_string(layout.FrameBytes());
    }
}

uint32_t SimRawDumpSource::Length() const
{
    // Integer division drops a trailing part: 250 bytes with 100-byte frames give 2.
    return static_cast<uint32_t>(m_folder ? m_files.size() : m_fileBytes / m_layout.FrameBytes());
}

std::string SimRawDumpSource::Describe() const
{
    return std::string("raw dump ") + m_path + " (" + RawFormatName(m_layout.format) + " " +
           std::to_string(m_layout.width) + "x" + std::to_string(m_layout.height) + ", stride " +
           std::to_string(m_layout.stride) + ", slice height " + std::to_string(m_layout.sliceHeight) + ")";
}

bool SimRawDumpSource::ReadBytes(std::ifstream& in, const std::string& name)
{
    m_bytes.resize(m_layout.FrameBytes());
    in.read(reinterpret_cast<char*>(m_bytes.data()), static_cast<std::streamsize>(m_bytes.size()));
    // The byte count tells the cases apart: 0 bytes ends a single file without an error, while 50
    // of 100 sets one, which also keeps Next from looping.
    const auto got = static_cast<size_t>(in.gcount());
    if (got == m_bytes.size()) {
        return true;
    }
    // In a single file the end is a short frame or nothing; a folder's file must hold a whole one.
    if (m_folder || got != 0) {
        SetError(name + ": " + std::to_string(got) + " bytes where a frame needs " +
                 std::to_string(m_bytes.size()));
    }
    return false;
}

bool SimRawDumpSource::ReadFrame(SimFootageFrame* frame)
{
    if (m_folder) {
        if (m_nextFile >= m_files.size()) {
            return false;
        }
        const std::string& name = m_files[m_nextFile++];
        std::ifstream in(name, std::ios::binary);
        if (!in) {
            SetError(name + ": cannot be opened");
            return false;
        }
        if (!ReadBytes(in, name)) {
            return false;
        }
    } else if (!ReadBytes(m_stream, m_path)) {
        return false;
    }
    return FrameFromRaw(m_bytes.data(), m_bytes.size(), m_layout, frame);
}

bool SimRawDumpSource::Rewind()
{
    if (m_folder) {
        m_nextFile = 0;
        return true;
    }
    // Reading past the end left the fail bit set, and seekg does nothing until it is cleared.
    m_stream.clear();
    m_stream.seekg(0);
    return static_cast<bool>(m_stream);
}

std::unique_ptr<SimSceneSource> OpenRawDump(const std::string& path, const SimRawLayout& layout,
                                            std::string* error)
{
    // The caller's error string is written only on failure.
    std::string problem;
    auto source = std::make_unique<SimRawDumpSource>(path, layout, &problem);
    if (!problem.empty()) {
        *error = problem;
        return nullptr;
    }
    return source;
}

} // namespace KivSim
