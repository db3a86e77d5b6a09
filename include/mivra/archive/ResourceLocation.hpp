#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

#include <mivra/framework/streams/Stream.hpp>

namespace Orvane::MivraLang {

/// Where one resource's bytes can be read again once the archive has been indexed: `offset` in
/// the archive stream itself, or in whatever store the caller copied them to.
struct ResourceLocation {
    int64_t offset = 0;
    uint32_t size = 0;
};

/// Hands the `location.size` bytes at `location.offset` of `source` to `sink`, in pieces.
/// Throws `std::runtime_error` when `source` ends first.
void CopyRange(Framework::Streams::Stream& source, const ResourceLocation& location,
               const std::function<void(const uint8_t*, size_t)>& sink);

} // namespace Orvane::MivraLang
