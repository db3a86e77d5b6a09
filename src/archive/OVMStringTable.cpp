#include <mivra/archive/OVMStringTable.hpp>

#include <new>

namespace Orvane::MivraLang {

size_t OVMStringTable::Size() const { return entries.Size(); }

std::string_view OVMStringTable::operator[](size_t index) const { return entries[index]; }

void OVMStringTable::AppendBytes(const uint8_t* data, size_t count) {
    // 64-bit offsets run out only where memory has long run out.
    if (!entries.Append(reinterpret_cast<const char*>(data), count)) throw std::bad_alloc();
}

void OVMStringTable::EndEntry() { entries.EndEntry(); }

} // namespace Orvane::MivraLang
