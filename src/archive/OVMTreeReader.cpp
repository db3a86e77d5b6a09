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
    TreeReader(OVMImageReader& image, uint32_t size, OVMTreeWalker& target)
        : reader(image), sectionSize(size), walker(target) {}

    void Run() {
        VisitEntry(nullptr);
        while (!open.empty()) {
            OpenDirectory& directory = open.back();
            if (directory.childrenLeft == 0 || !Fits(4)) {
                if (directory.named) walker.LeaveName();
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
    /// One directory whose children are still being read, and whether it entered a name (all
    /// but the root do).
    struct OpenDirectory {
        uint32_t childrenLeft;
        bool named;
    };

    /// Reads the entry named by the string table entry `*name` (the root when null). The name
    /// is entered only for an entry the walker hears of, and it is entered once: the walker
    /// follows one current path, so entries cost their own bytes however long the names they
    /// share.
    void VisitEntry(const uint32_t* name) {
        if (!Fits(1)) return;
        const int32_t kind = reader.GetStream().ReadByte();
        if (kind < 0) reader.ThrowEndOfFile(1);
        consumed += 1;
        if (kind != DirectoryEntry && kind != FileEntry) return;
        if (name) walker.EnterName(*name);
        if (kind == DirectoryEntry) {
            walker.Directory();
            if (!Fits(4)) return Leave(name);
            const uint32_t children = reader.ReadUint32();
            consumed += 4;
            if (children == 0) return Leave(name);
            if (open.size() >= MaxTreeDepth) {
                throw VMException("Archive tree is nested deeper than " + std::to_string(MaxTreeDepth) + " levels.");
            }
            open.push_back({children, name != nullptr});
        } else {
            if (Fits(4)) {
                const uint32_t resource = reader.ReadUint32();
                consumed += 4;
                walker.File(resource);
            }
            Leave(name);
        }
    }

    void Leave(const uint32_t* name) {
        if (name) walker.LeaveName();
    }

    /// Whether `count` more bytes lie inside the tree section.
    bool Fits(uint32_t count) const { return uint64_t{consumed} + count <= sectionSize; }

    OVMImageReader& reader;
    const uint32_t sectionSize;
    OVMTreeWalker& walker;
    uint32_t consumed = 0;
    std::vector<OpenDirectory> open;
};

/// Keeps the whole path of the current entry for a visitor: the one path grows and shrinks in
/// place, so neither the names nor the paths of the levels above are copied per entry.
class PathTracker : public OVMTreeWalker {
public:
    PathTracker(const OVMImageReader& image, OVMTreeVisitor& target) : reader(image), visitor(target) {}

    void EnterName(uint32_t nameIndex) override {
        // Split as joining a path with a string does.
        const std::string_view name = reader.Strings()[nameIndex];
        size_t parts = 0;
        size_t start = 0;
        while (start < name.size()) {
            size_t end = name.find('/', start);
            if (end == std::string_view::npos) end = name.size();
            if (end > start) {
                current.parts.emplace_back(name.substr(start, end - start));
                ++parts;
            }
            start = end + 1;
        }
        added.push_back(parts);
    }

    void LeaveName() override {
        current.parts.resize(current.parts.size() - added.back());
        added.pop_back();
    }

    void Directory() override { visitor.Directory(current); }
    void File(uint32_t resource) override { visitor.File(current, resource); }

private:
    const OVMImageReader& reader;
    OVMTreeVisitor& visitor;
    /// The path of the entry being read; the root "/" to begin with.
    VFSPath current;
    /// How many parts each entered name added.
    std::vector<size_t> added;
};

} // namespace

void ReadArchiveTree(OVMImageReader& reader, uint32_t sectionSize, OVMTreeWalker& walker) {
    TreeReader(reader, sectionSize, walker).Run();
}

void ReadArchiveTree(OVMImageReader& reader, uint32_t sectionSize, OVMTreeVisitor& visitor) {
    PathTracker tracker(reader, visitor);
    TreeReader(reader, sectionSize, tracker).Run();
}

void ReadArchivePayload(OVMImageReader& reader, ArchivePayloadHandler& handler) {
    reader.ReadSections([&](const OVMSectionHeader& section) {
        if (section.Is("RESO")) {
            handler.Resource(reader, section.size);
            return true;
        }
        if (section.Is("ARCV")) {
            handler.Tree(reader, section.size);
            return true;
        }
        return false;
    });
}

} // namespace Orvane::MivraLang
