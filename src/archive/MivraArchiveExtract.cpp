#include "archive/MivraArchiveExtract.hpp"

#include <algorithm>
#include <vector>

#include "archive/OVMImageReader.hpp"
#include "archive/VMException.hpp"

namespace Orvane::MivraLang {

using Framework::Filesystem::VFS;
using Framework::Filesystem::VFSPath;
using Framework::Streams::Stream;

namespace {

const char* const ScratchDirectory = "/__resdir_tmp";

enum EntryKind : int32_t {
    FileEntry = 0,
    DirectoryEntry = 1,
};

/// Handles the payload sections of one extraction.
class PayloadExtractor {
public:
    PayloadExtractor(OVMImageReader& image, VFS& target) : reader(image), vfs(target) {}

    bool HandleSection(const OVMSectionHeader& section) {
        if (section.Is("RESO")) {
            ExtractResource(section.size);
            return true;
        }
        if (section.Is("ARCV")) {
            UnpackTree(section.size);
            return true;
        }
        return false;
    }

private:
    static VFSPath ResourcePath(uint32_t index) { return VFSPath(VFSPath(ScratchDirectory), std::to_string(index)); }

    void ExtractResource(uint32_t size) {
        const auto out = vfs.OpenFile(ResourcePath(resourceCounter), "wb");
        Stream& archive = reader.GetStream();
        uint8_t buffer[Stream::BlockPieceSize];
        uint32_t copied = 0;
        // A resource cut short by the end of the archive keeps what was there; the next
        // section header reports the end of the file.
        for (;;) {
            const size_t chunk = std::min<uint32_t>(size - copied, sizeof buffer);
            const size_t n = archive.Read(buffer, chunk);
            if (n == 0) break;
            out->WriteBlock(buffer, n);
            copied += static_cast<uint32_t>(n);
        }
        // A resource is only done once its bytes are known to be on disk.
        out->Close();
        ++resourceCounter;
    }

    /// One directory whose children are still being read.
    struct OpenDirectory {
        VFSPath path;
        uint32_t childrenLeft;
    };

    /// Depth first without recursion: the stack holds the open directories. Whenever the
    /// section's bytes run out, each pending level ends quietly and the read goes on with the
    /// next section.
    void UnpackTree(uint32_t size) {
        sectionSize = size;
        consumed = 0;
        std::vector<OpenDirectory> open;
        VisitEntry(VFSPath("/"), open);
        while (!open.empty()) {
            OpenDirectory& directory = open.back();
            if (directory.childrenLeft == 0 || !Fits(4)) {
                open.pop_back();
                continue;
            }
            --directory.childrenLeft;
            const std::string name = reader.ReadStringReference();
            consumed += 4;
            VisitEntry(VFSPath(directory.path, name), open);
        }
    }

    /// Reads one entry's kind and fields at `path`; a directory with children is pushed.
    void VisitEntry(VFSPath path, std::vector<OpenDirectory>& open) {
        if (!Fits(1)) return;
        const int32_t kind = reader.GetStream().ReadByte();
        if (kind < 0) reader.ThrowEndOfFile(1);
        consumed += 1;
        if (kind == DirectoryEntry) {
            vfs.CreateDirectory(path);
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
            vfs.MoveFile(ResourcePath(resource), std::move(path));
        }
        // Any other kind is a one-byte entry without a body.
    }

    /// Whether `count` more bytes lie inside the current tree section.
    bool Fits(uint32_t count) const { return uint64_t{consumed} + count <= sectionSize; }

    OVMImageReader& reader;
    VFS& vfs;
    uint32_t resourceCounter = 0;
    uint32_t sectionSize = 0;
    uint32_t consumed = 0;
};

} // namespace

ArchiveSummary MivraArchiveExtract(Stream* stream, VFS* vfs) {
    OVMImageReader reader(*stream);
    reader.ReadHeader();
    vfs->CreateDirectory(VFSPath(ScratchDirectory));
    PayloadExtractor payloads(reader, *vfs);
    reader.ReadSections([&](const OVMSectionHeader& section) { return payloads.HandleSection(section); });
    vfs->DeleteDirectoryRecurse(VFSPath(ScratchDirectory));
    return {{reader.Name(), reader.ImageVersion()}, reader.Info()};
}

} // namespace Orvane::MivraLang
