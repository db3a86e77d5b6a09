#include <mivra/framework/textstreams/StreamReader.hpp>

#include <mivra/framework/streams/FileStream.hpp>

namespace Orvane::Framework::TextStreams {

StreamReader::StreamReader(Streams::Stream& source) : stream(&source), owns(false) {}

StreamReader::StreamReader(Streams::Stream* source, bool ownsSource) : stream(source), owns(ownsSource) {}

StreamReader::StreamReader(const std::filesystem::path& path)
    : stream(new Streams::FileStream(path, "rb")), owns(true) {}

StreamReader::~StreamReader() {
    if (owns) delete stream;
}

Streams::Stream* StreamReader::GetStream() const { return stream; }

bool StreamReader::ReadBlock(std::string& text, size_t count) {
    // Through a small fixed buffer: memory follows the bytes that arrive, never the count asked
    // for, and `text` only ever receives real bytes. The pieces are multiples of the stream's
    // block size, so the stream sees the same reads as one big block.
    uint8_t piece[16 * 1024];
    size_t total = 0;
    while (count > 0) {
        const size_t want = count < sizeof piece ? count : sizeof piece;
        const size_t got = stream->ReadBlock(piece, want);
        text.append(reinterpret_cast<const char*>(piece), got);
        total += got;
        count -= got;
        if (got < want) break;
    }
    return total != 0;
}

} // namespace Orvane::Framework::TextStreams
