#pragma once
// A raw camera dump as a scene source (see SimSceneSource.h): NV12, NV21 or
// I420 frames of a given width, height, stride and slice height, read one
// frame at a time. Thread-bound.
#include <cstdint>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "sim/host/SimSceneSource.h"

namespace KivSim {

class SimRawDumpSource : public SimSceneSource {
public:
    // Empty error: opened. A folder's files are listed once, here.
    SimRawDumpSource(const std::string& path, const SimRawLayout& layout, std::string* error);

    std::string Describe() const override;
    uint32_t Length() const override;

protected:
    bool ReadFrame(SimFootageFrame* frame) override;
    bool Rewind() override;

private:
    bool ReadBytes(std::ifstream& in, const std::string& name);

    std::string m_path;
    SimRawLayout m_layout;
    std::vector<std::string> m_files; // a folder's frames in name order; one entry for a file
    size_t m_nextFile = 0;            // a folder: the next file to read
    std::ifstream m_stream;           // a single file: open at the next frame
    bool m_folder        = false;
    uint64_t m_fileBytes = 0;     // a single file's size
    std::vector<uint8_t> m_bytes; // one frame's raw bytes, reused
};

// The source, or null with `error` saying why it cannot be read.
std::unique_ptr<SimSceneSource> OpenRawDump(const std::string& path, const SimRawLayout& layout,
                                            std::string* error);

} // namespace KivSim
