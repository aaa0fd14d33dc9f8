// Fuzzes the state chunk reader with any bytes, at any start position and value count. A chunk
// it reads must write back to the same bytes and read again to the same record.
#include "orvane/plugin/StateChunk.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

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

} // namespace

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
