#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include <mivra/framework/containers/PackedStrings.hpp>

namespace Orvane::MivraLang {

/// The string table of one image, stored packed: every entry's bytes back to back in blocks,
/// and where each entry ends.
///
/// An entry costs its own bytes plus eight: a table of millions of empty strings stays within
/// a small multiple of the four bytes each took in the file. Bytes and ends grow in fixed-size
/// blocks, so appending never copies what came before and the peak is the size, not twice it.
/// 64-bit ends: images with several string sections may hold more than 4 GiB of strings.
class OVMStringTable {
public:
    /// Number of entries.
    size_t Size() const;
    /// Entry `index` (which must be smaller than `Size()`); valid as long as the table.
    std::string_view operator[](size_t index) const;

    /// Appends bytes to the entry being built; `EndEntry` completes it. Bytes of an entry that
    /// is never completed are not an entry.
    void AppendBytes(const uint8_t* bytes, size_t count);
    void EndEntry();

private:
    Framework::Containers::PackedStrings<uint64_t> entries;
};

} // namespace Orvane::MivraLang
