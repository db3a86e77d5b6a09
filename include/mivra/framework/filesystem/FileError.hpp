#pragma once

#include <filesystem>
#include <string>
#include <system_error>

namespace Orvane::Framework::Filesystem {

/// A host failure on one file, named whole. Names can come from an archive and hold any byte,
/// zero included; `what()` is a C string and stops at the first zero byte, so whoever reports
/// the failure builds the message from `Action()`, `Name()` and `code()` instead, which keep
/// every byte.
///
/// It is a `filesystem_error` (its `path1()` is the name), so code that handles host failures
/// of the filesystem handles these too.
///
/// \code
///   throw FileError("cannot write", "__resdir_tmp/0", std::make_error_code(std::errc::is_a_directory));
///   // Action() "cannot write", Name() "__resdir_tmp/0", code().message() "Is a directory"
/// \endcode
class FileError : public std::filesystem::filesystem_error {
public:
    FileError(const std::string& action, std::string name, std::error_code code);

    /// What could not be done, without the name: "cannot write", "cannot rename a file to".
    const std::string& Action() const noexcept { return action; }
    /// The file concerned, exactly as given.
    const std::string& Name() const noexcept { return name; }

private:
    std::string action;
    std::string name;
};

} // namespace Orvane::Framework::Filesystem
