#include <mivra/archive/OVMTreeReader.hpp>

#include <string>
#include <string_view>
#include <vector>

#include <mivra/archive/OVMFormat.hpp>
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
        VisitEntry(nullptr);
        while (!open.empty()) {
            OpenDirectory& directory = open.back();
            if (directory.childrenLeft == 0 || !Fits(4)) {
                Leave(directory.partsAdded);
                open.pop_back();
                continue;
            }
            --directory.childrenLeft;
            const uint32_t name = reader.ReadStringIndex();
            consumed += 4;
            VisitEntry(&name);
        }
    }

private:
    /// One directory whose children are still being read, and how many parts its name added
    /// to the current path.
    struct OpenDirectory {
        uint32_t childrenLeft;
        size_t partsAdded;
    };

    /// Reads the entry named by the string table entry `*name` (the root when null). The name
    /// is looked at only for an entry the visitor hears of, and the one current path grows and
    /// shrinks in place: neither the names nor the paths of the levels above are copied per
    /// entry, so entries cost their own bytes however long the names they share.
    void VisitEntry(const uint32_t* name) {
        if (!Fits(1)) return;
        const int32_t kind = reader.GetStream().ReadByte();
        if (kind < 0) reader.ThrowEndOfFile(1);
        consumed += 1;
        if (kind != DirectoryEntry && kind != FileEntry) return;
        const size_t added = name ? Enter(reader.Strings()[*name]) : 0;
        if (kind == DirectoryEntry) {
            visitor.Directory(current);
            if (!Fits(4)) return Leave(added);
            const uint32_t children = reader.ReadUint32();
            consumed += 4;
            if (children == 0) return Leave(added);
            if (open.size() >= MaxTreeDepth) {
                throw VMException("Archive tree is nested deeper than " + std::to_string(MaxTreeDepth) + " levels.");
            }
            open.push_back({children, added});
        } else {
            if (Fits(4)) {
                const uint32_t resource = reader.ReadUint32();
                consumed += 4;
                visitor.File(current, resource);
            }
            Leave(added);
        }
    }

    /// Appends the parts of `name` to the current path, as joining a path with a string does;
    /// returns how many.
    size_t Enter(std::string_view name) {
        std::vector<std::string> parts = VFSPath::SplitPath(std::string(name));
        for (auto& part : parts) current.parts.push_back(std::move(part));
        return parts.size();
    }

    void Leave(size_t parts) { current.parts.resize(current.parts.size() - parts); }

    /// Whether `count` more bytes lie inside the tree section.
    bool Fits(uint32_t count) const { return uint64_t{consumed} + count <= sectionSize; }

    OVMImageReader& reader;
    const uint32_t sectionSize;
    OVMTreeVisitor& visitor;
    uint32_t consumed = 0;
    /// The path of the entry being read; the root "/" to begin with.
    VFSPath current;
    std::vector<OpenDirectory> open;
};

} // namespace

void ReadArchiveTree(OVMImageReader& reader, uint32_t sectionSize, OVMTreeVisitor& visitor) {
    TreeReader(reader, sectionSize, visitor).Run();
}

} // namespace Orvane::MivraLang
