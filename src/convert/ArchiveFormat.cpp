#include "convert/ArchiveFormat.hpp"

#include <archive.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <stdexcept>
#include <vector>

#include <mivra/framework/filesystem/FileError.hpp>

namespace Tool {

using Orvane::Framework::Streams::Stream;

namespace {

enum class Filter { None, Gzip, Xz, Zstd };
enum class Container { Mivm, Tar, Zip, Cpio };

struct FormatRow {
    const char* name;
    const char* extension;
    Container container;
    Filter filter;
};

// Longer extensions first, so ".tar.gz" wins over a bare ".gz" would.
constexpr std::array<FormatRow, 8> Formats = {{
    {"mivm", ".mivm", Container::Mivm, Filter::None},
    {"tar.gz", ".tar.gz", Container::Tar, Filter::Gzip},
    {"tgz", ".tgz", Container::Tar, Filter::Gzip},
    {"tar.xz", ".tar.xz", Container::Tar, Filter::Xz},
    {"tar.zst", ".tar.zst", Container::Tar, Filter::Zstd},
    {"tar", ".tar", Container::Tar, Filter::None},
    {"zip", ".zip", Container::Zip, Filter::None},
    {"cpio", ".cpio", Container::Cpio, Filter::None},
}};

const FormatRow* RowByName(const std::string& name) {
    for (const auto& row : Formats) {
        if (name == row.name) return &row;
    }
    return nullptr;
}

std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

bool EndsWith(const std::string& text, const std::string& end) {
    return text.size() > end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

/// Big enough that reading and writing take few calls; the pieces libarchive asks for.
constexpr size_t PieceSize = 64 * 1024;

} // namespace

struct ArchiveReader::Source {
    Stream* input;
    std::vector<uint8_t> buffer = std::vector<uint8_t>(PieceSize);
};

namespace {

// Exceptions must not cross libarchive's C frames: they become libarchive errors.
la_ssize_t ReadPiece(struct archive* handle, void* client, const void** piece) {
    auto* source = static_cast<ArchiveReader::Source*>(client);
    try {
        *piece = source->buffer.data();
        return static_cast<la_ssize_t>(source->input->Read(source->buffer.data(), source->buffer.size()));
    } catch (const Orvane::Framework::Filesystem::FileError& e) {
        // The host's refusal, in the words every tool uses for it.
        const std::string text = e.Action() + " " + e.Name() + ": " + e.code().message();
        archive_set_error(handle, e.code().value(), "%s", text.c_str());
        return -1;
    } catch (const std::exception& e) {
        archive_set_error(handle, EIO, "%s", e.what());
        return -1;
    }
}

la_ssize_t WritePiece(struct archive* handle, void* client, const void* piece, size_t length) {
    auto* output = static_cast<Stream*>(client);
    try {
        const auto* bytes = static_cast<const uint8_t*>(piece);
        size_t done = 0;
        while (done < length) {
            const size_t n = output->Write(bytes + done, length - done);
            if (n == 0) {
                archive_set_error(handle, EIO, "the output takes no more bytes");
                return -1;
            }
            done += n;
        }
        return static_cast<la_ssize_t>(length);
    } catch (const std::exception& e) {
        archive_set_error(handle, EIO, "%s", e.what());
        return -1;
    }
}

la_int64_t SeekPiece(struct archive* handle, void* client, la_int64_t offset, int whence) {
    auto* source = static_cast<ArchiveReader::Source*>(client);
    try {
        const auto origin = whence == SEEK_SET ? Orvane::Framework::Streams::SeekOrigin::Begin
                            : whence == SEEK_CUR ? Orvane::Framework::Streams::SeekOrigin::Current
                                                 : Orvane::Framework::Streams::SeekOrigin::End;
        source->input->Seek(offset, origin);
        return source->input->GetPosition();
    } catch (const std::exception& e) {
        archive_set_error(handle, EIO, "%s", e.what());
        return ARCHIVE_FATAL;
    }
}

/// Setting up a handle: a warning there (a filter that will run as an outside program, say)
/// changes nothing for us.
void Check(struct archive* handle, int status, const std::string& what) { CheckArchive(handle, status, what); }

} // namespace

std::optional<ArchiveFormat> FormatByName(const std::string& name) {
    const FormatRow* row = RowByName(name);
    if (row == nullptr) return std::nullopt;
    return ArchiveFormat{row->name, row->container == Container::Mivm};
}

std::optional<ArchiveFormat> FormatByExtension(const std::string& fileName) {
    const std::string lower = Lower(std::filesystem::path(fileName).filename().string());
    for (const auto& row : Formats) {
        if (EndsWith(lower, row.extension)) return FormatByName(row.name);
    }
    return std::nullopt;
}

std::string FormatNames() {
    std::string names;
    for (const auto& row : Formats) names += (names.empty() ? "" : ", ") + std::string(row.name);
    return names;
}

std::string BaseNameWithoutFormat(const std::string& fileName) {
    const std::string base = std::filesystem::path(fileName).filename().string();
    const std::string lower = Lower(base);
    for (const auto& row : Formats) {
        if (EndsWith(lower, row.extension)) return base.substr(0, base.size() - std::char_traits<char>::length(row.extension));
    }
    return base;
}

void ArchiveReadFree::operator()(struct archive* handle) const { archive_read_free(handle); }
void ArchiveWriteFree::operator()(struct archive* handle) const { archive_write_free(handle); }

std::string ArchiveReason(struct archive* handle, int64_t status) {
    const char* reason = archive_error_string(handle);
    if (reason != nullptr && *reason != '\0') return reason;
    switch (status) {
    case ARCHIVE_WARN:
        return "libarchive warned without giving a reason";
    case ARCHIVE_RETRY:
        return "libarchive could not read this part and gave no reason";
    case ARCHIVE_FATAL:
        return "libarchive stopped for good without giving a reason";
    default:
        return "libarchive failed without giving a reason";
    }
}

void ThrowArchiveError(struct archive* handle, const std::string& what, int64_t status) {
    throw std::runtime_error(what + ": " + ArchiveReason(handle, status));
}

ArchiveOutcome CheckArchive(struct archive* handle, int64_t status, const std::string& what) {
    if (status >= ARCHIVE_OK) return ArchiveOutcome::Done;
    if (status == ARCHIVE_WARN) return ArchiveOutcome::Warned;
    ThrowArchiveError(handle, what, status);
}

ArchiveReader::ArchiveReader(Stream& input) : source(new Source{&input}), handle(archive_read_new()) {
    if (!handle) throw std::bad_alloc();
    Check(get(), archive_read_support_filter_all(get()), "cannot read compressed input");
    Check(get(), archive_read_support_format_all(get()), "cannot read archives");
    // With a seek callback, formats that keep their index at the end (zip's central directory)
    // are read by it: entry kinds, links and names as the index records them, and data in
    // front of the archive (a self-extracting stub) passed over.
    if (input.CanSeek()) Check(get(), archive_read_set_seek_callback(get(), SeekPiece), "cannot read the input");
    Check(get(), archive_read_open(get(), source.get(), nullptr, ReadPiece, nullptr), "cannot read the input");
}

ArchiveReader::~ArchiveReader() = default;

ArchiveWriter OpenArchiveWriter(const ArchiveFormat& format, Stream& output) {
    const FormatRow* row = RowByName(format.name);
    if (row == nullptr || row->container == Container::Mivm) throw std::logic_error("not a libarchive format: " + format.name);
    ArchiveWriter writer(archive_write_new());
    if (!writer) throw std::bad_alloc();
    struct archive* handle = writer.get();
    const std::string what = "cannot write " + format.name;
    switch (row->container) {
    case Container::Tar:
        // GNU tar's format stores names as the bytes they are, whatever their encoding, and long
        // names in its own long-name records: GNU tar, libarchive and Python read it alike.
        Check(handle, archive_write_set_format_gnutar(handle), what);
        break;
    case Container::Zip:
        Check(handle, archive_write_set_format_zip(handle), what);
        break;
    case Container::Cpio:
        Check(handle, archive_write_set_format_cpio_newc(handle), what);
        break;
    case Container::Mivm:
        break;
    }
    switch (row->filter) {
    case Filter::None:
        break;
    case Filter::Gzip:
        Check(handle, archive_write_add_filter_gzip(handle), what);
        // A time stamp in the gzip header would make every run's bytes differ.
        Check(handle, archive_write_set_filter_option(handle, "gzip", "timestamp", nullptr), what);
        break;
    case Filter::Xz:
        Check(handle, archive_write_add_filter_xz(handle), what);
        break;
    case Filter::Zstd:
        Check(handle, archive_write_add_filter_zstd(handle), what);
        break;
    }
    // Only plain tar keeps its customary 10240-byte blocks; padding a compressed stream or a
    // zip with zeros would leave trailing garbage after it.
    if (row->container != Container::Tar || row->filter != Filter::None) {
        Check(handle, archive_write_set_bytes_in_last_block(handle, 1), what);
    }
    Check(handle, archive_write_open2(handle, &output, nullptr, WritePiece, nullptr, nullptr), what);
    return writer;
}

} // namespace Tool
