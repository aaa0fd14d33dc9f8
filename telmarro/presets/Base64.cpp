/*
 * Encodes bytes as padded Base64 and decodes it strictly, both through a 24-bit group. Three bytes
 * become four 6-bit indices into the alphabet, and a table built at compile time maps each
 * character back to its index or to -1.
 */
#include "telmarro/presets/Base64.h"

#include <algorithm>
#include <array>

namespace telmarro::presets
{
namespace
{

constexpr std::string_view kAlphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr char kPad = '=';
constexpr std::size_t kGroupBytes = 3;
constexpr std::size_t kQuartetChars = 4;
constexpr int kBitsPerChar = 6;
constexpr int kBitsPerByte = 8;
constexpr uint32_t kCharMask = 0x3F;
constexpr uint32_t kByteMask = 0xFF;
constexpr int kInvalid = -1;

// Every byte starts as invalid, so '=' and any byte outside the 64 characters decode to -1.
constexpr std::array<int, 256> makeDecodeTable()
{
  std::array<int, 256> table{};
  for (int& value : table)
  {
    value = kInvalid;
  }
  for (std::size_t i = 0; i < kAlphabet.size(); ++i)
  {
    table[static_cast<unsigned char>(kAlphabet[i])] = static_cast<int>(i);
  }
  return table;
}

constexpr std::array<int, 256> kDecode = makeDecodeTable();

int decodeChar(char c)
{
  return kDecode[static_cast<unsigned char>(c)];
}

} // namespace

std::string toBase64(const std::vector<uint8_t>& bytes)
{
  std::string text;
  // Rounds up to whole quartets: 4 bytes give (4 + 2) / 3 * 4 = 8 characters.
  text.reserve((bytes.size() + kGroupBytes - 1) / kGroupBytes * kQuartetChars);
  for (std::size_t i = 0; i < bytes.size(); i += kGroupBytes)
  {
    const std::size_t count = std::min(kGroupBytes, bytes.size() - i);
    uint32_t group = 0;
    for (std::size_t j = 0; j < kGroupBytes; ++j)
    {
      group = (group << kBitsPerByte) | (j < count ? bytes[i + j] : 0u);
    }
    for (std::size_t j = 0; j < kQuartetChars; ++j)
    {
      const int shift = kBitsPerChar * static_cast<int>(kQuartetChars - 1 - j);
      // With count bytes, count + 1 characters carry data and the rest are padding. For example,
      // the single byte 0x4D makes group 0x4D0000 and gives "TQ==".
      text.push_back(j <= count ? kAlphabet[(group >> shift) & kCharMask] : kPad);
    }
  }
  return text;
}

bool fromBase64(std::string_view text, std::vector<uint8_t>& bytes)
{
  bytes.clear();
  if (text.size() % kQuartetChars != 0)
  {
    return false;
  }
  for (std::size_t i = 0; i < text.size(); i += kQuartetChars)
  {
    const std::string_view quartet = text.substr(i, kQuartetChars);
    std::size_t chars = kQuartetChars;
    // Padding is recognised only in the final quartet. A '=' anywhere else, or one at index 2
    // without one at index 3, meets the table's -1 and fails.
    if (i + kQuartetChars == text.size() && quartet[3] == kPad)
    {
      chars = quartet[2] == kPad ? 2 : 3;
    }
    uint32_t group = 0;
    for (std::size_t j = 0; j < kQuartetChars; ++j)
    {
      const int value = j < chars ? decodeChar(quartet[j]) : 0;
      if (value == kInvalid)
      {
        return false;
      }
      group = (group << kBitsPerChar) | static_cast<uint32_t>(value);
    }
    // A quartet with chars characters yields chars - 1 whole bytes: 2 give one, 3 give two, 4 give
    // three.
    for (std::size_t j = 0; j + 1 < chars; ++j)
    {
      const int shift = kBitsPerByte * static_cast<int>(kGroupBytes - 1 - j);
      bytes.push_back(static_cast<uint8_t>((group >> shift) & kByteMask));
    }
  }
  return true;
}

} // namespace telmarro::presets
