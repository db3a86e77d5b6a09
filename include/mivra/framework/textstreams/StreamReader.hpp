#pragma once

#include <filesystem>

#include <mivra/framework/streams/Stream.hpp>
#include <mivra/framework/textstreams/TextReader.hpp>

namespace Orvane::Framework::TextStreams {

/// A text reader over a byte stream. It keeps no buffer of its own, so its position is always
/// the stream's and the stream may be used directly between text reads; per-character reads
/// lean on the stream's own buffering.
class StreamReader : public TextReader {
public:
    /// Reads `stream`, which the caller keeps alive and destroys after the reader.
    explicit StreamReader(Streams::Stream& stream);
    /// Reads `stream`; deletes it on destruction when `owns` is true.
    StreamReader(Streams::Stream* stream, bool owns);
    /// Opens `path` for reading. A file that cannot be opened is not reported here: the first
    /// read throws `TextException` "Cannot read from stream".
    explicit StreamReader(const std::filesystem::path& path);
    ~StreamReader() override;
    StreamReader(const StreamReader&) = delete;
    StreamReader& operator=(const StreamReader&) = delete;

    Streams::Stream* GetStream() const;

    /// A complete read of up to `count` bytes, appended to `text`.
    bool ReadBlock(std::string& text, size_t count) override;

private:
    Streams::Stream* stream;
    bool owns;
};

} // namespace Orvane::Framework::TextStreams
