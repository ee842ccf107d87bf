#pragma once
// One output file that a session streams into as its frames complete
// (`--frames`, `--metadata`, `--record`): opened before the first frame,
// closed after the last, and every failure said with the option that named
// the file, so that a failed write is never taken for a written file.
// Thread-bound: the session's control thread writes.
#include <fstream>
#include <string>

namespace KivNodeSim {

class StreamedFile {
public:
    explicit StreamedFile(std::string option) : m_option(std::move(option)) {}

    // Truncates or creates the file; false with "OPTION FILE: cannot be written" in *error.
    bool Open(const std::string& file, std::string* error);
    bool IsOpen() const { return m_out.is_open(); }
    std::ostream& Out() { return m_out; }
    // Flushes and closes. False with "OPTION FILE: writing failed" when
    // anything failed to reach the file, or when the writer says its own part
    // failed (`written` false). True for a file that was never opened.
    bool Close(std::string* error, bool written = true);

private:
    std::string m_option;
    std::string m_file;
    std::ofstream m_out;
};

} // namespace KivNodeSim
