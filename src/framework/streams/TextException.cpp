/*
 * An exception whose what() text is the given message after a fixed prefix.
 */
#include <mivra/framework/streams/TextException.hpp>

TextException::TextException(const std::string& text) : message("TextException: " + text) {}

const char* TextException::what() const noexcept { return message.c_str(); }
