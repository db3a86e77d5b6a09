/*
 * Builds a filesystem error whose message and file name are kept in the base error and also in its
 * own fields.
 */
#include <mivra/framework/filesystem/FileError.hpp>

#include <utility>

namespace Orvane::Framework::Filesystem {

// The base is built first, copying file into its path, so moving file into name afterwards leaves
// that path intact.
FileError::FileError(const std::string& what, std::string file, std::error_code code)
    : std::filesystem::filesystem_error(what, std::filesystem::path(file), code), action(what), name(std::move(file)) {}

} // namespace Orvane::Framework::Filesystem
