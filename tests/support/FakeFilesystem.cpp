/*
 * Keeps an in-memory tree as a map from path text to node, answers the VFS calls from it, and
 * appends each call's text to calls. Tests build the tree with AddDirectory and AddFile, which
 * both go through Add, so a parent must be added before its children; the root "/" exists from
 * construction. Lookups use the path's ToString text, so a node is found only when that text
 * equals the key it was added under. Calls that would change the tree only record themselves and
 * leave the nodes as they are, and each OpenFile copies a file's content into a fresh FakeFile.
 */
#include "support/FakeFilesystem.hpp"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace MivraTest {

using Orvane::Framework::Filesystem::VFSPath;
using Orvane::Framework::Filesystem::VFSPathEnumerator;
using Orvane::Framework::Streams::Stream;

namespace {

/// A readable file of the fake: its bytes, and the length it claims to have.
class FakeFile : public Stream {
public:
    // Each FakeFile starts at position 0, so every OpenFile of the same node reads from the
    // beginning.
    FakeFile(std::string bytes, int64_t length) : bytes(std::move(bytes)), length(length) {}
    size_t Read(uint8_t* buffer, size_t count) override {
        // bytes.size() - position cannot wrap: position only grows by n, which is never more than
        // what is left. At the end n is 0 and Read returns 0.
        const size_t n = std::min(count, bytes.size() - position);
        std::memcpy(buffer, bytes.data() + position, n);
        position += n;
        return n;
    }
    bool CanRead() override { return true; }
    // Example: content "abc" with reportedLength 10 reports 10 here, while Read delivers 3 bytes
    // and then 0; with -1 it reports 3.
    int64_t GetLength() override { return length >= 0 ? length : static_cast<int64_t>(bytes.size()); }

private:
    std::string bytes;
    int64_t length;
    size_t position = 0;
};

} // namespace

// The root has to exist before anything else, since Add requires an existing parent directory.
FakeFilesystem::FakeFilesystem() { nodes["/"].directory = true; }

void FakeFilesystem::Add(const std::string& path, Node node) {
    const VFSPath parsed(path);
    auto parent = nodes.find(parsed.GetParent().ToString());
    // Throws std::logic_error for a missing parent and for a parent that is a file; building the
    // tree records nothing in calls.
    if (parent == nodes.end() || !parent->second.directory) throw std::logic_error("no directory to add " + path + " to");
    // The name goes to the end, which keeps each directory's children in order of addition for
    // EnumeratePaths.
    parent->second.children.push_back(parsed.GetFileName());
    nodes[parsed.ToString()] = std::move(node);
}

void FakeFilesystem::AddDirectory(const std::string& path) {
    Node node;
    node.directory = true;
    Add(path, std::move(node));
}

void FakeFilesystem::AddFile(const std::string& path, const std::string& content, int64_t reportedLength) {
    Node node;
    node.content = content;
    node.reportedLength = reportedLength;
    Add(path, std::move(node));
}

std::unique_ptr<Stream> FakeFilesystem::OpenFile(VFSPath path, const std::string& mode) {
    calls.push_back("OpenFile " + path.ToString() + " " + mode);
    const auto node = nodes.find(path.ToString());
    // A missing path or a directory yields a bare Stream rather than an exception; the call is
    // recorded either way.
    if (node == nodes.end() || node->second.directory) return std::make_unique<Stream>();
    return std::make_unique<FakeFile>(node->second.content, node->second.reportedLength);
}

// These calls only record themselves: the tree stays as the test built it.
void FakeFilesystem::CreateDirectory(VFSPath path) { calls.push_back("CreateDirectory " + path.ToString()); }
void FakeFilesystem::DeleteDirectory(VFSPath path) { calls.push_back("DeleteDirectory " + path.ToString()); }
void FakeFilesystem::DeleteFile(VFSPath path) { calls.push_back("DeleteFile " + path.ToString()); }

void FakeFilesystem::MoveFile(VFSPath source, VFSPath destination) {
    calls.push_back("MoveFile " + source.ToString() + " " + destination.ToString());
}

bool FakeFilesystem::RegularFileExists(VFSPath path) {
    calls.push_back("RegularFileExists " + path.ToString());
    const auto node = nodes.find(path.ToString());
    return node != nodes.end() && !node->second.directory;
}

bool FakeFilesystem::FileExists(VFSPath path) {
    calls.push_back("FileExists " + path.ToString());
    const auto node = nodes.find(path.ToString());
    return node != nodes.end() && !node->second.directory;
}

// No node is ever special, yet the question is still recorded.
bool FakeFilesystem::SpecialFileExists(VFSPath path) {
    calls.push_back("SpecialFileExists " + path.ToString());
    return false;
}

bool FakeFilesystem::DirectoryExists(VFSPath path) {
    calls.push_back("DirectoryExists " + path.ToString());
    const auto node = nodes.find(path.ToString());
    return node != nodes.end() && node->second.directory;
}

VFSPathEnumerator FakeFilesystem::EnumeratePaths(VFSPath directory) {
    calls.push_back("EnumeratePaths " + directory.ToString());
    const auto node = nodes.find(directory.ToString());
    // The call is recorded before the throw, so a failed enumeration still shows in calls.
    if (node == nodes.end() || !node->second.directory) throw std::runtime_error("not a directory: " + directory.ToString());
    // The lambda copies the child names now, so nodes added later do not appear in this
    // enumerator; each call yields the directory joined with the next name, and false once all are
    // given.
    auto moveNext = [directory, children = node->second.children, next = size_t{0}](VFSPath& out) mutable {
        if (next == children.size()) return false;
        out = VFSPath(directory, children[next++]);
        return true;
    };
    // The second callable does nothing: the enumerator holds nothing to release.
    return VFSPathEnumerator(std::move(moveNext), [] {});
}

std::string FakeFilesystem::VFSPathToSystem(VFSPath path) {
    calls.push_back("VFSPathToSystem " + path.ToString());
    return path.ToString();
}

// Unlike the other calls, this one is not recorded.
VFSPath FakeFilesystem::SystemToVFSPath(const std::string& text) { return VFSPath(text); }

std::optional<Orvane::Framework::Filesystem::UniqueID> FakeFilesystem::GetUniqueID(VFSPath path) {
    calls.push_back("GetUniqueID " + path.ToString());
    // Only the recording is added here; the answer is whatever the base VFS gives.
    return VFS::GetUniqueID(std::move(path));
}

} // namespace MivraTest
