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

} // namespace Tool
