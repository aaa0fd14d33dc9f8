// Encodes the same ten seconds of stereo audio at 48 kHz and 192 kbit/s, in the sender's 10 ms
// blocks, through our encoder and through libavcodec's API directly (the least any encoder on it
// must do), alternating rounds. Prints the median time per second of audio, the ratio, and the
// heap allocations per packet that each makes once set up.
#include "orvane/srt/AacEncoder.h"

// C linkage for libav's C headers.
extern "C"
{
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
}

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <numbers>
#include <string>
#include <vector>

// Counts every heap allocation of the process, libavcodec's included, while `gCounting` is set.
extern "C"
{
  // glibc's own allocator entry points, which the replacements below forward to so they never call
  // themselves.
  void* __libc_malloc(size_t);
  void* __libc_calloc(size_t, size_t);
  void* __libc_realloc(void*, size_t);
  void* __libc_memalign(size_t, size_t);
  void __libc_free(void*);
}

namespace
{
// Relaxed atomics are enough because only the final count is read, after timing ends; allocations
// may come from any thread libavcodec uses.
std::atomic<bool> gCounting{false};
std::atomic<long> gAllocations{0};
void counted()
{
  if (gCounting.load(std::memory_order_relaxed))
  {
    gAllocations.fetch_add(1, std::memory_order_relaxed);
  }
}
} // namespace

extern "C"
{
  // Each allocating entry point counts and then forwards; free is not counted, since only
  // allocations per packet are reported.
  void* malloc(size_t n)
  {
    counted();
    return __libc_malloc(n);
  }
  void* calloc(size_t n, size_t size)
  {
    counted();
    return __libc_calloc(n, size);
  }
  void* realloc(void* p, size_t n)
  {
    counted();
    return __libc_realloc(p, n);
  }
  void* memalign(size_t alignment, size_t n)
  {
    counted();
    return __libc_memalign(alignment, n);
  }
  void* aligned_alloc(size_t alignment, size_t n)
  {
    counted();
    return __libc_memalign(alignment, n);
  }
  int posix_memalign(void** out, size_t alignment, size_t n)
  {
    counted();
    *out = __libc_memalign(alignment, n);
    // posix_memalign reports failure through its return value, as POSIX requires, not through
    // errno.
    return *out != nullptr ? 0 : ENOMEM;
  }
  void free(void* p)
  {
    __libc_free(p);
  }
}

namespace
{

constexpr int kRate = 48000;
constexpr int kChannels = 2;
constexpr int kKbps = 192;
constexpr int kSeconds = 10;
// 480 frames: the sender's 10 ms block at 48 kHz, which is what our encoder is given.
constexpr int kBlockFrames = kRate / 100;
// AAC-LC's 1024 samples per frame; the direct path feeds frames of this size, and the kbit/s
// column assumes one packet per frame.
constexpr int kFrameSize = 1024;
// An odd round count, so median picks the true middle, v[3].
constexpr int kRounds = 7;

struct Result
{
  double seconds = 0;
  long allocations = 0;
  long packets = 0;
  long bytes = 0;
};

// Two sines (440 Hz left, 880 Hz right) at 0.3 plus LCG noise: noise >> 8 is a 24-bit value, so n
// lies in [-0.5, 0.5) and adds at most ±0.025. The fixed seed gives both paths and every round the
// same input.
std::vector<float> audio()
{
  std::vector<float> out(size_t(kRate) * kSeconds * kChannels);
  uint32_t noise = 1;
  for (size_t i = 0; i < out.size() / kChannels; ++i)
  {
    for (int c = 0; c < kChannels; ++c)
    {
      noise = noise * 1664525u + 1013904223u;
      const double n = double(noise >> 8) / double(1 << 24) - 0.5;
      out[i * kChannels + size_t(c)] = float(
          0.3 * std::sin(2 * std::numbers::pi * 440.0 * (c + 1) * double(i) / kRate) + 0.05 * n);
    }
  }
  return out;
}

// Only the body is timed and counted, so each path's setup and teardown outside it add neither
// time nor allocations.
template <typename Body>
Result timed(Body&& body)
{
  Result r;
  gAllocations = 0;
  gCounting = true;
  const auto start = std::chrono::steady_clock::now();
  body(r);
  r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  gCounting = false;
  r.allocations = gAllocations.load();
  return r;
}

Result ours(const std::vector<float>& samples)
{
  std::string error;
  auto encoder = orvane::srt::AacEncoder::create(kRate, kChannels, kKbps, error);
  if (!encoder)
  {
    std::fprintf(stderr, "%s\n", error.c_str());
    std::exit(1);
  }
  Result r;
  // The sink writes into the outer r, because the timed body leaves its own Result argument
  // unused; r then takes only the time and allocation count from t.
  const orvane::srt::AacEncoder::PacketSink sink = [&r](const uint8_t*, size_t length)
  {
    ++r.packets;
    r.bytes += long(length);
  };
  const Result t = timed(
      [&](Result&)
      {
        // 480000 frames are exactly 1000 blocks, so nothing is left over; no flush follows, so
        // packets still inside the encoder are not counted.
        for (size_t f = 0; f + kBlockFrames <= samples.size() / kChannels; f += kBlockFrames)
        {
          encoder->encode(samples.data() + f * kChannels, kBlockFrames, sink);
        }
      });
  r.seconds = t.seconds;
  r.allocations = t.allocations;
  return r;
}

Result direct(const std::vector<float>& samples)
{
  const AVCodec* codec = avcodec_find_encoder_by_name("aac");
  AVCodecContext* context = avcodec_alloc_context3(codec);
  context->sample_fmt = AV_SAMPLE_FMT_FLTP;
  context->sample_rate = kRate;
  context->bit_rate = int64_t(kKbps) * 1000;
  context->profile = FF_PROFILE_AAC_LOW;
  context->time_base = AVRational{1, kRate};
  av_channel_layout_default(&context->ch_layout, kChannels);
  AVFrame* frame = av_frame_alloc();
  frame->format = AV_SAMPLE_FMT_FLTP;
  frame->sample_rate = kRate;
  frame->nb_samples = kFrameSize;
  av_channel_layout_default(&frame->ch_layout, kChannels);
  AVPacket* packet = av_packet_alloc();
  // Set-up happens before timing, so an opening failure exits before any round is measured.
  if (avcodec_open2(context, codec, nullptr) < 0 || av_frame_get_buffer(frame, 0) < 0)
  {
    std::fprintf(stderr, "libavcodec's aac encoder could not be opened\n");
    std::exit(1);
  }
  const Result r = timed(
      [&](Result& out)
      {
        const size_t frames = samples.size() / kChannels;
        // 480000 / 1024 leaves 468 full frames; the last 768 input frames are not sent.
        for (size_t f = 0; f + kFrameSize <= frames; f += kFrameSize)
        {
          // The encoder may still hold a reference to the frame's buffers, so this step must come
          // before overwriting the planes.
          av_frame_make_writable(frame);
          for (int c = 0; c < kChannels; ++c)
          {
            float* plane = reinterpret_cast<float*>(frame->extended_data[c]);
            for (int i = 0; i < kFrameSize; ++i)
            {
              plane[i] = samples[(f + size_t(i)) * kChannels + size_t(c)];
            }
          }
          // pts counts samples, matching the 1/kRate time base.
          frame->pts = int64_t(f);
          avcodec_send_frame(context, frame);
          // Drains every packet that is ready; the loop ends once receive reports that more input
          // is needed.
          while (avcodec_receive_packet(context, packet) == 0)
          {
            ++out.packets;
            out.bytes += packet->size;
            av_packet_unref(packet);
          }
        }
      });
  av_packet_free(&packet);
  av_frame_free(&frame);
  avcodec_free_context(&context);
  return r;
}

// Sorts a copy; on an even size it would pick the upper of the two middle values.
double median(std::vector<double> v)
{
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

} // namespace

int main()
{
  av_log_set_level(AV_LOG_ERROR);
  const std::vector<float> samples = audio();
  std::vector<double> oursTimes;
  std::vector<double> directTimes;
  Result o;
  Result d;
  // Rounds alternate so that a drift in machine state touches both paths; o and d keep the last
  // round's counts for the table.
  for (int round = 0; round < kRounds; ++round)
  {
    o = ours(samples);
    d = direct(samples);
    oursTimes.push_back(o.seconds);
    directTimes.push_back(d.seconds);
  }
  // Milliseconds of wall time per second of audio: a median of 0.5 s over 10 s gives 50 ms.
  const double perSecondOurs = median(oursTimes) / kSeconds * 1000.0;
  const double perSecondDirect = median(directTimes) / kSeconds * 1000.0;
  std::printf("AAC-LC %d Hz, %d ch, %d kbit/s, %d s in %d-frame blocks, median of %d rounds\n",
              kRate, kChannels, kKbps, kSeconds, kBlockFrames, kRounds);
  std::printf("%-22s %10s %10s %14s %12s\n", "", "ms per s", "packets", "allocs/packet", "kbit/s");
  // Mean packet bits times packets per second (48000 / 1024 = 46.875): 512 bytes per packet gives
  // 512 * 8 * 46.875 / 1000 = 192.0 kbit/s.
  const auto row = [](const char* name, double ms, const Result& r)
  {
    std::printf("%-22s %10.2f %10ld %14.2f %12.1f\n", name, ms, r.packets,
                r.packets ? double(r.allocations) / double(r.packets) : 0.0,
                r.packets ? double(r.bytes) * 8.0 * kRate / kFrameSize / double(r.packets) / 1000.0
                          : 0.0);
  };
  row("AacEncoder", perSecondOurs, o);
  row("libavcodec directly", perSecondDirect, d);
  // Below 1 means our encoder took less time than libavcodec called directly.
  std::printf("ratio (ours / libavcodec): %.3f\n", perSecondOurs / perSecondDirect);
  return 0;
}
