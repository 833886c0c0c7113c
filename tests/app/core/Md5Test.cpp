/*
 * Checks the MD5 helpers three ways: fixed text-to-digest pairs, digests built from pieces of many
 * sizes against the one-call digest, and wide strings hashed as their UTF-16 little-endian bytes.
 */
#include <gtest/gtest.h>

#include <string>

#include "app/Md5.h"

using namespace tomelet;

TEST(Md5, Rfc1321Vectors) {
  const std::pair<const char*, const char*> vectors[] = {
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"a", "0cc175b9c0f1b6a831c399e269772661"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
      {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "57edf4a22be3c955ac49da2e2107b67a"},
  };
  for (auto [text, digest] : vectors) EXPECT_EQ(Md5Hex(text), digest) << text;
}

TEST(Md5, PieceByPieceEqualsWhole) {
  std::string data;
  // The char conversion wraps i * 31, so the 1000 bytes take many values, zero included, and span
  // several 64-byte blocks.
  for (int i = 0; i < 1000; ++i) data += static_cast<char>(i * 31);
  std::string whole = Md5Hex(data);
  // These steps sit around the 64-byte block size, so pieces end just before, on and just after
  // block boundaries.
  for (size_t step : {1u, 3u, 55u, 56u, 63u, 64u, 65u, 200u}) {
    CMd5 md5;
    // std::min trims the last piece: with step 64, fifteen pieces reach 960 and the last holds 40
    // bytes.
    for (size_t pos = 0; pos < data.size(); pos += step) md5.Update(data.data() + pos, std::min(step, data.size() - pos));
    auto digest = md5.Final();
    static const char kHex[] = "0123456789abcdef";
    std::string hex;
    // Each byte gives two lowercase hex digits, high nibble first, the form Md5Hex returns.
    for (uint8_t b : digest) hex += {kHex[b >> 4], kHex[b & 15]};
    EXPECT_EQ(hex, whole) << step;
  }
}

// Expected digests made with python3: hashlib.md5(s.encode('utf-16-le')).hexdigest()
TEST(Md5, WideStringsAreDigestedAsUtf16LittleEndian) {
  EXPECT_EQ(Md5HexOfWideString(u""), "d41d8cd98f00b204e9800998ecf8427e");
  EXPECT_EQ(Md5HexOfWideString(u"a"), "4144e195f46de78a3623da7364d04f11");
  EXPECT_EQ(Md5HexOfWideString(u"abc"), "ce1473cf80c6b3fda8e3dfc006adc315");
  EXPECT_EQ(Md5HexOfWideString(u"message digest"), "6f9ab83227f65f9b86c380e2c9c33031");
  EXPECT_EQ(Md5HexOfWideString(u"/tmp/x/book.zip|a/1.jpg"), "80aba815e970dd7fc6b85924fd265c08");
  // Hangul and a character outside the basic plane (two code units).
  EXPECT_EQ(Md5HexOfWideString(u"한글|\U0001F600.jpg"), "6db1e9a9ccb40b2ef8c7ebf3414f57ba");
  EXPECT_EQ(Md5HexOfWideString(std::u16string(1000, u'x')), "9edd3c9d394f1c966a682c62218d9916");
  // Whatever the input, the digest is 32 lowercase hex digits.
  std::string hex = Md5HexOfWideString(u"anything");
  EXPECT_EQ(hex.size(), 32u);
  EXPECT_EQ(hex.find_first_not_of("0123456789abcdef"), std::string::npos);
}
