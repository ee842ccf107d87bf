#include "sim/host/SimSceneSource.h"

namespace KivSim {

bool SimSceneSource::Next()
{
    if (ReadFrame(&m_current)) {
        ++m_framesRead;
        return true;
    }
    // One whole pass must have given a frame, or a loop would never end.
    if (!m_loop || !m_error.empty() || m_framesRead == 0 || !Rewind()) {
        return false;
    }
    if (!ReadFrame(&m_current)) {
        return false;
    }
    ++m_framesRead;
    return true;
}

} // namespace KivSim
