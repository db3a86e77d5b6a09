#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

namespace Orvane::MivraLang {

/// The string table of one image, stored packed: every entry's bytes back to back in one
/// buffer, and where each entry ends.
///
/// An entry costs its own bytes plus eight: a table of millions of empty strings stays within
/// a small multiple of the four bytes each took in the file. The ends live in fixed-size
/// blocks rather than one growing array, so appending never copies them all and the peak is
/// the size, not twice it.
class OVMStringTable {
public:
    /// Number of entries.
    size_t Size() const;
    /// Entry `index` (which must be smaller than `Size()`); valid until the next append.
    std::string_view operator[](size_t index) const;

    /// Appends bytes to the entry being built; `EndEntry` completes it. Bytes of an entry that
    /// is never completed are not an entry.
    void AppendBytes(const uint8_t* bytes, size_t count);
    void EndEntry();

    /// A copy of every entry, in order.
    std::vector<std::string> ToVector() const;

private:
    std::string bytes;
    std::deque<uint64_t> ends;
};

} // namespace Orvane::MivraLang
