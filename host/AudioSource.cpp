#include "host/AudioSource.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>
#include <numbers>
#include <poll.h>
#include <unistd.h>

namespace orvane::host
{

namespace
{
constexpr size_t kStreamRingSamples = size_t(1) << 18;
constexpr size_t kStreamRingBlocks = 4;
constexpr size_t kReadChunkBytes = 65536;
constexpr size_t kFileReadFrames = 8192;
constexpr int kPollTimeoutMs = 50;
constexpr auto kRingFullWait = std::chrono::milliseconds(1);
constexpr double kDbPerDecade = 20.0;
} // namespace

AudioSource::AudioSource(uint32_t channels, uint32_t maxFrames)
    : mChannels(channels)
    , mMaxFrames(maxFrames)
    , mRing(std::max(kStreamRingSamples, kStreamRingBlocks * maxFrames * channels))
    , mScratch(size_t(maxFrames) * channels, 0.0f)
{
}

AudioSource::~AudioSource()
{
  stop();
}

void AudioSource::useTone(uint32_t sampleRate)
{
  mKind = Kind::Tone;
  mPhase = 0;
  mPhaseStep = 2.0 * std::numbers::pi * kToneFrequency / sampleRate;
  mToneAmplitude = float(std::pow(10.0, kToneLevelDb / kDbPerDecade));
}

void AudioSource::useFile(WavFile&& file, bool loop)
{
  mKind = Kind::File;
  mFile = std::move(file);
  mLoop = loop && mFile.frames() > 0;
}

void AudioSource::useStream(int fd)
{
  mKind = Kind::Stream;
  mFd = fd;
}

void AudioSource::start()
{
  if (mKind == Kind::File && !mReader.joinable())
    mReader = std::thread([this] { fileLoop(); });
  if (mKind == Kind::Stream && !mReader.joinable())
    mReader = std::thread([this] { streamLoop(); });
}

void AudioSource::stop()
{
  mStopReader.store(true);
  if (mReader.joinable())
    mReader.join();
}

uint32_t AudioSource::read(float* const* channels, uint32_t frames)
{
  frames = std::min(frames, mMaxFrames);
  uint32_t got = 0;
  switch (mKind)
  {
  case Kind::Tone:
    got = readTone(channels, frames);
    break;
  case Kind::File:
  case Kind::Stream:
    got = readRing(channels, frames);
    break;
  }
  for (uint32_t c = 0; c < mChannels; ++c)
    std::fill(channels[c] + got, channels[c] + frames, 0.0f);
  return got;
}

bool AudioSource::ready(uint32_t frames) const
{
  if (mKind == Kind::Tone)
    return true;
  const bool ended = mStreamEnded.load(std::memory_order_acquire);
  return ended || mRing.available() >= size_t(frames) * mChannels;
}

uint32_t AudioSource::readTone(float* const* channels, uint32_t frames)
{
  for (uint32_t i = 0; i < frames; ++i)
  {
    const float v = mToneAmplitude * float(std::sin(mPhase));
    for (uint32_t c = 0; c < mChannels; ++c)
      channels[c][i] = v;
    mPhase += mPhaseStep;
    if (mPhase >= 2.0 * std::numbers::pi)
      mPhase -= 2.0 * std::numbers::pi;
  }
  return frames;
}

uint32_t AudioSource::readRing(float* const* channels, uint32_t frames)
{
  // Whether the stream has ended is read before what is buffered, so that frames written just
  // before the end are never mistaken for missing ones.
  const bool ended = mStreamEnded.load(std::memory_order_acquire);
  const size_t buffered = mRing.available() / mChannels;
  const uint32_t n = uint32_t(std::min<size_t>(frames, buffered));
  mRing.read(mScratch.data(), size_t(n) * mChannels);
  for (uint32_t i = 0; i < n; ++i)
    for (uint32_t c = 0; c < mChannels; ++c)
      channels[c][i] = mScratch[size_t(i) * mChannels + c];
  if (n == frames || ended)
    return n;
  mUnderruns.fetch_add(1, std::memory_order_relaxed);
  for (uint32_t c = 0; c < mChannels; ++c)
    std::fill(channels[c] + n, channels[c] + frames, 0.0f);
  return frames;
}

bool AudioSource::push(const float* samples, size_t count)
{
  size_t written = 0;
  while (written < count)
  {
    if (mStopReader.load(std::memory_order_relaxed))
      return false;
    const size_t room = mRing.space() / mChannels * mChannels;
    written += mRing.write(samples + written, std::min(count - written, room));
    if (written < count)
      std::this_thread::sleep_for(kRingFullWait);
  }
  return true;
}

void AudioSource::fileLoop()
{
  const uint32_t fileChannels = mFile.channels();
  std::vector<float> in(kFileReadFrames * fileChannels);
  std::vector<float> out(kFileReadFrames * mChannels);
  for (;;)
  {
    size_t got = 0;
    if (!mFile.read(in.data(), kFileReadFrames, got, mProblem))
    {
      mFailed = true;
      break;
    }
    if (got == 0)
    {
      if (!mLoop)
        break;
      mFile.rewind();
      continue;
    }
    const float* frame = in.data();
    for (size_t i = 0; i < got; ++i, frame += fileChannels)
    {
      float* to = out.data() + i * mChannels;
      if (fileChannels == mChannels)
        std::copy(frame, frame + mChannels, to);
      else if (fileChannels == 1)
        std::fill(to, to + mChannels, frame[0]);
      else
        to[0] = 0.5f * (frame[0] + frame[1]);
    }
    if (!push(out.data(), got * mChannels))
      break;
  }
  mStreamEnded.store(true, std::memory_order_release);
}

void AudioSource::streamLoop()
{
  const size_t frameBytes = size_t(mChannels) * sizeof(float);
  std::vector<uint8_t> pending;
  pending.reserve(kReadChunkBytes + frameBytes);
  std::vector<float> samples(kReadChunkBytes / sizeof(float) + mChannels);
  uint8_t chunk[kReadChunkBytes];
  while (!mStopReader.load(std::memory_order_relaxed))
  {
    pollfd pfd{mFd, POLLIN, 0};
    const int polled = ::poll(&pfd, 1, kPollTimeoutMs);
    if (polled < 0 && errno != EINTR)
    {
      mProblem = std::string("cannot read standard input: ") + std::strerror(errno);
      mFailed = true;
      break;
    }
    if (polled <= 0)
      continue;
    const ssize_t got = ::read(mFd, chunk, sizeof(chunk));
    if (got < 0)
    {
      if (errno == EINTR || errno == EAGAIN)
        continue;
      mProblem = std::string("cannot read standard input: ") + std::strerror(errno);
      mFailed = true;
      break;
    }
    if (got == 0)
    {
      if (!pending.empty())
        mProblem = "standard input ended inside a frame; " + std::to_string(pending.size()) +
                   " bytes were ignored";
      break;
    }
    pending.insert(pending.end(), chunk, chunk + got);
    const size_t wholeFrames = pending.size() / frameBytes;
    const size_t count = wholeFrames * mChannels;
    std::memcpy(samples.data(), pending.data(), count * sizeof(float));
    pending.erase(pending.begin(), pending.begin() + std::ptrdiff_t(count * sizeof(float)));
    if (!push(samples.data(), count))
      break;
  }
  mStreamEnded.store(true, std::memory_order_release);
}

} // namespace orvane::host
