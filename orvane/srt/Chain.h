// The muxer chain of the SRT sender: resamples the sender's blocks to the stream rate, encodes
// them (AAC-LC in ADTS, or SMPTE 302M PCM) and hands them to the transport stream muxer, whose
// messages of seven 188-byte packets go to the sink. Everything is allocated when the chain is
// built or configured; a block allocates nothing. Only the SRT sender thread touches a chain.
#pragma once

#include "orvane/srt/AacEncoder.h"
#include "orvane/srt/MessageSink.h"
#include "orvane/srt/Resampler.h"
#include "orvane/srt/Settings.h"
#include "orvane/srt/Smpte302m.h"
#include "orvane/srt/TsMuxer.h"
#include "orvane/stream/FeedPump.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace orvane::srt
{

class Chain
{
public:
  // Floats between the rows of a pushed block: the rows of the feed pump's blocks, as they are.
  static constexpr int kBlockStride = stream::FeedPump::kRowStride;
  static constexpr int kPacketBytes = TsMuxer::kPacketBytes;
  static constexpr int kPacketsPerMessage = TsMuxer::kPacketsPerMessage;
  static constexpr int kMessageBytes = TsMuxer::kMessageBytes;
  static constexpr int kPcmFrames = 480;
  static constexpr int kPcmChannels = 2;
  static constexpr int kPcmPayloadBytes = Smpte302m::payloadBytes(kPcmChannels, kPcmFrames);
  static constexpr int kMaxAdtsFrameBytes = 8191; // the 13-bit aac_frame_length
  static constexpr int kAacFeedFrames = 2048;     // most frames handed to the encoder at once
  static constexpr int kStreamRate = 48000;
  // The transport stream's rate with stereo PCM, in Mbit/s to a tenth: the 302M payload with its
  // PES and TS headers and the tables, before SRT's own overhead. The editor's PCM note gives it.
  static constexpr double kPcmStreamMbps = 2.9;
  static constexpr int kAacHostRate = 44100; // AAC keeps a 44.1 kHz host rate

  // [sender-thread] The initial state: default settings, AAC, stereo at 48 kHz, the resampler in
  // bypass, no encoder; nothing is sent until configure and restart succeeded.
  Chain();
  ~Chain();
  Chain(const Chain&) = delete;
  Chain& operator=(const Chain&) = delete;

  // 48000 Hz, except AAC at a 44100 Hz host rate.
  static int streamRate(int inputRate, int codec);
  // Bit rate in kbit/s: the settings' when above 0, else the automatic one for `channels`.
  static int aacKbps(int bitrate, int channels);

  // [sender-thread] Takes the settings in force and the host's rate (Hz) and channel count, and
  // sets the resampler up; the encoder is released. Returns false with a user-facing `error`
  // when the host rate cannot be resampled; the chain then sends nothing.
  bool configure(const Settings& settings, int inputRate, int channels, std::string& error);

  // [sender-thread] Starts a fresh stream: tables, continuity counters and time stamps from 0;
  // for AAC a new encoder. Returns false with a user-facing `error` when the chain cannot stream
  // (not configured, or no encoder could be made); it then sends nothing, not even tables.
  bool restart(std::string& error);

  // [sender-thread] One block: channel c of frame i at block[c * kBlockStride + i]. Dropped at
  // once while `connected` is clear or the chain cannot stream. Whole messages go to `sink`.
  void pushBlock(const float* block, int frames, bool connected, MessageSink& sink);

  // [sender-thread] The end of a stream that stops cleanly: the packets of the message being
  // filled go to `sink` at once as one shorter message of whole packets, so that the receiver's
  // last PES is whole. Audio that has not yet made a PES is not sent. Nothing happens while the
  // chain cannot stream or the message is empty.
  void flush(MessageSink& sink);

  // [sender-thread] True once restart succeeded: the chain turns audio into messages.
  bool streaming() const { return mStreaming; }
  // [sender-thread] Messages the sink refused since the last call; each one is a gap in the stream.
  int takeFailedMessages();

  using EncoderFactory = std::function<std::unique_ptr<AacEncoder>(int sampleRate, int channels,
                                                                   int kbps, std::string& error)>;
  // [sender-thread] Replaces AacEncoder::create for the encoders that restart makes.
  void setEncoderFactory(EncoderFactory factory) { mEncoderFactory = std::move(factory); }

  int codec() const { return mCodec; }
  int channels() const { return mChannels; }
  int rate() const { return mRate; }
  const Settings& settings() const { return mSettings; }

private:
  // Runs of resampled frames, planar; `right` is `left` for one channel.
  void collectPcm(const float* left, const float* right, int count);
  void collectAac(const float* left, const float* right, int count, int channels);
  void feed(const float* samples, int frames);
  void sendAacPacket(const uint8_t* packet, std::size_t length);

  Settings mSettings;
  int mCodec = Settings::kCodecAac;
  int mChannels = kPcmChannels;
  int mRate = kStreamRate;
  Resampler mResampler;
  EncoderFactory mEncoderFactory;
  std::unique_ptr<AacEncoder> mEncoder;
  AacEncoder::PacketSink mPacketSink; // frames each packet and muxes it
  Smpte302m mSmpte302m;
  bool mConfigured = false;
  bool mStreaming = false;
  std::string mConfigureError;
  bool mIsPcm = false;
  TsMuxer mMuxer;
  std::vector<float> mAacInput; // kAacFeedFrames frames, filled up to mAacFill floats
  std::size_t mAacFill = 0;
  std::array<float, kPcmChannels * kPcmFrames> mPcm{}; // left row, then right row
  int mPcmCount = 0;
  std::vector<uint8_t> mPayload; // room for a 302M payload or the largest ADTS frame
  MessageSink* mSink = nullptr;  // set for the duration of pushBlock
};

} // namespace orvane::srt
