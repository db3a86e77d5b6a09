/*
 * Builds archive images for tests. ByteWriter appends big-endian fields, and each section helper
 * pairs a four-letter tag with a payload. Image writes the header, the section count and each
 * section as tag, size field and payload. SampleImage composes these into one well-formed archive.
 */
#include "support/ArchiveBuilder.hpp"

namespace MivraTest {

// Each appender returns the writer so calls chain.
ByteWriter& ByteWriter::U8(uint8_t value) {
    bytes.push_back(value);
    return *this;
}

ByteWriter& ByteWriter::U32(uint32_t value) {
    // Most significant byte first: shifts 24, 16, 8 and 0 turn 0x01020304 into 01 02 03 04.
    for (int shift = 24; shift >= 0; shift -= 8) bytes.push_back(static_cast<uint8_t>(value >> shift));
    return *this;
}

// No length or terminator is written; callers that need one add a U32 first, as StringsSection
// does.
ByteWriter& ByteWriter::Text(const std::string& text) {
    bytes.insert(bytes.end(), text.begin(), text.end());
    return *this;
}

ByteWriter& ByteWriter::Raw(const Bytes& raw) {
    bytes.insert(bytes.end(), raw.begin(), raw.end());
    return *this;
}

Section StringsSection(const std::vector<std::string>& strings) {
    ByteWriter w;
    w.U32(static_cast<uint32_t>(strings.size()));
    // A count, then each string as length and bytes: {"a"} becomes 00000001 00000001 'a'.
    for (const auto& s : strings) w.U32(static_cast<uint32_t>(s.size())).Text(s);
    return {"STRS", w.Get()};
}

// These payloads are a single big-endian index into the strings section.
Section NameSection(uint32_t index) { return {"NAME", ByteWriter().U32(index).Get()}; }
Section InfoSection(uint32_t index) { return {"INFO", ByteWriter().U32(index).Get()}; }
Section ResourceSection(const Bytes& content) { return {"RESO", content}; }
Section ResourceSection(const std::string& content) { return {"RESO", Bytes(content.begin(), content.end())}; }
Section TreeSection(const Bytes& root) { return {"ARCV", root}; }

Section CodeSection() {
    ByteWriter w;
    // The payload is fixed and written as-is after its three U32 fields.
    w.U32(1).U32(0).U32(27);
    w.Raw({0x1F, 0, 0, 0, 2, 0x28, 0x1F, 0, 0, 0, 3, 0x1F, 0, 0, 0, 4, 0x1C, 0, 0, 0, 0, 0, 0, 0, 1, 0x2D, 0x2E});
    return {"CHKS", w.Get()};
}

Bytes DirectoryEntry(const std::vector<std::pair<uint32_t, Bytes>>& children) {
    ByteWriter w;
    // Kind byte 1, child count, then each child's name index followed by the child's own entry,
    // nested inline so directories can recurse.
    w.U8(1).U32(static_cast<uint32_t>(children.size()));
    for (const auto& [name, entry] : children) w.U32(name).Raw(entry);
    return w.Get();
}

// Kind byte 0 and a resource index, five bytes in all.
Bytes FileEntry(uint32_t resource) { return ByteWriter().U8(0).U32(resource).Get(); }

Bytes Image(const std::vector<Section>& sections, const ImageOptions& options) {
    ByteWriter w;
    // Magic as text, then the runtime and version bytes raw, with no lengths.
    w.Text(options.magic).Raw(options.runtime).Raw(options.version);
    // A negative sectionCount means the real count; any other value is written as given, so a test
    // can state a wrong count.
    w.U32(static_cast<uint32_t>(options.sectionCount >= 0 ? options.sectionCount : sections.size()));
    for (const auto& section : sections) {
        w.Text(section.tag);
        // The same rule for each section: a negative declaredSize writes the payload's real
        // length.
        w.U32(static_cast<uint32_t>(section.declaredSize >= 0 ? section.declaredSize : section.payload.size()));
        w.Raw(section.payload);
    }
    return w.Get();
}

Bytes SampleImage() {
    // Strings: 0 demo, 1 hello, 2 a, 3 d, 4 b
    return Image({
        StringsSection({"demo", "hello", "a", "d", "b"}),
        NameSection(0),
        InfoSection(1),
        CodeSection(),
        ResourceSection(std::string("first")),
        ResourceSection(std::string("second")),
        ResourceSection(std::string("third")),
        TreeSection(DirectoryEntry({{2, FileEntry(2)}, {3, DirectoryEntry({{4, FileEntry(0)}})}})),
    });
}

} // namespace MivraTest
