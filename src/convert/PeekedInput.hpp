#pragma once

// An input file or standard input whose first bytes have been looked at to tell its format,
// and which still yields every byte from the first.

#include <memory>
#include <string>

#include <mivra/framework/streams/FileStream.hpp>

namespace Tool {

class PeekedInput {
public:
    /// Opens `argument` ("-" is standard input) and reads its first bytes. When it cannot be
    /// opened, prints "ERROR: could not open <argument>" on standard output and `IsOpen()` is
    /// false.
    explicit PeekedInput(const std::string& argument);
    ~PeekedInput();
    PeekedInput(const PeekedInput&) = delete;
    PeekedInput& operator=(const PeekedInput&) = delete;

    bool IsOpen() const { return file != nullptr; }
    /// Whether the input starts with the magic of an OMivraVM image, "OMIVRAVM".
    bool IsMivm() const { return mivm; }
    /// Every byte of the input from the first. Seekable when the input file is.
    Orvane::Framework::Streams::Stream& Input();

private:
    class Replay;
    std::unique_ptr<Orvane::Framework::Streams::FileStream> file;
    std::unique_ptr<Replay> replay;
    bool mivm = false;
};

} // namespace Tool
