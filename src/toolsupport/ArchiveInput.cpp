/*
 * Opens an archive by path with the C library, turning a directory away like a missing file, and
 * wraps the handle in a FileStream whose buffer depends on how it will be read. A failure prints
 * one ERROR line on standard output and returns null.
 */
#include "toolsupport/ArchiveInput.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <system_error>

#include "toolsupport/Messages.hpp"

namespace Tool {

void UseLargeBuffer(Orvane::Framework::Streams::FileStream& archive) { archive.SetBufferSize(256 * 1024); }

std::unique_ptr<Orvane::Framework::Streams::FileStream> OpenArchive(const char* path, ArchiveAccess access,
                                                                    OpenFailureLine line) {
    using Orvane::Framework::Streams::FileStream;
    FILE* handle = std::fopen(path, "rb");
    // Kept at once, before fstat can overwrite errno.
    int error = handle == nullptr ? errno : 0;
    // A directory opens but every read fails; it is no more an archive than a missing file.
    struct stat status {};
    if (handle != nullptr && (fstat(fileno(handle), &status) != 0 || S_ISDIR(status.st_mode))) {
        // If fstat itself failed, status stays zeroed, so S_ISDIR is false and fstat's errno is
        // reported.
        error = S_ISDIR(status.st_mode) ? EISDIR : errno;
        std::fclose(handle);
        handle = nullptr;
    }
    if (handle == nullptr) {
        std::string text = "ERROR: could not open " + EscapeForTerminal(path);
        if (line == OpenFailureLine::WithReason && error != 0) text += ": " + std::generic_category().message(error);
        text += '\n';
        std::fwrite(text.data(), 1, text.size(), stdout);
        return nullptr;
    }
    const bool seekable = FileStream::HandleCanSeek(handle);
    auto archive = std::make_unique<FileStream>(handle, true, "rb", seekable);
    archive->SetName(path);
    // Only a seekable Sparse read keeps the default buffer; a pipe gets the large one whatever the
    // access.
    if (access == ArchiveAccess::Sequential || !seekable) UseLargeBuffer(*archive);
    return archive;
}

} // namespace Tool
