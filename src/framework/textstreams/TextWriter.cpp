/*
 * Writes text and lines through a derived class's WriteChars, and sends a line as one call with
 * the newline appended, which defaults to "\n".
 */
#include <mivra/framework/textstreams/TextWriter.hpp>

namespace Orvane::Framework::TextStreams {

TextWriter::TextWriter() : newline("\n") {}

void TextWriter::Write(const std::string& text) { WriteChars(text.data(), text.size()); }

void TextWriter::WriteLine(const std::string& text) { Write(text + newline); }

void TextWriter::WriteLine() { Write(newline); }

} // namespace Orvane::Framework::TextStreams
