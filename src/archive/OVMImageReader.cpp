/*
 * Reads an archive image from a stream in one forward pass. ReadHeader checks the magic bytes and
 * version and takes the section count, and ReadSections then walks the sections. It handles the
 * name, info and string-table sections itself, and passes the rest to a caller's handler or skips
 * them. Strings go into one shared table that name and info indices look up. A string table must
 * therefore come before any section naming its entries.
 */
#include <mivra/archive/OVMImageReader.hpp>

#include <algorithm>
#include <cstring>

#include <mivra/archive/BitConverter.hpp>
#include <mivra/archive/OVMFormat.hpp>
#include <mivra/archive/VMException.hpp>

namespace Orvane::MivraLang {

using Framework::Streams::SeekOrigin;
using Framework::Streams::Stream;

namespace {

/// Declared sizes are read in pieces of this many bytes, so memory follows the data present.
/// A multiple of the block loop's piece size, so the stream sees the same reads either way.
constexpr size_t BoundedPieceSize = 64 * 1024;


} // namespace

// Matches only text of exactly the tag's length, so a three- or five-letter text never matches.
bool OVMSectionHeader::Is(std::string_view fourLetters) const {
    return fourLetters.size() == tag.size() && std::equal(tag.begin(), tag.end(), fourLetters.begin());
}

OVMImageReader::OVMImageReader(Stream& source) : stream(source) {}

void OVMImageReader::ThrowEndOfFile(uint64_t requested) {
    throw VMException("End of file, could not read " + std::to_string(requested) +
                      " byte(s)., offset=" + std::to_string(stream.GetLength()));
}

void OVMImageReader::ReadExact(uint8_t* buffer, size_t count) {
    if (stream.ReadBlock(buffer, count) < count) ThrowEndOfFile(count);
}

uint32_t OVMImageReader::ReadUint32() {
    uint8_t bytes[4];
    ReadExact(bytes, sizeof bytes);
    return BitConverter::ToUint32BE(bytes[0]);
}

void OVMImageReader::ReadHeader() {
    uint8_t header[HeaderSize];
    ReadExact(header, sizeof header);
    if (std::memcmp(header, ImageMagic.data(), ImageMagic.size()) != 0) throw VMException("Invalid OMivraVM image.");
    // An image needing a newer runtime is rejected before the section count is read.
    if (OVMVersion(header + 8).CompareToRuntime() == 1) throw VMException("Runtime is too old.");
    imageVersion = OVMVersion(header + 13);
    sectionCount = ReadUint32();
}

void OVMImageReader::ReadSections(const PayloadHandler& handler) {
    for (uint32_t index = 0; index < sectionCount; ++index) {
        OVMSectionHeader section;
        ReadExact(reinterpret_cast<uint8_t*>(section.tag.data()), section.tag.size());
        section.size = ReadUint32();
        // The size of these three is not used: the reader takes exactly their fields.
        if (section.Is("NAME")) {
            nameIndex = ReadStringIndex();
        } else if (section.Is("INFO")) {
            infoIndex = ReadStringIndex();
        } else if (section.Is("STRS")) {
            ReadStringTable();
        } else if (!handler || !handler(section)) {
            // Reached when no handler is set or it returned false, so an unrecognised section is
            // passed over by its declared size.
            SkipPayload(section.size);
        }
    }
    // A seek in SkipPayload reads nothing, so a section declared larger than what remains goes
    // unnoticed until here. A position past the end then reports how many bytes were missing.
    if (stream.CanSeek()) {
        const int64_t position = stream.GetPosition();
        const int64_t length = stream.GetLength();
        if (position > length) ThrowEndOfFile(static_cast<uint64_t>(position - length));
    }
}

void OVMImageReader::ReadStringTable() {
    const uint32_t count = ReadUint32();
    // No reserve from `count`: it is untrusted, and each entry costs at least four real bytes.
    for (uint32_t i = 0; i < count; ++i) ReadString();
}

// A length of 150000 is read as 65536, 65536 and 18928 bytes. A short read reports the whole
// declared length.
void OVMImageReader::ReadString() {
    const uint32_t length = ReadUint32();
    // The declared length is untrusted: the table grows by the pieces actually read.
    uint8_t piece[BoundedPieceSize];
    uint64_t left = length;
    while (left > 0) {
        const size_t count = static_cast<size_t>(std::min<uint64_t>(left, sizeof piece));
        if (stream.ReadBlock(piece, count) < count) ThrowEndOfFile(length);
        strings.AppendBytes(piece, count);
        left -= count;
    }
    // Closes the entry even for length zero, so each declared string takes one index.
    strings.EndEntry();
}

uint32_t OVMImageReader::ReadStringIndex() {
    const uint32_t index = ReadUint32();
    // Only strings already read count, so a NAME section before its STRS section fails.
    if (index >= strings.Size()) {
        throw VMException("String does not exist in OMivraVM file, expected string index: " + std::to_string(index) +
                          ", total strings: " + std::to_string(strings.Size()));
    }
    return index;
}

std::string OVMImageReader::Entry(uint64_t index) const {
    return index == NoString ? std::string() : std::string(strings[static_cast<size_t>(index)]);
}

void OVMImageReader::SkipPayload(uint32_t size) {
    if (stream.CanSeek()) {
        // No end-of-file check here; ReadSections catches a seek past the end after the last
        // section.
        stream.Seek(size, SeekOrigin::Current);
        return;
    }
    // Without seeking, the payload is read and dropped in bounded pieces.
    uint8_t scratch[BoundedPieceSize];
    uint64_t left = size;
    while (left > 0) {
        const size_t piece = static_cast<size_t>(std::min<uint64_t>(left, sizeof scratch));
        if (stream.ReadBlock(scratch, piece) < piece) ThrowEndOfFile(size);
        left -= piece;
    }
}

Stream& OVMImageReader::GetStream() const { return stream; }
const OVMVersion& OVMImageReader::ImageVersion() const { return imageVersion; }
uint32_t OVMImageReader::SectionCount() const { return sectionCount; }
std::string OVMImageReader::Name() const { return Entry(nameIndex); }
std::string OVMImageReader::Info() const { return Entry(infoIndex); }
const OVMStringTable& OVMImageReader::Strings() const { return strings; }

} // namespace Orvane::MivraLang
