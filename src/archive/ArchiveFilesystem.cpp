/*
 * Presents an archive as a read-only virtual filesystem whose file bytes are read in place from
 * one seekable archive stream. The constructor checks that the stream can seek, builds an
 * `ArchiveIndex` from it, and then keeps both in `State`. Every lookup turns a `VFSPath` into its
 * landing path and asks the index for a node. `OpenFile` hands out `ResourceWindow` streams that
 * all share that one archive stream, and every call that would change the tree throws a
 * `std::system_error` carrying `read_only_file_system`.
 */
#include <mivra/archive/ArchiveFilesystem.hpp>

#include <algorithm>
#include <stdexcept>
#include <system_error>

#include <mivra/archive/LandingPath.hpp>
#include <mivra/archive/MivraArchiveIndex.hpp>

namespace Orvane::MivraLang {

using Framework::Filesystem::VFSPath;
using Framework::Filesystem::VFSPathEnumerator;
using Framework::Streams::SeekOrigin;
using Framework::Streams::Stream;

namespace {

// The message is the action followed by the landing path, for example "cannot delete a/b", with
// the matching portable error code attached.
[[noreturn]] void Refuse(std::errc error, const std::string& what, const std::string& path) {
    throw std::system_error(std::make_error_code(error), what + " " + path);
}

/// One file's bytes inside the archive: `length` bytes from `start`.
class ResourceWindow : public Stream {
public:
    ResourceWindow(Stream& archive, const ResourceLocation& location) : archive(archive), start(location.offset), length(location.size) {}

    bool EndOfStream() override { return position >= length; }
    size_t Read(uint8_t* buffer, size_t count) override {
        if (position >= length || count == 0) return 0;
        // The request is capped at INT32_MAX and then at the bytes left in the window; for
        // example, with length 100, position 90 and count 4096, only 10 bytes are read.
        const size_t wanted = static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(std::min<size_t>(count, INT32_MAX)), length - position));
        // Other windows move the shared archive stream between our reads.
        archive.Seek(start + position, SeekOrigin::Begin);
        const size_t got = archive.Read(buffer, wanted);
        // A zero-byte read before the window's end means the archive holds fewer bytes than the
        // index recorded, so this throws rather than let a short file look complete.
        if (got == 0) throw std::runtime_error("the archive ended inside a file's bytes");
        position += static_cast<int64_t>(got);
        return got;
    }
    bool CanRead() override { return true; }
    bool CanSeek() override { return true; }
    int64_t GetPosition() override { return position; }
    int64_t GetLength() override { return length; }
    void Seek(int64_t offset, SeekOrigin origin) override {
        // The base is 0 for Begin, the current position for Current and the window length for End.
        const int64_t base = origin == SeekOrigin::Begin ? 0 : origin == SeekOrigin::Current ? position : length;
        const int64_t target = base + offset;
        if (target < 0) throw std::invalid_argument("seek before the start of a file");
        // A position past the end is accepted; `Read` then returns 0 and `EndOfStream` reports
        // true.
        position = target;
    }

private:
    // This refers to the stream owned by `State`, so a window must not outlive the
    // `ArchiveFilesystem` that opened it.
    Stream& archive;
    int64_t start;
    int64_t length;
    int64_t position = 0;
};

} // namespace

struct ArchiveFilesystem::State {
    std::unique_ptr<Stream> archive;
    ArchiveIndex tree;

    // Every existence check goes through this, so a path is matched exactly as `LandingPath`
    // collapses and renders it.
    NodeId Lookup(const VFSPath& path) const { return tree.Find(LandingPath(path)); }
};

namespace {

std::unique_ptr<Stream> Seekable(std::unique_ptr<Stream> archive) {
    // A null stream is refused here as well as a stream that cannot seek.
    if (!archive || !archive->CanSeek()) {
        throw std::invalid_argument("an archive read in place must be seekable (a file, not a pipe)");
    }
    return archive;
}

} // namespace

ArchiveFilesystem::ArchiveFilesystem(std::unique_ptr<Stream> archive) {
    std::unique_ptr<Stream> source = Seekable(std::move(archive));
    // The index is read through a raw pointer before `State` takes ownership, and the stream is
    // then moved in beside it unchanged.
    ArchiveIndex index = MivraArchiveIndex(source.get());
    state.reset(new State{std::move(source), std::move(index)});
}

ArchiveFilesystem::~ArchiveFilesystem() = default;

const ArchiveSummary& ArchiveFilesystem::Summary() const { return state->tree.Summary(); }

const ArchiveIndex& ArchiveFilesystem::Index() const { return state->tree; }

std::unique_ptr<Stream> ArchiveFilesystem::OpenFile(VFSPath path, const std::string& mode) {
    const std::string name = LandingPath(path);
    // Only modes that start with 'r' and contain no '+' pass; "rb" is accepted, while "", "w" and
    // "r+" are all refused as writes.
    if (mode.empty() || mode[0] != 'r' || mode.find('+') != std::string::npos) {
        Refuse(std::errc::read_only_file_system, "cannot write to", name);
    }
    const NodeId node = state->tree.Find(name);
    if (node == NoNode) Refuse(std::errc::no_such_file_or_directory, "no such file in the archive:", name);
    // Directories have no content location, so opening one is refused before `Content` is asked
    // for it.
    if (state->tree.IsDirectory(node)) Refuse(std::errc::is_a_directory, "a directory, not a file:", name);
    return std::make_unique<ResourceWindow>(*state->archive, state->tree.Content(node));
}

bool ArchiveFilesystem::RegularFileExists(VFSPath path) {
    const NodeId node = state->Lookup(path);
    return node != NoNode && !state->tree.IsDirectory(node);
}

bool ArchiveFilesystem::DirectoryExists(VFSPath path) {
    const NodeId node = state->Lookup(path);
    return node != NoNode && state->tree.IsDirectory(node);
}

VFSPathEnumerator ArchiveFilesystem::EnumeratePaths(VFSPath directory) {
    const std::string name = LandingPath(directory);
    const NodeId node = state->tree.Find(name);
    if (node == NoNode) Refuse(std::errc::no_such_file_or_directory, "no such directory in the archive:", name);
    if (!state->tree.IsDirectory(node)) Refuse(std::errc::not_a_directory, "a file, not a directory:", name);
    // The enumerator keeps a raw pointer to the index, so it is valid only while this filesystem
    // lives.
    const ArchiveIndex* tree = &state->tree;
    // The cursor is shared, so every copy of the lambda advances the same position among the
    // siblings.
    auto next = std::make_shared<NodeId>(tree->FirstChild(node));
    return VFSPathEnumerator(
        [tree, next, directory](VFSPath& entry) {
            if (*next == NoNode) return false;
            // Each entry is the enumerated directory joined with one child's single-part name.
            entry = VFSPath(directory, VFSPath(std::vector<std::string>{std::string(tree->Name(*next))}));
            *next = tree->NextSibling(*next);
            return true;
        },
        nullptr);
}

std::string ArchiveFilesystem::VFSPathToSystem(VFSPath path) { return LandingPath(path); }

// Adds the root slash back, so "a/b" becomes "/a/b", which is the form `VFSPathToSystem` strips
// again.
VFSPath ArchiveFilesystem::SystemToVFSPath(const std::string& text) { return VFSPath("/" + text); }

void ArchiveFilesystem::CreateDirectory(VFSPath path) { Refuse(std::errc::read_only_file_system, "cannot create", LandingPath(path)); }
void ArchiveFilesystem::DeleteDirectory(VFSPath path) { Refuse(std::errc::read_only_file_system, "cannot delete", LandingPath(path)); }
void ArchiveFilesystem::DeleteFile(VFSPath path) { Refuse(std::errc::read_only_file_system, "cannot delete", LandingPath(path)); }
void ArchiveFilesystem::MoveFile(VFSPath source, VFSPath) { Refuse(std::errc::read_only_file_system, "cannot move", LandingPath(source)); }
void ArchiveFilesystem::CreateSymlink(VFSPath, VFSPath link) { Refuse(std::errc::read_only_file_system, "cannot create", LandingPath(link)); }
void ArchiveFilesystem::CreateHardlink(VFSPath, VFSPath newPath) {
    Refuse(std::errc::read_only_file_system, "cannot create", LandingPath(newPath));
}
void ArchiveFilesystem::SetDate(VFSPath path, Framework::Date::DateTime, Framework::Date::DateTime) {
    Refuse(std::errc::read_only_file_system, "cannot set the dates of", LandingPath(path));
}

} // namespace Orvane::MivraLang
