#include <mivra/archive/OVMTreeReader.hpp>

#include <string>
#include <vector>

#include <mivra/archive/MivraArchiveExtract.hpp>
#include <mivra/archive/VMException.hpp>

namespace Orvane::MivraLang {

using Framework::Filesystem::VFSPath;

namespace {

enum EntryKind : int32_t {
    FileEntry = 0,
    DirectoryEntry = 1,
};

class TreeReader {
public:
    TreeReader(OVMImageReader& image, uint32_t size, OVMTreeVisitor& target)
        : reader(image), sectionSize(size), visitor(target) {}

    void Run() {
        VisitEntry(VFSPath("/"));
        while (!open.empty()) {
            OpenDirectory& directory = open.back();
            if (directory.childrenLeft == 0 || !Fits(4)) {
                open.pop_back();
                continue;
            }
            --directory.childrenLeft;
            const std::string name = reader.ReadStringReference();
            consumed += 4;
            VisitEntry(VFSPath(directory.path, name));
        }
    }

private:
    /// One directory whose children are still being read.
    struct OpenDirectory {
        VFSPath path;
        uint32_t childrenLeft;
    };

    void VisitEntry(VFSPath path) {
        if (!Fits(1)) return;
        const int32_t kind = reader.GetStream().ReadByte();
        if (kind < 0) reader.ThrowEndOfFile(1);
        consumed += 1;
        if (kind == DirectoryEntry) {
            visitor.Directory(path);
            if (!Fits(4)) return;
            const uint32_t children = reader.ReadUint32();
            consumed += 4;
            if (children == 0) return;
            if (open.size() >= MaxTreeDepth) {
                throw VMException("Archive tree is nested deeper than " + std::to_string(MaxTreeDepth) + " levels.");
            }
            open.push_back({std::move(path), children});
        } else if (kind == FileEntry) {
            if (!Fits(4)) return;
            const uint32_t resource = reader.ReadUint32();
            consumed += 4;
            visitor.File(path, resource);
        }
    }

    /// Whether `count` more bytes lie inside the tree section.
    bool Fits(uint32_t count) const { return uint64_t{consumed} + count <= sectionSize; }

    OVMImageReader& reader;
    const uint32_t sectionSize;
    OVMTreeVisitor& visitor;
    uint32_t consumed = 0;
    std::vector<OpenDirectory> open;
};

} // namespace

void ReadArchiveTree(OVMImageReader& reader, uint32_t sectionSize, OVMTreeVisitor& visitor) {
    TreeReader(reader, sectionSize, visitor).Run();
}

std::string LandingPath(const VFSPath& path) {
    // Joined by hand: `VFSPath::ToString` renders a first part ending in ":" as a drive, which
    // the target's host path never treats it as.
    std::string text;
    bool first = true;
    for (const std::string& part : path.CollapseRelativeParents().parts) {
        if (!first) text += '/';
        text += part;
        first = false;
    }
    return text;
}

} // namespace Orvane::MivraLang
