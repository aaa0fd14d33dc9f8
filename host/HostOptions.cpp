/*
 * Turns orvane-host's argv into a HostOptions through a table of option rows. Each argument is
 * matched to a row by its long or short name, its value is taken after '=' or from the next
 * argument, and the row's apply function checks the value and stores it. Once every argument is
 * read, rules that span options are checked. The passphrase file is read while parsing, so a file
 * that cannot be used fails the parse. The same table also lays out the --help text.
 */
#include "host/HostOptions.h"

#include "host/OutputFile.h"
#include "host/PrintableText.h"
#include "host/SampleRateRange.h"
#include "host/WholeFile.h"
#include "orvane/stream/SrtAddress.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string_view>
#include <unistd.h>

#ifndef ORVANE_DEFAULT_BUNDLE
// The build may define this macro to change the default. parseArguments assigns it before reading
// any argument, so --bundle overrides it wherever it stands.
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

// The whole text must be one decimal number. from_chars stops at the first non-digit, so "12x"
// leaves end short and is refused. It accepts no sign for an unsigned type. An empty text or a
// value beyond uint32_t sets ec. Example: "3" for --channels (1 to 2) gives "--channels needs a
// whole number from 1 to 2, not "3"". out is written only on success.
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

// strtod needs a NUL-terminated text, hence the copy. On an empty text strtod leaves end at the
// start, which is already '\0', so the empty check is needed. The range test is written negated so
// that NaN, for which every comparison is false, is refused; "inf" exceeds kMaxDurationSeconds.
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

// What SRT takes as a passphrase, and the plug-in's words for one it will not use.
constexpr size_t kMinPassphraseBytes = 10;
constexpr size_t kMaxPassphraseBytes = 79;
constexpr const char* kPassphraseLengthText = "The passphrase must be 10 to 79 characters long.";
// Every user of the machine can read a process's arguments.
constexpr const char* kPassphraseInHostText =
    "--srt-host holds a passphrase, which every user of the machine can read in the host's "
    "arguments: put it on the first line of a file only you can read and name that file with "
    "--srt-passphrase-file";
// Reading stops here: a first line this long is no passphrase, whatever follows.
constexpr size_t kMaxPassphraseLine = 4096;

// The first line of a regular file, without its line end (\n or \r\n). Opening does not wait
// for a writer, so a FIFO is refused rather than blocking.
bool readFirstLine(const std::string& path, std::string& line, std::string& error)
{
  // A negative descriptor means the file cannot be used; error is left as openRegular set it.
  const int fd = WholeFile::openRegular(path, error);
  if (fd < 0)
    return false;
  bool ok = true;
  std::string text;
  char buffer[512];
  // Reading stops at the first newline, at end of file, or once more than kMaxPassphraseLine bytes
  // are held with no newline. So at most one buffer is read past the limit. Such a long line is
  // then refused by readPassphrase's length check.
  while (ok && text.find('\n') == std::string::npos && text.size() <= kMaxPassphraseLine)
  {
    const ssize_t got = read(fd, buffer, sizeof buffer);
    // A signal arriving during read (such as an interrupt) retries the read instead of failing the
    // file.
    if (got < 0 && errno == EINTR)
      continue;
    if (got < 0)
    {
      error = "cannot read " + path + ": " + std::strerror(errno);
      ok = false;
    }
    else if (got == 0)
      break;
    else
      text.append(buffer, size_t(got));
  }
  // The descriptor is closed on every path out of the loop, before any return.
  close(fd);
  if (!ok)
    return false;
  if (text.empty())
  {
    error = path + " is empty";
    return false;
  }
  // find gives npos when there is no newline, and min then keeps the whole text. Example:
  // "secret123456\r\nnext" becomes "secret123456\r", and then "secret123456".
  text.resize(std::min(text.find('\n'), text.size()));
  if (text.ends_with('\r'))
    text.pop_back();
  // A file whose first byte is a newline reaches here with an empty line.
  if (text.empty())
  {
    error = path + " holds no passphrase on its first line";
    return false;
  }
  line = std::move(text);
  return true;
}

// The passphrase on the first line of a file, refused here as the plug-in would refuse it, so
// that the host does not run with its SRT output idle, nor save a state that holds another
// passphrase than the one in use (a state's texts end at a NUL byte).
bool readPassphrase(const std::string& path, std::string& passphrase, std::string& error)
{
  std::string line;
  if (!readFirstLine(path, line, error))
    return false;
  if (line.find('\0') != std::string::npos)
  {
    error = "the first line of " + path + " holds a NUL byte, which a passphrase cannot hold";
    return false;
  }
  // The length counts bytes, not characters, because size() is used.
  if (line.size() < kMinPassphraseBytes || line.size() > kMaxPassphraseBytes)
  {
    error = path + ": " + kPassphraseLengthText;
    return false;
  }
  passphrase = std::move(line);
  return true;
}

// Whether an SRT host text carries a passphrase: its query read item by item as the host field
// reads it, so that no spelling of the key (its case, its percent-encoding) slips through, nor a
// passphrase that a later item of the same key overrides. An empty one reveals nothing.
bool holdsPassphrase(std::string_view hostText)
{
  namespace detail = stream::srt_address_detail;
  std::optional<std::string_view> query = detail::addressParts(hostText).query;
  // Without the scheme the field reads no query, so a passphrase after a '?' would not be used
  // (the stream would go out unencrypted) while it still stands in the arguments.
  if (const size_t mark = hostText.find('?'); !query && mark != std::string_view::npos)
    query = hostText.substr(mark + 1);
  // No query, or no '?' at all, means the text cannot carry a passphrase.
  if (!query)
    return false;
  for (const detail::QueryItem& item : detail::queryItems(*query))
    if (item.key == detail::kPassphraseKey && !item.value.empty())
      return true;
  return false;
}

using Apply = bool (*)(HostOptions&, std::string_view value, std::string& error);

// Each template takes a HostOptions member as a template argument, so a single function of type
// Apply sets that member. These setters never fail, so the error text goes unused.
template <std::string HostOptions::*kMember>
bool setText(HostOptions& options, std::string_view value, std::string&)
{
  options.*kMember = value;
  return true;
}

// The optional is engaged even for an empty value. So --srt-stream-id "" sets an empty text, which
// differs from leaving the option out.
template <std::optional<std::string> HostOptions::*kMember>
bool setOptionalText(HostOptions& options, std::string_view value, std::string&)
{
  options.*kMember = std::string(value);
  return true;
}

// A switch ignores its value; parseArguments never passes one.
template <bool HostOptions::*kMember>
bool setSwitch(HostOptions& options, std::string_view, std::string&)
{
  options.*kMember = true;
  return true;
}

// One row per option: its name, the name of its value (none for a switch), its help line, what
// it does to the options, and whether an empty value means something (an emptied text field).
struct OptionSpec
{
  // Also the text matched by findOption, and the first word of most errors about this option.
  const char* name;
  // Null marks a switch: parseArguments then consumes no next argument and refuses "--name=value".
  const char* valueName;
  const char* help;
  Apply apply;
  // Without it, an empty value ("--x=" or "--x ''") is refused before apply runs.
  bool takesEmpty = false;
  // An alternative name looked up by findOption and shown before the long name in --help.
  const char* shortName = nullptr;
};

// Rows appear in --help in this order. Options are applied in the order given on the command line,
// so a later one overwrites an earlier one of the same name, except --param, which accumulates.
const OptionSpec kOptions[] = {
    {"--bundle", "PATH", "the plug-in bundle (default: the one built beside the host)",
     &setText<&HostOptions::bundlePath>},
    {"--input", "tone|FILE|-",
     "the audio: a 1 kHz sine at -18 dBFS (default), a WAV file (16/24/32-bit integer or 32/64-bit "
     "float, mono or stereo), or standard input: a WAV stream, else raw 32-bit float interleaved "
     "audio",
     [](HostOptions& o, std::string_view v, std::string&)
     {
       // Any value other than "tone" or "-" is a file path, so a file named tone needs a path such
       // as ./tone.
       o.input = v == "tone" ? HostOptions::Input::Tone
                 : v == "-"  ? HostOptions::Input::Stdin
                             : HostOptions::Input::File;
       // Cleared for tone and standard input, so a later --input undoes an earlier file's path.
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
       // Parses straight into blockFrames, which is left untouched when the text is refused.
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
    {"--output", "FILE|-",
     "write the plug-in's output audio as a 32-bit float WAV file, or to standard output (-)",
     &setText<&HostOptions::outputPath>},
    {"--param", "NAME=VALUE",
     "set a parameter by name before starting; VALUE is a number or one of its display texts "
     "(may be repeated)",
     [](HostOptions& o, std::string_view v, std::string& error)
     {
       // Only the first '=' splits, and the value may be empty. Example: "--param=gain=3" reaches
       // here as "gain=3", giving name "gain" and value "3". "=3" has no name and is refused.
       const size_t eq = v.find('=');
       if (eq == std::string_view::npos || eq == 0)
       {
         error = "--param needs NAME=VALUE, not \"" + std::string(v) + "\"";
         return false;
       }
       // Kept in command-line order; the session applies them in that order.
       o.params.push_back({std::string(v.substr(0, eq)), std::string(v.substr(eq + 1))});
       return true;
     }},
    {"--state", "FILE", "restore this state chunk (as --save-state writes it) before starting",
     &setText<&HostOptions::statePath>},
    {"--save-state", "FILE|-",
     "write the plug-in's state chunk to FILE, or to standard output (-), when closing",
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
    {"--srt-host", "TEXT",
     "the SRT receiver's host to call, as typed into the editor's host field: a name, an IPv4 "
     "or [IPv6] address, with or without :port, or a whole srt:// address with its query (but "
     "no passphrase)",
     [](HostOptions& o, std::string_view v, std::string& error)
     {
       // Refused here, while parsing, so the passphrase is never used from the arguments.
       if (holdsPassphrase(v))
       {
         error = kPassphraseInHostText;
         return false;
       }
       o.srtHost = std::string(v);
       return true;
     },
     true},
    {"--srt-stream-id", "TEXT",
     "the SRT stream id, as typed into the editor's field (\"\" empties it)",
     &setOptionalText<&HostOptions::srtStreamId>, true},
    {"--srt-passphrase-file", "FILE",
     "the SRT passphrase: the first line of FILE (no option takes the passphrase itself, since "
     "every user can read a process's arguments); these three apply after --state and --param",
     [](HostOptions& o, std::string_view v, std::string& error)
     {
       std::string passphrase;
       // The file is read now, so a missing or malformed passphrase fails the parse rather than
       // the run.
       if (!readPassphrase(std::string(v), passphrase, error))
       {
         error = "--srt-passphrase-file: " + error;
         return false;
       }
       // The path is kept beside the text it held.
       o.srtPassphrasePath = v;
       o.srtPassphrase = std::move(passphrase);
       return true;
     }},
    {"--status", nullptr,
     "print a line to standard error each time the NDI or SRT output's status changes",
     &setSwitch<&HostOptions::status>},
    {"--version", nullptr, "print the host's version and the plug-in's, and exit",
     &setSwitch<&HostOptions::version>},
    {"--help", nullptr, "show this text and exit", &setSwitch<&HostOptions::help>, false, "-h"},
};

// A linear scan comparing exact text; the first matching row wins.
const OptionSpec* findOption(std::string_view name)
{
  for (const OptionSpec& spec : kOptions)
    if (name == spec.name || (spec.shortName && name == spec.shortName))
      return &spec;
  return nullptr;
}

} // namespace

// Every failure of parseArguments passes through here, so each error text is made printable.
bool HostOptions::parse(int argc, const char* const* argv, std::string& error)
{
  if (parseArguments(argc, argv, error))
    return true;
  // The error may quote an argument or a file's name, which may hold any byte.
  error = printableText(error);
  return false;
}

bool HostOptions::parseArguments(int argc, const char* const* argv, std::string& error)
{
  // Only bundlePath is set before the loop. The other members keep their declared defaults.
  bundlePath = ORVANE_DEFAULT_BUNDLE;
  for (int i = 1; i < argc; ++i)
  {
    const std::string_view arg = argv[i];
    const size_t eq = arg.find('=');
    // Only arguments beginning with "--" split at '='. "-h=x" is looked up whole and is reported
    // as unknown. A value given as the next argument, as in "--param gain=3", stays whole.
    const bool inlineValue = arg.starts_with("--") && eq != std::string_view::npos;
    const std::string_view name = inlineValue ? arg.substr(0, eq) : arg;
    const OptionSpec* spec = findOption(name);
    if (!spec)
    {
      // A bare "-", or a word with no leading dash, is reported as an unexpected argument: the
      // host takes no positional arguments.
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
    if (spec->valueName && value.empty() && !spec->takesEmpty)
    {
      error = std::string(spec->name) + " needs a value (" + spec->valueName + ")";
      return false;
    }
    if (!spec->apply(*this, value, error))
      return false;
  }
  // These checks follow the loop, so options may come in any order: "--loop --input a.wav" passes.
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
  // Both writing to "-" would interleave WAV audio and state bytes on one stream.
  if (outputPath == OutputFile::kStandardOutput && saveStatePath == OutputFile::kStandardOutput)
  {
    error = "--output - and --save-state - cannot both write to standard output";
    return false;
  }
  // sameFile also catches two different spellings of one file.
  if (!outputPath.empty() && !saveStatePath.empty() &&
      OutputFile::sameFile(outputPath, saveStatePath))
  {
    error = "--output " + outputPath + " and --save-state " + saveStatePath +
            " cannot both write to one file";
    return false;
  }
  if (bundlePath.empty())
  {
    error = "--bundle needs a path";
    return false;
  }
  return true;
}

// Names start after two spaces, and help text starts at column 24 and is wrapped to 100 columns.
std::string HostOptions::usage()
{
  constexpr size_t kColumn = 24;
  constexpr size_t kWidth = 100;
  std::string text = "Usage: orvane-host [options]\n"
                     "Runs the Orvane plug-in bundle as an audio workstation would.\n\n";
  for (const OptionSpec& spec : kOptions)
  {
    std::string line = "  ";
    if (spec.shortName)
      line += std::string(spec.shortName) + ", ";
    line += spec.name;
    if (spec.valueName)
      line += std::string(" ") + spec.valueName;
    // The name needs at least one space before the help column. Example: "  --srt-passphrase-file
    // FILE" is 28 characters long, so it gets a line of its own, and its help begins on the next
    // line at column 24.
    if (line.size() + 1 > kColumn)
    {
      // A long option stands on its own line, its help below it in the column.
      text += line + "\n";
      line.clear();
    }
    // Pads to the help column, or fills an emptied line with spaces.
    line.resize(kColumn, ' ');
    std::string_view help = spec.help;
    while (!help.empty())
    {
      size_t take = help.size();
      // The room is kWidth minus the column, 76 characters. rfind finds the last space at or
      // before that position, so the text taken fits. With no space, or only one at the very
      // start, the text is cut hard at the room.
      if (line.size() + take > kWidth)
      {
        take = help.rfind(' ', kWidth - line.size());
        if (take == std::string_view::npos || take == 0)
          take = std::min(help.size(), kWidth - line.size());
      }
      text += line + std::string(help.substr(0, take)) + "\n";
      help.remove_prefix(take);
      // Spaces left at the break are dropped, so the next line starts flush at the column.
      while (help.starts_with(' '))
        help.remove_prefix(1);
      line.assign(kColumn, ' ');
    }
  }
  text += "\nSIGINT, SIGTERM or SIGHUP (a closed terminal) ends the run as its end would: the\n"
          "plug-in is closed cleanly and --output and --save-state are written; a second one ends\n"
          "the host at once. Under nohup, SIGHUP stays ignored: the host outlives its terminal.\n"
          "Exit status: 0 done; 1 the output or state file could not be written; 2 bad options,\n"
          "input file, state file, passphrase file or parameter, an output path that names no\n"
          "file, FIFO or device, or (--version) no plug-in to ask; 3 the plug-in could not be\n"
          "loaded, opened, initialized or failed to render.\n";
  return text;
}

} // namespace orvane::host
