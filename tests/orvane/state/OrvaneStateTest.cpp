/*
 * Checks how Orvane saves and restores its state. Chunks are built by StateChunk or by the plug
 * itself, read back through UnserializeState, and then compared with what the plug writes, either
 * value by value or byte for byte. The helpers make a plug, turn a StateChunk or the plug's state
 * into bytes, and list the parameter values in index order. The cases cover full round trips,
 * presets and the passphrase, a version-one chunk without texts, too few or too many values,
 * accents and editor sizes out of range, damaged chunks, and chunks in the framework's bare
 * format.
 */
#include "orvane/Orvane.h"
#include "orvane/plugin/StateChunk.h"
#include "tests/orvane/plugin/SampleState.h"

#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <vector>

namespace
{

using orvane::plugin::StateChunk;

std::unique_ptr<Orvane> makePlug()
{
  return std::unique_ptr<Orvane>(iplug::MakePlug(nullptr));
}

std::vector<uint8_t> bytes(const iplug::IByteChunk& c)
{
  return {c.GetData(), c.GetData() + c.Size()};
}

std::vector<uint8_t> state(const Orvane& p, bool forPreset = false)
{
  iplug::IByteChunk c;
  // EXPECT_TRUE only records a failed serialize; the bytes are still returned, so the caller's
  // comparison also fails.
  EXPECT_TRUE(p.serializeState(c, forPreset));
  return bytes(c);
}

iplug::IByteChunk chunkOf(const StateChunk& s)
{
  iplug::IByteChunk c;
  EXPECT_TRUE(s.write(c));
  return c;
}

// Every field set away from its default.
StateChunk everything()
{
  return orvane::plugin::test::everySettingChanged();
}

std::vector<double> values(const Orvane& p)
{
  std::vector<double> v;
  for (int i = 0; i < p.NParams(); ++i)
    v.push_back(p.GetParam(i)->Value());
  return v;
}

TEST(OrvaneState, RoundTripsEverySetting)
{
  auto a = makePlug();
  const iplug::IByteChunk written = chunkOf(everything());
  // UnserializeState returns an end position four bytes short of the chunk's size. The version-one
  // chunk below ends eight bytes short.
  ASSERT_EQ(a->UnserializeState(written, 0), written.Size() - 4);
  EXPECT_EQ(values(*a), everything().values);
  EXPECT_EQ(a->accentIndex(), 3);
  EXPECT_EQ(a->srtText().passphrase, "correct horse");
  // The chunk written back holds every field as it came, before and after the idle driver has
  // taken the restored editor size and mark over.
  EXPECT_EQ(state(*a), bytes(written));
  // OnIdle applies the restored editor size, and the bytes written before and after it must match.
  a->OnIdle();
  int w = 0;
  int h = 0;
  a->GetEditorSize(w, h);
  // 1320 x 843 is kept unchanged, as in the first case of the size test below.
  EXPECT_EQ(w, 1320);
  EXPECT_EQ(h, 843);
  EXPECT_EQ(state(*a), bytes(written));

  auto b = makePlug();
  iplug::IByteChunk again;
  ASSERT_TRUE(a->SerializeState(again));
  // A second plug restored from the first one's own output writes the same bytes, so the plug
  // reads back what it writes.
  EXPECT_EQ(b->UnserializeState(again, 0), again.Size() - 4);
  EXPECT_EQ(state(*b), bytes(written));
}

TEST(OrvaneState, PresetsNeverCarryNorReplaceThePassphrase)
{
  auto p = makePlug();
  p->setSrtText({"host", "id", "secret"});
  iplug::IByteChunk preset;
  ASSERT_TRUE(p->serializeState(preset, true));
  StateChunk read;
  int end = 0;
  // 12 is passed as the value count, the same boundary the value-count test below works around.
  ASSERT_EQ(StateChunk::read(preset, 0, 12, read, end), StateChunk::ReadResult::Read);
  EXPECT_EQ(read.srtPassphrase, "");
  EXPECT_EQ(read.srtHost, "host");

  p->setSrtText({"other", "x", "kept"});
  // Restored as a preset, the host is taken from the chunk but the passphrase already held stays.
  EXPECT_GT(p->unserializeState(preset, 0, true), 0);
  EXPECT_EQ(p->srtText().passphrase, "kept");
  EXPECT_EQ(p->srtText().host, "host");
  // The same bytes restored as a project state clear it.
  EXPECT_GT(p->unserializeState(preset, 0, false), 0);
  EXPECT_EQ(p->srtText().passphrase, "");
}

TEST(OrvaneState, VersionOneRestoresAllButTheTexts)
{
  auto p = makePlug();
  p->setSrtText({"host", "id", "secret"});
  StateChunk s = everything();
  s.version = 1;
  s.hasTexts = false;
  const iplug::IByteChunk c = chunkOf(s);
  // With no texts, the reader stops four bytes earlier than for a full chunk. The texts set before
  // the restore are left as they were.
  EXPECT_EQ(p->UnserializeState(c, 0), c.Size() - 8); // after the last value
  EXPECT_EQ(values(*p), s.values);
  EXPECT_EQ(p->srtText().host, "host");
  EXPECT_EQ(p->srtText().passphrase, "secret");
}

TEST(OrvaneState, ValueCountsAboveAndBelowTwelve)
{
  auto p = makePlug();
  const std::vector<double> defaults = values(*p);
  StateChunk s = everything();
  // With ten values, the last two parameters take their defaults instead of keeping what an
  // earlier call set.
  s.values.resize(10);
  EXPECT_GT(p->UnserializeState(chunkOf(s), 0), 0);
  std::vector<double> expected = s.values;
  expected.push_back(defaults[10]);
  expected.push_back(defaults[11]);
  EXPECT_EQ(values(*p), expected);

  s = everything();
  // The two extra values are dropped, and the texts after them still read correctly.
  s.values.push_back(99);
  s.values.push_back(98);
  const iplug::IByteChunk c = chunkOf(s);
  EXPECT_EQ(p->UnserializeState(c, 0), c.Size() - 4);
  EXPECT_EQ(values(*p), everything().values);
  EXPECT_EQ(p->srtText().streamId, "#!::r=live");

  // A value that is not a number restores that parameter's default, not whatever it was before.
  s = everything();
  s.values[3] = std::numeric_limits<double>::quiet_NaN();
  EXPECT_GT(p->UnserializeState(chunkOf(s), 0), 0);
  expected = everything().values;
  expected[3] = defaults[3];
  EXPECT_EQ(values(*p), expected);
}

TEST(OrvaneState, AccentsOutOfRangeBecomeGreen)
{
  // Index 6 and above, and negative indices, all reset to 0.
  for (int32_t accent : {6, 255, -1})
  {
    auto p = makePlug();
    StateChunk s = everything();
    s.accent = accent;
    EXPECT_GT(p->UnserializeState(chunkOf(s), 0), 0);
    EXPECT_EQ(p->accentIndex(), 0) << accent;
  }
}

TEST(OrvaneState, SavedSizesOffTheAspectBecomeTheDesignSize)
{
  const struct
  {
    int32_t w, h, storedW, storedH;
  } cases[] = {
      {1320, 843, 1320, 843}, {1000, 1000, 880, 562},   {0, 0, 880, 562},
      {-10, 400, 880, 562},   {5000, 3195, 1760, 1124},
  };
  for (const auto& c : cases)
  {
    auto p = makePlug();
    StateChunk s = everything();
    s.editorWidth = c.w;
    s.editorHeight = c.h;
    EXPECT_GT(p->UnserializeState(chunkOf(s), 0), 0);
    p->OnIdle();
    int w = 0;
    int h = 0;
    p->GetEditorSize(w, h);
    EXPECT_EQ(w, c.storedW) << c.w << " x " << c.h;
    EXPECT_EQ(h, c.storedH) << c.w << " x " << c.h;
  }
}

// A chunk cut short anywhere, or with a length that does not fit, is refused and changes nothing.
TEST(OrvaneState, DamagedChunksChangeNothing)
{
  auto p = makePlug();
  p->setSrtText({"mine", "my id", "my secret"});
  p->GetParam(Orvane::kParamSrtPort)->Set(7000);
  p->setAccentIndex(2);
  const std::vector<uint8_t> before = state(*p);
  const iplug::IByteChunk good = chunkOf(everything());
  // Every prefix shorter than the full size minus four is refused with -1, and the plug's own
  // bytes must not change.
  for (int length = 0; length < good.Size() - 4; ++length)
  {
    iplug::IByteChunk cut;
    cut.PutBytes(good.GetData(), length);
    EXPECT_EQ(p->UnserializeState(cut, 0), -1) << length;
    ASSERT_EQ(state(*p), before) << length;
  }
  // Too-large or negative int32 values written at offsets 20 and 36 must also be refused.
  for (const auto& [offset, value] : std::vector<std::pair<int, int32_t>>{
           {20, INT32_MAX}, {20, -2}, {20 + 12 + 4, -1}, {20 + 12 + 4, INT32_MAX}})
  {
    iplug::IByteChunk bad = good;
    std::memcpy(bad.GetData() + offset, &value, sizeof value);
    EXPECT_EQ(p->UnserializeState(bad, 0), -1) << offset << " " << value;
    ASSERT_EQ(state(*p), before);
  }
  // A refused chunk must leave nothing behind for the idle driver to apply.
  p->OnIdle();
  EXPECT_EQ(state(*p), before);
}

TEST(OrvaneState, OtherFormatsGoToTheFrameworkReader)
{
  auto p = makePlug();
  iplug::IByteChunk bare;
  // The chunk is twelve raw doubles, 96 bytes, with no StateChunk framing, and the whole chunk is
  // consumed.
  for (double v : everything().values)
    bare.Put(&v);
  EXPECT_EQ(p->UnserializeState(bare, 0), 96);
  EXPECT_EQ(values(*p), everything().values);
  iplug::IByteChunk empty;
  EXPECT_EQ(p->UnserializeState(empty, 0), -1);
}

} // namespace
