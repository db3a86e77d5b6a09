#pragma once

#include <exception>
#include <string>

namespace Orvane::MivraLang {

/// The archive module's exception. `what()` is "VMException: " followed by the text given to
/// the constructor.
class VMException : public std::exception {
public:
    explicit VMException(const std::string& text);
    const char* what() const noexcept override;

private:
    std::string message;
};

} // namespace Orvane::MivraLang
