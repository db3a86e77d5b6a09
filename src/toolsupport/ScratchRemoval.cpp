#include "toolsupport/ScratchRemoval.hpp"

#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>

#include <mivra/archive/OVMFormat.hpp>

namespace Tool {

namespace {

/// The kernel's directory record, as getdents64 fills it.
struct DirectoryRecord {
    uint64_t inode;
    int64_t offset;
    unsigned short length;
    unsigned char type;
    char name[1];
};

/// "." or "..": strcmp is not among the calls a signal handler may make.
bool IsDotOrDotDot(const char* name) {
    return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

/// One pass over the directory: removes every entry the listing shows; true when it removed any.
bool RemoveEntries(int directory) {
    alignas(DirectoryRecord) char buffer[4096];
    bool removed = false;
    if (::lseek(directory, 0, SEEK_SET) != 0) return false;
    for (;;) {
        const long filled = ::syscall(SYS_getdents64, directory, buffer, sizeof buffer);
        if (filled <= 0) return removed;
        for (long at = 0; at < filled;) {
            const auto* record = reinterpret_cast<const DirectoryRecord*>(buffer + at);
            at += record->length;
            const char* name = record->name;
            if (IsDotOrDotDot(name)) continue;
            if (::unlinkat(directory, name, 0) == 0 || ::unlinkat(directory, name, AT_REMOVEDIR) == 0) removed = true;
        }
    }
}

} // namespace

void RemoveScratchDirectory(int target) noexcept {
    if (target < 0) return;
    // A literal: its text ends with a zero byte.
    const char* const name = Orvane::MivraLang::ScratchDirectoryName.data();
    const int scratch = ::openat(target, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (scratch < 0) return;
    // Removing entries while listing can make the listing skip some: list again until a pass
    // finds nothing left to remove.
    while (RemoveEntries(scratch)) {
    }
    ::close(scratch);
    ::unlinkat(target, name, AT_REMOVEDIR);
}

} // namespace Tool
