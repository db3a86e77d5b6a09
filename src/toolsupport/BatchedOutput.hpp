#pragma once

// The output a tool hands to a writer that flushes more often than the tool needs.

#include <mivra/framework/streams/Stream.hpp>

namespace Tool {

/// Forwards every operation to `target` except `Flush`, which does nothing. The archive writer
/// flushes its output after every packed file; for a file the tool delivers only at its end,
/// each of those flushes would be one system call per packed file for nobody's benefit. The
/// bytes reach the target's own buffer at once and the system whenever that buffer fills, and
/// the owner's `Close` (or commit) delivers the rest and reports what did not arrive.
class BatchedOutput : public Orvane::Framework::Streams::Stream {
public:
    explicit BatchedOutput(Orvane::Framework::Streams::Stream& target) : target(target) {}

    bool EndOfStream() override { return target.EndOfStream(); }
    size_t Read(uint8_t* buffer, size_t count) override { return target.Read(buffer, count); }
    size_t Write(const uint8_t* buffer, size_t count) override { return target.Write(buffer, count); }
    bool CanRead() override { return target.CanRead(); }
    bool CanWrite() override { return target.CanWrite(); }
    bool CanSeek() override { return target.CanSeek(); }
    int64_t GetPosition() override { return target.GetPosition(); }
    int64_t GetLength() override { return target.GetLength(); }
    /// Nothing: see the class comment.
    void Flush() override {}
    void Seek(int64_t offset, Orvane::Framework::Streams::SeekOrigin origin) override { target.Seek(offset, origin); }
    void Close() override { target.Close(); }

private:
    Orvane::Framework::Streams::Stream& target;
};

} // namespace Tool
