#pragma once

#include <cstdint>
#include <string>

namespace Orvane::Framework::TextStreams {

class TextWriter;

/// Characters and lines from any source that delivers blocks of characters. A character is
/// one byte; nothing is decoded.
///
/// End of input is a value: `ReadChar` gives -1, `ReadLine` gives false.
///
/// \code
///   std::string line;
///   while (reader.ReadLine(line)) { use(line); line.clear(); }   // every line, empty ones too
/// \endcode
class TextReader {
public:
    virtual ~TextReader() = default;

    /// Appends up to `count` further characters to `text`; false when nothing more came.
    virtual bool ReadBlock(std::string& text, size_t count) = 0;

    /// One character as 0..255, or -1 at the end.
    int32_t ReadChar();
    /// Appends one line to `line` (not cleared first). A line feed ends the line and is
    /// consumed; carriage returns are dropped wherever they stand. True when a line was read,
    /// an empty one included; false only when the input ended before anything of a line.
    bool ReadLine(std::string& line);
    /// One line; the end of input and an empty line both give "".
    std::string ReadLine();
    /// Appends everything left, in blocks of 1024 characters.
    void ReadToEnd(std::string& text);
    std::string ReadToEnd();
    /// Writes everything left to `writer`, `blockSize` characters per block.
    void CopyTo(TextWriter& writer, size_t blockSize);
};

} // namespace Orvane::Framework::TextStreams
