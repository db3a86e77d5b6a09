#include <mivra/archive/ResourceLocation.hpp>

#include <algorithm>
#include <stdexcept>

namespace Orvane::MivraLang {

using Framework::Streams::SeekOrigin;
using Framework::Streams::Stream;

void CopyRange(Stream& source, const ResourceLocation& location, const std::function<void(const uint8_t*, size_t)>& sink) {
    source.Seek(location.offset, SeekOrigin::Begin);
    // Pieces of this size keep the copy's memory fixed and its system calls few.
    uint8_t buffer[64 * 1024];
    uint32_t left = location.size;
    while (left > 0) {
        const size_t n = source.Read(buffer, std::min<size_t>(left, sizeof buffer));
        if (n == 0) throw std::runtime_error("the archive ended inside a file's bytes");
        sink(buffer, n);
        left -= static_cast<uint32_t>(n);
    }
}

} // namespace Orvane::MivraLang
