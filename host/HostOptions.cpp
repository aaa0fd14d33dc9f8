#include "host/HostOptions.h"

#include "host/SampleRateRange.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string_view>

#ifndef ORVANE_DEFAULT_BUNDLE
#define ORVANE_DEFAULT_BUNDLE "Orvane.component"
#endif

namespace orvane::host
{

namespace
{

constexpr uint32_t kMaxChannels = 2;
constexpr uint32_t kMinBlockFrames = 1;
constexpr uint32_t kMaxBlockFrames = 16384;
constexpr double kMaxDurationSeconds = 1e9;

bool parseUnsigned(std::string_view text, uint32_t min, uint32_t max, const char* option,
                   uint32_t& out, std::string& error)
{
  uint32_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size() || value < min || value > max)
  {
    error = std::string(option) + " needs a whole number from " + std::to_string(min) + " to " +
            std::to_string(max) + ", not \"" + std::string(text) + "\"";
    return false;
  }
  out = value;
  return true;
}

bool parseSeconds(std::string_view text, double& out, std::string& error)
{
  const std::string copy(text);
  char* end = nullptr;
  const double value = std::strtod(copy.c_str(), &end);
  if (copy.empty() || *end != '\0' || !(value > 0 && value <= kMaxDurationSeconds))
  {
    error = "--duration needs a positive number of seconds (at most 1e9), not \"" + copy + "\"";
    return false;
  }
  out = value;
  return true;
}

using Apply = bool (*)(HostOptions&, std::string_view value, std::string& error);

template <std::string HostOptions::*kMember>
bool setText(HostOptions& options, std::string_view value, std::string&)
{
  options.*kMember = value;
  return true;
}

template <bool HostOptions::*kMember>
bool setSwitch(HostOptions& options, std::string_view, std::string&)
{
  options.*kMember = true;
  return true;
}

// One row per option: its name, the name of its value (none for a switch), its help line and
// what it does to the options.
struct OptionSpec
{
  const char* name;
  const char* valueName;
  const char* help;
  Apply apply;
};

const OptionSpec kOptions[] = {
    {"--bundle", "PATH", "the plug-in bundle (default: the one built beside the host)",
     &setText<&HostOptions::bundlePath>},
    {"--input", "tone|FILE|-",
     "the audio: a 1 kHz sine at -18 dBFS (default), a WAV file (16/24/32-bit integer or 32-bit "
     "float, mono or stereo), or raw 32-bit float interleaved audio on standard input",
     [](HostOptions& o, std::string_view v, std::string&)
     {
       o.input = v == "tone" ? HostOptions::Input::Tone
                 : v == "-"  ? HostOptions::Input::Stdin
                             : HostOptions::Input::File;
       o.inputPath = o.input == HostOptions::Input::File ? std::string(v) : std::string();
       return true;
     }},
    {"--rate", "HZ",
     "host sample rate (default 48000, or the WAV file's own; a file plays at this rate "
     "unresampled)",
     [](HostOptions& o, std::string_view v, std::string& error)
     {
       uint32_t rate = 0;
       if (!parseUnsigned(v, kMinSampleRate, kMaxSampleRate, "--rate", rate, error))
         return false;
       o.sampleRate = rate;
       return true;
     }},
    {"--channels", "1|2",
     "input and output channels (default 2, or the WAV file's own; a mono file is copied to both "
     "channels, a stereo file mixed down to one)",
     [](HostOptions& o, std::string_view v, std::string& error)
     {
       uint32_t channels = 0;
       if (!parseUnsigned(v, 1, kMaxChannels, "--channels", channels, error))
         return false;
       o.channels = channels;
       return true;
     }},
    {"--block", "N", "frames per render call (default 512)",
     [](HostOptions& o, std::string_view v, std::string& error)
     {
       return parseUnsigned(v, kMinBlockFrames, kMaxBlockFrames, "--block", o.blockFrames, error);
     }},
    {"--duration", "S",
     "stop after S seconds of audio (default: until interrupted, or the end of the input)",
     [](HostOptions& o, std::string_view v, std::string& error)
     {
       double seconds = 0;
       if (!parseSeconds(v, seconds, error))
         return false;
       o.durationSeconds = seconds;
       return true;
     }},
    {"--loop", nullptr, "repeat the WAV file", &setSwitch<&HostOptions::loop>},
    {"--output", "FILE", "write the plug-in's output audio as a 32-bit float WAV file",
     &setText<&HostOptions::outputPath>},
    {"--param", "NAME=VALUE",
     "set a parameter by name before starting; VALUE is a number or one of its display texts "
     "(may be repeated)",
     [](HostOptions& o, std::string_view v, std::string& error)
     {
       const size_t eq = v.find('=');
       if (eq == std::string_view::npos || eq == 0)
       {
         error = "--param needs NAME=VALUE, not \"" + std::string(v) + "\"";
         return false;
       }
       o.params.push_back({std::string(v.substr(0, eq)), std::string(v.substr(eq + 1))});
       return true;
     }},
    {"--state", "FILE", "restore this state chunk (as --save-state writes it) before starting",
     &setText<&HostOptions::statePath>},
    {"--save-state", "FILE", "write the plug-in's state chunk to FILE when closing",
     &setText<&HostOptions::saveStatePath>},
    {"--offline", nullptr,
     "tell the plug-in that the host renders offline, and render as fast as possible",
     &setSwitch<&HostOptions::offline>},
    {"--list-params", nullptr, "print the parameters with their values and display texts, and exit",
     &setSwitch<&HostOptions::listParams>},
    {"--editor", nullptr, "open the editor in a window on the X display, with the audio running",
     &setSwitch<&HostOptions::editor>},
    {"--snapshot", "FILE.png", "render the editor offscreen to a PNG file and exit",
     &setText<&HostOptions::snapshotPath>},
    {"--help", nullptr, "show this text and exit", &setSwitch<&HostOptions::help>},
};

const OptionSpec* findOption(std::string_view name)
{
  for (const OptionSpec& spec : kOptions)
    if (name == spec.name)
      return &spec;
  return nullptr;
}

} // namespace

bool HostOptions::parse(int argc, const char* const* argv, std::string& error)
{
  bundlePath = ORVANE_DEFAULT_BUNDLE;
  for (int i = 1; i < argc; ++i)
  {
    const std::string_view arg = argv[i];
    const size_t eq = arg.find('=');
    const bool inlineValue = arg.starts_with("--") && eq != std::string_view::npos;
    const std::string_view name = inlineValue ? arg.substr(0, eq) : arg;
    const OptionSpec* spec = findOption(name);
    if (!spec)
    {
      error = arg.starts_with("-") && arg != "-"
                  ? "unknown option " + std::string(name) + " (see --help)"
                  : "unexpected argument \"" + std::string(arg) + "\" (see --help)";
      return false;
    }
    std::string_view value;
    if (!spec->valueName)
    {
      if (inlineValue)
      {
        error = std::string(spec->name) + " takes no value";
        return false;
      }
    }
    else if (inlineValue)
      value = arg.substr(eq + 1);
    else if (i + 1 < argc)
      value = argv[++i];
    else
    {
      error = std::string(spec->name) + " needs a value (" + spec->valueName + ")";
      return false;
    }
    if (spec->valueName && value.empty())
    {
      error = std::string(spec->name) + " needs a value (" + spec->valueName + ")";
      return false;
    }
    if (!spec->apply(*this, value, error))
      return false;
  }
  if (loop && input != Input::File)
  {
    error = "--loop needs --input FILE";
    return false;
  }
  if (editor && !snapshotPath.empty())
  {
    error = "--editor and --snapshot cannot be combined";
    return false;
  }
  if (bundlePath.empty())
  {
    error = "--bundle needs a path";
    return false;
  }
  return true;
}

std::string HostOptions::usage()
{
  constexpr size_t kColumn = 24;
  constexpr size_t kWidth = 100;
  std::string text = "Usage: orvane-host [options]\n"
                     "Runs the Orvane plug-in bundle as an audio workstation would.\n\n";
  for (const OptionSpec& spec : kOptions)
  {
    std::string line = std::string("  ") + spec.name;
    if (spec.valueName)
      line += std::string(" ") + spec.valueName;
    line.resize(std::max(line.size() + 1, kColumn), ' ');
    std::string_view help = spec.help;
    while (!help.empty())
    {
      size_t take = help.size();
      if (line.size() + take > kWidth)
      {
        take = help.rfind(' ', kWidth - line.size());
        if (take == std::string_view::npos || take == 0)
          take = std::min(help.size(), kWidth - line.size());
      }
      text += line + std::string(help.substr(0, take)) + "\n";
      help.remove_prefix(take);
      while (help.starts_with(' '))
        help.remove_prefix(1);
      line.assign(kColumn, ' ');
    }
  }
  text += "\nSIGINT or SIGTERM closes the plug-in cleanly (and writes --save-state); a second one\n"
          "ends the host at once.\n"
          "Exit status: 0 done; 1 the output or state file could not be written; 2 bad options,\n"
          "input file, state file or parameter; 3 the plug-in could not be loaded, opened,\n"
          "initialized or failed to render.\n";
  return text;
}

} // namespace orvane::host
