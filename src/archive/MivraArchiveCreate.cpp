#include <mivra/archive/MivraArchiveCreate.hpp>

#include <array>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include <mivra/archive/BitConverter.hpp>
#include <mivra/archive/OVMFormat.hpp>
#include <mivra/archive/VMException.hpp>
#include <mivra/framework/containers/PackedStrings.hpp>
#include <mivra/framework/streams/FileStream.hpp>
#include <mivra/framework/streams/MemoryStream.hpp>
#include <mivra/framework/textstreams/StreamReader.hpp>

namespace Orvane::MivraLang {

using Framework::Filesystem::UniqueID;
using Framework::Filesystem::VFS;
using Framework::Filesystem::VFSPath;
using Framework::Streams::FileStream;
using Framework::Streams::MemoryStream;
using Framework::Streams::SeekOrigin;
using Framework::Streams::Stream;
using Framework::TextStreams::StreamReader;

namespace {

const char* const StubMessage =
    "You are trying to run a mivm archive, stop it you won't get anywhere!\nUse mivraarchiveextract instead.";

/// The code of the CHKS chunk: prints the stub message through Console.WriteLine.
const std::array<uint8_t, 27>& ErrorMessageByteCode() {
    // Built once per process; the initialisation of a local static is thread-safe.
    static const std::array<uint8_t, 27> error_message_byte_code = [] {
        std::array<uint8_t, 27> code{};
        code[0] = 0x1F;
        BitConverter::FromUint32BE(code[1], 2);
        code[5] = 0x28;
        code[6] = 0x1F;
        BitConverter::FromUint32BE(code[7], 3);
        code[11] = 0x1F;
        BitConverter::FromUint32BE(code[12], 4);
        code[16] = 0x1C;
        BitConverter::FromUint64BE(code[17], 1);
        code[25] = 0x2D;
        code[26] = 0x2E;
        return code;
    }();
    return error_message_byte_code;
}

/// Names and paths of the source, packed: a tree of many short names costs little more than
/// the names' bytes, with no allocation or string object per entry. 32-bit offsets halve the
/// cost per entry; no archive can hold 4 GiB of names anyway.
using PackedStrings = Framework::Containers::PackedStrings<uint32_t>;

void Add(PackedStrings& list, std::string_view text) {
    if (!list.Add(text)) throw VMException("The source tree is too large for an archive: its names and paths exceed 4 GiB.");
}

/// An ordered list of strings with a hash index beside it: interning is a look-up, not a
/// scan, and indices are exactly those a first-match scan from index 0 would give.
class InternedList {
public:
    uint32_t Intern(std::string_view text) {
        const size_t slot = Find(text);
        if (table[slot] != 0) return table[slot] - 1;
        return Insert(text, slot);
    }

    /// Appends even when an equal entry exists; an earlier equal entry keeps answering `Intern`.
    uint32_t Append(std::string_view text) {
        const size_t slot = Find(text);
        if (table[slot] != 0) {
            const uint32_t position = NextNumber();
            Add(entries, text);
            return position;
        }
        return Insert(text, slot);
    }

    const PackedStrings& Entries() const { return entries; }

private:
    /// The slot holding `text`, or the empty slot where it belongs. Open addressing with linear
    /// probing over entry numbers plus one (0 marks an empty slot); never more than half full.
    size_t Find(std::string_view text) {
        if (table.empty()) table.assign(1024, 0);
        const size_t mask = table.size() - 1;
        for (size_t slot = std::hash<std::string_view>{}(text) & mask;; slot = (slot + 1) & mask) {
            if (table[slot] == 0 || entries[table[slot] - 1] == text) return slot;
        }
    }

    uint32_t Insert(std::string_view text, size_t slot) {
        const uint32_t position = NextNumber();
        Add(entries, text);
        table[slot] = position + 1;
        ++indexed;
        if (indexed * 2 > table.size()) Grow();
        return position;
    }

    /// The number the next entry gets. Numbers stop one below the largest 32-bit value, so a
    /// number plus one still fits a slot.
    uint32_t NextNumber() const {
        if (entries.Size() >= std::numeric_limits<uint32_t>::max()) throw VMException("Too many strings for an archive.");
        return static_cast<uint32_t>(entries.Size());
    }

    void Grow() {
        std::vector<uint32_t> old(table.size() * 2, 0);
        old.swap(table);
        const size_t mask = table.size() - 1;
        for (const uint32_t entry : old) {
            if (entry == 0) continue;
            size_t slot = std::hash<std::string_view>{}(entries[entry - 1]) & mask;
            while (table[slot] != 0) slot = (slot + 1) & mask;
            table[slot] = entry;
        }
    }

    PackedStrings entries;
    std::vector<uint32_t> table;
    size_t indexed = 0;
};

void WriteUint32(Stream& stream, uint32_t value) {
    uint8_t bytes[4];
    BitConverter::FromUint32BE(bytes[0], value);
    stream.WriteBlock(bytes, sizeof bytes);
}

void WriteTag(Stream& stream, const char* tag) { stream.WriteBlock(reinterpret_cast<const uint8_t*>(tag), 4); }

void WriteString(Stream& stream, std::string_view text) {
    WriteUint32(stream, static_cast<uint32_t>(text.size()));
    stream.WriteBlock(reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

/// A section size must fit its 32-bit field.
uint32_t SectionSize(uint64_t size, const char* what) {
    if (size > std::numeric_limits<uint32_t>::max()) throw VMException(std::string(what) + " does not fit an archive section (4 GiB or more).");
    return static_cast<uint32_t>(size);
}

/// One pass over the source: the ignore list, the tree buffer, the string table and the
/// resource list. Files are not opened here: each is opened once, when it is copied.
class ArchiveWalker {
public:
    ArchiveWalker(VFS& source, const std::string& name, const std::string& info) : vfs(source) {
        strings.Append(name);
        strings.Append(info);
        strings.Append("Console");
        strings.Append("WriteLine");
        strings.Append(StubMessage);
    }

    void ReadIgnoreFile() {
        if (!vfs.FileExists(VFSPath(std::vector<std::string>{std::string(IgnoreFileName)}))) return;
        std::unique_ptr<Stream> file = vfs.OpenFile(VFSPath(std::vector<std::string>{std::string(IgnoreFileName)}), "rb");
        if (!file) return;
        StreamReader reader(file.release(), true);
        std::string line;
        while (reader.ReadLine(line)) {
            if (!line.empty() && line[0] != '#') ignored.push_back(line);
            line.clear();
        }
    }

    /// Depth first without recursion; each open directory keeps its gathered children.
    void WalkTree() {
        std::vector<OpenDirectory> open;
        VisitEntry(VFSPath("/"), open);
        while (!open.empty()) {
            OpenDirectory& directory = open.back();
            if (directory.next == directory.children.Size()) {
                open.pop_back();
                continue;
            }
            const std::string child(directory.children[directory.next++]);
            WriteUint32(tree, strings.Intern(child));
            VisitEntry(VFSPath(directory.path, child), open);
        }
    }

    void AddExtraResource(const std::string& path) { resources.Intern(path); }

    const PackedStrings& Strings() const { return strings.Entries(); }
    const PackedStrings& Resources() const { return resources.Entries(); }
    MemoryStream& Tree() { return tree; }

private:
    struct OpenDirectory {
        VFSPath path;
        PackedStrings children;
        size_t next = 0;
        /// Nothing when the source cannot tell.
        std::optional<UniqueID> identity;
    };

    void VisitEntry(VFSPath path, std::vector<OpenDirectory>& open) {
        if (vfs.DirectoryExists(path)) {
            tree.WriteByte(1);
            PackedStrings children = GatherChildren(path);
            WriteUint32(tree, static_cast<uint32_t>(children.Size()));
            if (children.Empty()) return;
            if (open.size() >= MaxTreeDepth) {
                throw VMException("Source tree is nested deeper than " + std::to_string(MaxTreeDepth) + " levels: " + path.ToString());
            }
            // A directory that is the same node as one the walk is inside (reached again through a
            // link or a bind mount) would be packed forever.
            std::optional<UniqueID> identity = vfs.GetUniqueID(path);
            for (const auto& ancestor : open) {
                if (identity && ancestor.identity == identity) {
                    throw VMException("Directory loop: " + path.ToString() + " leads back to " + ancestor.path.ToString());
                }
            }
            open.push_back({std::move(path), std::move(children), 0, std::move(identity)});
        } else if (vfs.RegularFileExists(path)) {
            tree.WriteByte(0);
            WriteUint32(tree, resources.Intern(path.ToString()));
        }
    }

    PackedStrings GatherChildren(const VFSPath& directory) {
        PackedStrings children;
        const bool atRoot = directory == VFSPath("/");
        for (const VFSPath& entry : vfs.EnumeratePaths(directory)) {
            const std::string name = entry.GetFileName();
            if (atRoot && (name == ScratchDirectoryName || name == IgnoreFileName)) continue;
            if (IsIgnored(name)) continue;
            if (vfs.DirectoryExists(entry) || vfs.RegularFileExists(entry)) Add(children, name);
        }
        return children;
    }

    bool IsIgnored(const std::string& name) const {
        for (const auto& line : ignored) {
            if (line == name) return true;
        }
        return false;
    }

    VFS& vfs;
    std::vector<std::string> ignored;
    InternedList strings;
    InternedList resources;
    MemoryStream tree{true};
};

/// One resource section's size field and bytes. The file is measured when it is opened and
/// exactly that many bytes are copied: a size that does not fit its field is refused before
/// the field is written, and a file that now holds fewer bytes fails rather than leave a size
/// field that lies. Bytes a growing file gains after the measurement are not copied.
void WriteResource(Stream& file, Stream& output, const std::string& path) {
    // An unreadable file must not pass as an empty one. The host's reason, when the stream
    // kept it, tells the user what to mend (a permission, a vanished file).
    if (!file.CanRead()) {
        const auto* hostFile = dynamic_cast<const FileStream*>(&file);
        const int reason = hostFile != nullptr ? hostFile->OpenError() : 0;
        throw VMException("Cannot open a file to pack it: " + path +
                          (reason != 0 ? ": " + std::generic_category().message(reason) : std::string()));
    }
    const int64_t measured = file.GetLength();
    if (measured > static_cast<int64_t>(std::numeric_limits<uint32_t>::max())) {
        throw VMException("File is too large for an archive (4 GiB or more): " + path);
    }
    const uint32_t length = static_cast<uint32_t>(measured < 0 ? 0 : measured);
    WriteUint32(output, length);
    uint8_t buffer[Stream::BlockPieceSize];
    uint32_t left = length;
    while (left > 0) {
        const size_t chunk = left < sizeof buffer ? left : sizeof buffer;
        const size_t n = file.Read(buffer, chunk);
        if (n == 0) throw VMException("File shrank while it was being packed: " + path);
        output.WriteBlock(buffer, n);
        left -= static_cast<uint32_t>(n);
    }
    output.Flush();
}

} // namespace

void MivraArchiveCreate(VFS* vfs, Stream* stream, const std::string& name, OVMVersion version,
                        const std::string& info, const std::string& extraResourcePath) {
    ArchiveWalker walker(*vfs, name, info);
    walker.ReadIgnoreFile();
    ErrorMessageByteCode();
    walker.WalkTree();
    if (!extraResourcePath.empty()) walker.AddExtraResource(extraResourcePath);

    const auto& strings = walker.Strings();
    const auto& resources = walker.Resources();
    uint64_t tableSize = 4;
    for (size_t i = 0; i < strings.Size(); ++i) tableSize += 4 + strings[i].size();
    const uint32_t stringsSize = SectionSize(tableSize, "The string table");
    const uint32_t treeSize = SectionSize(static_cast<uint64_t>(walker.Tree().GetLength()), "The archived tree");
    if (resources.Size() > std::numeric_limits<uint32_t>::max() - 5) throw VMException("Too many files for an archive.");

    Stream& out = *stream;
    uint8_t header[18];
    std::memcpy(header, ImageMagic.data(), ImageMagic.size());
    OVMVersion::Runtime().ToArray(header + 8);
    version.ToArray(header + 13);
    out.WriteBlock(header, sizeof header);
    WriteUint32(out, static_cast<uint32_t>(5 + resources.Size()));

    WriteTag(out, "STRS");
    WriteUint32(out, stringsSize);
    WriteUint32(out, static_cast<uint32_t>(strings.Size()));
    for (size_t i = 0; i < strings.Size(); ++i) WriteString(out, strings[i]);

    WriteTag(out, "NAME");
    WriteUint32(out, 4);
    WriteUint32(out, 0);
    WriteTag(out, "INFO");
    WriteUint32(out, 4);
    WriteUint32(out, 1);

    const auto& code = ErrorMessageByteCode();
    WriteTag(out, "CHKS");
    WriteUint32(out, 39);
    WriteUint32(out, 1);
    WriteUint32(out, 0);
    WriteUint32(out, static_cast<uint32_t>(code.size()));
    out.WriteBlock(code.data(), code.size());

    for (uint32_t r = 0; r < resources.Size(); ++r) {
        WriteTag(out, "RESO");
        const std::string path(resources[r]);
        const std::unique_ptr<Stream> file = vfs->OpenFile(VFSPath(path), "rb");
        if (!file) throw VMException("Cannot open a file to pack it: " + path);
        WriteResource(*file, out, path);
    }

    MemoryStream& tree = walker.Tree();
    WriteTag(out, "ARCV");
    WriteUint32(out, treeSize);
    tree.Seek(0, SeekOrigin::Begin);
    tree.CopyTo(out, 1024);
}

} // namespace Orvane::MivraLang
