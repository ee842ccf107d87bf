#pragma once
// A video file as a scene source (see SimSceneSource.h): any container and
// codec the system's FFmpeg reads, through OpenCV's video input. Each frame
// is decoded, converted to NV12 and cropped to even sizes. Thread-bound.
//
// Only the tool links this (library kivhost-video): OpenCV never reaches the
// node or the stand-ins the node links.
#include <memory>
#include <string>

#include "sim/host/SimSceneSource.h"

namespace KivSim {

// The source, or null with `error` saying why the file cannot be played.
std::unique_ptr<SimSceneSource> OpenVideo(const std::string& path, std::string* error);

} // namespace KivSim
