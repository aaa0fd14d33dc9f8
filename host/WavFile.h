// A WAV file's audio read whole into memory as interleaved 32-bit floats. Reads 16-, 24- and
// 32-bit integer PCM and 32-bit float, plain or WAVE_FORMAT_EXTENSIBLE, mono or stereo, with its
// chunks in any order. [main-thread]; the loaded samples are then read-only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace orvane::host
{

class WavFile
{
public:
  // Reads the file at path. False with a one-line error text naming the file.
  bool load(const std::string& path, std::string& error);
  // Decodes a whole file's bytes. False with a one-line error text.
  bool decode(const uint8_t* bytes, size_t size, std::string& error);

  uint32_t sampleRate() const { return mSampleRate; }
  uint32_t channels() const { return mChannels; }
  size_t frames() const { return mChannels ? mSamples.size() / mChannels : 0; }
  const std::vector<float>& samples() const { return mSamples; }

private:
  uint32_t mSampleRate = 0;
  uint32_t mChannels = 0;
  std::vector<float> mSamples;
};

} // namespace orvane::host
