// The plug-in's state chunk as a record: what SerializeState writes and UnserializeState reads
// (tag 'TCV1', version, accent, editor size in points, preset name, modified mark, parameter
// values, host bypass, the SRT texts, host bypass again). Reading parses the whole chunk before
// anything is applied. Integers are int32 and values 64-bit floats, little-endian; a text is an
// int32 length and that many bytes. A plain value; any thread.
#pragma once

#include "platform/iplug/IByteChunk.h"

#include <cstdint>
#include <string>
#include <vector>

namespace orvane::plugin
{

constexpr int32_t kStateTag = 0x54435631;
constexpr int32_t kStateVersion = 2;
// Versions from this one on carry the SRT texts.
constexpr int32_t kStateTextsVersion = 2;

struct StateChunk
{
  enum class ReadResult
  {
    NotOurs, // no tag at the start: another format
    Damaged, // the tag, but a field is cut short, a count or length is negative or runs past the
             // end
    Read
  };

  int32_t version = kStateVersion;
  int32_t accent = 0;
  int32_t editorWidth = 0;
  int32_t editorHeight = 0;
  std::string presetName;
  bool modified = false;
  // The parameter values in index order; on reading, at most `keepValues` of them (the chunk's
  // further values are skipped).
  std::vector<double> values;
  bool hostBypass = false;
  bool hasTexts = true;
  std::string srtHost;
  std::string srtStreamId;
  std::string srtPassphrase;

  // Appends the chunk; false when the chunk cannot take it (nothing is guaranteed about what was
  // appended then).
  bool write(iplug::IByteChunk& chunk) const;
  // Parses a chunk that begins at startPos. On Read, `out` holds it and endPos is the position
  // after the passphrase (or after the last value before kStateTextsVersion); the trailing host
  // bypass is not read. On any other result `out` is left as it was.
  static ReadResult read(const iplug::IByteChunk& chunk, int startPos, size_t keepValues,
                         StateChunk& out, int& endPos);
};

} // namespace orvane::plugin
