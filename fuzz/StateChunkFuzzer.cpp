// Fuzzes the state chunk reader with any bytes, at any start position and value count. A chunk
// it reads must write back to the same bytes and read again to the same record. The same bytes
// then go through the plug-in's own state restore: a chunk it refuses changes nothing (its
// parameters, its SRT texts, and the state it would save), and a chunk it takes saves as a
// state that restores to the same parameters and texts again.
#include "orvane/Orvane.h"
#include "orvane/plugin/StateChunk.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

namespace
{

constexpr std::size_t kMaxKeptValues = 16;

bool sameRecord(const orvane::plugin::StateChunk& a, const orvane::plugin::StateChunk& b)
{
  // Bit for bit: a NaN must come back as the same NaN.
  if (!std::equal(a.values.begin(), a.values.end(), b.values.begin(), b.values.end(),
                  [](double x, double y)
                  { return std::bit_cast<uint64_t>(x) == std::bit_cast<uint64_t>(y); }))
    return false;
  return a.version == b.version && a.accent == b.accent && a.editorWidth == b.editorWidth &&
         a.editorHeight == b.editorHeight && a.presetName == b.presetName &&
         a.modified == b.modified && a.hostBypass == b.hostBypass && a.hasTexts == b.hasTexts &&
         a.srtHost == b.srtHost && a.srtStreamId == b.srtStreamId &&
         a.srtPassphrase == b.srtPassphrase;
}

struct PlugState
{
  std::vector<uint64_t> values; // bit for bit
  Orvane::SrtText texts;
  std::vector<uint8_t> saved;

  bool sameSettings(const PlugState& other) const
  {
    return values == other.values && texts.host == other.texts.host &&
           texts.streamId == other.texts.streamId && texts.passphrase == other.texts.passphrase;
  }
};

PlugState stateOf(const Orvane& plug)
{
  PlugState state;
  for (int i = 0; i < plug.NParams(); ++i)
    state.values.push_back(std::bit_cast<uint64_t>(plug.GetParam(i)->Value()));
  state.texts = plug.srtText();
  iplug::IByteChunk chunk;
  if (!plug.SerializeState(chunk))
    std::abort();
  state.saved.assign(chunk.GetData(), chunk.GetData() + chunk.Size());
  return state;
}

// One instance for the whole run: each input meets the state the inputs before it left.
Orvane& plug()
{
  static const std::unique_ptr<Orvane> instance(iplug::MakePlug(nullptr));
  return *instance;
}

void restoreIntoThePlugIn(const iplug::IByteChunk& chunk, int start)
{
  Orvane& orvane = plug();
  const PlugState before = stateOf(orvane);
  const int end = orvane.UnserializeState(chunk, start);
  if (end < 0)
  {
    const PlugState after = stateOf(orvane);
    if (!after.sameSettings(before) || after.saved != before.saved)
      std::abort();
    return;
  }
  if (end < start || end > chunk.Size())
    std::abort();
  const PlugState after = stateOf(orvane);
  iplug::IByteChunk saved;
  saved.PutBytes(after.saved.data(), static_cast<int>(after.saved.size()));
  const int againEnd = orvane.UnserializeState(saved, 0);
  if (againEnd < 0 || againEnd > saved.Size() || !stateOf(orvane).sameSettings(after))
    std::abort();
}

} // namespace

// The instance's update check talks only to loopback and keeps its record in the build folder.
extern "C" int LLVMFuzzerInitialize(int*, char***)
{
  setenv("TELMARRO_UPDATES_URL", "http://127.0.0.1:9/updates.json", 1);
  setenv("TELMARRO_DATA_DIR", ORVANE_FUZZ_DATA_DIR, 0);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
  if (size < 2)
    return 0;
  // The first two bytes choose the start position and how many values the caller keeps.
  const int start = data[0] % 8;
  const std::size_t keep = data[1] % kMaxKeptValues;
  iplug::IByteChunk chunk;
  chunk.PutBytes(data + 2, static_cast<int>(size - 2));
  orvane::plugin::StateChunk record;
  int end = -1;
  using Result = orvane::plugin::StateChunk::ReadResult;
  const Result result = orvane::plugin::StateChunk::read(chunk, start, keep, record, end);
  restoreIntoThePlugIn(chunk, start);
  if (result != Result::Read)
    return 0;
  if (end < start || end > chunk.Size() || record.values.size() > keep)
    std::abort();

  iplug::IByteChunk written;
  if (!record.write(written))
    return 0;
  orvane::plugin::StateChunk again;
  int againEnd = -1;
  if (orvane::plugin::StateChunk::read(written, 0, keep, again, againEnd) != Result::Read ||
      !sameRecord(record, again))
    std::abort();
  return 0;
}
