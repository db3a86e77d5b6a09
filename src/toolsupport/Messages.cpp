/*
 * Formats what the tools print: summary lines written raw, text escaped for a terminal, and names
 * cut short for messages.
 */
#include "toolsupport/Messages.hpp"

#include <cstdio>

namespace Tool {

namespace {

void PrintLine(const std::string& text) {
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fputc('\n', stdout);
    // Flushed per line, so each summary line is out even when standard output is fully buffered,
    // as the list tool sets it.
    std::fflush(stdout);
}

} // namespace

void PrintSummaryLines(const std::string& name, const std::string& version, const std::string& info) {
    PrintLine("Mivm Name: " + name);
    PrintLine("Mivm Version: " + version);
    PrintLine("Mivm Info: ");
    PrintLine(info);
}

std::string EscapeForTerminal(const std::string& text) {
    static const char hex[] = "0123456789abcdef";
    std::string escaped;
    escaped.reserve(text.size());
    for (const char c : text) {
        // Unsigned, so bytes from 0x80 up fall to the last branch and UTF-8 passes whole.
        const auto byte = static_cast<unsigned char>(c);
        if (c == '\\') {
            escaped += "\\\\";
        } else if (c == '\t') {
            escaped += "\\t";
        } else if (c == '\n') {
            escaped += "\\n";
        } else if (c == '\r') {
            escaped += "\\r";
        } else if (byte < 0x20 || byte == 0x7F) {
            escaped += "\\x";
            // High nibble, then low: byte 0x7F becomes \x7f.
            escaped += hex[byte >> 4];
            escaped += hex[byte & 0xF];
        } else {
            escaped += c;
        }
    }
    return escaped;
}

std::string NameForMessage(const std::string& name) {
    constexpr size_t MaxNameInMessage = 1024;
    if (name.size() <= MaxNameInMessage) return name;
    // A 3000-byte name becomes its first 1024 bytes followed by "... (3000 bytes)".
    return name.substr(0, MaxNameInMessage) + "... (" + std::to_string(name.size()) + " bytes)";
}

} // namespace Tool
