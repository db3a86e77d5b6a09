#pragma once

#include <cstdint>

namespace Orvane::MivraLang {

/// Big-endian conversions. Each function takes a reference to the first byte of a buffer that
/// holds (or receives) the value, most significant byte first.
///
/// \code
///   uint8_t bytes[4];
///   BitConverter::FromUint32BE(bytes[0], 0x01020304);   // bytes: 01 02 03 04
///   BitConverter::ToUint32BE(bytes[0]) == 0x01020304;
/// \endcode
class BitConverter {
public:
    BitConverter() = delete;

    static uint16_t ToUint16BE(const uint8_t& first);
    static uint32_t ToUint32BE(const uint8_t& first);
    static uint64_t ToUint64BE(const uint8_t& first);
    static double ToDoubleBE(const uint8_t& first);

    static void FromUint16BE(uint8_t& first, uint16_t value);
    static void FromUint32BE(uint8_t& first, uint32_t value);
    static void FromUint64BE(uint8_t& first, uint64_t value);
    static void FromDoubleBE(uint8_t& first, double value);

    /// The double whose IEEE 754 bit pattern is `bits`.
    static double ToDoubleBits(uint64_t bits);
    /// The IEEE 754 bit pattern of `value`.
    static uint64_t ToUintBits(double value);
};

} // namespace Orvane::MivraLang
