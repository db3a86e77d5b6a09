#include "mount/FuseServer.hpp"

#define FUSE_USE_VERSION 312
#include <fuse_lowlevel.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <vector>

#include "toolsupport/Messages.hpp"
#include "toolsupport/ToolMain.hpp"

namespace Tool {

using Orvane::MivraLang::ArchiveIndex;
using Orvane::MivraLang::NodeId;
using Orvane::MivraLang::NoNode;

namespace {

/// The archive cannot change under the mount, so the kernel may keep what it learnt for as
/// long as it likes: a year stands for forever.
constexpr double CacheSeconds = 365.0 * 24 * 3600;

/// Directory listings count "." and ".." first; after them, an offset of `FirstNodeOffset + n`
/// means "continue after node n", so a listing resumes without a walk.
constexpr off_t DotOffset = 1;
constexpr off_t DotDotOffset = 2;
constexpr off_t FirstNodeOffset = 3;

struct Server {
    const MountedArchive& archive;
    /// What `-o` asked of the connection (no_splice_write, readdirplus=no, ...); applied last.
    fuse_conn_info_opts* connectionOptions = nullptr;
    /// Whether the kernel agreed to skip opens: then `open` answers ENOSYS once.
    bool skipOpens = false;
    /// Whether the kernel agreed to skip directory opens (then it caches listings by itself).
    bool skipDirectoryOpens = false;
    /// Whether replies may be spliced from the archive's descriptor to the device.
    bool splice = false;
};

/// Reads up to this size are copied through a buffer of the serving thread: for a few pages,
/// a copy costs less than setting up a splice.
constexpr size_t CopiedReadLimit = 64 * 1024;

Server& ServerOf(fuse_req_t request) { return *static_cast<Server*>(fuse_req_userdata(request)); }

fuse_entry_param EntryOf(const MountedArchive& archive, NodeId node) {
    fuse_entry_param entry {};
    entry.ino = MountedArchive::InodeOf(node);
    entry.attr = archive.Attributes(node);
    entry.attr_timeout = CacheSeconds;
    entry.entry_timeout = CacheSeconds;
    return entry;
}

void Init(void* userdata, fuse_conn_info* connection) {
    Server& server = *static_cast<Server*>(userdata);
    auto want = [connection](unsigned capability) {
        if (connection->capable & capability) connection->want |= capability;
    };
    // Large reads hand the kernel the archive's descriptor and position: the bytes move from
    // the page cache to the device without passing through this process.
    want(FUSE_CAP_SPLICE_WRITE);
    // Listings carry attributes, so walking a tree costs a request per directory, not per entry.
    want(FUSE_CAP_READDIRPLUS);
    connection->want &= ~FUSE_CAP_READDIRPLUS_AUTO;
    want(FUSE_CAP_PARALLEL_DIROPS);
    want(FUSE_CAP_ASYNC_READ);
    // Every open would be answered the same way; the kernel may stop asking.
    want(FUSE_CAP_NO_OPEN_SUPPORT);
    want(FUSE_CAP_NO_OPENDIR_SUPPORT);
    connection->max_readahead = connection->max_readahead > 0 ? connection->max_readahead : 128 * 1024;
    if (server.connectionOptions != nullptr) fuse_apply_conn_info_opts(server.connectionOptions, connection);
    server.skipOpens = (connection->want & FUSE_CAP_NO_OPEN_SUPPORT) != 0;
    server.skipDirectoryOpens = (connection->want & FUSE_CAP_NO_OPENDIR_SUPPORT) != 0;
    server.splice = (connection->want & FUSE_CAP_SPLICE_WRITE) != 0;
}

bool CheckInode(fuse_req_t request, fuse_ino_t inode) {
    if (ServerOf(request).archive.Holds(inode)) return true;
    fuse_reply_err(request, ENOENT);
    return false;
}

void Lookup(fuse_req_t request, fuse_ino_t parent, const char* name) {
    if (!CheckInode(request, parent)) return;
    const MountedArchive& archive = ServerOf(request).archive;
    const NodeId directory = MountedArchive::NodeOf(parent);
    if (!archive.Tree().IsDirectory(directory)) {
        fuse_reply_err(request, ENOTDIR);
        return;
    }
    const NodeId node = archive.Tree().Child(directory, name);
    if (node == NoNode) {
        // A negative entry, cached as long as the positive ones: nothing will appear later.
        fuse_entry_param missing {};
        missing.entry_timeout = CacheSeconds;
        fuse_reply_entry(request, &missing);
        return;
    }
    const fuse_entry_param entry = EntryOf(archive, node);
    fuse_reply_entry(request, &entry);
}

void GetAttributes(fuse_req_t request, fuse_ino_t inode, fuse_file_info*) {
    if (!CheckInode(request, inode)) return;
    const struct stat attributes = ServerOf(request).archive.Attributes(MountedArchive::NodeOf(inode));
    fuse_reply_attr(request, &attributes, CacheSeconds);
}

void Open(fuse_req_t request, fuse_ino_t inode, fuse_file_info* file) {
    if (!CheckInode(request, inode)) return;
    const Server& server = ServerOf(request);
    if (server.archive.Tree().IsDirectory(MountedArchive::NodeOf(inode))) {
        fuse_reply_err(request, EISDIR);
        return;
    }
    if ((file->flags & O_ACCMODE) != O_RDONLY || (file->flags & O_TRUNC)) {
        fuse_reply_err(request, EROFS);
        return;
    }
    if (server.skipOpens) {
        fuse_reply_err(request, ENOSYS);
        return;
    }
    file->keep_cache = 1;
    file->noflush = 1;
    fuse_reply_open(request, file);
}

void Read(fuse_req_t request, fuse_ino_t inode, size_t size, off_t offset, fuse_file_info*) {
    if (!CheckInode(request, inode)) return;
    const MountedArchive& archive = ServerOf(request).archive;
    const NodeId node = MountedArchive::NodeOf(inode);
    if (archive.Tree().IsDirectory(node)) {
        fuse_reply_err(request, EISDIR);
        return;
    }
    const auto& content = archive.Tree().Content(node);
    if (offset < 0 || offset >= static_cast<off_t>(content.size)) {
        fuse_reply_buf(request, nullptr, 0);
        return;
    }
    const size_t count = std::min<size_t>(size, content.size - static_cast<size_t>(offset));
    const off_t position = content.offset + offset;
    if (ServerOf(request).splice && count > CopiedReadLimit) {
        fuse_bufvec bytes = FUSE_BUFVEC_INIT(count);
        bytes.buf[0].flags = static_cast<fuse_buf_flags>(FUSE_BUF_IS_FD | FUSE_BUF_FD_SEEK);
        bytes.buf[0].fd = archive.Descriptor();
        bytes.buf[0].pos = position;
        fuse_reply_data(request, &bytes, static_cast<fuse_buf_copy_flags>(0));
        return;
    }
    // One buffer per serving thread, as large as the largest read the kernel sent it.
    thread_local std::vector<char> buffer;
    if (buffer.size() < count) buffer.resize(count);
    size_t done = 0;
    while (done < count) {
        const ssize_t got = pread(archive.Descriptor(), buffer.data() + done, count - done, position + static_cast<off_t>(done));
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            fuse_reply_err(request, errno);
            return;
        }
        if (got == 0) break;  // the archive was cut short under the mount
        done += static_cast<size_t>(got);
    }
    fuse_reply_buf(request, buffer.data(), done);
}

void OpenDirectory(fuse_req_t request, fuse_ino_t inode, fuse_file_info* file) {
    if (!CheckInode(request, inode)) return;
    if (!ServerOf(request).archive.Tree().IsDirectory(MountedArchive::NodeOf(inode))) {
        fuse_reply_err(request, ENOTDIR);
        return;
    }
    // Without directory opens, the kernel keeps listings as if told what follows.
    if (ServerOf(request).skipDirectoryOpens) {
        fuse_reply_err(request, ENOSYS);
        return;
    }
    // A listing never changes: the kernel may keep it and answer later listings itself.
    file->cache_readdir = 1;
    file->keep_cache = 1;
    fuse_reply_open(request, file);
}

/// One listing page from `offset` on, through `add` (plain or with attributes).
template <typename Add>
void List(fuse_req_t request, fuse_ino_t inode, size_t size, off_t offset, Add add) {
    if (!CheckInode(request, inode)) return;
    const MountedArchive& archive = ServerOf(request).archive;
    const ArchiveIndex& tree = archive.Tree();
    const NodeId directory = MountedArchive::NodeOf(inode);
    std::unique_ptr<char[]> page(new char[size]);
    size_t used = 0;
    auto put = [&](const char* name, NodeId node, off_t next) {
        const size_t length = add(request, page.get() + used, size - used, name, archive, node, next);
        if (length > size - used) return false;
        used += length;
        return true;
    };
    bool room = true;
    if (offset < DotOffset) room = put(".", directory, DotOffset);
    if (room && offset < DotDotOffset) room = put("..", tree.Parent(directory), DotDotOffset);
    NodeId node = offset < FirstNodeOffset ? tree.FirstChild(directory) : tree.NextSibling(static_cast<NodeId>(offset - FirstNodeOffset));
    std::string name;
    for (; room && node != NoNode; node = tree.NextSibling(node)) {
        name.assign(tree.Name(node));
        room = put(name.c_str(), node, FirstNodeOffset + static_cast<off_t>(node));
    }
    fuse_reply_buf(request, page.get(), used);
}

void ReadDirectory(fuse_req_t request, fuse_ino_t inode, size_t size, off_t offset, fuse_file_info*) {
    List(request, inode, size, offset,
         [](fuse_req_t req, char* at, size_t room, const char* name, const MountedArchive& archive, NodeId node, off_t next) {
             struct stat attributes {};
             attributes.st_ino = MountedArchive::InodeOf(node);
             attributes.st_mode = archive.Tree().IsDirectory(node) ? S_IFDIR : S_IFREG;
             return fuse_add_direntry(req, at, room, name, &attributes, next);
         });
}

void ReadDirectoryPlus(fuse_req_t request, fuse_ino_t inode, size_t size, off_t offset, fuse_file_info*) {
    List(request, inode, size, offset,
         [](fuse_req_t req, char* at, size_t room, const char* name, const MountedArchive& archive, NodeId node, off_t next) {
             const fuse_entry_param entry = EntryOf(archive, node);
             return fuse_add_direntry_plus(req, at, room, name, &entry, next);
         });
}

void StatusOfFilesystem(fuse_req_t request, fuse_ino_t) {
    const struct statvfs status = ServerOf(request).archive.FilesystemStatus();
    fuse_reply_statfs(request, &status);
}

// Everything that would change the tree. The mount is read-only, so the kernel refuses most of
// these itself; the answers stand for when it asks anyway.
void RefuseNode(fuse_req_t request, fuse_ino_t, const char*, mode_t, dev_t) { fuse_reply_err(request, EROFS); }
void RefuseDirectory(fuse_req_t request, fuse_ino_t, const char*, mode_t) { fuse_reply_err(request, EROFS); }
void RefuseName(fuse_req_t request, fuse_ino_t, const char*) { fuse_reply_err(request, EROFS); }
void RefuseSymlink(fuse_req_t request, const char*, fuse_ino_t, const char*) { fuse_reply_err(request, EROFS); }
void RefuseRename(fuse_req_t request, fuse_ino_t, const char*, fuse_ino_t, const char*, unsigned int) {
    fuse_reply_err(request, EROFS);
}
void RefuseLink(fuse_req_t request, fuse_ino_t, fuse_ino_t, const char*) { fuse_reply_err(request, EROFS); }
void RefuseAttributes(fuse_req_t request, fuse_ino_t, struct stat*, int, fuse_file_info*) { fuse_reply_err(request, EROFS); }
void RefuseWrite(fuse_req_t request, fuse_ino_t, const char*, size_t, off_t, fuse_file_info*) { fuse_reply_err(request, EROFS); }
void RefuseCreate(fuse_req_t request, fuse_ino_t, const char*, mode_t, fuse_file_info*) { fuse_reply_err(request, EROFS); }
void RefuseSetExtended(fuse_req_t request, fuse_ino_t, const char*, const char*, size_t, int) { fuse_reply_err(request, EROFS); }
void RefuseAllocate(fuse_req_t request, fuse_ino_t, int, off_t, off_t, fuse_file_info*) { fuse_reply_err(request, EROFS); }

fuse_lowlevel_ops Operations() {
    fuse_lowlevel_ops operations {};
    operations.init = Init;
    operations.lookup = Lookup;
    operations.getattr = GetAttributes;
    operations.open = Open;
    operations.read = Read;
    operations.opendir = OpenDirectory;
    operations.readdir = ReadDirectory;
    operations.readdirplus = ReadDirectoryPlus;
    operations.statfs = StatusOfFilesystem;
    operations.mknod = RefuseNode;
    operations.mkdir = RefuseDirectory;
    operations.unlink = RefuseName;
    operations.rmdir = RefuseName;
    operations.removexattr = RefuseName;
    operations.symlink = RefuseSymlink;
    operations.rename = RefuseRename;
    operations.link = RefuseLink;
    operations.setattr = RefuseAttributes;
    operations.write = RefuseWrite;
    operations.create = RefuseCreate;
    operations.setxattr = RefuseSetExtended;
    operations.fallocate = RefuseAllocate;
    // No flush, release or extended-attribute reads: libfuse answers them (ENOSYS or success)
    // and the kernel stops sending what it is told is not implemented.
    return operations;
}

/// An option value with the separators of FUSE's option lists escaped.
std::string OptionValue(const std::string& text) {
    std::string escaped;
    for (const char c : text) {
        if (c == ',' || c == '\\') escaped += '\\';
        escaped += c;
    }
    return escaped;
}

struct ArgumentList {
    std::vector<std::string> texts;
    std::vector<char*> pointers;
    fuse_args Get() {
        pointers.clear();
        for (auto& text : texts) pointers.push_back(text.data());
        pointers.push_back(nullptr);
        return FUSE_ARGS_INIT(static_cast<int>(texts.size()), pointers.data());
    }
};

struct SessionCloser {
    void operator()(fuse_session* session) const { fuse_session_destroy(session); }
};

} // namespace

int ServeArchive(const MountedArchive& archive, const ServeOptions& options) {
    struct stat mountpoint {};
    if (stat(options.mountpoint.c_str(), &mountpoint) != 0 || !S_ISDIR(mountpoint.st_mode)) {
        throw std::runtime_error("cannot mount at " + EscapeForTerminal(options.mountpoint) + ": not a directory");
    }

    ArgumentList arguments;
    arguments.texts = {"mivraarchivemount", "-o", "ro,default_permissions,subtype=mivraarchive,fsname=" + OptionValue(options.source)};
    for (const auto& option : options.fuseOptions) {
        arguments.texts.push_back("-o");
        arguments.texts.push_back(option);
    }
    fuse_args args = arguments.Get();
    // Options for the connection (no_splice_write, readdirplus=no, ...) are taken out here;
    // what remains are mount and session options.
    fuse_conn_info_opts* connectionOptions = fuse_parse_conn_info_opts(&args);
    if (connectionOptions == nullptr) throw std::runtime_error("invalid FUSE options");
    std::unique_ptr<fuse_conn_info_opts, void (*)(void*)> connectionGuard(connectionOptions, std::free);

    Server server{archive, connectionOptions, false};
    const fuse_lowlevel_ops operations = Operations();
    std::unique_ptr<fuse_session, SessionCloser> session(fuse_session_new(&args, &operations, sizeof operations, &server));
    fuse_opt_free_args(&args);
    if (!session) throw std::runtime_error("invalid FUSE options");
    if (fuse_session_mount(session.get(), options.mountpoint.c_str()) != 0) {
        throw std::runtime_error("cannot mount at " + EscapeForTerminal(options.mountpoint));
    }
    // From here on the mount exists: whatever happens, it goes when serving ends.
    struct Unmounter {
        fuse_session* session;
        ~Unmounter() { fuse_session_unmount(session); }
    } unmounter{session.get()};

    // Handlers survive the fork; the loop's threads must start after it.
    if (fuse_set_signal_handlers(session.get()) != 0) throw std::runtime_error("cannot install signal handlers");
    if (fuse_daemonize(options.foreground ? 1 : 0) != 0) throw std::runtime_error("cannot serve in the background");
    fuse_loop_config* loop = fuse_loop_cfg_create();
    fuse_loop_cfg_set_clone_fd(loop, 0);
    fuse_loop_cfg_set_max_threads(loop, 8);
    const int result = fuse_session_loop_mt(session.get(), loop);
    fuse_loop_cfg_destroy(loop);
    fuse_remove_signal_handlers(session.get());
    return result == 0 ? 0 : FailureStatus;
}

} // namespace Tool
