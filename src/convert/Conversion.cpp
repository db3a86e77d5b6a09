#include "convert/Conversion.hpp"

#include <archive.h>
#include <archive_entry.h>

#include <cstdio>
#include <limits>
#include <memory>
#include <optional>
#include <stdexcept>
#include <system_error>

#include <mivra/archive/MivraArchiveCreate.hpp>
#include <mivra/archive/MivraArchiveIndex.hpp>
#include <mivra/framework/filesystem/FileError.hpp>
#include <mivra/framework/filesystem/VFSPath.hpp>
#include <mivra/archive/OVMFormat.hpp>
#include <mivra/archive/ResourceLocation.hpp>
#include "convert/SpooledTree.hpp"
#include "toolsupport/Messages.hpp"
#include "toolsupport/SpoolFile.hpp"
#include "toolsupport/ToolMain.hpp"

namespace Tool {

using Orvane::Framework::Filesystem::VFSPath;
using Orvane::Framework::Streams::FileStream;
using Orvane::Framework::Streams::Stream;
using namespace Orvane::MivraLang;

namespace {

constexpr size_t PieceSize = 64 * 1024;
/// A resource's size field holds 32 bits.
constexpr uint64_t LargestFile = std::numeric_limits<uint32_t>::max();

struct EntryFree {
    void operator()(struct archive_entry* entry) const { archive_entry_free(entry); }
};

/// The output as libarchive writes to it. A write the output refuses is closed at once to learn
/// the host's reason: the failure then names the output and why, not the entry being written.
class WatchedOutput : public Stream {
public:
    explicit WatchedOutput(Stream& target) : target(target) {}
    size_t Write(const uint8_t* buffer, size_t count) override {
        const size_t written = target.Write(buffer, count);
        if (written < count && !failure) {
            failure = std::make_error_code(std::errc::io_error);
            try {
                target.Close();
            } catch (const std::system_error& e) {
                failure = e.code();
            }
        }
        return written;
    }
    bool CanWrite() override { return target.CanWrite(); }
    void Flush() override { target.Flush(); }

    std::optional<std::error_code> failure;

private:
    Stream& target;
};

/// A warning still delivered the entry or the bytes; anything worse ends the conversion.
void Check(struct archive* handle, la_ssize_t status, const std::string& what) {
    if (status < ARCHIVE_WARN) ThrowArchiveError(handle, what);
}

/// Why a .mivm archive cannot hold `entry`, or null when it can.
const char* Unsupported(struct archive_entry* entry) {
    if (archive_entry_hardlink(entry) != nullptr) return "a hard link";
    switch (archive_entry_filetype(entry)) {
    case AE_IFREG:
        if (archive_entry_size_is_set(entry) && static_cast<uint64_t>(archive_entry_size(entry)) > LargestFile) {
            return "a file of 4 GiB or more";
        }
        return nullptr;
    case AE_IFDIR:
        return nullptr;
    case AE_IFLNK:
        return "a symbolic link";
    case AE_IFCHR:
    case AE_IFBLK:
        return "a device";
    case AE_IFIFO:
        return "a FIFO";
    case AE_IFSOCK:
        return "a socket";
    default:
        return "an entry of unknown type";
    }
}

/// Entries the writer always leaves out at the top of the tree: its own ignore file and the
/// extraction's scratch directory. Packing them would lose them silently.
bool ReservedAtTop(const std::vector<std::string>& parts) {
    return !parts.empty() && (parts[0] == Orvane::MivraLang::ScratchDirectoryName || parts[0] == Orvane::MivraLang::IgnoreFileName);
}

class ToMivm {
public:
    ToMivm(Stream& input, const ToMivmOptions& options) : input(input), options(options), tree(OpenSpoolFile()) {}

    void ReadEntries() {
        ArchiveReader reader(input);
        struct archive* handle = reader.get();
        for (;;) {
            struct archive_entry* entry = nullptr;
            const int status = archive_read_next_header(handle, &entry);
            if (status == ARCHIVE_EOF) break;
            Check(handle, status, "cannot read " + options.inputName);
            ++entries;
            if (status == ARCHIVE_WARN && EntryName(entry)) Warn(*EntryName(entry), archive_error_string(handle));
            AddEntry(handle, entry);
        }
        Check(handle, archive_read_close(handle), "cannot read " + options.inputName);
    }

    void Write(Stream& output) {
        MivraArchiveCreate(&tree, &output, options.name, options.version, options.info, "");
    }

private:
    /// The entry's name as bytes; nothing when libarchive cannot give one (a name declared
    /// UTF-8 that is not).
    static std::optional<std::string> EntryName(struct archive_entry* entry) {
        const char* name = archive_entry_pathname(entry);
        if (name == nullptr) name = archive_entry_pathname_utf8(entry);
        if (name == nullptr) return std::nullopt;
        return std::string(name);
    }

    void AddEntry(struct archive* handle, struct archive_entry* entry) {
        const std::optional<std::string> readable = EntryName(entry);
        if (!readable) return Refuse("(entry " + std::to_string(entries) + ")", "a name that cannot be decoded");
        const std::string& name = *readable;
        // Confined exactly as the extraction confines the names it unpacks.
        const std::vector<std::string> parts = VFSPath(VFSPath("/"), name).CollapseRelativeParents().parts;
        const bool directory = archive_entry_filetype(entry) == AE_IFDIR;
        const char* reason = Unsupported(entry);
        if (reason == nullptr && ReservedAtTop(parts)) reason = "a name the .mivm format reserves at the top of the tree";
        if (reason == nullptr && parts.empty() && !directory) reason = "a file in place of the top directory";
        if (reason != nullptr) return Refuse(name, reason);

        int64_t offset = 0;
        uint32_t length = 0;
        if (!directory) {
            offset = tree.SpoolEnd();
            const auto copied = SpoolData(handle, name);
            if (!copied) return Refuse(name, "a file of 4 GiB or more");
            length = *copied;
        }
        switch (tree.Place(parts, directory, offset, length)) {
        case SpooledTree::Placement::Placed:
            break;
        case SpooledTree::Placement::BelowFile:
            Warn(name, "left out: a file stands where its directory would be, as tar -x leaves it");
            break;
        case SpooledTree::Placement::OntoDirectory:
            Warn(name, "left out: a directory with entries stands on its path, as tar -x leaves it");
            break;
        }
    }

    /// Appends the entry's bytes to the spool; nothing when they reach 4 GiB (a size the
    /// header did not declare, as zip streams may do).
    std::optional<uint32_t> SpoolData(struct archive* handle, const std::string& name) {
        Stream& spool = tree.Spool();
        uint8_t buffer[PieceSize];
        uint64_t total = 0;
        for (;;) {
            const la_ssize_t n = archive_read_data(handle, buffer, sizeof buffer);
            Check(handle, n, "cannot read " + EscapeForTerminal(name) + " from " + options.inputName);
            if (n == 0) break;
            total += static_cast<uint64_t>(n);
            if (total > LargestFile) return std::nullopt;
            if (spool.Write(buffer, static_cast<size_t>(n)) != static_cast<size_t>(n)) {
                spool.Close();  // reports why the temporary file took no more
                throw std::runtime_error("cannot write a temporary file");
            }
        }
        return static_cast<uint32_t>(total);
    }

    void Refuse(const std::string& name, const char* reason) {
        if (!options.skipUnsupported) {
            throw std::runtime_error(options.inputName + ": " + EscapeForTerminal(name) + ": " + reason +
                                     " cannot be stored in a .mivm archive (--skip-unsupported leaves such entries out)");
        }
        Warn(name, std::string("left out: ") + reason + " cannot be stored in a .mivm archive");
    }

    static void Warn(const std::string& name, const std::string& what) {
        std::fprintf(stderr, "mivraarchiveconvert: warning: %s: %s\n", EscapeForTerminal(name).c_str(), what.c_str());
    }

    Stream& input;
    const ToMivmOptions& options;
    SpooledTree tree;
    /// Entries read so far, to name one whose name cannot be read.
    size_t entries = 0;
};

} // namespace

namespace {
/// The entries of `index` in `format`, their bytes from `bytes`.
void WriteEntries(const ArchiveIndex& index, Stream& bytes, const ArchiveFormat& format, Stream& output);
} // namespace

void ConvertFromMivm(Stream& input, const ArchiveFormat& format, const std::function<OutputDestination&()>& openOutput) {
    // From a pipe the resources come before the tree that names them: they wait on disk.
    std::unique_ptr<FileStream> spool;
    ResourceStore store;
    if (!input.CanSeek()) {
        spool = OpenSpoolFile();
        store = SpoolingStore(*spool);
    }
    const ArchiveIndex index = MivraArchiveIndex(&input, store);
    Stream& bytes = spool ? static_cast<Stream&>(*spool) : input;

    OutputDestination& destination = openOutput();
    WatchedOutput output(destination.Output());
    try {
        WriteEntries(index, bytes, format, output);
    } catch (const std::exception&) {
        if (output.failure) throw Orvane::Framework::Filesystem::FileError("cannot write", destination.Name(), *output.failure);
        throw;
    }
}

namespace {

void WriteEntries(const ArchiveIndex& index, Stream& bytes, const ArchiveFormat& format, Stream& output) {
    ArchiveWriter writer = OpenArchiveWriter(format, output);
    struct archive* handle = writer.get();
    const std::unique_ptr<struct archive_entry, EntryFree> entry(archive_entry_new());
    if (!entry) throw std::bad_alloc();
    int64_t number = 0;
    for (const IndexedEntry& item : index.entries) {
        const ResourceLocation* resource = item.directory ? nullptr : &index.resources[item.resource];
        archive_entry_clear(entry.get());
        archive_entry_copy_pathname(entry.get(), item.path.c_str());
        archive_entry_set_filetype(entry.get(), item.directory ? AE_IFDIR : AE_IFREG);
        archive_entry_set_perm(entry.get(), item.directory ? 0755 : 0644);
        archive_entry_set_size(entry.get(), resource != nullptr ? resource->size : 0);
        archive_entry_set_mtime(entry.get(), 0, 0);
        archive_entry_set_uid(entry.get(), 0);
        archive_entry_set_gid(entry.get(), 0);
        archive_entry_set_nlink(entry.get(), item.directory ? 2 : 1);
        // cpio readers take entries with one inode number for links of one file.
        archive_entry_set_ino64(entry.get(), ++number);
        const int written = archive_write_header(handle, entry.get());
        Check(handle, written, "cannot write " + EscapeForTerminal(item.path));
        if (written == ARCHIVE_WARN) {
            std::fprintf(stderr, "mivraarchiveconvert: warning: %s: %s\n", EscapeForTerminal(item.path).c_str(),
                         archive_error_string(handle));
        }
        if (resource == nullptr) continue;
        CopyRange(bytes, *resource, [&](const uint8_t* data, size_t count) {
            Check(handle, archive_write_data(handle, data, count), "cannot write " + EscapeForTerminal(item.path));
        });
    }
    Check(handle, archive_write_close(handle), "cannot finish the output");
}

} // namespace

void ConvertToMivm(Stream& input, const ToMivmOptions& options, const std::function<OutputDestination&()>& openOutput) {
    ToMivm conversion(input, options);
    conversion.ReadEntries();
    conversion.Write(openOutput().Output());
}

} // namespace Tool
