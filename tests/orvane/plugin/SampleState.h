// A state chunk record with every field away from its default, for the state tests.
#pragma once

#include "orvane/plugin/StateChunk.h"

namespace orvane::plugin::test
{

inline StateChunk everySettingChanged()
{
  StateChunk s;
  s.accent = 3;
  s.editorWidth = 1320;
  s.editorHeight = 843;
  s.presetName = "Live mix";
  s.modified = true;
  s.values = {1, 0, -6.5, 120, 1, 1, 1, 3, 9001, 250, -3, 80};
  s.srtHost = "encoder.example";
  s.srtStreamId = "#!::r=live";
  s.srtPassphrase = "correct horse";
  return s;
}

} // namespace orvane::plugin::test
