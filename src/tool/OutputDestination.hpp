#pragma once

// Where a tool writes the one file it produces (an archive, a converted archive).

#include <sys/types.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <mivra/framework/streams/FileStream.hpp>

namespace Tool {

/// A host node, told apart by device and inode whatever path spells it.
struct NodeIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    bool operator==(const NodeIdentity&) const = default;
};

/// One output file of a tool. The bytes go to `Output()`; nothing is final until `Commit()`.
/// Destroyed without a commit, it leaves no trace of the run under the destination's name.
class OutputDestination {
public:
    /// Opens the destination named by a tool's argument. Throws `std::system_error` naming the
    /// destination when it cannot be opened.
    explicit OutputDestination(const std::string& argument);
    ~OutputDestination();

    OutputDestination(const OutputDestination&) = delete;
    OutputDestination& operator=(const OutputDestination&) = delete;

    Orvane::Framework::Streams::Stream& Output();

    /// Delivers the output; throws `std::system_error` naming the destination when any byte
    /// did not arrive.
    void Commit();

    /// The host nodes this run writes to or replaces, so that a tool packing a tree that holds
    /// them can leave them out.
    std::vector<NodeIdentity> OwnNodes() const;

private:
    std::filesystem::path destination;
    std::filesystem::path partial;
    std::unique_ptr<Orvane::Framework::Streams::FileStream> stream;
    bool committed = false;
};

} // namespace Tool
