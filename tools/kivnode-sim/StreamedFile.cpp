/*
 * Wraps an output stream whose failure state sticks, so writers can stream through Out unchecked
 * and Close still learns of an earlier failed write as well as a failed last flush.
 */
#include "tools/kivnode-sim/StreamedFile.h"

namespace KivNodeSim {

bool StreamedFile::Open(const std::string& file, std::string* error)
{
    m_file = file;
    m_out.open(file, std::ios::out | std::ios::trunc);
    if (!m_out) {
        *error = m_option + " " + file + ": cannot be written";
        return false;
    }
    return true;
}

bool StreamedFile::Close(std::string* error, bool written)
{
    if (!m_out.is_open()) {
        return true;
    }
    m_out.close();
    if (!written || !m_out) {
        *error = m_option + " " + m_file + ": writing failed";
        return false;
    }
    return true;
}

} // namespace KivNodeSim
