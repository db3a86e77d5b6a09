/*
 * Parses "major.minor.patch.build-stage" text into an OVMVersion: the stage after the first dash
 * is read first, then four dot-separated numbers, each checked against its own limit.
 */
#include "toolsupport/VersionText.hpp"

#include <array>
#include <charconv>

namespace Tool {

using Orvane::MivraLang::OVMVersion;
using Orvane::MivraLang::OVMVersionStage;

std::optional<OVMVersion> ParseVersion(const std::string& text) {
    const size_t dash = text.find('-');
    if (dash == std::string::npos) return std::nullopt;

    static const std::array<std::pair<const char*, OVMVersionStage>, 4> stages = {{
        {"dev", OVMVersionStage::Dev},
        {"alpha", OVMVersionStage::Alpha},
        {"beta", OVMVersionStage::Beta},
        {"prod", OVMVersionStage::Prod},
    }};
    const std::string stageText = text.substr(dash + 1);
    std::optional<OVMVersionStage> stage;
    for (const auto& [word, value] : stages) {
        if (stageText == word) stage = value;
    }
    if (!stage) return std::nullopt;

    const unsigned limits[4] = {255, 255, 255, 16383};
    unsigned numbers[4] = {};
    const char* cursor = text.data();
    const char* const end = text.data() + dash;
    for (int i = 0; i < 4; ++i) {
        if (i > 0) {
            if (cursor == end || *cursor != '.') return std::nullopt;
            ++cursor;
        }
        const auto [next, error] = std::from_chars(cursor, end, numbers[i]);
        if (error != std::errc() || next == cursor || numbers[i] > limits[i]) return std::nullopt;
        cursor = next;
    }
    // Extra text before the dash, as in "1.2.3.4.5-dev", is refused. The limits above keep every
    // value within its narrowing cast.
    if (cursor != end) return std::nullopt;
    return OVMVersion(static_cast<uint8_t>(numbers[0]), static_cast<uint8_t>(numbers[1]), static_cast<uint8_t>(numbers[2]),
                      static_cast<uint16_t>(numbers[3]), *stage);
}

} // namespace Tool
