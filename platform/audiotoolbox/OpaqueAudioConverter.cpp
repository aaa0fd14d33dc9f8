/*
 * Encodes interleaved 32-bit float PCM into AAC-LC packets with libavcodec's "aac" encoder,
 * handing out at most one packet per fill call. create checks both stream descriptions, then open
 * sets up a codec context, a planar frame of kFramesPerPacket samples and a reusable packet;
 * setBitRate reopens all three. fill alternates between taking a finished packet from the encoder,
 * which deliver copies out, and asking the caller's input procedure for frames, which pull
 * de-interleaves into the frame. mFill and mNextPts carry a partly filled frame and the running
 * timestamp from one fill call to the next.
 */
#include "platform/audiotoolbox/OpaqueAudioConverter.h"

extern "C"
{
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
#include <libavutil/dict.h>
#include <libavutil/error.h>
#include <libavutil/log.h>
}

#include <array>
#include <cmath>
#include <cstring>
#include <mutex>

namespace
{

constexpr UInt32 kBytesPerSample = sizeof(float);
constexpr UInt32 kBitsPerSample = 8 * kBytesPerSample;
// Input may carry only these two flags, and the float flag is required, so non-interleaved,
// integer or big-endian input is refused.
constexpr AudioFormatFlags kFloatPacked = kAudioFormatFlagIsFloat | kAudioFormatFlagIsPacked;

// The sample rates an AAC stream can signal (the MPEG-4 sampling-frequency table).
constexpr std::array<int, 13> kAacRates = {96000, 88200, 64000, 48000, 44100, 32000, 24000,
                                           22050, 16000, 12000, 11025, 8000,  7350};

// The channel layouts that AAC-LC carries as channel configurations 1 to 6, without a program
// configuration element.
constexpr std::array<uint64_t, 6> kLayouts = {AV_CH_LAYOUT_MONO,         AV_CH_LAYOUT_STEREO,
                                              AV_CH_LAYOUT_SURROUND,     AV_CH_LAYOUT_4POINT0,
                                              AV_CH_LAYOUT_5POINT0_BACK, AV_CH_LAYOUT_5POINT1_BACK};

// Exact comparison against the table: 44100.0 matches, 44100.5 does not.
bool isAacRate(Float64 rate)
{
  for (int r : kAacRates)
  {
    if (rate == Float64(r))
    {
      return true;
    }
  }
  return false;
}

// Example: stereo float input at 48000 needs mBytesPerFrame and mBytesPerPacket of 8, and AAC
// output with 2 channels at 48000. Output mFramesPerPacket may be 0 (unspecified) or 1024.
bool acceptable(const AudioStreamBasicDescription& in, const AudioStreamBasicDescription& out)
{
  const UInt32 channels = in.mChannelsPerFrame;
  const bool inputOk =
      in.mFormatID == kAudioFormatLinearPCM && (in.mFormatFlags & kAudioFormatFlagIsFloat) != 0 &&
      (in.mFormatFlags & ~kFloatPacked) == 0 && in.mFramesPerPacket == 1 &&
      in.mBitsPerChannel == kBitsPerSample && in.mBytesPerFrame == kBytesPerSample * channels &&
      in.mBytesPerPacket == in.mBytesPerFrame;
  const bool outputOk = out.mFormatID == kAudioFormatMPEG4AAC &&
                        out.mFormatFlags == kMPEG4Object_AAC_LC &&
                        (out.mFramesPerPacket == 0 ||
                         out.mFramesPerPacket == UInt32(OpaqueAudioConverter::kFramesPerPacket)) &&
                        out.mChannelsPerFrame == channels && out.mSampleRate == in.mSampleRate;
  // Limiting channels to 1..6 keeps open's index mChannels - 1 inside kLayouts.
  return inputOk && outputOk && channels >= 1 && channels <= kLayouts.size() &&
         isAacRate(in.mSampleRate);
}

// libavcodec reports every encoder's statistics and warnings on standard error; inside a host's
// process only errors are worth that.
void quietLibrary()
{
  static std::once_flag once;
  // call_once makes the global log level change happen once, even when converters are created on
  // several threads.
  std::call_once(once, [] { av_log_set_level(AV_LOG_ERROR); });
}

} // namespace

OSStatus OpaqueAudioConverter::create(const AudioStreamBasicDescription& input,
                                      const AudioStreamBasicDescription& output,
                                      std::unique_ptr<OpaqueAudioConverter>& out)
{
  // Reset first so every failure returns with out null.
  out.reset();
  if (!acceptable(input, output))
  {
    return kAudioConverterErr_FormatNotSupported;
  }
  quietLibrary();
  std::unique_ptr<OpaqueAudioConverter> converter(
      new OpaqueAudioConverter(int(input.mSampleRate), int(input.mChannelsPerFrame)));
  // Bit rate 0 leaves the encoder's default in place.
  const OSStatus status = converter->open(0);
  if (status == noErr)
  {
    out = std::move(converter);
  }
  return status;
}

OpaqueAudioConverter::OpaqueAudioConverter(int sampleRate, int channels)
    : mSampleRate(sampleRate)
    , mChannels(channels)
{
}

OpaqueAudioConverter::~OpaqueAudioConverter()
{
  close();
}

// The libav free functions take the pointer's address and null it, so close may run any number of
// times: at the start of open, on open's failures and in the destructor. Resetting mFill and
// mNextPts drops any half-collected frame and restarts timestamps at 0.
void OpaqueAudioConverter::close()
{
  avcodec_free_context(&mContext);
  av_frame_free(&mFrame);
  av_packet_free(&mPacket);
  mFill = 0;
  mNextPts = 0;
}

// (Re)opens the encoder at a bit rate (0: the encoder's default) with a fresh frame and packet.
OSStatus OpaqueAudioConverter::open(int64_t bitsPerSecond)
{
  close();
  // A missing encoder leaves all three pointers null, so a later fill reports an error.
  const AVCodec* codec = avcodec_find_encoder_by_name("aac");
  if (codec == nullptr)
  {
    return kAudioConverterErr_FormatNotSupported;
  }
  mContext = avcodec_alloc_context3(codec);
  mFrame = av_frame_alloc();
  mPacket = av_packet_alloc();
  if (mContext == nullptr || mFrame == nullptr || mPacket == nullptr)
  {
    close();
    return kAudioConverterErr_UnspecifiedError;
  }
  mContext->sample_fmt = AV_SAMPLE_FMT_FLTP;
  mContext->sample_rate = mSampleRate;
  mContext->bit_rate = bitsPerSecond;
  mContext->profile = FF_PROFILE_AAC_LOW;
  mContext->thread_count = 1;
  // A time base of one sample lets pts count samples, which is how fill advances mNextPts.
  mContext->time_base = AVRational{1, mSampleRate};
  av_channel_layout_from_mask(&mContext->ch_layout, kLayouts[size_t(mChannels - 1)]);

  mFrame->format = AV_SAMPLE_FMT_FLTP;
  mFrame->sample_rate = mSampleRate;
  // The frame always holds exactly one packet's worth of samples; fill sends it only when mFill
  // reaches this count.
  mFrame->nb_samples = kFramesPerPacket;
  av_channel_layout_from_mask(&mFrame->ch_layout, kLayouts[size_t(mChannels - 1)]);

  // Without intensity stereo: on some full-scale stereo audio libavcodec's coder makes scale
  // factor steps the bitstream cannot carry and then aborts the whole process on an assertion.
  AVDictionary* options = nullptr;
  av_dict_set(&options, "aac_is", "0", 0);
  const bool opened = avcodec_open2(mContext, codec, &options) >= 0;
  av_dict_free(&options);
  // av_frame_get_buffer sizes the planes from the format, sample count and layout set above, so it
  // must come after them.
  if (!opened || av_frame_get_buffer(mFrame, 0) < 0)
  {
    close();
    return kAudioConverterErr_FormatNotSupported;
  }
  return noErr;
}

// Example: stereo gives a range of 16000 to 576000 bits per second (6 bits per sample at 48000 Hz
// times 2 channels). Reopening discards frames collected but not yet sent, and packets not yet
// taken.
OSStatus OpaqueAudioConverter::setBitRate(UInt32 bitsPerSecond)
{
  if (bitsPerSecond < minBitRate() || bitsPerSecond > maxBitRate())
  {
    return kAudio_ParamError;
  }
  return open(bitsPerSecond);
}

// At most one packet comes out per call; *ioPackets says how many were written.
OSStatus OpaqueAudioConverter::fill(AudioConverterComplexInputDataProc proc, void* userData,
                                    UInt32* ioPackets, AudioBufferList* output,
                                    AudioStreamPacketDescription* description)
{
  if (proc == nullptr || ioPackets == nullptr || *ioPackets == 0 || output == nullptr ||
      output->mNumberBuffers < 1 || output->mBuffers[0].mData == nullptr)
  {
    return kAudio_ParamError;
  }
  *ioPackets = 0;
  // The caller's buffer size is read before the field is reused to report bytes written.
  const UInt32 capacity = output->mBuffers[0].mDataByteSize;
  output->mBuffers[0].mDataByteSize = 0;
  // The context is null only after a reopen failed, which leaves the converter unusable until a
  // later reopen succeeds.
  if (mContext == nullptr)
  {
    return kAudioConverterErr_UnspecifiedError;
  }
  // Every turn of this loop either returns or moves at least one input frame into the encoder,
  // and every 1024 frames after the first give a packet, so the loop ends.
  for (;;)
  {
    // A packet already made by the encoder is handed out before any more input is asked for.
    const int received = avcodec_receive_packet(mContext, mPacket);
    if (received == 0)
    {
      const OSStatus status = deliver(output->mBuffers[0], capacity, description);
      if (status == noErr)
      {
        *ioPackets = 1;
      }
      return status;
    }
    // EAGAIN means the encoder needs more input; anything else, end of stream included, fails the
    // call.
    if (received != AVERROR(EAGAIN))
    {
      return kAudioConverterErr_UnspecifiedError;
    }
    UInt32 frames = 0;
    const OSStatus status = pull(proc, userData, frames);
    // An input error, or no frames, ends the call with zero packets; frames already copied stay in
    // mFrame for the next call.
    if (status != noErr || frames == 0)
    {
      return status;
    }
    if (mFill == kFramesPerPacket)
    {
      mFill = 0;
      // Timestamps go 0, 1024, 2048 and so on, in samples.
      mFrame->pts = mNextPts;
      mNextPts += kFramesPerPacket;
      if (avcodec_send_frame(mContext, mFrame) < 0)
      {
        return kAudioConverterErr_UnspecifiedError;
      }
    }
  }
}

// Asks the input procedure for the rest of the current frame and copies what it gives into the
// frame's planes.
OSStatus OpaqueAudioConverter::pull(AudioConverterComplexInputDataProc proc, void* userData,
                                    UInt32& frames)
{
  // Example: with 1000 frames already collected, only 24 more are asked for.
  const UInt32 wanted = UInt32(kFramesPerPacket - mFill);
  AudioBufferList input{};
  input.mNumberBuffers = 1;
  // The buffer names the channel count but has no data; the input procedure supplies the pointer
  // and byte size.
  input.mBuffers[0] = AudioBuffer{UInt32(mChannels), 0, nullptr};
  AudioStreamPacketDescription* descriptions = nullptr;
  frames = wanted;
  // The converter itself is passed as the procedure's converter argument.
  const OSStatus status = proc(this, &frames, &input, &descriptions, userData);
  if (status != noErr || frames == 0)
  {
    frames = 0;
    return status;
  }
  const AudioBuffer& buffer = input.mBuffers[0];
  // Rejecting more frames than asked keeps the plane writes below 1024. Example: 24 stereo frames
  // need at least 192 bytes.
  if (frames > wanted || input.mNumberBuffers != 1 || buffer.mData == nullptr ||
      buffer.mNumberChannels != UInt32(mChannels) ||
      buffer.mDataByteSize < frames * kBytesPerSample * UInt32(mChannels))
  {
    frames = 0;
    return kAudioConverterErr_InvalidInputSize;
  }
  // The encoder may still hold a reference to the frame's buffers from the last send, so writing
  // without this could change audio it has not encoded yet.
  if (av_frame_make_writable(mFrame) < 0)
  {
    frames = 0;
    return kAudioConverterErr_UnspecifiedError;
  }
  const float* samples = static_cast<const float*>(buffer.mData);
  for (int c = 0; c < mChannels; ++c)
  {
    // Interleaved sample i of channel c sits at i * channels + c; it goes to position mFill + i of
    // plane c.
    float* plane = reinterpret_cast<float*>(mFrame->extended_data[c]) + mFill;
    for (UInt32 i = 0; i < frames; ++i)
    {
      const float x = samples[i * UInt32(mChannels) + UInt32(c)];
      // NaN and infinite samples reach the encoder as silence.
      plane[i] = std::isfinite(x) ? x : 0.0f;
    }
  }
  mFill += int(frames);
  return noErr;
}

// Copies the packet into the caller's first buffer only if it fits.
OSStatus OpaqueAudioConverter::deliver(AudioBuffer& buffer, UInt32 capacity,
                                       AudioStreamPacketDescription* description)
{
  const UInt32 size = UInt32(mPacket->size);
  OSStatus status = noErr;
  if (size > capacity)
  {
    status = kAudioConverterErr_InvalidOutputSize;
  }
  else
  {
    std::memcpy(buffer.mData, mPacket->data, size);
    buffer.mDataByteSize = size;
    if (description != nullptr)
    {
      *description = AudioStreamPacketDescription{0, 0, size};
    }
  }
  // The packet is released on both paths, so mPacket is empty for the next avcodec_receive_packet.
  av_packet_unref(mPacket);
  return status;
}
