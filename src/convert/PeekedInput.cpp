/*
 * Opens a path or standard input, reads only enough leading bytes to compare them with the image
 * magic, then makes the whole input available again from its first byte. A seekable input is
 * rewound; a pipe is wrapped in Replay, which serves the peeked bytes before reading on from the
 * file. Input() returns whichever applies.
 */
#include "convert/PeekedInput.hpp"

#include <algorithm>
#include <cstring>
#include <vector>

#include <mivra/archive/OVMFormat.hpp>
#include "toolsupport/ArchiveInput.hpp"
#include "toolsupport/Messages.hpp"

namespace Tool {

using Orvane::Framework::Streams::FileStream;
using Orvane::Framework::Streams::SeekOrigin;
using Orvane::Framework::Streams::Stream;

namespace {

using Orvane::MivraLang::ImageMagic;

} // namespace

/// A pipe cannot go back: the peeked bytes are handed out again before the rest.
class PeekedInput::Replay : public Stream {
public:
    Replay(std::vector<uint8_t> peeked, Stream& rest) : peeked(std::move(peeked)), rest(rest) {}

    size_t Read(uint8_t* buffer, size_t count) override {
        // Peeked bytes come first, possibly over several small reads; only once they are used up
        // does a read reach the file, so no single call mixes both sources.
        if (next < peeked.size()) {
            const size_t n = std::min(count, peeked.size() - next);
            std::memcpy(buffer, peeked.data() + next, n);
            next += n;
            return n;
        }
        return rest.Read(buffer, count);
    }
    bool CanRead() override { return true; }
    bool EndOfStream() override { return next == peeked.size() && rest.EndOfStream(); }

private:
    std::vector<uint8_t> peeked;
    size_t next = 0;
    Stream& rest;
};

PeekedInput::PeekedInput(const std::string& argument) {
    if (argument == "-") {
        file = std::make_unique<FileStream>(stdin, false, "rb", FileStream::HandleCanSeek(stdin));
        file->SetName("standard input");
    } else {
        file = OpenArchive(argument.c_str());
        if (!file) return;
    }
    // The position where reading began is restored, not 0, so an input handed over part-way
    // through comes back to where the peek started.
    const int64_t start = file->CanSeek() ? file->GetPosition() : 0;
    std::vector<uint8_t> peeked(ImageMagic.size());
    // An input shorter than the magic shrinks the vector to what was read, and so is never taken
    // as .mivm.
    peeked.resize(file->ReadBlock(peeked.data(), peeked.size()));
    mivm = peeked.size() == ImageMagic.size() && std::memcmp(peeked.data(), ImageMagic.data(), ImageMagic.size()) == 0;
    if (file->CanSeek()) {
        file->Seek(start, SeekOrigin::Begin);
    } else {
        replay = std::make_unique<Replay>(std::move(peeked), *file);
    }
}

PeekedInput::~PeekedInput() = default;

Stream& PeekedInput::Input() { return replay ? static_cast<Stream&>(*replay) : *file; }

} // namespace Tool
