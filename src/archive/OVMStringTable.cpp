#include <mivra/archive/OVMStringTable.hpp>

namespace Orvane::MivraLang {

size_t OVMStringTable::Size() const { return ends.size(); }

std::string_view OVMStringTable::operator[](size_t index) const {
    const uint64_t start = index == 0 ? 0 : ends[index - 1];
    return std::string_view(bytes).substr(start, ends[index] - start);
}

void OVMStringTable::AppendBytes(const uint8_t* data, size_t count) {
    bytes.append(reinterpret_cast<const char*>(data), count);
}

void OVMStringTable::EndEntry() { ends.push_back(bytes.size()); }

std::vector<std::string> OVMStringTable::ToVector() const {
    std::vector<std::string> out;
    out.reserve(ends.size());
    for (size_t i = 0; i < ends.size(); ++i) out.emplace_back((*this)[i]);
    return out;
}

} // namespace Orvane::MivraLang
