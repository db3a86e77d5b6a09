/*
 * Builds character, line and whole-text reading on top of a derived reader's ReadBlock, which
 * appends bytes to a string and reports whether it got any.
 */
#include <mivra/framework/textstreams/TextReader.hpp>

#include <mivra/framework/textstreams/TextWriter.hpp>

namespace Orvane::Framework::TextStreams {

int32_t TextReader::ReadChar() {
    std::string one;
    ReadBlock(one, 1);
    return one.empty() ? -1 : static_cast<uint8_t>(one[0]);
}

bool TextReader::ReadLine(std::string& line) {
    bool got = false;
    for (;;) {
        const int32_t c = ReadChar();
        if (c == -1) break;
        // Carriage returns are dropped wherever they stand, and the line is appended to, not
        // cleared: "ab\r\n" adds "ab" and returns true.
        if (c == '\r') continue;
        got = true;
        if (c == '\n') break;
        line.push_back(static_cast<char>(c));
    }
    return got;
}

std::string TextReader::ReadLine() {
    std::string line;
    ReadLine(line);
    return line;
}

void TextReader::ReadToEnd(std::string& text) {
    while (ReadBlock(text, 1024)) {
    }
}

std::string TextReader::ReadToEnd() {
    std::string text;
    ReadToEnd(text);
    return text;
}

void TextReader::CopyTo(TextWriter& writer, size_t blockSize) {
    std::string chunk;
    while (ReadBlock(chunk, blockSize)) {
        writer.Write(chunk);
        // Cleared each round because ReadBlock appends.
        chunk.clear();
    }
}

} // namespace Orvane::Framework::TextStreams
