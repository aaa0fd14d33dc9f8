/*
 * Checks the plug-in base through a three-parameter subclass that records every change,
 * editor-side change and idle call as (kind, index, source), in order. The tests cover saved state
 * that round-trips or is refused whole when short, pruning of unfilled preset slots, host changes
 * reaching the editor side at the idle tick, and edits from the editor and the delegate. A last
 * test checks which folder AppSupportPath picks from the environment.
 */
#include "platform/iplug/AppSupportPath.h"
#include "platform/iplug/IPlugAPIBase.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

using namespace iplug;

namespace
{

constexpr int kParams = 3;

Config config()
{
  Config c;
  c.nParams = kParams;
  // Two preset slots that nothing fills, which the prune test counts.
  c.nPresets = 2;
  return c;
}

class Plug : public IPlugAPIBase
{
public:
  Plug()
      : IPlugAPIBase(config())
  {
    GetParam(0)->InitBool("On", true);
    GetParam(1)->InitInt("Port", 9000, 1, 65535);
    GetParam(2)->InitDouble("Level", 0.0, -60.0, 12.0, 0.1);
  }
  void OnParamChange(int index, EParamSource source) override
  {
    events.emplace_back("change", index, source);
  }
  void OnParamChangeUI(int index, EParamSource source) override
  {
    events.emplace_back("ui", index, source);
  }
  void OnIdle() override { events.emplace_back("idle", -1, kUnknown); }

  std::vector<std::tuple<std::string, int, EParamSource>> events;
};

} // namespace

TEST(PluginBase, BareParameterStateRoundTripsAndAnnouncesEveryParameter)
{
  Plug plug;
  plug.GetParam(0)->Set(0.0);
  plug.GetParam(1)->Set(443.0);
  plug.GetParam(2)->Set(-6.5);
  IByteChunk chunk;
  ASSERT_TRUE(plug.SerializeState(chunk));
  // Parameters only, 8 bytes each: 3 × 8 = 24.
  EXPECT_EQ(chunk.Size(), kParams * 8);

  Plug other;
  EXPECT_EQ(other.UnserializeState(chunk, 0), kParams * 8);
  EXPECT_EQ(other.GetParam(0)->Value(), 0.0);
  EXPECT_EQ(other.GetParam(1)->Value(), 443.0);
  EXPECT_EQ(other.GetParam(2)->Value(), -6.5);
  // Every parameter gets its change, then its editor-side call, in index order, marked as preset
  // recall.
  const std::vector<std::tuple<std::string, int, EParamSource>> expected = {
      {"change", 0, kPresetRecall}, {"ui", 0, kPresetRecall},     {"change", 1, kPresetRecall},
      {"ui", 1, kPresetRecall},     {"change", 2, kPresetRecall}, {"ui", 2, kPresetRecall},
  };
  EXPECT_EQ(other.events, expected);
}

// A chunk too short for every value is refused whole: no parameter moves, nothing is announced.
TEST(PluginBase, ShortStateChangesNothing)
{
  Plug plug;
  plug.GetParam(1)->Set(443.0);
  IByteChunk chunk;
  plug.SerializeParams(chunk);

  // Every cut is short of the full 24 bytes; 23 is one byte short of the last value.
  for (int cut : {0, 4, 8, 16, 23})
  {
    IByteChunk shorter;
    shorter.PutBytes(chunk.GetData(), cut);
    Plug other;
    EXPECT_EQ(other.UnserializeParams(shorter, 0), -1) << cut;
    EXPECT_EQ(other.GetParam(1)->Value(), 9000.0) << cut;
    EXPECT_TRUE(other.events.empty()) << cut;
  }
  Plug other;
  // A negative start, and a start of 1 that leaves 23 bytes, are refused too.
  EXPECT_EQ(other.UnserializeParams(chunk, -8), -1);
  EXPECT_EQ(other.UnserializeParams(chunk, 1), -1);
}

TEST(PluginBase, UnfilledPresetSlotsArePruned)
{
  Plug plug;
  EXPECT_EQ(plug.NPresets(), 2);
  plug.PruneUninitializedPresets();
  EXPECT_EQ(plug.NPresets(), 0);
}

// Host changes reach OnParamChange at once and the editor side at the next idle tick, before
// OnIdle, once per parameter however often it changed.
TEST(PluginBase, IdleTickHandsHostChangesToTheEditor)
{
  Plug plug;
  // Parameter 2 changes twice and 0 once; index 7 is past the three parameters and yields nothing.
  plug.SetParameterValueFromHost(2, -3.0);
  plug.SetParameterValueFromHost(2, -4.0);
  plug.SetParameterValueFromHost(0, 0.0);
  plug.SetParameterValueFromHost(7, 1.0);
  EXPECT_EQ(plug.GetParam(2)->Value(), -4.0);
  // Drops the immediate change events so only the tick's calls are compared; the editor side sees
  // 0 before 2, by index rather than by arrival.
  plug.events.clear();
  plug.OnIdleTick();
  const std::vector<std::tuple<std::string, int, EParamSource>> expected = {
      {"ui", 0, kHost}, {"ui", 2, kHost}, {"idle", -1, kUnknown}};
  EXPECT_EQ(plug.events, expected);
  plug.events.clear();
  plug.OnIdleTick();
  // The pending set was emptied, so the second tick only calls OnIdle.
  EXPECT_EQ(plug.events.size(), 1u);
}

TEST(PluginBase, EditsFromTheEditorAndTheDelegate)
{
  Plug plug;
  // The editor's 1.0 is normalised, so the port goes to its top, 65535; the delegate's -12.0 lands
  // as a plain value.
  plug.SendParameterValueFromUI(1, 1.0);
  EXPECT_EQ(plug.GetParam(1)->Value(), 65535.0);
  plug.SendParameterValueFromDelegate(2, -12.0, false);
  EXPECT_EQ(plug.GetParam(2)->Value(), -12.0);
  // Index 9 does not exist and adds no event.
  plug.SendParameterValueFromUI(9, 1.0);
  const std::vector<std::tuple<std::string, int, EParamSource>> expected = {
      {"change", 1, kUI}, {"ui", 1, kUI}, {"change", 2, kDelegate}, {"ui", 2, kDelegate}};
  EXPECT_EQ(plug.events, expected);
}

TEST(AppSupport, UserDomainFollowsXdgThenHome)
{
  struct Case
  {
    const char* dataHome;
    const char* home;
    const char* expected;
  };
  // A relative XDG_DATA_HOME is ignored in favour of HOME; with neither set, the path is emptied,
  // not left "stale".
  const Case cases[] = {
      {"/x/data", "/home/u", "/x/data"},
      {nullptr, "/home/u", "/home/u/.local/share"},
      {"relative/data", "/home/u", "/home/u/.local/share"},
      {nullptr, nullptr, ""},
  };
  const char* savedData = std::getenv("XDG_DATA_HOME");
  const char* savedHome = std::getenv("HOME");
  // Copied because a later setenv may invalidate the pointers getenv returned.
  const std::string keepData = savedData != nullptr ? savedData : "";
  const std::string keepHome = savedHome != nullptr ? savedHome : "";
  for (const Case& c : cases)
  {
    c.dataHome != nullptr ? setenv("XDG_DATA_HOME", c.dataHome, 1) : unsetenv("XDG_DATA_HOME");
    c.home != nullptr ? setenv("HOME", c.home, 1) : unsetenv("HOME");
    WDL_String path("stale");
    AppSupportPath(path);
    EXPECT_STREQ(path.Get(), c.expected);
  }
  savedData != nullptr ? setenv("XDG_DATA_HOME", keepData.c_str(), 1) : unsetenv("XDG_DATA_HOME");
  savedHome != nullptr ? setenv("HOME", keepHome.c_str(), 1) : unsetenv("HOME");
}
