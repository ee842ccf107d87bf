#pragma once
// Where the frames of a footage session come from: a video file or a raw
// camera dump. The host asks for each frame once and in order, then fills
// every node's image list from it (FillImageList: the same field of view in
// every stream, each list at its own size and stride).
//
// A source keeps one decoded frame, whatever the length of the footage, so
// a session of any length holds the same memory. Thread-bound.
#include <cstdint>
#include <memory>
#include <string>

#include "sim/host/SimFootageFrame.h"
#include "sim/host/SimImageList.h"

namespace KivSim {

class SimSceneSource {
public:
    virtual ~SimSceneSource() = default;

    // Moves on to the next frame; false once the footage has no more (a
    // looping source starts again instead) or a frame could not be read,
    // with Error() saying which.
    bool Next();
    const SimFootageFrame& Current() const { return m_current; }
    void Render(SimImageList& list) const { FillImageList(m_current, list); }

    // Frames read so far, counted from 1 over every pass of a loop.
    uint32_t FramesRead() const { return m_framesRead; }
    const std::string& Error() const { return m_error; }
    // What the footage is, for the summary ("video clip.avi, 768x576").
    virtual std::string Describe() const = 0;
    // Frames in one pass, as far as the source can tell without decoding
    // them all (a video's container may be wrong); 0 when it cannot.
    virtual uint32_t Length() const = 0;

    void SetLoop(bool loop) { m_loop = loop; }

protected:
    // Reads the next frame of one pass into `frame`; false at the end (Error
    // left empty) or on a fault (Error set).
    virtual bool ReadFrame(SimFootageFrame* frame) = 0;
    // Back to the first frame for the next pass; false when the source cannot.
    virtual bool Rewind() = 0;
    void SetError(std::string error) { m_error = std::move(error); }

private:
    SimFootageFrame m_current;
    uint32_t m_framesRead = 0;
    bool m_loop           = false;
    std::string m_error;
};

} // namespace KivSim
