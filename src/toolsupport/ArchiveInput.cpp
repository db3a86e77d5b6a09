#include "toolsupport/ArchiveInput.hpp"

#include <sys/stat.h>

#include <cstdio>

#include "toolsupport/Messages.hpp"

namespace Tool {

void UseLargeBuffer(Orvane::Framework::Streams::FileStream& archive) { archive.SetBufferSize(256 * 1024); }

std::unique_ptr<Orvane::Framework::Streams::FileStream> OpenArchive(const char* path, ArchiveAccess access) {
    using Orvane::Framework::Streams::FileStream;
    FILE* handle = std::fopen(path, "rb");
    // A directory opens but every read fails; it is no more an archive than a missing file.
    struct stat status {};
    if (handle != nullptr && (fstat(fileno(handle), &status) != 0 || S_ISDIR(status.st_mode))) {
        std::fclose(handle);
        handle = nullptr;
    }
    if (handle == nullptr) {
        std::printf("ERROR: could not open %s\n", EscapeForTerminal(path).c_str());
        return nullptr;
    }
    const bool seekable = FileStream::HandleCanSeek(handle);
    auto archive = std::make_unique<FileStream>(handle, true, "rb", seekable);
    archive->SetName(path);
    if (access == ArchiveAccess::Sequential || !seekable) UseLargeBuffer(*archive);
    return archive;
}

} // namespace Tool
