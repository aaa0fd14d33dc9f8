#include "orvane/srt/AacEncoder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

namespace orvane::srt
{
namespace
{

std::vector<float> tone(int rate, int channels, int frames, double hz = 1000.0, double amp = 0.5)
{
  std::vector<float> out(size_t(frames) * size_t(channels));
  for (int i = 0; i < frames; ++i)
  {
    for (int c = 0; c < channels; ++c)
    {
      out[size_t(i * channels + c)] =
          float(amp * std::sin(2.0 * std::numbers::pi * hz * (c + 1) * i / rate));
    }
  }
  return out;
}

TEST(AacEncoder, CreatesForTheStreamFormats)
{
  std::string error = "untouched";
  auto encoder = AacEncoder::create(48000, 2, 192, error);
  ASSERT_NE(encoder, nullptr);
  EXPECT_EQ(error, "untouched");
  int packets = 0;
  const auto samples = tone(48000, 2, 48000);
  encoder->encode(samples.data(), 48000, [&](const uint8_t*, size_t) { ++packets; });
  EXPECT_EQ(packets, 48000 / 1024 - 1);
}

} // namespace
} // namespace orvane::srt
