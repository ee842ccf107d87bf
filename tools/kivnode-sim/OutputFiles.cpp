/*
 * Tries out output paths by really opening a file for writing, so permissions and missing folders
 * show up as the system reports them. CheckWritable handles the file and the folder case, and both
 * end in Touch; failures go through Fail, which words the message. The error pointer must not be
 * null.
 */
#include "tools/kivnode-sim/OutputFiles.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <system_error>

namespace KivNodeSim {
namespace {

// Answers false so that callers can set the message and return in one statement.
bool Fail(const OutputPath& output, const std::string& why, std::string* error)
{
    *error = output.option + " " + output.path + ": cannot be written (" + why + ")";
    return false;
}

// Opens without truncating, so that a check of an existing file leaves it as it was.
bool Touch(const OutputPath& output, const std::string& file, bool removeAfter, std::string* error)
{
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) {
        return Fail(output, std::error_code(errno, std::generic_category()).message(), error);
    }
    (void)::close(fd);
    if (removeAfter) {
        (void)::unlink(file.c_str());
    }
    return true;
}

} // namespace

bool RefuseEmptyPath(const OutputPath& output, std::string* error)
{
    if (!output.path.empty()) {
        return true;
    }
    *error =
        output.option + ": expected a " + (output.folder ? "folder" : "file") + " name, not an empty one";
    return false;
}

bool CheckWritable(const OutputPath& output, std::string* error)
{
    if (!output.folder) {
        if (std::filesystem::is_directory(output.path)) {
            return Fail(output, "it is a folder", error);
        }
        // A file made only for the check goes again; its writer makes it for good.
        const bool existed = std::filesystem::exists(output.path);
        // Whether the file existed has to be asked before Touch, which creates it; afterwards an
        // existing file and a probe would look alike.
        return Touch(output, output.path, !existed, error);
    }
    std::error_code code;
    std::filesystem::create_directories(output.path, code);
    // An existing folder is no error for create_directories, so the second test confirms what is
    // really there. A folder made here stays.
    if (code || !std::filesystem::is_directory(output.path)) {
        return Fail(output, code ? code.message() : "not a folder", error);
    }
    return Touch(output, (std::filesystem::path(output.path) / ".kivnode-sim-write-check").string(), true,
                 error);
}

} // namespace KivNodeSim
