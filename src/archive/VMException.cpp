/*
 * An exception whose what() text is its message prefixed with "VMException: ".
 */
#include <mivra/archive/VMException.hpp>

namespace Orvane::MivraLang {

VMException::VMException(const std::string& text) : message("VMException: " + text) {}

const char* VMException::what() const noexcept { return message.c_str(); }

} // namespace Orvane::MivraLang
