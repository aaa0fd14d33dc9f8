// The audio the host plays into the plug-in: a generated tone, a WAV file (played once or
// looped) or a stream from a file descriptor (standard input) whose start a WavFile has read:
// a WAV file's audio, or raw 32-bit float interleaved audio. A file
// or a stream is read by a reader thread of its own, which feeds a lock-free ring, so that no
// file is held whole and no file access happens on the render thread. Set up on the main thread;
// read only by the render thread, which never allocates, locks or waits in read.
#pragma once

#include "host/SpscRing.h"
#include "host/WavFile.h"

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

namespace orvane::host
{

class AudioSource
{
public:
  static constexpr double kToneFrequency = 1000.0;
  static constexpr double kToneLevelDb = -18.0;

  // channels and maxFrames fix the shape of every read. [main-thread]
  AudioSource(uint32_t channels, uint32_t maxFrames);
  AudioSource(const AudioSource&) = delete;
  AudioSource& operator=(const AudioSource&) = delete;
  ~AudioSource();

  // [main-thread], once, before the render thread starts
  void useTone(uint32_t sampleRate);
  void useFile(WavFile&& file, bool loop);
  // start: what WavFile::openStream read of the stream on fd.
  void useStream(int fd, WavFile&& start);
  // Starts the reader thread of a file or stream source. [main-thread]
  void start();
  // Stops and joins the reader thread. [main-thread]
  void stop();

  // Fills frames frames of each channel. Returns how many frames hold audio: fewer than asked
  // (the rest silent) only when the source has ended. A file or stream that runs dry before its
  // end is padded with silence and counted as an underrun. [audio-thread]
  uint32_t read(float* const* channels, uint32_t frames);
  // True when a read of frames would find them all buffered, or the source has ended.
  // [audio-thread]
  bool ready(uint32_t frames) const;

  uint64_t underruns() const { return mUnderruns.load(std::memory_order_relaxed); }
  // A file's or stream's read error, or a stream's leftover bytes at the end (or the audio its
  // WAV header declares and it did not bring), "" for none.
  // [main-thread], after stop
  const std::string& problem() const { return mProblem; }
  bool failed() const { return mFailed; }

private:
  enum class Kind
  {
    Tone,
    File,
    Stream
  };

  uint32_t readTone(float* const* channels, uint32_t frames);
  uint32_t readRing(float* const* channels, uint32_t frames);
  void fileLoop();
  void streamLoop();
  // Decodes the whole frames among pending (no more than audioLeft bytes of them), pushes them
  // into the ring and drops them from pending. False when asked to stop.
  bool pushStream(std::vector<uint8_t>& pending, uint64_t& audioLeft);
  // Pushes frames frames of the file's or stream's channels, copied or mixed to the host's.
  bool pushFrames(const float* in, size_t frames, std::vector<float>& out);
  // Puts count interleaved samples into the ring, waiting for room. False when asked to stop.
  bool push(const float* samples, size_t count);

  const uint32_t mChannels;
  const uint32_t mMaxFrames;
  Kind mKind = Kind::Tone;

  double mPhase = 0;
  double mPhaseStep = 0;
  float mToneAmplitude = 0;

  WavFile mFile; // a file, or the start of a stream; reader thread, once started
  bool mLoop = false;

  int mFd = -1;
  SpscRing mRing;
  std::vector<float> mScratch;           // render thread
  std::vector<float> mStreamIn;          // reader thread: decoded frames
  std::vector<float> mStreamOut;         // reader thread: the frames in the host's channels
  std::atomic<bool> mStreamEnded{false}; // reader thread
  std::atomic<bool> mStopReader{false};  // main thread
  std::atomic<uint64_t> mUnderruns{0};   // render thread
  std::thread mReader;
  std::string mProblem; // reader thread, read after join
  bool mFailed = false; // reader thread, read after join
};

} // namespace orvane::host
