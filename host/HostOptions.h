// The command line of orvane-host: what to load, what audio to play through it, what to set and
// what to write. Parsed once on the main thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace orvane::host
{

// Exit statuses of orvane-host.
constexpr int kExitOk = 0;
constexpr int kExitWriteFailed = 1;  // the output or state file could not be written
constexpr int kExitBadInput = 2;     // bad options, input, state, parameter or output path
constexpr int kExitPluginFailed = 3; // the plug-in could not be loaded, opened, set up or run

class HostOptions
{
public:
  enum class Input
  {
    Tone,
    File,
    Stdin
  };

  struct ParamAssignment
  {
    std::string name;
    std::string value;
  };

  static constexpr uint32_t kDefaultSampleRate = 48000;
  static constexpr uint32_t kDefaultChannels = 2;
  static constexpr uint32_t kDefaultBlockFrames = 512;

  // Reads argv (argv[0] is skipped), and the passphrase file when one is named. False with a
  // one-line error text.
  bool parse(int argc, const char* const* argv, std::string& error);
  // The --help text.
  static std::string usage();

  std::string bundlePath;
  Input input = Input::Tone;
  std::string inputPath;
  std::optional<uint32_t> sampleRate; // unset: the WAV file's own, else kDefaultSampleRate
  std::optional<uint32_t> channels;   // likewise
  uint32_t blockFrames = kDefaultBlockFrames;
  std::optional<double> durationSeconds;
  bool loop = false;
  std::string outputPath;
  std::vector<ParamAssignment> params;
  std::string statePath;
  std::string saveStatePath;
  bool offline = false;
  bool listParams = false;
  bool editor = false;
  std::string snapshotPath;
  // The SRT texts, each set as though typed into its editor field after --state and --param.
  std::optional<std::string> srtHost;
  std::optional<std::string> srtStreamId;
  std::string srtPassphrasePath;
  std::optional<std::string> srtPassphrase; // the first line of srtPassphrasePath, read by parse
  bool status = false;                      // print each output's status changes to stderr
  bool help = false;
  bool version = false;

private:
  bool parseArguments(int argc, const char* const* argv, std::string& error);
};

} // namespace orvane::host
