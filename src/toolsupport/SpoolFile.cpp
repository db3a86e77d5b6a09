#include "toolsupport/SpoolFile.hpp"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <system_error>

#include "toolsupport/ToolMain.hpp"
#include "toolsupport/Messages.hpp"
#include "toolsupport/ArchiveInput.hpp"

namespace Tool {

using Orvane::Framework::Streams::FileStream;
using Orvane::Framework::Streams::SeekOrigin;
using Orvane::Framework::Streams::Stream;
using Orvane::MivraLang::OVMImageReader;
using Orvane::MivraLang::ResourceLocation;

namespace {

/// Pieces of this size keep the copy loops' memory fixed and their system calls few.
constexpr size_t PieceSize = 64 * 1024;

} // namespace

std::unique_ptr<FileStream> OpenSpoolFile() {
    const char* directory = std::getenv("TMPDIR");
    std::string pattern = std::string(directory != nullptr && *directory != '\0' ? directory : "/tmp") + "/mivra-spool-XXXXXX";
    const int fd = mkstemp(pattern.data());
    if (fd < 0) throw std::system_error(errno, std::generic_category(), "cannot create a temporary file in " + pattern);
    // Unnamed from the start: nothing is left behind, not even after a crash.
    unlink(pattern.c_str());
    FILE* handle = fdopen(fd, "w+b");
    if (handle == nullptr) {
        const int error = errno;
        close(fd);
        throw std::system_error(error, std::generic_category(), "cannot use a temporary file");
    }
    auto spool = std::make_unique<FileStream>(handle, true, "w+b", true);
    // Gone from its folder already, but the name tells which folder filled up.
    spool->SetName(pattern + " (a temporary file)");
    UseLargeBuffer(*spool);
    return spool;
}

Orvane::MivraLang::ResourceStore SpoolingStore(Stream& spool) {
    return [&spool](OVMImageReader& reader, uint32_t size) {
        spool.Seek(0, SeekOrigin::End);
        const ResourceLocation location{spool.GetPosition(), size};
        uint8_t buffer[PieceSize];
        uint32_t left = size;
        while (left > 0) {
            const size_t piece = std::min<size_t>(left, sizeof buffer);
            const size_t n = reader.GetStream().ReadBlock(buffer, piece);
            if (n > 0 && spool.Write(buffer, n) != n) {
                spool.Close();  // reports why the temporary file took no more
                throw std::runtime_error("cannot write a temporary file");
            }
            left -= static_cast<uint32_t>(n);
            // Cut short by the end of the archive: what was there, and the index reports the
            // end where the extraction would.
            if (n < piece) return ResourceLocation{location.offset, size - left};
        }
        return location;
    };
}

} // namespace Tool
