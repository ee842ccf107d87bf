#pragma once
// The output paths of a run, checked before the session starts: an output
// that cannot be written must not be found out after minutes of session,
// next to a verdict. A writer registers its option here once; the run
// command checks every one that was given.
#include <string>
#include <vector>

namespace KivNodeSim {

struct OutputPath {
    std::string option; // "--trace"
    std::string path;
    bool folder = false; // a folder to write files into (created when missing)
};

// An empty path given on the command line: bad input (exit 2). The message names the option.
bool RefuseEmptyPath(const OutputPath& output, std::string* error);
// Whether the file can be written (an existing one is left as it is, a
// missing one is not left behind) or the folder exists or can be made and takes a file; false
// with the option, the path and the system's reason in *error.
bool CheckWritable(const OutputPath& output, std::string* error);

} // namespace KivNodeSim
