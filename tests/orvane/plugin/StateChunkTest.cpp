/*
 * Round-trips a state chunk record through an IByteChunk and checks how StateChunk::read sorts its
 * input: Read for a chunk it wrote, Damaged for a hand-built chunk with one bad length or count
 * field, and NotOurs for an empty chunk, a lone double or a negative start offset. A Damaged read
 * must leave the output record and end position untouched.
 */
#include "orvane/plugin/StateChunk.h"
#include "tests/orvane/plugin/SampleState.h"

#include <gtest/gtest.h>

namespace orvane::plugin
{
namespace
{

StateChunk sample()
{
  return test::everySettingChanged();
}

// Puts v as a raw 32-bit value, the width of the int32 fields that build lays out.
void putInt(iplug::IByteChunk& c, int32_t v)
{
  c.Put(&v);
}

TEST(StateChunk, ReadsWhatItWrote)
{
  iplug::IByteChunk chunk;
  ASSERT_TRUE(sample().write(chunk));
  StateChunk back;
  int end = 0;
  // 12 is passed as the value count here and in every read below; the sample holds 12 values.
  ASSERT_EQ(StateChunk::read(chunk, 0, 12, back, end), StateChunk::ReadResult::Read);
  // end is the byte position the read stopped at, here four bytes short of the chunk's size.
  EXPECT_EQ(end, chunk.Size() - 4);
  EXPECT_EQ(back.presetName, "Live mix");
  EXPECT_EQ(back.values, sample().values);
  EXPECT_EQ(back.srtPassphrase, "correct horse");
  EXPECT_TRUE(back.modified);
}

// Each damaged form of an otherwise good chunk; none may be read.
TEST(StateChunk, RefusesDamagedChunksWithoutTouchingTheResult)
{
  // Lays out a chunk by hand so one length or count field can be made bad while the rest stays
  // well formed; build(3, 12, 4) matches its 3-byte name, 12 doubles and 4-byte host.
  const auto build = [](int32_t nameLength, int32_t count, int32_t hostLength)
  {
    iplug::IByteChunk c;
    for (int32_t v : {kStateTag, kStateVersion, 0, 880, 562})
      putInt(c, v);
    putInt(c, nameLength);
    c.PutBytes("abc", 3);
    putInt(c, 0);
    putInt(c, count);
    for (int i = 0; i < 12; ++i)
    {
      const double v = i;
      c.Put(&v);
    }
    putInt(c, 0);
    putInt(c, hostLength);
    c.PutBytes("host", 4);
    putInt(c, 0);
    putInt(c, 0);
    putInt(c, 0);
    return c;
  };
  // The undamaged build must read, so each refusal below comes only from the field a case changes.
  ASSERT_EQ(
      [&]
      {
        StateChunk s;
        int end = 0;
        return StateChunk::read(build(3, 12, 4), 0, 12, s, end);
      }(),
      StateChunk::ReadResult::Read);
  const struct
  {
    const char* what;
    int32_t nameLength, count, hostLength;
  } cases[] = {
      {"negative name length", -1, 12, 4}, {"huge name length", INT32_MAX, 12, 4},
      {"name past the end", 200, 12, 4},   {"negative count", 3, -1, 4},
      {"huge count", 3, INT32_MAX, 4},     {"count past the end", 3, 16, 4},
      {"negative text length", 3, 12, -4}, {"huge text length", 3, 12, INT32_MAX},
  };
  for (const auto& c : cases)
  {
    // out starts as the sample and end as 1234, so any write by a refused read shows in the checks
    // below.
    StateChunk out = sample();
    int end = 1234;
    EXPECT_EQ(StateChunk::read(build(c.nameLength, c.count, c.hostLength), 0, 12, out, end),
              StateChunk::ReadResult::Damaged)
        << c.what;
    EXPECT_EQ(out.presetName, "Live mix") << c.what;
    EXPECT_EQ(end, 1234) << c.what;
  }
}

TEST(StateChunk, OtherFormatsAreNotOurs)
{
  iplug::IByteChunk empty;
  iplug::IByteChunk bare;
  const double v = 1.0;
  bare.Put(&v);
  StateChunk s;
  int end = 0;
  EXPECT_EQ(StateChunk::read(empty, 0, 12, s, end), StateChunk::ReadResult::NotOurs);
  EXPECT_EQ(StateChunk::read(bare, 0, 12, s, end), StateChunk::ReadResult::NotOurs);
  // A negative start offset is also NotOurs, not Damaged, even on a chunk that holds data.
  EXPECT_EQ(StateChunk::read(bare, -4, 12, s, end), StateChunk::ReadResult::NotOurs);
}

} // namespace
} // namespace orvane::plugin
