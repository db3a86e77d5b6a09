/*
 * Holds a streamed archive's entries as a tree of names in memory whose files point at byte ranges
 * of one spool file, and serves that tree through the read-only VFS calls the archive writer uses.
 * The converter takes SpoolEnd as a file's offset, appends its bytes through Spool, then calls
 * Place with offset and length; directories are placed without bytes. OpenFile later returns
 * SpooledFile windows that all read through ReadSpool, which shares one handle and a remembered
 * cursor with the writing side. For that reason Spool and SpoolEnd forget the cursor whenever the
 * handle may move.
 */
#include "convert/SpooledTree.hpp"

#include <vector>
#include <algorithm>
#include <stdexcept>

namespace Tool {

using Orvane::Framework::Filesystem::VFSPath;
using Orvane::Framework::Filesystem::VFSPathEnumerator;
using Orvane::Framework::Streams::FileStream;
using Orvane::Framework::Streams::SeekOrigin;
using Orvane::Framework::Streams::Stream;

namespace {

/// One file of the tree: a window on the spool.
class SpooledFile : public Stream {
public:
    // Keeps a reference to the tree, so the stream must not outlive it; the 32-bit length keeps
    // one file under 4 GiB of the spool.
    SpooledFile(SpooledTree& tree, int64_t offset, uint32_t length) : tree(tree), offset(offset), length(length) {}

    size_t Read(uint8_t* buffer, size_t count) override {
        // Never reads past the window: with length 10 and position 8, a request for 100 bytes asks
        // the spool for 2.
        const size_t wanted = static_cast<size_t>(std::min<uint64_t>(count, length - position));
        if (wanted == 0) return 0;
        const size_t n = tree.ReadSpool(offset + position, buffer, wanted);
        position += n;
        return n;
    }
    bool CanRead() override { return true; }
    bool EndOfStream() override { return position == length; }
    int64_t GetPosition() override { return static_cast<int64_t>(position); }
    int64_t GetLength() override { return length; }

private:
    SpooledTree& tree;
    const int64_t offset;
    const uint32_t length;
    uint64_t position = 0;
};

[[noreturn]] void Refuse(const char* operation) {
    throw std::logic_error(std::string(operation) + " on an archive being converted");
}

} // namespace

SpooledTree::SpooledTree(std::unique_ptr<FileStream> spoolFile) : spool(std::move(spoolFile)) {}
SpooledTree::~SpooledTree() {
    // Taken apart level by level: letting each node destroy its children would nest one call
    // per level of the tree.
    std::vector<std::unique_ptr<Node>> pending;
    for (auto& [name, child] : root.children) pending.push_back(std::move(child));
    while (!pending.empty()) {
        std::unique_ptr<Node> node = std::move(pending.back());
        pending.pop_back();
        for (auto& [name, child] : node->children) pending.push_back(std::move(child));
    }
}

Stream& SpooledTree::Spool() {
    // The caller writes through the returned stream and so moves the handle; forgetting the cursor
    // makes the next ReadSpool seek.
    spoolCursor = -1;
    return *spool;
}

int64_t SpooledTree::SpoolEnd() {
    spool->Seek(0, SeekOrigin::End);
    spoolCursor = -1;
    return spool->GetPosition();
}

SpooledTree::Placement SpooledTree::Place(const std::vector<std::string>& parts, bool directory, int64_t offset, uint32_t length) {
    // No parts names the root, which stays a directory whatever is placed there.
    if (parts.empty()) return Placement::Placed;
    Node* parent = &root;
    for (size_t i = 0; i + 1 < parts.size(); ++i) {
        // A missing parent is created as a directory, since a new Node starts with directory true.
        auto& child = parent->children[parts[i]];
        if (!child) child = std::make_unique<Node>();
        if (!child->directory) return Placement::BelowFile;
        parent = child.get();
    }
    // An existing file is replaced by a file or a directory, and an empty directory by a file;
    // only a directory onto a directory keeps the node and its children.
    auto& node = parent->children[parts.back()];
    if (!node) {
        node = std::make_unique<Node>();
    } else if (!directory && node->directory && !node->children.empty()) {
        return Placement::OntoDirectory;
    } else if (directory && node->directory) {
        return Placement::Placed;  // directories merge
    }
    node->directory = directory;
    node->children.clear();  // empty here: only an empty directory becomes a file
    node->offset = offset;
    node->length = length;
    return Placement::Placed;
}

size_t SpooledTree::ReadSpool(int64_t offset, uint8_t* buffer, size_t count) {
    // Consecutive reads of one file skip the seek: reading 4096 bytes at offset 100 leaves the
    // cursor at 4196, where that file's next read starts; a read of another file in between forces
    // a seek.
    if (spoolCursor != offset) spool->Seek(offset, SeekOrigin::Begin);
    const size_t n = spool->Read(buffer, count);
    spoolCursor = offset + static_cast<int64_t>(n);
    return n;
}

const SpooledTree::Node* SpooledTree::Find(const VFSPath& path) const {
    const Node* node = &root;
    // An empty path yields the root; a path that goes on through a file yields nullptr rather than
    // the file.
    for (const auto& part : path.parts) {
        if (!node->directory) return nullptr;
        const auto child = node->children.find(part);
        if (child == node->children.end()) return nullptr;
        node = child->second.get();
    }
    return node;
}

std::unique_ptr<Stream> SpooledTree::OpenFile(VFSPath path, const std::string& mode) {
    // Any mode containing w, a or + is refused before the path is looked up, so "rb" opens while
    // "r+" throws logic_error even for a missing file.
    if (mode.find_first_of("wa+") != std::string::npos) Refuse("writing a file");
    const Node* node = Find(path);
    if (node == nullptr || node->directory) throw std::runtime_error("not a file of the archive: " + path.ToString());
    return std::make_unique<SpooledFile>(*this, node->offset, node->length);
}

bool SpooledTree::RegularFileExists(VFSPath path) {
    const Node* node = Find(path);
    return node != nullptr && !node->directory;
}

bool SpooledTree::DirectoryExists(VFSPath path) {
    const Node* node = Find(path);
    return node != nullptr && node->directory;
}

bool SpooledTree::FileExists(VFSPath) { return false; }

VFSPathEnumerator SpooledTree::EnumeratePaths(VFSPath directory) {
    const Node* node = Find(directory);
    if (node == nullptr || !node->directory) return VFSPathEnumerator();
    // The tree does not change while the writer walks it, so the position stays valid.
    auto next = std::make_shared<decltype(node->children)::const_iterator>(node->children.begin());
    const auto end = node->children.end();
    return VFSPathEnumerator(
        [next, end, directory](VFSPath& out) {
            // Each call yields the next child's full path, the directory plus one name, in the
            // map's byte order.
            if (*next == end) return false;
            out = directory;
            out.parts.push_back((*next)->first);
            ++*next;
            return true;
        },
        nullptr);
}

std::string SpooledTree::VFSPathToSystem(VFSPath path) { return path.ToString(); }
VFSPath SpooledTree::SystemToVFSPath(const std::string& text) { return VFSPath(text); }

void SpooledTree::CreateDirectory(VFSPath) { Refuse("creating a directory"); }
void SpooledTree::DeleteDirectory(VFSPath) { Refuse("removing a directory"); }
void SpooledTree::DeleteFile(VFSPath) { Refuse("removing a file"); }
void SpooledTree::MoveFile(VFSPath, VFSPath) { Refuse("moving a file"); }

} // namespace Tool
