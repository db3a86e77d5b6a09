#pragma once

#include <exception>
#include <string>

/// The stream layer's exception: a stream used against its mode.
/// `what()` is "TextException: " followed by the text given to the constructor.
class TextException : public std::exception {
public:
    explicit TextException(const std::string& text);
    const char* what() const noexcept override;

private:
    std::string message;
};
