/*
 * Checks HostOptions::parse against argument lists built as a real argv would be. Each case checks
 * where a value lands, which defaults hold when nothing is given, and that every refusal is one
 * line holding an expected fragment. It also checks that an output and a state naming one file are
 * refused, that passphrase files are read by their first line within byte limits, and that a
 * passphrase inside the SRT host text is refused without being echoed. Every case parses into a
 * fresh HostOptions, so no case sees fields set by another.
 */
#include "host/HostOptions.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace orvane::host
{
namespace
{

// Puts a program name in front so that args[0] is read as the first option, as main's argv would
// be; the pointers borrow args' strings, which live for the whole call.
bool parse(const std::vector<std::string>& args, HostOptions& options, std::string& error)
{
  std::vector<const char*> argv = {"orvane-host"};
  for (const std::string& arg : args)
    argv.push_back(arg.c_str());
  // The count includes the program name: {"--rate", "44100"} gives argc 3.
  return options.parse(int(argv.size()), argv.data(), error);
}

// Mixes both spellings, "--opt value" and "--opt=value", and a value that starts with '-' ("-6"),
// which must be kept as a value rather than read as an option.
TEST(HostOptionsTest, ReadsEveryOption)
{
  HostOptions o;
  std::string error;
  ASSERT_TRUE(parse({"--bundle",
                     "/b/Orvane.component",
                     "--input",
                     "in.wav",
                     "--rate",
                     "44100",
                     "--channels=1",
                     "--block",
                     "64",
                     "--duration",
                     "2.5",
                     "--loop",
                     "--output",
                     "out.wav",
                     "--param",
                     "SRT mode=Listener",
                     "--param=NDI level=-6",
                     "--state",
                     "a.state",
                     "--save-state",
                     "b.state",
                     "--offline"},
                    o, error))
      << error;
  EXPECT_EQ(o.bundlePath, "/b/Orvane.component");
  EXPECT_EQ(o.input, HostOptions::Input::File);
  EXPECT_EQ(o.inputPath, "in.wav");
  EXPECT_EQ(o.sampleRate, 44100u);
  EXPECT_EQ(o.channels, 1u);
  EXPECT_EQ(o.blockFrames, 64u);
  EXPECT_EQ(o.durationSeconds, 2.5);
  EXPECT_TRUE(o.loop);
  EXPECT_EQ(o.outputPath, "out.wav");
  // Params keep their order on the command line, and a space inside a name such as "SRT mode" is
  // part of the name.
  ASSERT_EQ(o.params.size(), 2u);
  EXPECT_EQ(o.params[0].name, "SRT mode");
  EXPECT_EQ(o.params[0].value, "Listener");
  EXPECT_EQ(o.params[1].name, "NDI level");
  EXPECT_EQ(o.params[1].value, "-6");
  EXPECT_EQ(o.statePath, "a.state");
  EXPECT_EQ(o.saveStatePath, "b.state");
  EXPECT_TRUE(o.offline);
  // listParams was not given, so it must stay off even when every other option is set.
  EXPECT_FALSE(o.listParams);
}

// With no arguments, rate, channels and duration stay unset (tested as false), so the run can take
// them from the input; the block size falls back to a named default.
TEST(HostOptionsTest, DefaultsPlayTheToneAtTheFilesOwnFormat)
{
  HostOptions o;
  std::string error;
  ASSERT_TRUE(parse({}, o, error)) << error;
  EXPECT_EQ(o.input, HostOptions::Input::Tone);
  EXPECT_FALSE(o.sampleRate);
  EXPECT_FALSE(o.channels);
  EXPECT_EQ(o.blockFrames, HostOptions::kDefaultBlockFrames);
  EXPECT_FALSE(o.durationSeconds);
  EXPECT_FALSE(o.bundlePath.empty());

  HostOptions s;
  // "-" selects standard input, where any other text would name a file.
  ASSERT_TRUE(parse({"--input", "-", "--list-params"}, s, error)) << error;
  EXPECT_EQ(s.input, HostOptions::Input::Stdin);
  EXPECT_TRUE(s.listParams);
}

// message is a fragment looked for anywhere in the error, so a case may check only the start of a
// longer line.
struct BadCase
{
  std::vector<std::string> args;
  const char* message;
};

// Every mistake on the command line is one line that names what is wrong, before anything is
// loaded; main turns it into "orvane-host: <line>" and exit status 2.
const BadCase kBadCases[] = {
    {{"--frobnicate"}, "unknown option --frobnicate"},
    {{"-x"}, "unknown option -x"},
    {{"input.wav"}, "unexpected argument \"input.wav\""},
    {{"-"}, "unexpected argument \"-\""},
    {{"--rate"}, "--rate needs a value (HZ)"},
    {{"--rate", "fast"}, "--rate needs a whole number from 8000 to 384000, not \"fast\""},
    {{"--rate", "44100.5"}, "--rate needs a whole number"},
    {{"--rate", "-48000"}, "--rate needs a whole number"},
    {{"--rate", "1000000"}, "--rate needs a whole number"},
    {{"--rate="}, "--rate needs a value"},
    {{"--channels", "3"}, "--channels needs a whole number from 1 to 2, not \"3\""},
    {{"--channels", "0"}, "--channels needs a whole number from 1 to 2"},
    {{"--block", "0"}, "--block needs a whole number from 1 to 16384, not \"0\""},
    {{"--block", "99999"}, "--block needs a whole number"},
    {{"--block", "512x"}, "--block needs a whole number"},
    {{"--duration", "0"}, "--duration needs a positive number of seconds (at most 1e9), not \"0\""},
    {{"--duration", "-1"}, "--duration needs a positive number"},
    {{"--duration", "nan"}, "--duration needs a positive number"},
    {{"--duration", "inf"}, "--duration needs a positive number"},
    {{"--duration", "10s"}, "--duration needs a positive number"},
    {{"--duration", "1e300"}, "--duration needs a positive number"},
    {{"--param", "SRT"}, "--param needs NAME=VALUE, not \"SRT\""},
    {{"--param", "=on"}, "--param needs NAME=VALUE"},
    {{"--param"}, "--param needs a value (NAME=VALUE)"},
    {{"--output"}, "--output needs a value (FILE|-)"},
    {{"--output", "-", "--save-state", "-"},
     "--output - and --save-state - cannot both write to standard output"},
    // Two names of one file, which would get the audio and the state on top of each other: one
    // that is there (this file), a new one in a folder that is there, or one in no folder yet.
    {{"--output", ORVANE_TEST_DIR "/HostOptionsTest.cpp", "--save-state",
      ORVANE_TEST_DIR "/./HostOptionsTest.cpp"},
     "--output " ORVANE_TEST_DIR "/HostOptionsTest.cpp and --save-state " ORVANE_TEST_DIR
     "/./HostOptionsTest.cpp cannot both write to one file"},
    {{"--output", ORVANE_TEST_DIR "/new.wav", "--save-state", ORVANE_TEST_DIR "/../host/new.wav"},
     "cannot both write to one file"},
    {{"--output", "/nonexistent/out.wav", "--save-state", "/nonexistent/out.wav"},
     "cannot both write to one file"},
    {{"--input", ""}, "--input needs a value"},
    {{"--loop"}, "--loop needs --input FILE"},
    {{"--loop", "--input", "-"}, "--loop needs --input FILE"},
    {{"--offline=yes"}, "--offline takes no value"},
    {{"--bundle", ""}, "--bundle needs a value"},
    {{"--srt-host"}, "--srt-host needs a value (TEXT)"},
    {{"--srt-stream-id"}, "--srt-stream-id needs a value (TEXT)"},
    {{"--srt-passphrase-file"}, "--srt-passphrase-file needs a value (FILE)"},
    {{"--srt-passphrase-file", ""}, "--srt-passphrase-file needs a value (FILE)"},
    {{"--srt-passphrase-file", "/nonexistent/pass"},
     "--srt-passphrase-file: cannot open /nonexistent/pass: No such file or directory"},
    {{"--status=yes"}, "--status takes no value"},
    // An argument's bytes are shown escaped, so that none reaches the terminal as it stands.
    {{"na\x1b[2Jme.wav"}, "unexpected argument \"na\\x1b[2Jme.wav\" (see --help)"},
    {{"--rate", "4\x07"}, "not \"4\\x07\""},
    {{"--srt-passphrase-file", "/nonexistent/\x1b]0;x"},
     "cannot open /nonexistent/\\x1b]0;x: No such file or directory"},
};

// Each case must fail, hold its fragment and contain no newline; the trace prints the arguments so
// a failing case is named in the output.
TEST(HostOptionsTest, RefusesBadOptionsWithOneLine)
{
  for (const BadCase& c : kBadCases)
  {
    SCOPED_TRACE(testing::PrintToString(c.args));
    HostOptions o;
    std::string error;
    EXPECT_FALSE(parse(c.args, o, error));
    EXPECT_NE(error.find(c.message), std::string::npos) << error;
    EXPECT_EQ(error.find('\n'), std::string::npos);
  }
}

// Targets that are not one file are both taken: two files of one folder, or a device that takes
// each write as it comes.
TEST(HostOptionsTest, TakesAnOutputAndAStateThatAreNotOneFile)
{
  // Pairs that must pass: one device twice, two new names in one folder, an existing file beside a
  // new one, and a relative name against an absolute one in another folder.
  for (const auto& [output, state] : std::vector<std::pair<std::string, std::string>>{
           {"/dev/null", "/dev/null"},
           {ORVANE_TEST_DIR "/new.wav", ORVANE_TEST_DIR "/new.state"},
           {ORVANE_TEST_DIR "/HostOptionsTest.cpp", ORVANE_TEST_DIR "/new.state"},
           {"out.wav", "/nonexistent/out.wav"}})
  {
    SCOPED_TRACE(output + " " + state);
    HostOptions o;
    std::string error;
    EXPECT_TRUE(parse({"--output", output, "--save-state", state}, o, error)) << error;
  }
}

// A folder of small passphrase files, removed afterwards.
class PassphraseFileTest : public testing::Test
{
protected:
  // mkdtemp replaces the X's in place, so the pattern must be a writable array rather than a
  // string literal.
  void SetUp() override
  {
    char pattern[] = "/tmp/host-options-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir = pattern;
  }
  // Removes the folder with every file and FIFO a case made in it.
  void TearDown() override { std::filesystem::remove_all(dir); }

  // Binary mode keeps "\r\n" and NUL bytes exactly as given; a second call with the same name
  // overwrites the file, which lets the cases below reuse "pass".
  std::string file(const std::string& name, const std::string& content)
  {
    const std::string path = (dir / name).string();
    std::ofstream(path, std::ios::binary) << content;
    return path;
  }

  std::filesystem::path dir;
};

// The line end, "\n" or "\r\n", is dropped, but spaces, '%' and a lone '\r' inside the line are
// kept, and a file with no line end at all is still read.
TEST_F(PassphraseFileTest, TakesTheFirstLineWithoutItsLineEnd)
{
  const struct
  {
    std::string content;
    std::string passphrase;
  } cases[] = {
      {"correct horse battery\n", "correct horse battery"},
      // The limits are in bytes: 10 and 79 pass, and so do four characters of three bytes each.
      {"0123456789\n", "0123456789"},
      {std::string(79, 'x'), std::string(79, 'x')},
      {"\u20ac\u20ac\u20ac\u20ac\n", "\u20ac\u20ac\u20ac\u20ac"},
      {"correct horse battery\r\nsecond line\n", "correct horse battery"},
      {"no line end at all", "no line end at all"},
      {" spaces and 100% kept \n", " spaces and 100% kept "},
      {"inner\rreturn\n", "inner\rreturn"},
  };
  for (const auto& c : cases)
  {
    SCOPED_TRACE(c.content);
    HostOptions o;
    std::string error;
    // The same path is rewritten for every case, so each parse reads only that case's content.
    ASSERT_TRUE(parse({"--srt-passphrase-file", file("pass", c.content)}, o, error)) << error;
    EXPECT_EQ(o.srtPassphrase, c.passphrase);
    // The path is kept as given beside the passphrase read from it.
    EXPECT_EQ(o.srtPassphrasePath, (dir / "pass").string());
  }
}

// Every refusal must begin with the option's name, name the cause, stay on one line and leave
// srtPassphrase unset.
TEST_F(PassphraseFileTest, RefusesWhatHoldsNoPassphrase)
{
  // No writer ever opens this FIFO, so it tests that the file's kind is refused before anything
  // waits on it.
  const std::string fifo = (dir / "fifo").string();
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const struct
  {
    std::string path;
    std::string message;
  } cases[] = {
      {file("empty", ""), " is empty"},
      {file("blank", "\nsecret on the second line\n"), " holds no passphrase on its first line"},
      {file("crlf", "\r\n"), " holds no passphrase on its first line"},
      {file("huge", std::string(100000, 'x')),
       "huge: The passphrase must be 10 to 79 characters long."},
      // SRT takes 10 to 79 bytes, and the plug-in refuses any other length in these words.
      {file("nine", "123456789\n"), "nine: The passphrase must be 10 to 79 characters long."},
      {file("eighty", std::string(80, 'x') + "\n"),
       "eighty: The passphrase must be 10 to 79 characters long."},
      // A NUL would end the passphrase in a saved state, which would then hold another one.
      {file("nul", std::string("correct\0horse battery\n", 22)),
       "the first line of " + (dir / "nul").string() +
           " holds a NUL byte, which a passphrase cannot hold"},
      {dir.string(), ": Is a directory"},
      // A FIFO without a writer would block the host in open().
      {fifo, ": not a regular file"},
      {(dir / "missing").string(), "cannot open "},
  };
  for (const auto& c : cases)
  {
    SCOPED_TRACE(c.path);
    HostOptions o;
    std::string error;
    EXPECT_FALSE(parse({"--srt-passphrase-file", c.path}, o, error));
    EXPECT_EQ(error.find("--srt-passphrase-file: "), 0u) << error;
    EXPECT_NE(error.find(c.message), std::string::npos) << error;
    EXPECT_EQ(error.find('\n'), std::string::npos);
    EXPECT_FALSE(o.srtPassphrase);
  }
}

// The host and stream-id texts are stored verbatim, brackets, query and "#!::" included, and
// --status takes no value.
TEST(HostOptionsTest, ReadsTheSrtTextsAndStatus)
{
  HostOptions o;
  std::string error;
  ASSERT_TRUE(parse({"--srt-host", "srt://[2001:db8::1]:9001?latency=120000", "--srt-stream-id",
                     "#!::r=live,m=publish", "--status"},
                    o, error))
      << error;
  EXPECT_EQ(o.srtHost, "srt://[2001:db8::1]:9001?latency=120000");
  EXPECT_EQ(o.srtStreamId, "#!::r=live,m=publish");
  EXPECT_FALSE(o.srtPassphrase);
  EXPECT_TRUE(o.status);

  HostOptions none;
  ASSERT_TRUE(parse({}, none, error)) << error;
  // Without the options, every SRT field and status stay unset, which differs from being set to an
  // empty text.
  EXPECT_FALSE(none.srtHost || none.srtStreamId || none.srtPassphrase || none.status);

  // An empty text empties its field, as an emptied field of the editor does.
  HostOptions emptied;
  // An empty text is accepted here and stored as set-but-empty, unlike --input and --bundle, which
  // refuse an empty value.
  ASSERT_TRUE(parse({"--srt-host", "", "--srt-stream-id="}, emptied, error)) << error;
  EXPECT_EQ(emptied.srtHost, "");
  EXPECT_EQ(emptied.srtStreamId, "");
}

// A passphrase in the host text would stand in the host's arguments, where every user reads it:
// refused in every spelling the host field takes, and named the way to give it instead. An empty
// one, which reveals nothing, still empties the field's passphrase as typed.
TEST(HostOptionsTest, RefusesAPassphraseInTheSrtHost)
{
  // Refused spellings include surrounding spaces, mixed case in the scheme and key, a key with a
  // percent-escaped letter, no scheme at all, a value holding '=', and a repeated key whose later
  // copy is empty.
  for (const char* host :
       {"srt://127.0.0.1:9000?passphrase=ArgvSecret123", "srt://127.0.0.1:9000?passphrase=short",
        "  SRT://h?latency=120&PassPhrase=ArgvSecret123  ",
        "srt://h/path?streamid=a&%70assphrase=ArgvSecret123", "srt://h?pass%70hrase=ArgvSecret123",
        "srt://[::1]:9000?passphrase=%41rgvSecret123&passphrase=", "Srt://h?passphrase=a=b=c",
        "h:9000?passphrase=ArgvSecret123", "127.0.0.1?latency=120&passphrase=ArgvSecret123"})
  {
    SCOPED_TRACE(host);
    HostOptions o;
    std::string error;
    EXPECT_FALSE(parse({"--srt-host", host}, o, error));
    EXPECT_NE(error.find("--srt-host holds a passphrase"), std::string::npos) << error;
    EXPECT_NE(error.find("--srt-passphrase-file"), std::string::npos) << error;
    // The secret itself must not appear in the error, which names the passphrase-file option as
    // the alternative.
    EXPECT_EQ(error.find("ArgvSecret123"), std::string::npos) << "the error repeats it";
  }
  // An empty passphrase or no passphrase key: the text is taken as typed.
  for (const char* host :
       {"srt://h?passphrase=", "h:9000?passphrase=", "srt://h?passphrase",
        "srt://h?streamid=passphrase=x", "srt://h?passphrase%3D=x", "passphrase"})
  {
    SCOPED_TRACE(host);
    HostOptions o;
    std::string error;
    EXPECT_TRUE(parse({"--srt-host", host}, o, error)) << error;
    // Accepted host texts are stored unchanged, with nothing trimmed or decoded.
    EXPECT_EQ(o.srtHost, host);
  }
}

// -h and --help set the same flag; --version sets its own flag without help, and parsing succeeds
// so the caller can print and stop.
TEST(HostOptionsTest, HelpListsEveryOptionAndTheExitStatuses)
{
  HostOptions o;
  std::string error;
  ASSERT_TRUE(parse({"--help"}, o, error));
  EXPECT_TRUE(o.help);
  HostOptions shortHelp;
  ASSERT_TRUE(parse({"-h"}, shortHelp, error)) << error;
  EXPECT_TRUE(shortHelp.help);
  HostOptions version;
  ASSERT_TRUE(parse({"--version"}, version, error)) << error;
  EXPECT_TRUE(version.version && !version.help);
  // The usage text must name each option with its value placeholder, the signals that stop a run,
  // the nohup note and the exit statuses.
  const std::string usage = HostOptions::usage();
  for (const char* option : {"--bundle PATH",
                             "--input tone|FILE|-",
                             "--rate HZ",
                             "--channels 1|2",
                             "--block N",
                             "--duration S",
                             "--loop",
                             "--output FILE|-",
                             "--param NAME=VALUE",
                             "--state FILE",
                             "--save-state FILE|-",
                             "--offline",
                             "--list-params",
                             "--srt-host TEXT",
                             "--srt-stream-id TEXT",
                             "--srt-passphrase-file FILE",
                             "--status",
                             "--version",
                             "-h, --help",
                             "SIGINT, SIGTERM or SIGHUP",
                             "Under nohup, SIGHUP stays ignored",
                             "Exit status"})
    EXPECT_NE(usage.find(option), std::string::npos) << option;
}

} // namespace
} // namespace orvane::host
