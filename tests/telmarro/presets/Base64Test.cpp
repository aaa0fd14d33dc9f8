#include "telmarro/presets/Base64.h"

#include <gtest/gtest.h>

namespace telmarro::presets
{
namespace
{

struct Base64Case
{
  std::vector<uint8_t> bytes;
  const char* text;
};

// Every group length, both padded forms and the last two letters of the alphabet.
const Base64Case kCodings[] = {
    {{}, ""},
    {{0x01}, "AQ=="},
    {{0x01, 0x02}, "AQI="},
    {{0x01, 0x02, 0x03}, "AQID"},
    {{0x01, 0x02, 0x03, 0x04}, "AQIDBA=="},
    {{0xFB, 0xFF, 0xBF}, "+/+/"},
    {{0x00, 0x00, 0x00, 0xFF}, "AAAA/w=="},
};

TEST(Base64, EncodesAndDecodesTheTable)
{
  for (const Base64Case& c : kCodings)
  {
    EXPECT_EQ(toBase64(c.bytes), c.text);
    std::vector<uint8_t> decoded{0x55};
    EXPECT_TRUE(fromBase64(c.text, decoded)) << c.text;
    EXPECT_EQ(decoded, c.bytes) << c.text;
  }
}

TEST(Base64, EveryByteValueRoundTrips)
{
  std::vector<uint8_t> bytes;
  for (int value = 0; value < 256; ++value)
  {
    bytes.push_back(static_cast<uint8_t>(255 - value));
  }
  for (std::size_t size : {256u, 255u, 254u})
  {
    const std::vector<uint8_t> part(bytes.begin(), bytes.begin() + static_cast<long>(size));
    std::vector<uint8_t> decoded;
    EXPECT_TRUE(fromBase64(toBase64(part), decoded));
    EXPECT_EQ(decoded, part);
  }
}

// The decoder is strict: a wrong length, padding outside the last quartet, the URL-safe letters,
// white space and line breaks are refused. Leftover low bits of a padded quartet are ignored.
TEST(Base64, StrictDecoder)
{
  const char* refused[] = {"AQI",  "AQ=D", "AQ-D",   "AQ_D", "AQ==AQID", "A===",
                           "====", "AQ I", "AQID\n", "AQ=",  "=AQI",     "AQ\r\n"};
  for (const char* text : refused)
  {
    std::vector<uint8_t> decoded;
    EXPECT_FALSE(fromBase64(text, decoded)) << text;
  }
  std::vector<uint8_t> decoded;
  EXPECT_TRUE(fromBase64("QR==", decoded));
  EXPECT_EQ(decoded, std::vector<uint8_t>{0x41});
  EXPECT_TRUE(fromBase64("QUI=", decoded));
  EXPECT_EQ(decoded, (std::vector<uint8_t>{0x41, 0x42}));
}

} // namespace
} // namespace telmarro::presets
