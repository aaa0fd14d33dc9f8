/*
 * Checks that values and texts appended to an IByteChunk read back in order at the positions each
 * call returns. Reads whose length or position falls outside the data fail with -1 and leave their
 * output alone. Writes refuse negative sizes, and growth past INT_MAX.
 */
#include "platform/iplug/IByteChunk.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>

using iplug::IByteChunk;

TEST(ByteChunk, StoresLittleEndianValuesAndTexts)
{
  IByteChunk chunk;
  const int32_t tag = 0x54435631;
  const double value = -6.5;
  // Put returns the new size: 4 after the int32, 12 after the double, 19 after the text's 4-byte
  // length and its 3 bytes.
  EXPECT_EQ(chunk.Put(&tag), 4);
  EXPECT_EQ(chunk.Put(&value), 12);
  EXPECT_EQ(chunk.PutStr("h\xc3\xa9"), 19);
  // The int32's low byte comes first.
  const uint8_t expectedTag[] = {0x31, 0x56, 0x43, 0x54};
  EXPECT_EQ(std::memcmp(chunk.GetData(), expectedTag, 4), 0);

  int32_t tagBack = 0;
  double valueBack = 0.0;
  WDL_String text;
  int pos = chunk.Get(&tagBack, 0);
  pos = chunk.Get(&valueBack, pos);
  pos = chunk.GetStr(text, pos);
  EXPECT_EQ(pos, 19);
  EXPECT_EQ(tagBack, tag);
  EXPECT_EQ(valueBack, value);
  EXPECT_STREQ(text.Get(), "h\xc3\xa9");
}

// Every length and position that does not fit fails with -1 and leaves the output alone; none of
// the sums may overflow.
TEST(ByteChunk, ReadsFailCleanlyAtEveryBound)
{
  IByteChunk chunk;
  const int32_t one = 1;
  chunk.Put(&one);
  chunk.PutStr("abc");

  struct Case
  {
    int32_t length;
    const char* why;
  };
  // Each length claims more than the 2 bytes that follow: 3 is one byte too many, and at position
  // 0, 4 + (INT_MAX - 3) would already overflow an int.
  const Case lengths[] = {
      {INT_MAX, "huge"},
      {INT_MAX - 3, "near INT_MAX"},
      {3, "one past the end"},
  };
  for (const Case& c : lengths)
  {
    IByteChunk bad;
    bad.Put(&c.length);
    bad.PutBytes("xy", 2);
    WDL_String text("kept");
    EXPECT_EQ(bad.GetStr(text, 0), -1) << c.why;
    EXPECT_STREQ(text.Get(), "kept") << c.why;
  }

  // A zero or negative length reads as empty text, consuming only the 4-byte length, so the next
  // position is 4.
  for (int32_t length : {0, -1, INT_MIN})
  {
    IByteChunk empty;
    empty.Put(&length);
    WDL_String text("kept");
    EXPECT_EQ(empty.GetStr(text, 0), 4) << length;
    EXPECT_STREQ(text.Get(), "") << length;
  }

  // The chunk is 11 bytes (4 + 4 + 3); position 8 leaves 3, too few for any read here, and INT_MAX
  // - 7 plus an 8-byte double would overflow.
  for (int position :
       {-1, INT_MIN, INT_MAX, INT_MAX - 3, INT_MAX - 7, chunk.Size() - 3, chunk.Size()})
  {
    int32_t word = 77;
    double real = 77.0;
    WDL_String text("kept");
    uint8_t bytes[2] = {9, 9};
    EXPECT_EQ(chunk.Get(&word, position), -1) << position;
    EXPECT_EQ(chunk.Get(&real, position), -1) << position;
    EXPECT_EQ(chunk.GetStr(text, position), -1) << position;
    EXPECT_EQ(chunk.GetBytes(bytes, INT_MAX, 0), -1);
    EXPECT_EQ(chunk.GetBytes(bytes, -1, 0), -1);
    EXPECT_EQ(word, 77);
    EXPECT_EQ(real, 77.0);
    EXPECT_STREQ(text.Get(), "kept");
    EXPECT_EQ(bytes[0], 9);
  }

  int32_t word = 0;
  EXPECT_EQ(chunk.Get(&word, chunk.Size() - 4), chunk.Size()) << "the last word is in bounds";
}

TEST(ByteChunk, TextsStopAtTheirFirstZeroByte)
{
  IByteChunk chunk;
  // The stored length is 5, so reading moves to 9 even though the text ends at the zero byte.
  chunk.PutStr("ab\0cd", 5);
  WDL_String text;
  EXPECT_EQ(chunk.GetStr(text, 0), 9);
  EXPECT_STREQ(text.Get(), "ab");
}

TEST(ByteChunk, RefusesToGrowPastIntMax)
{
  IByteChunk chunk;
  const uint8_t byte = 1;
  EXPECT_EQ(chunk.PutBytes(&byte, -1), -1);
  EXPECT_EQ(chunk.PutBytes(nullptr, 4), -1);
  EXPECT_EQ(chunk.Resize(-5), -1);
  EXPECT_EQ(chunk.PutBytes(&byte, 1), 1);
  // The length alone would carry the chunk past INT_MAX: refused before a byte is read.
  EXPECT_EQ(chunk.PutStr("abc", INT_MAX), -1);
  // 1 byte held + 4 for the length + INT_MAX - 4 is INT_MAX + 1, one past the limit.
  EXPECT_EQ(chunk.PutStr("abc", INT_MAX - 4), -1);
  EXPECT_EQ(chunk.Size(), 1);
}
