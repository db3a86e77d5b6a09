#pragma once

#include <cstddef>
#include <string>

namespace Orvane::Framework::TextStreams {

/// Strings and lines to any sink that accepts characters. A sink derives from it and
/// implements `WriteChars`; every operation reaches it in exactly one call.
class TextWriter {
public:
    TextWriter();
    virtual ~TextWriter() = default;

    /// Delivers exactly these `count` characters to the sink.
    virtual void WriteChars(const char* chars, size_t count) = 0;

    void Write(const std::string& text);
    /// `text` and the line end, in one `WriteChars` call.
    void WriteLine(const std::string& text);
    void WriteLine();

protected:
    /// What `WriteLine` appends: "\n".
    std::string newline;
};

} // namespace Orvane::Framework::TextStreams
