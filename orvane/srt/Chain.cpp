/*
 * Joins the resampler, the codec step and the TS muxer for the SRT sender. configure fixes the
 * codec, channel count and rate and sets up the resampler; restart resets the muxer and, for AAC,
 * makes an encoder, and only after that does pushBlock send anything. pushBlock lends its sink to
 * the private steps through mSink for the duration of the call, because the encoder's packet sink
 * takes no sink argument. PCM is gathered into 480-frame planar pieces packed as 302M; AAC is
 * interleaved into pieces of up to 2048 frames, and each packet gets an ADTS header in mPayload.
 */
#include "orvane/srt/Chain.h"

#include "orvane/srt/Adts.h"

#include <algorithm>
#include <cstring>

namespace orvane::srt
{

Chain::Chain()
    : mEncoderFactory(&AacEncoder::create)
    , mPacketSink([this](const uint8_t* packet, std::size_t length)
                  { sendAacPacket(packet, length); })
    , mAacInput(kAacFeedFrames * kPcmChannels)
    , mPayload(std::max(kPcmPayloadBytes, kMaxAdtsFrameBytes))
{
}

Chain::~Chain() = default;

int Chain::streamRate(int inputRate, int codec)
{
  // 44100 with AAC stays 44100; 44100 with PCM, or 96000 with either codec, becomes 48000.
  return inputRate == kAacHostRate && codec != Settings::kCodecPcm ? kAacHostRate : kStreamRate;
}

int Chain::aacKbps(int bitrate, int channels)
{
  if (bitrate > 0)
    return bitrate;
  return channels == 1 ? Settings::kAutoBitrateMono : Settings::kAutoBitrateStereo;
}

bool Chain::configure(const Settings& settings, int inputRate, int channels, std::string& error)
{
  mSettings = settings;
  // Any codec value other than PCM is treated as AAC.
  mCodec = settings.codec == Settings::kCodecPcm ? Settings::kCodecPcm : Settings::kCodecAac;
  // Clamped to 1 or 2 channels: 6 becomes 2, and 0 becomes 1.
  mChannels = std::clamp(channels, 1, kPcmChannels);
  mRate = streamRate(inputRate, mCodec);
  // The old encoder is released and streaming stops, so a restart must follow.
  mEncoder.reset();
  mStreaming = false;
  mConfigured = mResampler.configure(inputRate, mRate, mChannels);
  mConfigureError.clear();
  if (!mConfigured)
  {
    mConfigureError = "The host's sample rate of " + std::to_string(inputRate) +
                      " Hz cannot be converted to " + std::to_string(mRate) + " Hz.";
    error = mConfigureError;
  }
  return mConfigured;
}

bool Chain::restart(std::string& error)
{
  mIsPcm = mCodec == Settings::kCodecPcm;
  // The muxer is reset even when the chain is not configured; because mStreaming stays false,
  // nothing is sent.
  mMuxer.restart(mIsPcm ? TsMuxer::Codec::pcm : TsMuxer::Codec::aac, mRate, mSettings.serviceName);
  mPcmCount = 0;
  mAacFill = 0;
  mStreaming = false;
  mEncoder.reset();
  if (!mConfigured)
  {
    error = mConfigureError;
    return false;
  }
  if (!mIsPcm)
  {
    mEncoder = mEncoderFactory(mRate, mChannels, aacKbps(mSettings.bitrate, mChannels), error);
    if (!mEncoder)
      return false;
  }
  mStreaming = true;
  return true;
}

int Chain::takeFailedMessages()
{
  return mMuxer.takeFailedMessages();
}

void Chain::pushBlock(const float* block, int frames, bool connected, MessageSink& sink)
{
  if (!connected || !mStreaming || block == nullptr)
    return;
  mSink = &sink;
  const int channels = mResampler.channels();
  // Resampled frames arrive as runs; for one channel, `right` equals `left`.
  mResampler.pushRuns(block, kBlockStride, frames,
                      [&](const float* left, const float* right, int count)
                      {
                        if (mIsPcm)
                          collectPcm(left, right, count);
                        else
                          collectAac(left, right, count, channels);
                      });
  // The partial piece left after the runs is fed at once, so mAacFill is 0 between blocks.
  if (!mIsPcm && mAacFill > 0)
  {
    feed(mAacInput.data(), static_cast<int>(mAacFill) / channels);
    mAacFill = 0;
  }
  mSink = nullptr;
}

void Chain::collectPcm(const float* left, const float* right, int count)
{
  while (count > 0)
  {
    // With 400 frames held and 200 arriving, 80 complete a piece, and the loop continues with the
    // remaining 120.
    const int n = std::min(count, kPcmFrames - mPcmCount);
    std::copy_n(left, n, mPcm.begin() + mPcmCount);
    std::copy_n(right, n, mPcm.begin() + kPcmFrames + mPcmCount);
    mPcmCount += n;
    left += n;
    right += n;
    count -= n;
    if (mPcmCount == kPcmFrames)
    {
      // mPcm holds the left row, then the right row; with one channel, both rows carry the same
      // samples.
      mSmpte302m.pack(mPcm.data(), kPcmFrames, kPcmChannels, kPcmFrames, mPayload.data());
      mMuxer.writePes(mPayload.data(), kPcmPayloadBytes, kPcmFrames, *mSink);
      mPcmCount = 0;
    }
  }
}

void Chain::collectAac(const float* left, const float* right, int count, int channels)
{
  const std::size_t full = static_cast<std::size_t>(kAacFeedFrames * channels);
  for (int j = 0; j < count; ++j)
  {
    mAacInput[mAacFill] = left[j];
    // With one channel, only left is written, and the fill advances by one float.
    if (channels == kPcmChannels)
      mAacInput[mAacFill + 1] = right[j];
    mAacFill += static_cast<std::size_t>(channels);
    // mAacInput holds exactly kAacFeedFrames times kPcmChannels floats, so a stereo piece fills it
    // exactly.
    if (mAacFill == full)
    {
      feed(mAacInput.data(), static_cast<int>(mAacFill) / channels);
      mAacFill = 0;
    }
  }
}

void Chain::flush(MessageSink& sink)
{
  if (mStreaming)
    mMuxer.flush(sink);
}

void Chain::feed(const float* samples, int frames)
{
  if (mEncoder)
    mEncoder->encode(samples, frames, mPacketSink);
}

void Chain::sendAacPacket(const uint8_t* packet, std::size_t length)
{
  AdtsHeader header;
  // A packet that no ADTS header can describe is skipped rather than sent; a successful header
  // guarantees that header plus packet fit within mPayload.
  if (!makeAdtsHeader(mRate, mChannels, length, header))
    return;
  std::copy(header.begin(), header.end(), mPayload.begin());
  std::memcpy(mPayload.data() + header.size(), packet, length);
  // Each AAC PES carries 1024 frames for its time stamps.
  mMuxer.writePes(mPayload.data(), header.size() + length, AacEncoder::kFramesPerPacket, *mSink);
}

} // namespace orvane::srt
