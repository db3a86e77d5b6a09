#include "tool/OutputDestination.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "tool/ToolOutput.hpp"

namespace Tool {

using Orvane::Framework::Streams::FileStream;
using Orvane::Framework::Streams::Stream;

// The archive is written beside its final name and renamed into place only when complete,
// so the name never holds a half-written archive. The partial file goes on any failure.
OutputDestination::OutputDestination(const std::string& argument) : destination(argument) {
    std::string hidden = destination.filename().string();
    hidden.insert(0, 1, '.');
    hidden += ".partial-XXXXXX";
    std::string pattern = (destination.parent_path() / hidden).string();
    const int fd = mkstemp(pattern.data());
    if (fd < 0) throw std::system_error(errno, std::generic_category(), "cannot create a file beside " + destination.string());
    partial = pattern;
    FILE* handle = fdopen(fd, "wb");
    if (handle == nullptr) {
        const int error = errno;
        close(fd);
        std::filesystem::remove(partial);
        throw std::system_error(error, std::generic_category(), "cannot write " + partial.string());
    }
    stream = std::make_unique<FileStream>(handle, true, "wb", true);
    UseLargeBuffer(*stream);
}

OutputDestination::~OutputDestination() {
    if (committed) return;
    stream.reset();
    std::error_code ignored;
    std::filesystem::remove(partial, ignored);
}

Stream& OutputDestination::Output() { return *stream; }

void OutputDestination::Commit() {
    stream->Close();  // throws when any byte did not reach the disk
    // mkstemp makes the file private; an archive gets the usual permissions.
    const mode_t mask = umask(0);
    umask(mask);
    std::filesystem::permissions(partial, static_cast<std::filesystem::perms>(0666 & ~mask));
    std::filesystem::rename(partial, destination);
    committed = true;
}

std::vector<NodeIdentity> OutputDestination::OwnNodes() const {
    std::vector<NodeIdentity> nodes;
    for (const auto& path : {partial, destination}) {
        struct stat status {};
        if (::stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode)) nodes.push_back({status.st_dev, status.st_ino});
    }
    return nodes;
}

} // namespace Tool
