#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <mivra/archive/OVMStringTable.hpp>
#include <mivra/archive/OVMVersion.hpp>
#include <mivra/framework/streams/Stream.hpp>

namespace Orvane::MivraLang {

/// The framing of one section: a four-letter tag and the byte count of its payload.
struct OVMSectionHeader {
    std::array<char, 4> tag{};
    uint32_t size = 0;

    /// Exact comparison of the four tag bytes: `header.Is("RESO")`.
    bool Is(std::string_view fourLetters) const;
};

/// Reads an OMivraVM image forward from a stream: the 18-byte header, the section count, then
/// the sections in file order.
///
/// The reader handles the string table (STRS) and the two sections that name its entries (NAME,
/// INFO) itself. Every other section is first offered to a payload handler, which reads the
/// payload through this reader and returns true, or returns false to have it skipped: by one
/// seek when the stream can seek, otherwise by reading and discarding in bounded pieces.
///
/// Every size and count in the image is treated as hostile: memory grows only with bytes that
/// are actually present, so a tiny file that declares a 4 GiB string ends with the end-of-file
/// error, not with a 4 GiB allocation. Work follows the bytes too: NAME and INFO keep the index
/// they name and the text is taken once at the end, so thousands of sections naming one huge
/// string cost no more than their own bytes.
///
/// \code
///   OVMImageReader reader(stream);
///   reader.ReadHeader();                                  // magic and runtime checks
///   reader.ReadSections([&](const OVMSectionHeader& section) {
///       if (!section.Is("RESO")) return false;            // skipped for us
///       CopyPayload(reader, section.size);
///       return true;
///   });
///   reader.Name(); reader.ImageVersion(); reader.Info();
/// \endcode
class OVMImageReader {
public:
    /// Reads one section's payload and returns true, or returns false to have it skipped.
    using PayloadHandler = std::function<bool(const OVMSectionHeader&)>;

    static constexpr size_t HeaderSize = 18;

    /// The reader uses `stream` exclusively while it reads and never closes it.
    explicit OVMImageReader(Framework::Streams::Stream& stream);

    /// Reads and checks the header, then reads the section count. Throws `VMException`
    /// "Invalid OMivraVM image." for a wrong magic and "Runtime is too old." for an image that
    /// needs a newer runtime; the magic is tested first.
    void ReadHeader();

    /// Reads `SectionCount()` sections, in order. Call after `ReadHeader`.
    ///
    /// A seek carries a skipped section past the end of the data unnoticed, and the next
    /// section header reports it; when the skipped section was the last one, the end-of-file
    /// error is raised here instead, so a cut archive never reads as complete.
    void ReadSections(const PayloadHandler& handler);

    /// Complete read of `count` bytes; throws the end-of-file `VMException` when the stream
    /// runs out first.
    void ReadExact(uint8_t* buffer, size_t count);
    /// Four bytes, big-endian.
    uint32_t ReadUint32();
    /// Reads a 4-byte string index and returns it; throws when the index is not smaller than
    /// the number of entries read so far. `Strings()[index]` is then the entry.
    uint32_t ReadStringIndex();
    /// Skips `size` payload bytes: one seek, or bounded read-and-discard on a stream that
    /// cannot seek (which then reports a short payload with the end-of-file error).
    void SkipPayload(uint32_t size);

    Framework::Streams::Stream& GetStream() const;
    const OVMVersion& ImageVersion() const;
    uint32_t SectionCount() const;
    /// The last NAME section's string; empty when there was none.
    std::string Name() const;
    /// The last INFO section's string; empty when there was none.
    std::string Info() const;
    const OVMStringTable& Strings() const;

    /// The end-of-file message for a read of `requested` bytes, as thrown by `ReadExact`.
    [[noreturn]] void ThrowEndOfFile(uint64_t requested);

private:
    void ReadStringTable();
    /// Reads one length-prefixed entry onto the end of the table, in bounded pieces.
    void ReadString();
    /// The entry `index` names, or "" for `NoString`.
    std::string Entry(uint64_t index) const;

    static constexpr uint64_t NoString = UINT64_MAX;

    Framework::Streams::Stream& stream;
    OVMVersion imageVersion{0, 0, 0, 0, OVMVersionStage::Dev};
    uint32_t sectionCount = 0;
    OVMStringTable strings;
    uint64_t nameIndex = NoString;
    uint64_t infoIndex = NoString;
};

} // namespace Orvane::MivraLang
