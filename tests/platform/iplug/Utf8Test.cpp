/*
 * Checks the UTF-8 helpers: cutting text to a byte limit without splitting a character, stepping
 * between character starts in both directions, counting characters, and measuring a well-formed
 * first character. kMixed puts one character of each length beside two bytes that start no valid
 * character, so one string meets every case.
 */
#include "platform/iplug/Utf8.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace
{

using iplug::utf8CutLength;

const std::string kTwoByte = "\xC3\xA9";          // é
const std::string kThreeByte = "\xE2\x82\xAC";    // €
const std::string kFourByte = "\xF0\x9D\x84\x9E"; // musical G clef
// Byte layout: 'a' at 0, the two-byte character at 1, the three-byte one at 3, 'b' at 6, the
// four-byte one at 7, 0x80 at 11, 0xFF at 12 and 'c' at 13; 14 bytes in all.
const std::string kMixed = "a" + kTwoByte + kThreeByte + "b" + kFourByte + "\x80\xFF" + "c";

// Cuts of every kind of character at the limit, and of bytes that are not UTF-8.
TEST(Utf8, CutsNeverSplitACharacter)
{
  const struct
  {
    const char* what;
    std::string text;
    std::size_t maxBytes;
    std::size_t expected;
  } cases[] = {
      {"empty", "", 4, 0},
      {"nothing allowed", "abc", 0, 0},
      {"ASCII that fits", "abc", 3, 3},
      {"ASCII cut", "abcdef", 4, 4},
      {"two-byte letter across the limit", "a" + kTwoByte, 2, 1},
      {"two-byte letter up to the limit", "a" + kTwoByte + "b", 3, 3},
      {"three-byte letter across the limit after one byte", "ab" + kThreeByte, 3, 2},
      {"three-byte letter across the limit after two bytes", "ab" + kThreeByte, 4, 2},
      {"three-byte letters only", kThreeByte + kThreeByte, 5, 3},
      {"four-byte letter across the limit", "a" + kFourByte, 4, 1},
      {"four-byte letter up to the limit", "a" + kFourByte + "b", 5, 5},
      {"continuation bytes only", "\x80\x80\x80", 2, 0},
      {"lead byte without its continuation",
       "a\xC3"
       "bc",
       2, 2},
      {"bytes never seen in UTF-8", "\xFF\xFE\xFF", 2, 2},
      {"shorter than the limit", "a" + kFourByte, 100, 5},
  };
  // A cut backs up only over continuation bytes, so a lone lead byte or a never-used byte counts
  // as a character of its own; a limit of 2 on "\xFF\xFE\xFF" keeps 2.
  for (const auto& c : cases)
  {
    EXPECT_EQ(utf8CutLength(c.text, c.maxBytes), c.expected) << c.what;
    EXPECT_EQ(iplug::utf8Truncate(c.text, c.maxBytes), c.text.substr(0, c.expected)) << c.what;
  }
}

// At every limit the cut is the longest start that ends between two characters.
TEST(Utf8, CutIsTheLongestStartThatEndsBetweenCharacters)
{
  // The reference rule: a position lies between characters at either end of the string, or where
  // the byte there is not a continuation byte.
  const auto between = [](std::size_t n)
  {
    return n == 0 || n == kMixed.size() || !iplug::isUtf8Continuation(kMixed[n]);
  };
  // Runs one past the length to cover limits beyond the end.
  for (std::size_t maxBytes = 0; maxBytes <= kMixed.size() + 1; ++maxBytes)
  {
    // A limit of 9 lands inside the four-byte character, where bytes 9 and 8 are continuations, so
    // the reference backs up to 7.
    std::size_t longest = std::min(maxBytes, kMixed.size());
    while (!between(longest))
      --longest;
    EXPECT_EQ(utf8CutLength(kMixed, maxBytes), longest) << maxBytes;
  }
}

// Stepping forwards and backwards stops at the same character starts, and a stray continuation
// byte goes with the character before it.
TEST(Utf8, BoundariesStepOverWholeCharacters)
{
  // 11 is missing: the stray 0x80 is stepped over with the four-byte character before it, which
  // therefore spans 7 to 12.
  const std::vector<std::size_t> starts = {0, 1, 3, 6, 7, 12, 13, 14};
  std::vector<std::size_t> forwards;
  for (std::size_t i = 0; i < kMixed.size(); i = iplug::utf8NextBoundary(kMixed, i))
    forwards.push_back(i);
  forwards.push_back(kMixed.size());
  EXPECT_EQ(forwards, starts);
  std::vector<std::size_t> backwards = {kMixed.size()};
  for (std::size_t i = kMixed.size(); i > 0;)
  {
    i = iplug::utf8PreviousBoundary(kMixed, i);
    backwards.insert(backwards.begin(), i);
  }
  EXPECT_EQ(backwards, starts);
  EXPECT_EQ(iplug::utf8NextBoundary(kMixed, kMixed.size()), kMixed.size());
  EXPECT_EQ(iplug::utf8PreviousBoundary(kMixed, 0), 0u);
  // Seven characters, one fewer than the eight boundaries.
  EXPECT_EQ(iplug::utf8CharacterCount(kMixed), starts.size() - 1);
  EXPECT_EQ(iplug::utf8CharacterCount(""), 0u);
}

TEST(Utf8, WellFormedCharacterLengths)
{
  const struct
  {
    const char* what;
    std::string text;
    std::size_t expected;
  } cases[] = {
      {"empty", "", 0},
      {"ASCII", "ab", 1},
      {"two bytes", kTwoByte + "x", 2},
      {"three bytes", kThreeByte, 3},
      {"four bytes", kFourByte, 4},
      {"stray continuation byte", "\x80", 0},
      {"overlong two-byte form", "\xC0\xAF", 0},
      {"overlong three-byte form", "\xE0\x80\xAF", 0},
      {"surrogate", "\xED\xA0\x80", 0},
      {"beyond U+10FFFF", "\xF4\x90\x80\x80", 0},
      {"lead byte that is never used", "\xF5\x80\x80\x80", 0},
      {"cut short", "\xE2\x82", 0},
      {"continuation byte missing", "\xE2\x82x", 0},
  };
  // A length comes back only for a well-formed first character; a malformed or incomplete start
  // gives 0, and "ab" gives 1 since only the first character counts.
  for (const auto& c : cases)
    EXPECT_EQ(iplug::utf8CharacterLength(c.text), c.expected) << c.what;
}

} // namespace
