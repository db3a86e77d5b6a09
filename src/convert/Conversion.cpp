#include "convert/Conversion.hpp"

#include <archive.h>
#include <archive_entry.h>

#include <algorithm>
#include <clocale>
#include <cstdio>
#include <locale.h>
#include <string_view>
#include <exception>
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

/// Whether `text` is well-formed UTF-8 (no overlong forms, surrogates or values past U+10FFFF).
bool IsUtf8(std::string_view text) {
    size_t i = 0;
    while (i < text.size()) {
        const auto byte = static_cast<unsigned char>(text[i]);
        size_t length = 0;
        uint32_t low = 0;
        uint32_t value = 0;
        if (byte < 0x80) {
            ++i;
            continue;
        } else if ((byte & 0xE0) == 0xC0) {
            length = 2, low = 0x80, value = byte & 0x1F;
        } else if ((byte & 0xF0) == 0xE0) {
            length = 3, low = 0x800, value = byte & 0x0F;
        } else if ((byte & 0xF8) == 0xF0) {
            length = 4, low = 0x10000, value = byte & 0x07;
        } else {
            return false;
        }
        if (i + length > text.size()) return false;
        for (size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80) return false;
            value = (value << 6) | (next & 0x3F);
        }
        if (value < low || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return false;
        i += length;
    }
    return true;
}

/// The zip writer flags a name as UTF-8 when the locale's character set is UTF-8 at the
/// time it writes the entry's header, and stores the name's bytes unchanged either way. The
/// tool writes in the C locale (names are bytes); names that are UTF-8 are written with a
/// UTF-8 locale in force for this thread, so that readers do not take them for a code page.
class Utf8NameLocale {
public:
    Utf8NameLocale() : utf8(newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0))) {}
    ~Utf8NameLocale() {
        if (utf8 != static_cast<locale_t>(0)) freelocale(utf8);
    }
    Utf8NameLocale(const Utf8NameLocale&) = delete;
    Utf8NameLocale& operator=(const Utf8NameLocale&) = delete;

    template <typename Write>
    int WriteHeader(std::string_view name, Write&& write) {
        if (utf8 == static_cast<locale_t>(0) || !IsUtf8(name)) return write();
        const locale_t previous = uselocale(utf8);
        const int status = write();
        uselocale(previous);
        return status;
    }

private:
    locale_t utf8;
};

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
        return "an entry that is no file, directory, link, device, FIFO or socket";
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
            ++entries;
            if (CheckArchive(handle, status, "cannot read " + options.inputName) == ArchiveOutcome::Warned) {
                Warn(Shown(EntryName(entry)), ArchiveReason(handle, status));
            }
            AddEntry(handle, entry);
        }
        const int closed = archive_read_close(handle);
        if (CheckArchive(handle, closed, "cannot read " + options.inputName) == ArchiveOutcome::Warned) {
            Warn(options.inputName, ArchiveReason(handle, closed));
        }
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

    /// How messages name an entry: its name escaped, or which entry it is when the name is
    /// empty or cannot be read.
    std::string Shown(const std::optional<std::string>& name) const {
        if (!name) return "(entry " + std::to_string(entries) + ", whose name cannot be decoded)";
        if (name->empty()) return "(entry " + std::to_string(entries) + ", whose name is empty)";
        return EscapeForTerminal(NameForMessage(*name));
    }

    void AddEntry(struct archive* handle, struct archive_entry* entry) {
        const std::optional<std::string> readable = EntryName(entry);
        if (!readable) return Refuse(Shown(readable), "a name that cannot be decoded");
        const std::string& name = *readable;
        const std::string shown = Shown(readable);
        // Counted before the path is parsed: a name of a million parts is refused for what it
        // is, and its parts are never all held.
        if (static_cast<size_t>(std::count(name.begin(), name.end(), '/')) >= MaxTreeDepth) {
            const std::vector<std::string> parts = VFSPath(VFSPath("/"), name).CollapseRelativeParents().parts;
            if (parts.size() > MaxTreeDepth) {
                return Refuse(shown, ("a path deeper than " + std::to_string(MaxTreeDepth) + " levels").c_str());
            }
        }
        // Confined exactly as the extraction confines the names it unpacks.
        const std::vector<std::string> parts = VFSPath(VFSPath("/"), name).CollapseRelativeParents().parts;
        const bool directory = archive_entry_filetype(entry) == AE_IFDIR;
        const char* reason = Unsupported(entry);
        if (reason == nullptr && ReservedAtTop(parts)) reason = "a name the .mivm format reserves at the top of the tree";
        if (reason == nullptr && parts.empty() && !directory) reason = "a file in place of the top directory";
        if (reason != nullptr) return Refuse(shown, reason);

        int64_t offset = 0;
        uint32_t length = 0;
        if (!directory) {
            offset = tree.SpoolEnd();
            const auto copied = SpoolData(handle, entry, shown);
            if (!copied) return Refuse(shown, "a file of 4 GiB or more");
            length = *copied;
        }
        switch (tree.Place(parts, directory, offset, length)) {
        case SpooledTree::Placement::Placed:
            break;
        case SpooledTree::Placement::BelowFile:
            Warn(shown, "left out: a file stands where its directory would be, as tar -x leaves it");
            break;
        case SpooledTree::Placement::OntoDirectory:
            Warn(shown, "left out: a directory with entries stands on its path, as tar -x leaves it");
            break;
        }
    }

    /// Appends the entry's bytes to the spool, holes of a sparse entry as zero bytes up to its
    /// declared size; nothing when they reach 4 GiB (a size the header did not declare, as zip
    /// streams may do). Damaged data (libarchive warns of a bad checksum) fails the whole
    /// conversion: leaving the entry out would lose it without a trace.
    std::optional<uint32_t> SpoolData(struct archive* handle, struct archive_entry* entry, const std::string& shown) {
        const std::string what = "cannot read " + shown + " from " + options.inputName;
        uint64_t total = 0;
        for (;;) {
            const void* block = nullptr;
            size_t size = 0;
            la_int64_t offset = 0;
            const int status = archive_read_data_block(handle, &block, &size, &offset);
            if (status == ARCHIVE_EOF) break;
            if (CheckArchive(handle, status, what) == ArchiveOutcome::Warned) ThrowArchiveError(handle, what, status);
            if (offset < 0 || static_cast<uint64_t>(offset) < total) throw std::runtime_error(what + ": its data blocks overlap");
            if (static_cast<uint64_t>(offset) > LargestFile || size > LargestFile - static_cast<uint64_t>(offset)) return std::nullopt;
            SpoolZeros(static_cast<uint64_t>(offset) - total);
            SpoolBytes(static_cast<const uint8_t*>(block), size);
            total = static_cast<uint64_t>(offset) + size;
        }
        if (archive_entry_size_is_set(entry) && archive_entry_size(entry) > 0 &&
            static_cast<uint64_t>(archive_entry_size(entry)) > total) {
            // A hole at the end of a sparse entry has no block to say so.
            if (static_cast<uint64_t>(archive_entry_size(entry)) > LargestFile) return std::nullopt;
            SpoolZeros(static_cast<uint64_t>(archive_entry_size(entry)) - total);
            total = static_cast<uint64_t>(archive_entry_size(entry));
        }
        return static_cast<uint32_t>(total);
    }

    void SpoolBytes(const uint8_t* bytes, size_t count) {
        if (count == 0) return;
        if (tree.Spool().Write(bytes, count) != count) {
            tree.Spool().Close();  // reports why the temporary file took no more
            throw std::runtime_error("cannot write a temporary file");
        }
    }

    void SpoolZeros(uint64_t count) {
        static const uint8_t zeros[PieceSize] = {};
        while (count > 0) {
            const size_t piece = static_cast<size_t>(std::min<uint64_t>(count, sizeof zeros));
            SpoolBytes(zeros, piece);
            count -= piece;
        }
    }

    void Refuse(const std::string& shown, const char* reason) {
        if (!options.skipUnsupported) {
            throw std::runtime_error(options.inputName + ": " + shown + ": " + reason +
                                     " cannot be stored in a .mivm archive (--skip-unsupported leaves such entries out)");
        }
        Warn(shown, std::string("left out: ") + reason + " cannot be stored in a .mivm archive");
    }

    /// `shown` is escaped already.
    static void Warn(const std::string& shown, const std::string& what) {
        std::fprintf(stderr, "mivraarchiveconvert: warning: %s: %s\n", shown.c_str(), what.c_str());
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
    Utf8NameLocale names;
    // A failed conversion must not end with a trailer that makes its output look whole.
    struct FailOnError {
        struct archive* handle;
        int exceptions = std::uncaught_exceptions();
        ~FailOnError() {
            if (std::uncaught_exceptions() > exceptions) archive_write_fail(handle);
        }
    } failOnError{handle};
    index.ForEachPath([&](NodeId node, std::string_view path) {
        const bool directory = index.IsDirectory(node);
        const ResourceLocation* resource = directory ? nullptr : &index.Content(node);
        const std::string itemPath(path);
        archive_entry_clear(entry.get());
        archive_entry_copy_pathname(entry.get(), itemPath.c_str());
        archive_entry_set_filetype(entry.get(), directory ? AE_IFDIR : AE_IFREG);
        archive_entry_set_perm(entry.get(), directory ? 0755 : 0644);
        archive_entry_set_size(entry.get(), resource != nullptr ? resource->size : 0);
        archive_entry_set_mtime(entry.get(), 0, 0);
        archive_entry_set_uid(entry.get(), 0);
        archive_entry_set_gid(entry.get(), 0);
        archive_entry_set_nlink(entry.get(), directory ? 2 : 1);
        // cpio readers take entries with one inode number for links of one file.
        archive_entry_set_ino64(entry.get(), ++number);
        // The message is made only on a failure: every entry passes here, and escaping each
        // path once more would cost as much as writing it.
        const auto what = [&] { return "cannot write " + EscapeForTerminal(itemPath); };
        const int written = format.name == "zip" ? names.WriteHeader(itemPath, [&] { return archive_write_header(handle, entry.get()); })
                                                 : archive_write_header(handle, entry.get());
        if (written != ARCHIVE_OK && CheckArchive(handle, written, what()) == ArchiveOutcome::Warned) {
            std::fprintf(stderr, "mivraarchiveconvert: warning: %s: %s\n", EscapeForTerminal(itemPath).c_str(),
                         ArchiveReason(handle, written).c_str());
        }
        if (resource == nullptr) return;
        CopyRange(bytes, *resource, [&](const uint8_t* data, size_t count) {
            const la_ssize_t n = archive_write_data(handle, data, count);
            // A warning in place of a count is no write either.
            if (n < 0) ThrowArchiveError(handle, what(), n);
            if (static_cast<size_t>(n) != count) {
                throw std::runtime_error(what() + ": the writer took " + std::to_string(n) + " of " + std::to_string(count) + " bytes");
            }
        });
    });
    const int closed = archive_write_close(handle);
    if (CheckArchive(handle, closed, "cannot finish the output") == ArchiveOutcome::Warned) {
        std::fprintf(stderr, "mivraarchiveconvert: warning: %s\n", ArchiveReason(handle, closed).c_str());
    }
}

} // namespace

void ConvertToMivm(Stream& input, const ToMivmOptions& options, const std::function<OutputDestination&()>& openOutput) {
    ToMivm conversion(input, options);
    conversion.ReadEntries();
    conversion.Write(openOutput().Output());
}

} // namespace Tool
