#include "host/HostOptions.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace orvane::host
{
namespace
{

bool parse(const std::vector<std::string>& args, HostOptions& options, std::string& error)
{
  std::vector<const char*> argv = {"orvane-host"};
  for (const std::string& arg : args)
    argv.push_back(arg.c_str());
  return options.parse(int(argv.size()), argv.data(), error);
}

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
  ASSERT_EQ(o.params.size(), 2u);
  EXPECT_EQ(o.params[0].name, "SRT mode");
  EXPECT_EQ(o.params[0].value, "Listener");
  EXPECT_EQ(o.params[1].name, "NDI level");
  EXPECT_EQ(o.params[1].value, "-6");
  EXPECT_EQ(o.statePath, "a.state");
  EXPECT_EQ(o.saveStatePath, "b.state");
  EXPECT_TRUE(o.offline);
  EXPECT_FALSE(o.listParams);
}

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
  ASSERT_TRUE(parse({"--input", "-", "--list-params"}, s, error)) << error;
  EXPECT_EQ(s.input, HostOptions::Input::Stdin);
  EXPECT_TRUE(s.listParams);
}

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
    {{"--output"}, "--output needs a value (FILE)"},
    {{"--input", ""}, "--input needs a value"},
    {{"--loop"}, "--loop needs --input FILE"},
    {{"--loop", "--input", "-"}, "--loop needs --input FILE"},
    {{"--offline=yes"}, "--offline takes no value"},
    {{"--bundle", ""}, "--bundle needs a value"},
};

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

TEST(HostOptionsTest, HelpListsEveryOptionAndTheExitStatuses)
{
  HostOptions o;
  std::string error;
  ASSERT_TRUE(parse({"--help"}, o, error));
  EXPECT_TRUE(o.help);
  const std::string usage = HostOptions::usage();
  for (const char* option :
       {"--bundle PATH", "--input tone|FILE|-", "--rate HZ", "--channels 1|2", "--block N",
        "--duration S", "--loop", "--output FILE", "--param NAME=VALUE", "--state FILE",
        "--save-state FILE", "--offline", "--list-params", "--help", "Exit status"})
    EXPECT_NE(usage.find(option), std::string::npos) << option;
}

} // namespace
} // namespace orvane::host
