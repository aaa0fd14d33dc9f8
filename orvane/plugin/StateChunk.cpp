/*
 * Writes and parses the plug-in's state record in an IByteChunk. write appends the fields in a
 * fixed order and stops at the first failed put. read checks the tag, then pulls each field
 * through Reader, whose position becomes -1 on the first failure. It checks ok() only at the end,
 * so a damaged chunk leaves out untouched.
 */
#include "orvane/plugin/StateChunk.h"

#include <cstring>

namespace orvane::plugin
{

namespace
{

bool putInt(iplug::IByteChunk& chunk, int32_t value)
{
  return chunk.Put(&value) > 0;
}

bool putText(iplug::IByteChunk& chunk, const std::string& text)
{
  return chunk.PutStr(text.c_str()) > 0;
}

// Reads field by field; the first failure sticks and every later read fails too.
class Reader
{
public:
  Reader(const iplug::IByteChunk& chunk, int pos)
      : mChunk(chunk)
      , mPos(pos)
  {
  }

  bool ok() const { return mPos >= 0; }
  int pos() const { return mPos; }

  int32_t integer()
  {
    int32_t value = 0;
    // Get returns the position after the value, or a negative one when the value runs past the
    // end, and that fails every later read.
    if (ok())
      mPos = mChunk.Get(&value, mPos);
    return value;
  }
  double real()
  {
    double value = 0.0;
    if (ok())
      mPos = mChunk.Get(&value, mPos);
    return value;
  }
  std::string text()
  {
    const int32_t length = integer();
    // A negative length, or one longer than the remaining bytes, fails the reader instead of
    // reading beyond the data.
    if (!ok() || length < 0 || !fits(length))
    {
      mPos = -1;
      return {};
    }
    std::string s(reinterpret_cast<const char*>(mChunk.GetData()) + mPos, size_t(length));
    mPos += length;
    // Bytes from the first zero byte on are dropped, though the position has already moved past
    // all `length` of them.
    return s.substr(0, s.find('\0'));
  }
  // Whether `bytes` more bytes follow.
  bool fits(int64_t bytes) const { return ok() && bytes >= 0 && mPos + bytes <= mChunk.Size(); }
  void skip(int64_t bytes) { mPos = fits(bytes) ? int(mPos + bytes) : -1; }

private:
  const iplug::IByteChunk& mChunk;
  int mPos;
};

} // namespace

bool StateChunk::write(iplug::IByteChunk& chunk) const
{
  bool ok = putInt(chunk, kStateTag) && putInt(chunk, version) && putInt(chunk, accent) &&
            putInt(chunk, editorWidth) && putInt(chunk, editorHeight) &&
            putText(chunk, presetName) && putInt(chunk, modified ? 1 : 0) &&
            putInt(chunk, int32_t(values.size()));
  for (size_t i = 0; ok && i < values.size(); ++i)
    ok = chunk.Put(&values[i]) > 0;
  if (!ok)
    return false;
  ok = putInt(chunk, hostBypass ? 1 : 0);
  if (ok && hasTexts)
    ok = putText(chunk, srtHost) && putText(chunk, srtStreamId) && putText(chunk, srtPassphrase);
  return ok && putInt(chunk, hostBypass ? 1 : 0);
}

StateChunk::ReadResult StateChunk::read(const iplug::IByteChunk& chunk, int startPos,
                                        size_t keepValues, StateChunk& out, int& endPos)
{
  int32_t tag = 0;
  if (startPos < 0 || chunk.Get(&tag, startPos) < 0 || tag != kStateTag)
    return ReadResult::NotOurs;
  Reader r(chunk, startPos + int(sizeof(tag)));
  StateChunk s;
  s.version = r.integer();
  s.accent = r.integer();
  s.editorWidth = r.integer();
  s.editorHeight = r.integer();
  s.presetName = r.text();
  s.modified = r.integer() != 0;
  const int32_t count = r.integer();
  // For a count of 3 the chunk must still hold 24 bytes, or read stops here with Damaged.
  if (!r.ok() || count < 0 || !r.fits(int64_t(count) * int64_t(sizeof(double))))
    return ReadResult::Damaged;
  const size_t kept = std::min(size_t(count), keepValues);
  s.values.reserve(kept);
  for (size_t i = 0; i < kept; ++i)
    s.values.push_back(r.real());
  // With count 10 and keepValues 8, the last two values (16 bytes) are skipped so that the later
  // fields line up.
  r.skip(int64_t(count - int32_t(kept)) * int64_t(sizeof(double)));
  // Older versions end after the values, so hostBypass and the texts keep their defaults.
  s.hasTexts = s.version >= kStateTextsVersion;
  if (s.hasTexts)
  {
    s.hostBypass = r.integer() != 0;
    s.srtHost = r.text();
    s.srtStreamId = r.text();
    s.srtPassphrase = r.text();
  }
  if (!r.ok())
    return ReadResult::Damaged;
  endPos = r.pos();
  out = std::move(s);
  return ReadResult::Read;
}

} // namespace orvane::plugin
