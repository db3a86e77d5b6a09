#pragma once

// A filesystem held in memory that records every call made on it, to check what a caller
// asks of its filesystem and in which order.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <mivra/framework/filesystem/VFS.hpp>

namespace MivraTest {

/// Directories list their children in the order they were added, never sorted. Every call is
/// recorded as "<operation> <path>" (with " <mode>" for `OpenFile`); composed tests are
/// recorded once, as themselves. `VFSPathToSystem` answers with the path's own text, which may
/// well name something on the host too: nothing here is the host's. Nodes are told apart by
/// path.
class FakeFilesystem : public Orvane::Framework::Filesystem::VFS {
public:
    using VFSPath = Orvane::Framework::Filesystem::VFSPath;

    FakeFilesystem();

    /// Adds a directory below an existing one.
    void AddDirectory(const std::string& path);
    /// Adds a file below an existing directory. Its stream reports `reportedLength` as its
    /// length when that is not negative, to stand for a file that is larger than what it
    /// delivers.
    void AddFile(const std::string& path, const std::string& content, int64_t reportedLength = -1);

    std::vector<std::string> calls;

    std::unique_ptr<Orvane::Framework::Streams::Stream> OpenFile(VFSPath path, const std::string& mode) override;
    void CreateDirectory(VFSPath path) override;
    void DeleteDirectory(VFSPath path) override;
    bool RegularFileExists(VFSPath path) override;
    bool FileExists(VFSPath path) override;
    bool SpecialFileExists(VFSPath path) override;
    bool DirectoryExists(VFSPath path) override;
    void DeleteFile(VFSPath path) override;
    Orvane::Framework::Filesystem::VFSPathEnumerator EnumeratePaths(VFSPath directory) override;
    void MoveFile(VFSPath source, VFSPath destination) override;
    std::string VFSPathToSystem(VFSPath path) override;
    VFSPath SystemToVFSPath(const std::string& text) override;
    std::optional<Orvane::Framework::Filesystem::UniqueID> GetUniqueID(VFSPath path) override;

private:
    struct Node {
        bool directory = false;
        std::vector<std::string> children;
        std::string content;
        int64_t reportedLength = -1;
    };
    void Add(const std::string& path, Node node);
    std::map<std::string, Node> nodes;
};

} // namespace MivraTest
