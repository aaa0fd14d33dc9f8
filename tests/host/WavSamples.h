// For the host's tests: a WavFile's audio read to its end, a few frames at a time so that reads
// that cross their pieces are part of every check. [any-thread]
#pragma once

#include "host/WavFile.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace orvane::host
{

inline std::vector<float> wavSamples(WavFile& wav, size_t piece = 3)
{
  std::vector<float> all;
  std::vector<float> buffer(piece * wav.channels());
  std::string error;
  size_t got = 0;
  while (wav.read(buffer.data(), piece, got, error) && got > 0)
    all.insert(all.end(), buffer.begin(), buffer.begin() + std::ptrdiff_t(got * wav.channels()));
  EXPECT_EQ(error, "");
  return all;
}

} // namespace orvane::host
