#pragma once

// Builds OMivraVM images byte by byte, so tests can state every field of an archive, well
// formed or not.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace MivraTest {

using Bytes = std::vector<uint8_t>;

/// Appends big-endian fields to a byte vector.
class ByteWriter {
public:
    ByteWriter& U8(uint8_t value);
    ByteWriter& U32(uint32_t value);
    ByteWriter& Text(const std::string& text);
    ByteWriter& Raw(const Bytes& bytes);
    const Bytes& Get() const { return bytes; }

private:
    Bytes bytes;
};

struct Section {
    std::string tag;
    Bytes payload;
    /// The size field; the payload's length unless a test wants it to lie.
    int64_t declaredSize = -1;
};

Section StringsSection(const std::vector<std::string>& strings);
Section NameSection(uint32_t index);
Section InfoSection(uint32_t index);
Section ResourceSection(const Bytes& content);
Section ResourceSection(const std::string& content);
Section TreeSection(const Bytes& root);
Section CodeSection();

/// A directory entry: each child is (name index, the child's own entry).
Bytes DirectoryEntry(const std::vector<std::pair<uint32_t, Bytes>>& children);
Bytes FileEntry(uint32_t resource);

struct ImageOptions {
    std::string magic = "OMIVRAVM";
    Bytes runtime = {1, 0, 0, 0, 0};
    Bytes version = {1, 2, 3, 0, 0x12};  // 1.2.3.4-beta
    /// The section count field; the number of sections unless a test wants it to lie.
    int64_t sectionCount = -1;
};

/// Header, section count and sections, back to back.
Bytes Image(const std::vector<Section>& sections, const ImageOptions& options = {});

/// A small well-formed archive: strings, name "demo", info "hello", three resources and the
/// tree { a -> resource 2, d/ { b -> resource 0 } }.
Bytes SampleImage();

} // namespace MivraTest
