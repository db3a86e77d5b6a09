#pragma once

// What the tools print: an archive's summary lines, and names made safe for a terminal.

#include <string>

namespace Tool {

/// Prints "Mivm Name: ", "Mivm Version: ", "Mivm Info: " and the information text, each with
/// a line end, flushing after every line. Texts are written as they are, zero bytes included.
void PrintSummaryLines(const std::string& name, const std::string& version, const std::string& info);

/// `text` with every byte that could drive a terminal written as an escape: control bytes and
/// DEL as \xHH (\t, \n and \r by name), the backslash doubled. Other bytes, UTF-8 included,
/// pass unchanged.
std::string EscapeForTerminal(const std::string& text);

/// `name` as a failure message repeats it: whole up to 1024 bytes, a longer one cut there with
/// its length given. A hostile archive may name an entry with megabytes; the reader needs the
/// start to recognise it, not a screenful per byte. Not escaped.
std::string NameForMessage(const std::string& name);

} // namespace Tool
