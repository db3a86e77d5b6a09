/*
 * Checks BitConverter's big-endian conversions between integers or doubles and bytes, given by
 * reference to the first byte, and its raw bit-pattern conversions between doubles and 64-bit
 * integers.
 */
#include <mivra/archive/BitConverter.hpp>

#include <gtest/gtest.h>

#include <vector>

using namespace Orvane::MivraLang;

TEST(BitConverterIntegers, MostSignificantByteFirst) {
    uint8_t bytes[8] = {};
    BitConverter::FromUint32BE(bytes[0], 0x01020304u);
    EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + 4), (std::vector<uint8_t>{1, 2, 3, 4}));
    EXPECT_EQ(BitConverter::ToUint32BE(bytes[0]), 0x01020304u);

    const uint8_t ff01[] = {0xFF, 0x01};
    // 0xFF01 is 255 × 256 + 1 = 65281: the first byte is the high one.
    EXPECT_EQ(BitConverter::ToUint16BE(ff01[0]), 65281);
    BitConverter::FromUint16BE(bytes[0], 0xBEEF);
    EXPECT_EQ(bytes[0], 0xBE);
    EXPECT_EQ(bytes[1], 0xEF);

    BitConverter::FromUint64BE(bytes[0], 0x0102030405060708ull);
    EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + 8), (std::vector<uint8_t>{1, 2, 3, 4, 5, 6, 7, 8}));
    EXPECT_EQ(BitConverter::ToUint64BE(bytes[0]), 0x0102030405060708ull);

    const uint8_t high[] = {0xFF, 0xFF, 0xFF, 0xFE};
    EXPECT_EQ(BitConverter::ToUint32BE(high[0]), 0xFFFFFFFEu);
}

TEST(BitConverterDoubles, BitPatternsRoundTrip) {
    uint8_t bytes[8];
    BitConverter::FromDoubleBE(bytes[0], 1.0);
    // In IEEE 754, 1.0 has a sign of 0 and an exponent of 1023 (0x3FF) with no fraction bits,
    // hence 3F F0 followed by six zero bytes.
    EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + 8), (std::vector<uint8_t>{0x3F, 0xF0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(BitConverter::ToDoubleBE(bytes[0]), 1.0);
    // -2.5 is -1.25 × 2^1: the sign bit is set, the exponent is 1024 (0x400) and the fraction is
    // .25 (0x4 in its top bits), giving 0xC004000000000000.
    EXPECT_EQ(BitConverter::ToUintBits(-2.5), 0xC004000000000000ull);
    EXPECT_EQ(BitConverter::ToDoubleBits(0xC004000000000000ull), -2.5);
}
