/*
 * Converts 16-, 32- and 64-bit integers and doubles to and from big-endian bytes starting at a
 * given first byte, most significant byte first, whatever the host's byte order. Doubles travel as
 * their IEEE bit pattern through `std::bit_cast`. The caller must supply sizeof(T) bytes starting
 * at `first`.
 */
#include <mivra/archive/BitConverter.hpp>

#include <bit>

namespace Orvane::MivraLang {
namespace {

template <typename T> T ReadBigEndian(const uint8_t* bytes) {
    T value = 0;
    // Each byte shifts the earlier ones left; for example, bytes 0x01 0x02 give 0x0102, which is
    // 258.
    for (unsigned i = 0; i < sizeof(T); ++i) value = static_cast<T>((value << 8) | bytes[i]);
    return value;
}

template <typename T> void WriteBigEndian(uint8_t* bytes, T value) {
    // Fills from the last byte backwards, emitting the low byte of the value each step.
    for (unsigned i = sizeof(T); i-- > 0;) {
        bytes[i] = static_cast<uint8_t>(value & 0xFF);
        value = static_cast<T>(value >> 8);
    }
}

} // namespace

uint16_t BitConverter::ToUint16BE(const uint8_t& first) { return ReadBigEndian<uint16_t>(&first); }
uint32_t BitConverter::ToUint32BE(const uint8_t& first) { return ReadBigEndian<uint32_t>(&first); }
uint64_t BitConverter::ToUint64BE(const uint8_t& first) { return ReadBigEndian<uint64_t>(&first); }
double BitConverter::ToDoubleBE(const uint8_t& first) { return ToDoubleBits(ToUint64BE(first)); }

void BitConverter::FromUint16BE(uint8_t& first, uint16_t value) { WriteBigEndian(&first, value); }
void BitConverter::FromUint32BE(uint8_t& first, uint32_t value) { WriteBigEndian(&first, value); }
void BitConverter::FromUint64BE(uint8_t& first, uint64_t value) { WriteBigEndian(&first, value); }
void BitConverter::FromDoubleBE(uint8_t& first, double value) { FromUint64BE(first, ToUintBits(value)); }

double BitConverter::ToDoubleBits(uint64_t bits) { return std::bit_cast<double>(bits); }
uint64_t BitConverter::ToUintBits(double value) { return std::bit_cast<uint64_t>(value); }

} // namespace Orvane::MivraLang
