#pragma once

#include <filesystem>
#include <string>

namespace MivraTest {

/// A fresh directory under the system's temporary folder, removed with everything in it when
/// the object goes. `Path()` is canonical.
class TempDir {
public:
    TempDir();
    /// A fresh directory inside `parent` (for example a folder on another kind of filesystem).
    explicit TempDir(const std::filesystem::path& parent);
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& Path() const { return path; }
    std::filesystem::path operator/(const std::string& name) const { return path / name; }

private:
    std::filesystem::path path;
};

} // namespace MivraTest
