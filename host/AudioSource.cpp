/*
 * Supplies the host's audio. A tone is computed on the render thread. A file or stream is decoded
 * by a reader thread, which converts it to the host's channel count and writes it into a
 * single-producer ring that read copies from on the render thread. The reader blocks only on a
 * full ring or in poll, and rechecks mStopReader there. When it finishes it sets mStreamEnded, so
 * readRing stops counting shortfalls as underruns. A use call picks the kind, start launches the
 * reader once, and stop joins it; only after that may problem and failed be read.
 */
#include "host/AudioSource.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>
#include <limits>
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
// The audio left in a stream that runs to its end.
constexpr uint64_t kToTheEnd = std::numeric_limits<uint64_t>::max();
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
  // The step advances one cycle per tone period: at 48000 Hz it is about 0.131 radians. The -18 dB
  // level becomes an amplitude of about 0.126.
  mPhaseStep = 2.0 * std::numbers::pi * kToneFrequency / sampleRate;
  mToneAmplitude = float(std::pow(10.0, kToneLevelDb / kDbPerDecade));
}

void AudioSource::useFile(WavFile&& file, bool loop)
{
  mKind = Kind::File;
  mFile = std::move(file);
  // An empty file never loops, since fileLoop would otherwise rewind and read zero frames forever.
  mLoop = loop && mFile.frames() > 0;
}

void AudioSource::useStream(int fd, WavFile&& start)
{
  mKind = Kind::Stream;
  mFd = fd;
  mFile = std::move(start);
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
  // Frames past got are made silent, so a source that has ended leaves no stale samples.
  for (uint32_t c = 0; c < mChannels; ++c)
    std::fill(channels[c] + got, channels[c] + frames, 0.0f);
  return got;
}

bool AudioSource::ready(uint32_t frames) const
{
  if (mKind == Kind::Tone)
    return true;
  const bool ended = mStreamEnded.load(std::memory_order_acquire);
  // Once the reader has ended nothing more will arrive, so the short read is taken rather than
  // waited for.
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
  // A short read before the end is an underrun. With 512 frames asked and 300 buffered, 300 are
  // real and 212 silent, and 512 is returned so the caller does not see an end.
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
    // Room is rounded down to whole frames so that a frame is never split across writes: 7 free
    // samples of stereo give 6.
    const size_t room = mRing.space() / mChannels * mChannels;
    written += mRing.write(samples + written, std::min(count - written, room));
    if (written < count)
      std::this_thread::sleep_for(kRingFullWait);
  }
  return true;
}

bool AudioSource::pushFrames(const float* in, size_t frames, std::vector<float>& out)
{
  const uint32_t inChannels = mFile.channels();
  if (inChannels == mChannels)
    return push(in, frames * mChannels);
  out.resize(frames * mChannels);
  const float* frame = in;
  // A mono source is copied to every host channel. Otherwise the first two source channels are
  // averaged into the host's first channel.
  for (size_t i = 0; i < frames; ++i, frame += inChannels)
  {
    float* to = out.data() + i * mChannels;
    if (inChannels == 1)
      std::fill(to, to + mChannels, frame[0]);
    else
      to[0] = 0.5f * (frame[0] + frame[1]);
  }
  return push(out.data(), frames * mChannels);
}

void AudioSource::fileLoop()
{
  std::vector<float> in(kFileReadFrames * mFile.channels());
  std::vector<float> out;
  out.reserve(kFileReadFrames * mChannels);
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
    if (!pushFrames(in.data(), got, out))
      break;
  }
  // The release pairs with the acquire in readRing and ready, so every sample pushed before the
  // end is visible once the end is.
  mStreamEnded.store(true, std::memory_order_release);
}

bool AudioSource::pushStream(std::vector<uint8_t>& pending, uint64_t& audioLeft)
{
  // What follows a data chunk of a declared size (more chunks) is no audio.
  if (pending.size() > audioLeft)
    pending.resize(size_t(audioLeft));
  const size_t frameBytes = mFile.frameBytes();
  // Only whole frames are decoded: with 6-byte frames and 20 pending bytes, 3 frames go and 2
  // bytes wait for the next read.
  const size_t frames = pending.size() / frameBytes;
  for (size_t done = 0; done < frames;)
  {
    // Each batch holds at most kFileReadFrames, which fits mStreamIn, sized for that many frames.
    const size_t n = std::min(frames - done, kFileReadFrames);
    mFile.decodeFrames(pending.data() + done * frameBytes, n, mStreamIn.data());
    if (!pushFrames(mStreamIn.data(), n, mStreamOut))
      return false;
    done += n;
  }
  pending.erase(pending.begin(), pending.begin() + std::ptrdiff_t(frames * frameBytes));
  if (audioLeft != kToTheEnd)
    audioLeft -= frames * frameBytes;
  return true;
}

void AudioSource::streamLoop()
{
  // A WAV stream's data chunk may declare its size; raw audio, and a WAV stream whose writer
  // could not fill in the sizes, run to the end of the stream.
  uint64_t audioLeft = mFile.streamDataBytes().value_or(kToTheEnd);
  std::vector<uint8_t> pending = mFile.takeStreamBytes();
  // The reserve leaves room for a full chunk plus a partial frame, so the usual inserts do not
  // reallocate.
  pending.reserve(std::max(pending.size(), kReadChunkBytes) + mFile.frameBytes());
  mStreamIn.resize(kFileReadFrames * mFile.channels());
  mStreamOut.reserve(kFileReadFrames * mChannels);
  uint8_t chunk[kReadChunkBytes];
  bool more = pushStream(pending, audioLeft);
  while (more && audioLeft > 0 && !mStopReader.load(std::memory_order_relaxed))
  {
    pollfd pfd{mFd, POLLIN, 0};
    const int polled = ::poll(&pfd, 1, kPollTimeoutMs);
    if (polled < 0 && errno != EINTR)
    {
      mProblem = std::string("cannot read standard input: ") + std::strerror(errno);
      mFailed = true;
      break;
    }
    // A timeout or an interrupted poll goes round again, so a stop request is seen within about 50
    // ms.
    if (polled <= 0)
      continue;
    // A read never asks for more than the declared audio left, so bytes after the data chunk stay
    // unread.
    const ssize_t got = ::read(mFd, chunk, size_t(std::min<uint64_t>(sizeof(chunk), audioLeft)));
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
      else if (audioLeft != kToTheEnd)
        mProblem = "standard input ended " + std::to_string(audioLeft) +
                   " bytes before the end of the audio its WAV header declares";
      break;
    }
    pending.insert(pending.end(), chunk, chunk + got);
    more = pushStream(pending, audioLeft);
  }
  mStreamEnded.store(true, std::memory_order_release);
}

} // namespace orvane::host
