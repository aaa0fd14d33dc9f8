// The plug-in's preset glue end to end: an Orvane with an offscreen editor, its preset bar bound to
// the glue's hooks and driven like a user, and the preset files in a data folder of its own under
// the build tree.
#include "orvane/Orvane.h"
#include "orvane/plugin/Accents.h"
#include "orvane/plugin/PresetFormat.h"
#include "orvane/plugin/StateChunk.h"
#include "platform/igraphics/IGraphics.h"
#include "platform/igraphics/IGraphicsPlatform.h"
#include "platform/igraphics/ScriptedResponder.h"
#include "telmarro/controls/PresetBarControl.h"
#include "telmarro/presets/Base64.h"
#include "telmarro/presets/PresetStore.h"
#include "tests/orvane/plugin/SampleState.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace
{

using iplug::igraphics::IGraphics;
using iplug::igraphics::IMouseMod;
using iplug::igraphics::ScriptedResponder;
using telmarro::controls::PresetBarControl;
using telmarro::presets::SavedPreset;

constexpr const char* kPassphrase = "correct horse battery";
constexpr int kLevel = Orvane::kParamNdiLevel;
constexpr float kRowMiddle = 16.f;

// Records what the plug-in tells the host about its parameters.
class RecordingOrvane : public Orvane
{
public:
  RecordingOrvane()
      : Orvane(iplug::InstanceInfo{})
  {
  }
  void BeginInformHostOfParamChangeFromUI(int i) override
  {
    if (hostFails)
      hostFails();
    events.push_back("begin " + std::to_string(i));
    Orvane::BeginInformHostOfParamChangeFromUI(i);
  }
  void SendParameterValueFromUI(int i, double v) override
  {
    events.push_back("send " + std::to_string(i));
    Orvane::SendParameterValueFromUI(i, v);
  }
  void EndInformHostOfParamChangeFromUI(int i) override
  {
    events.push_back("end " + std::to_string(i));
    Orvane::EndInformHostOfParamChangeFromUI(i);
  }
  void SendParameterValueFromDelegate(int i, double v, bool normalized) override
  {
    events.push_back("delegate " + std::to_string(i));
    Orvane::SendParameterValueFromDelegate(i, v, normalized);
  }

  std::vector<std::string> events;
  // When set, runs (and may throw) as the host hears that a parameter is about to change.
  std::function<void()> hostFails;
};

std::vector<std::string> boxesOf(const ScriptedResponder& responder)
{
  std::vector<std::string> seen;
  for (const auto& box : responder.messageBoxes())
    seen.push_back(box.title + ": " + box.text);
  return seen;
}

std::string readFile(const std::filesystem::path& file)
{
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void writeFile(const std::filesystem::path& file, const std::string& content)
{
  std::filesystem::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << content;
}

std::string presetFile(const std::string& name, const std::vector<uint8_t>& state)
{
  return "Orvane preset 1\nname=" + name + "\nstate=" + telmarro::presets::toBase64(state) + "\n";
}

std::vector<uint8_t> chunkBytes(const orvane::plugin::StateChunk& state)
{
  iplug::IByteChunk chunk;
  state.write(chunk);
  return {chunk.GetData(), chunk.GetData() + chunk.Size()};
}

class OrvanePresets : public ::testing::Test
{
protected:
  OrvanePresets()
  {
    std::string pattern = std::string(ORVANE_BINARY_DIR) + "/presets-test-XXXXXX";
    if (::mkdtemp(pattern.data()))
      dataHome = pattern;
    if (const char* old = std::getenv("XDG_DATA_HOME"))
      oldDataHome = old;
    ::setenv("XDG_DATA_HOME", dataHome.c_str(), 1);
    plug = std::make_unique<RecordingOrvane>();
    folder = plug->presetDirectory();
    plug->setSrtText({"receiver.example", "stream", kPassphrase});
  }
  ~OrvanePresets() override
  {
    close();
    plug.reset();
    oldDataHome ? ::setenv("XDG_DATA_HOME", oldDataHome->c_str(), 1) : ::unsetenv("XDG_DATA_HOME");
    std::error_code ignored;
    std::filesystem::remove_all(dataHome, ignored);
  }

  // Opens the editor with the preset bar across its top.
  void open()
  {
    g = static_cast<IGraphics*>(plug->OpenWindow(nullptr));
    g->SetPlatform(&responder);
    bar = static_cast<PresetBarControl*>(g->AttachControl(new PresetBarControl(
        {0, 0, 880, 32}, {}, plug->presetHooks(), [](const iplug::igraphics::IRECT&) {})));
  }
  void close()
  {
    if (g)
      g->SetPlatform(nullptr);
    plug->CloseWindow();
    g = nullptr;
    bar = nullptr;
  }
  void tick()
  {
    plug->OnIdleTick();
    if (g)
      g->OnFrame();
  }
  void click(int region)
  {
    const auto r = bar->layout()[std::size_t(region - 1)];
    g->OnMouseDown(r.MW(), kRowMiddle, IMouseMod(true));
    g->OnMouseUp(r.MW(), kRowMiddle, IMouseMod(true));
  }
  void saveAs(const std::string& name)
  {
    click(PresetBarControl::kSaveAs);
    responder.typeText(name);
    g->OnFrame();
  }
  void setLevel(double value)
  {
    plug->SetParameterValueFromHost(kLevel, value);
    tick();
  }
  double level() const { return plug->GetParam(kLevel)->Value(); }
  std::vector<std::string> boxes() const { return boxesOf(responder); }
  // A preset written by the glue itself with the level at `value`.
  void savedWithLevel(const std::string& name, double value)
  {
    setLevel(value);
    plug->savePreset(name, false);
    tick();
  }
  std::filesystem::path file(const std::string& name) const
  {
    return folder / (name + ".cvnpreset");
  }

  std::filesystem::path dataHome;
  std::optional<std::string> oldDataHome;
  std::unique_ptr<RecordingOrvane> plug;
  std::filesystem::path folder;
  ScriptedResponder responder;
  IGraphics* g = nullptr;
  PresetBarControl* bar = nullptr;
};

TEST_F(OrvanePresets, PresetsLiveInTheDataFolder)
{
  EXPECT_EQ(folder, dataHome / "Orvane" / "Presets");
}

// "Save as" with a typed name writes the three-line file, without the passphrase in use, and
// makes the preset current with a clear mark.
TEST_F(OrvanePresets, SaveAsWritesThePresetWithoutThePassphrase)
{
  open();
  setLevel(-6.0);
  saveAs("  Evening show\t");
  tick();
  const std::string text = readFile(file("Evening show"));
  ASSERT_EQ(text.rfind("Orvane preset 1\nname=Evening show\nstate=", 0), 0u) << text;
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 3);

  SavedPreset preset;
  std::string error;
  ASSERT_TRUE(telmarro::presets::readPreset(orvane::offline::kPresetFormat, file("Evening show"),
                                            preset, error));
  const std::string state(preset.state.begin(), preset.state.end());
  EXPECT_EQ(state.find(kPassphrase), std::string::npos);
  EXPECT_NE(state.find("receiver.example"), std::string::npos);
  EXPECT_NE(state.find("Evening show"), std::string::npos);
  EXPECT_EQ(plug->presetName(), "Evening show");
  EXPECT_FALSE(plug->presetModified());
  EXPECT_TRUE(responder.messageBoxes().empty());
}

// A host text kept from a state chunk may be a whole address with a passphrase in its query. The
// preset's state keeps the address without that item; the host text in use stays as it was.
TEST_F(OrvanePresets, AKeptAddressLosesItsPassphraseInThePreset)
{
  const struct
  {
    std::string host;
    std::string saved;
  } cases[] = {
      {"srt://receiver.example:9000?passphrase=hidden-words&streamid=cam1",
       "srt://receiver.example:9000?streamid=cam1"},
      {"srt://receiver.example?streamid=cam1&PassPhrase=hidden-words",
       "srt://receiver.example?streamid=cam1"},
      {"srt://receiver.example?pass%70hrase=hidden-words", "srt://receiver.example"},
      {"receiver.example", "receiver.example"},
  };
  open();
  for (const auto& c : cases)
  {
    plug->setSrtText({c.host, "stream", kPassphrase});
    saveAs("Kept address");
    tick();
    SavedPreset preset;
    std::string error;
    ASSERT_TRUE(telmarro::presets::readPreset(orvane::offline::kPresetFormat, file("Kept address"),
                                              preset, error))
        << error;
    iplug::IByteChunk chunk;
    chunk.PutBytes(preset.state.data(), int(preset.state.size()));
    orvane::plugin::StateChunk state;
    int end = 0;
    ASSERT_EQ(orvane::plugin::StateChunk::read(chunk, 0, Orvane::kNumParams, state, end),
              orvane::plugin::StateChunk::ReadResult::Read);
    EXPECT_EQ(state.srtHost, c.saved);
    EXPECT_EQ(state.srtStreamId, "stream");
    EXPECT_EQ(state.srtPassphrase, "");
    const std::string bytes(preset.state.begin(), preset.state.end());
    EXPECT_EQ(bytes.find("hidden-words"), std::string::npos) << c.host;
    EXPECT_EQ(bytes.find(kPassphrase), std::string::npos) << c.host;
    EXPECT_EQ(plug->srtText().host, c.host);
    EXPECT_EQ(plug->srtText().passphrase, kPassphrase);
  }
  EXPECT_TRUE(responder.messageBoxes().empty());
}

// Loading from the list brings the values back, announces every parameter to the host in four
// passes, and keeps the passphrase in use.
TEST_F(OrvanePresets, LoadBringsTheValuesBackAndKeepsThePassphrase)
{
  open();
  savedWithLevel("Loud", 6.0);
  savedWithLevel("Quiet", -20.0);
  plug->setSrtText({"other.example", "other", "another passphrase"});
  plug->events.clear();

  click(PresetBarControl::kNameBox);
  responder.chooseMenuItem(0);
  tick();
  EXPECT_DOUBLE_EQ(level(), 6.0);
  EXPECT_EQ(plug->presetName(), "Loud");
  EXPECT_FALSE(plug->presetModified());
  EXPECT_EQ(plug->srtText().passphrase, "another passphrase");
  EXPECT_EQ(plug->srtText().host, "receiver.example");

  std::vector<std::string> expected;
  for (const char* pass : {"begin ", "send ", "end ", "delegate "})
  {
    for (int i = 0; i < Orvane::kNumParams; ++i)
      expected.push_back(pass + std::to_string(i));
  }
  EXPECT_EQ(plug->events, expected);
  EXPECT_EQ(responder.menus().back().items, (std::vector<std::string>{"Loud", "Quiet"}));
  EXPECT_EQ(responder.menus().back().flags, (std::vector<int>{0, 4}));
}

TEST_F(OrvanePresets, ArrowsLoadTheNeighboursAndWrap)
{
  open();
  savedWithLevel("A", -1.0);
  savedWithLevel("B", -2.0);
  savedWithLevel("C", -3.0);
  const struct
  {
    int region;
    const char* name;
    double level;
  } steps[] = {
      {PresetBarControl::kNext, "A", -1.0},
      {PresetBarControl::kNext, "B", -2.0},
      {PresetBarControl::kPrevious, "A", -1.0},
      {PresetBarControl::kPrevious, "C", -3.0},
  };
  for (const auto& s : steps)
  {
    click(s.region);
    tick();
    EXPECT_EQ(plug->presetName(), s.name);
    EXPECT_DOUBLE_EQ(level(), s.level) << s.name;
  }
}

// Saving under the current name replaces its file at once; another name whose file exists waits
// for the question on the next idle tick: No leaves files, name and mark alone, Yes replaces.
TEST_F(OrvanePresets, OverwriteQuestion)
{
  open();
  savedWithLevel("A", -6.0);
  savedWithLevel("B", -3.0);
  const std::string fileA = readFile(file("A"));

  const std::string fileB = readFile(file("B"));
  setLevel(-4.0);
  click(PresetBarControl::kSave); // the current preset B: no question
  tick();
  EXPECT_TRUE(responder.messageBoxes().empty());
  EXPECT_NE(readFile(file("B")), fileB);
  EXPECT_FALSE(plug->presetModified());

  setLevel(-5.0);
  ASSERT_TRUE(plug->presetModified());
  responder.answerMessageBox(iplug::igraphics::kNO);
  saveAs(" A ");
  EXPECT_TRUE(responder.messageBoxes().empty()); // asked on the next tick
  tick();
  ASSERT_EQ(responder.messageBoxes().size(), 1u);
  const auto& box = responder.messageBoxes()[0];
  EXPECT_EQ(box.text, "A preset named \"A\" already exists. Replace it?");
  EXPECT_EQ(box.title, "Save preset");
  EXPECT_EQ(box.type, iplug::igraphics::kMB_YESNO);
  EXPECT_EQ(readFile(file("A")), fileA);
  EXPECT_EQ(plug->presetName(), "B");
  EXPECT_TRUE(plug->presetModified());

  responder.answerMessageBox(iplug::igraphics::kYES);
  saveAs("A");
  tick();
  EXPECT_EQ(responder.messageBoxes().size(), 2u);
  EXPECT_NE(readFile(file("A")), fileA);
  EXPECT_EQ(plug->presetName(), "A");
  EXPECT_FALSE(plug->presetModified());
  plug->SetParameterValueFromHost(kLevel, 0.0);
  click(PresetBarControl::kPrevious);
  click(PresetBarControl::kNext);
  tick();
  EXPECT_DOUBLE_EQ(level(), -5.0);
}

// A state chunk of another instance, as a foreign preset file or a project carries it; its
// accent, SRT mode and codec are this page's, so loading it does not rebuild the page.
orvane::plugin::StateChunk foreignState(const std::string& name, double level)
{
  orvane::plugin::StateChunk state = orvane::plugin::test::everySettingChanged();
  state.presetName = name;
  state.accent = orvane::plugin::kDawColorAccent;
  state.editorWidth = 0;
  state.editorHeight = 0;
  state.values[Orvane::kParamSrtMode] = 0;
  state.values[Orvane::kParamSrtCodec] = 0;
  state.values[kLevel] = level;
  return state;
}

// A current name with blanks at its ends (from a foreign file or a project) is not the name of
// the preset whose file its trimmed form picks: "Save" asks before replacing that preset.
TEST_F(OrvanePresets, SaveUnderANameWithBlanksAsksBeforeReplacingAnotherPreset)
{
  open();
  savedWithLevel("x", -6.0);
  const std::string fileX = readFile(file("x"));
  writeFile(folder / "foreign.cvnpreset", presetFile(" x", chunkBytes(foreignState(" x", -1.0))));
  plug->presetHooks().load(" x");
  tick();
  ASSERT_EQ(plug->presetName(), " x");
  ASSERT_DOUBLE_EQ(level(), -1.0);

  responder.answerMessageBox(iplug::igraphics::kNO);
  click(PresetBarControl::kSave);
  tick();
  ASSERT_EQ(responder.messageBoxes().size(), 1u);
  EXPECT_EQ(responder.messageBoxes()[0].text, "A preset named \"x\" already exists. Replace it?");
  EXPECT_EQ(readFile(file("x")), fileX);
  EXPECT_EQ(plug->presetName(), " x");
}

TEST_F(OrvanePresets, BlankNamesSaveNothing)
{
  open();
  for (const char* name : {"", " ", " \t \t"})
    plug->presetHooks().save(name);
  tick();
  EXPECT_FALSE(std::filesystem::exists(folder));
  EXPECT_TRUE(responder.messageBoxes().empty());
  EXPECT_EQ(plug->presetName(), "");
}

// Two clicks on "Delete" remove the current preset's file; the name stays current.
TEST_F(OrvanePresets, DeleteRemovesTheFileAndKeepsTheName)
{
  open();
  savedWithLevel("Gone", -6.0);
  savedWithLevel("Kept", -3.0);
  click(PresetBarControl::kPrevious);
  tick();
  ASSERT_EQ(plug->presetName(), "Gone");
  click(PresetBarControl::kDelete);
  EXPECT_TRUE(std::filesystem::exists(file("Gone")));
  click(PresetBarControl::kDelete);
  EXPECT_FALSE(std::filesystem::exists(file("Gone")));
  EXPECT_TRUE(std::filesystem::exists(file("Kept")));
  EXPECT_EQ(plug->presetName(), "Gone");

  plug->removePreset({"Gone", {1}, file("Gone")});
  EXPECT_EQ(boxes(),
            std::vector<std::string>{
                "Delete preset: Could not delete the preset: could not delete Gone.cvnpreset"});
}

// Every failure of a load says why and changes nothing: not the values, the name, the mark, the
// SRT texts or the accent. A damaged state is parsed whole before anything is applied.
TEST_F(OrvanePresets, AFailedLoadChangesNothingAndSaysWhy)
{
  std::vector<uint8_t> damaged = chunkBytes(foreignState("Damaged", 12.0));
  damaged.resize(damaged.size() - 12); // cut inside the SRT texts
  const struct
  {
    const char* what;
    std::string content;
    std::string message;
  } cases[] = {
      {"damaged state", presetFile("Damaged", damaged),
       "Could not load the preset: its state is damaged."},
      {"other state", presetFile("Other", {1, 2, 3, 4, 5}),
       "Could not load the preset: it does not hold an Orvane state."},
      {"short state", presetFile("Short", {0x31, 0x56}),
       "Could not load the preset: it does not hold an Orvane state."},
      {"no preset", "RIFF\n", "Could not load the preset: not an Orvane preset: Bad.cvnpreset"},
      {"no state", "Orvane preset 1\nname=Bad\nstate=\n",
       "Could not load the preset: the preset has no readable state: Bad.cvnpreset"},
      {"too large", "Orvane preset 1\nname=Bad\nstate=" + std::string(1 << 20, 'A') + "\n",
       "Could not load the preset: the preset file is too large: Bad.cvnpreset"},
  };
  open();
  savedWithLevel("Good", -6.0);
  setLevel(-7.0);
  ASSERT_TRUE(plug->presetModified());
  const std::vector<double> values = plug->soundSnapshot();
  const int accent = plug->accentIndex();
  for (const auto& c : cases)
  {
    const std::filesystem::path bad = folder / "Bad.cvnpreset";
    writeFile(bad, c.content);
    responder = ScriptedResponder();
    plug->loadPreset({"Bad", {1}, bad});
    tick();
    EXPECT_EQ(boxes(), std::vector<std::string>{"Load preset: " + c.message}) << c.what;
    EXPECT_EQ(plug->soundSnapshot(), values) << c.what;
    EXPECT_EQ(plug->presetName(), "Good") << c.what;
    EXPECT_TRUE(plug->presetModified()) << c.what;
    EXPECT_EQ(plug->srtText().host, "receiver.example") << c.what;
    EXPECT_EQ(plug->accentIndex(), accent) << c.what;
  }
}

// With the editor closed a failure shows nothing, and a save that waits for its question is
// dropped.
TEST_F(OrvanePresets, WithTheEditorClosedFailuresAreSilentAndQuestionsCountAsNo)
{
  open();
  savedWithLevel("A", -6.0);
  savedWithLevel("B", -3.0);
  const std::string fileA = readFile(file("A"));
  saveAs("A");
  close();
  tick();
  EXPECT_EQ(readFile(file("A")), fileA);
  EXPECT_EQ(plug->presetName(), "B");
  writeFile(folder / "Bad.cvnpreset", "RIFF\n");
  plug->loadPreset({"Bad", {1}, folder / "Bad.cvnpreset"});
  plug->removePreset({"Missing", {1}, folder / "Missing.cvnpreset"});
  EXPECT_TRUE(responder.messageBoxes().empty());
}

// A failed save says why and puts the name and, on the next tick, the mark back.
TEST_F(OrvanePresets, AFailedSavePutsNameAndMarkBack)
{
  open();
  savedWithLevel("Kept", -6.0);
  setLevel(-3.0);
  ASSERT_TRUE(plug->presetModified());
  std::filesystem::remove_all(dataHome / "Orvane");
  writeFile(dataHome / "Orvane", "a file where the product folder belongs");
  saveAs("New");
  tick();
  EXPECT_EQ(boxes(), std::vector<std::string>{"Save preset: Could not save the preset: could not "
                                              "write " +
                                              file("New").native()});
  EXPECT_EQ(plug->presetName(), "Kept");
  EXPECT_TRUE(plug->presetModified());
  plug->SetParameterValueFromHost(kLevel, -6.0);
  tick();
  EXPECT_TRUE(plug->presetModified());
}

// What is thrown while a preset loads is told once, after the load's opening words, and goes no
// further than the hook; a throw without a text is dropped without a word.
TEST_F(OrvanePresets, AThrowDuringALoadIsToldOnceAndStaysInside)
{
  open();
  savedWithLevel("A", -6.0);
  savedWithLevel("B", -3.0);
  const struct
  {
    const char* what;
    std::function<void()> fail;
    std::vector<std::string> boxes;
  } cases[] = {
      {"exception with a text",
       [] { throw std::runtime_error("the host has gone"); },
       {"Load preset: Could not load the preset: the host has gone"}},
      {"anything else", [] { throw 42; }, {}},
  };
  const telmarro::controls::PresetHooks hooks = plug->presetHooks();
  for (const auto& c : cases)
  {
    responder = ScriptedResponder();
    plug->hostFails = c.fail;
    EXPECT_NO_THROW(hooks.load("A")) << c.what;
    EXPECT_EQ(boxes(), c.boxes) << c.what;
  }
}

// A platform that cannot show the first message boxes it is given.
class FailingBoxes : public ScriptedResponder
{
public:
  explicit FailingBoxes(int failures)
      : mFailures(failures)
  {
  }
  iplug::igraphics::EMsgBoxResult runMessageBox(IGraphics& g) override
  {
    if (mFailures > 0)
    {
      --mFailures;
      throw std::runtime_error("no display");
    }
    return ScriptedResponder::runMessageBox(g);
  }

private:
  int mFailures;
};

// A question that cannot be shown is a failed save, told in the next box; when no box can be
// shown at all, nothing leaves the hooks or the idle tick and the editor takes input again.
TEST_F(OrvanePresets, AMessageBoxThatCannotBeShownStaysInside)
{
  open();
  savedWithLevel("A", -6.0);
  savedWithLevel("B", -3.0);
  const std::string fileA = readFile(file("A"));
  const telmarro::controls::PresetHooks hooks = plug->presetHooks();

  FailingBoxes once(1);
  g->SetPlatform(&once);
  hooks.save("A"); // asked on the next tick
  EXPECT_NO_THROW(tick());
  EXPECT_EQ(boxesOf(once),
            std::vector<std::string>{"Save preset: Could not save the preset: no display"});
  EXPECT_EQ(readFile(file("A")), fileA);
  EXPECT_EQ(plug->presetName(), "B");

  FailingBoxes never(INT_MAX);
  g->SetPlatform(&never);
  writeFile(folder / "Bad.cvnpreset", "RIFF\n");
  EXPECT_NO_THROW(hooks.save("A"));
  EXPECT_NO_THROW(tick());
  EXPECT_NO_THROW(plug->loadPreset({"Bad", {1}, folder / "Bad.cvnpreset"}));
  EXPECT_NO_THROW(plug->removePreset({"Missing", {1}, folder / "Missing.cvnpreset"}));
  EXPECT_TRUE(never.messageBoxes().empty());
  EXPECT_EQ(readFile(file("A")), fileA);
  EXPECT_FALSE(g->OpenMessageBox());
  g->SetPlatform(&responder);
}

// When every file name the preset could take holds another preset, the save says so instead of
// replacing one of them.
TEST_F(OrvanePresets, NoFreeFileNameIsReported)
{
  open();
  const std::vector<uint8_t> state = chunkBytes(foreignState("Other", -1.0));
  writeFile(file("Name"), presetFile("Other", state));
  for (int i = 1; i <= telmarro::presets::kMaxNameSuffix; ++i)
    writeFile(file("Name-" + std::to_string(i)), presetFile("Other", state));
  saveAs("Name");
  tick();
  EXPECT_EQ(boxes(), std::vector<std::string>{
                         "Save preset: Could not save the preset: no free file name for Name"});
  EXPECT_EQ(plug->presetName(), "");
}

// After a save or load the mark is clear; it comes on once a value moves by more than
// max(|v|, 1) x 0.000001 while a preset is current, and stays on when the value returns.
TEST_F(OrvanePresets, ModifiedMarkAndItsTolerance)
{
  const struct
  {
    int param;
    double from, to;
    bool marked;
  } cases[] = {
      {kLevel, 0.5, 0.5000005, false},
      {kLevel, 0.5, 0.51, true},
      {kLevel, 10.0, 10.000009, false},
      {kLevel, 10.0, 10.000011, true},
      {Orvane::kParamSrtLatency, 2000.0, 2000.0, false},
      {Orvane::kParamSrtLatency, 2000.0, 2001.0, true},
      {Orvane::kParamSrtPort, 9000.0, 9001.0, true},
  };
  open();
  for (const auto& c : cases)
  {
    plug->SetParameterValueFromHost(c.param, c.from);
    plug->savePreset("Mark", false);
    tick();
    ASSERT_FALSE(plug->presetModified());
    plug->SetParameterValueFromHost(c.param, c.to);
    tick();
    EXPECT_EQ(plug->presetModified(), c.marked) << c.param << " " << c.from << " -> " << c.to;
    plug->SetParameterValueFromHost(c.param, c.from);
    tick();
    EXPECT_EQ(plug->presetModified(), c.marked) << c.param << " back to " << c.from;
  }

  // The mark coming on redraws the bar, which then shows "*".
  plug->savePreset("Mark", false);
  tick();
  bar->SetClean();
  plug->SetParameterValueFromHost(kLevel, -12.0);
  plug->OnIdleTick();
  EXPECT_TRUE(bar->DirtyFlag());
}

TEST_F(OrvanePresets, WithoutACurrentPresetValuesNeverSetTheMark)
{
  setLevel(-12.0);
  setLevel(3.0);
  EXPECT_FALSE(plug->presetModified());
}

// A project restores the mark it was saved with.
TEST_F(OrvanePresets, AStateRestoreCarriesTheMark)
{
  for (const bool mark : {true, false})
  {
    orvane::plugin::StateChunk state = foreignState("Live", -2.0);
    state.modified = mark;
    iplug::IByteChunk chunk;
    state.write(chunk);
    ASSERT_GT(plug->UnserializeState(chunk, 0), 0);
    tick();
    EXPECT_EQ(plug->presetName(), "Live");
    EXPECT_EQ(plug->presetModified(), mark);
    setLevel(-2.5);
    EXPECT_TRUE(plug->presetModified());
  }
}

// A preset saved with the editor at another size brings that size back on load; a difference of
// at most 0.01 in scale leaves the window alone.
TEST_F(OrvanePresets, LoadResizesTheOpenEditor)
{
  open();
  plug->applyEditorScale(1.5f);
  savedWithLevel("Large", -1.0);
  plug->applyEditorScale(1.f);
  plug->presetHooks().load("Large");
  EXPECT_FLOAT_EQ(g->GetDrawScale(), 1.5f);

  plug->applyEditorScale(1.495f);
  const size_t resizes = responder.windowSizes().size();
  plug->presetHooks().load("Large");
  EXPECT_EQ(responder.windowSizes().size(), resizes);
}

// A preset brings back the size it was saved at to the point, as often as it is loaded: a size
// whose height is not the width's scale of the page (a host's resize gave it) does not come back
// a point shorter.
TEST_F(OrvanePresets, LoadBringsBackTheSavedSizeItself)
{
  open();
  plug->OnParentWindowResize(1000, 700);
  ASSERT_EQ(g->WindowWidth(), 1000);
  ASSERT_EQ(g->WindowHeight(), 639);
  // Each round loads the preset the round before saved from the size the load brought back.
  std::string name = "Host size 0";
  savedWithLevel(name, -1.0);
  for (int round = 1; round <= 5; ++round)
  {
    plug->applyEditorScale(1.f);
    plug->presetHooks().load(name);
    EXPECT_EQ(g->WindowWidth(), 1000) << "round " << round;
    EXPECT_EQ(g->WindowHeight(), 639) << "round " << round;
    name = "Host size " + std::to_string(round);
    savedWithLevel(name, -1.0);
  }
}

// A platform whose message boxes do the host's work while they wait: a state save and an audio
// block on other threads must not wait for the user's answer.
class BusyWhileAsking : public iplug::igraphics::ScriptedResponder
{
public:
  explicit BusyWhileAsking(Orvane& plug)
      : mPlug(plug)
  {
  }
  iplug::igraphics::EMsgBoxResult runMessageBox(IGraphics& g) override
  {
    std::thread host(
        [this]
        {
          iplug::IByteChunk chunk;
          stateSaved = mPlug.SerializeState(chunk);
          iplug::sample in[2][kFrames] = {};
          iplug::sample out[2][kFrames] = {};
          iplug::sample* inputs[] = {in[0], in[1]};
          iplug::sample* outputs[] = {out[0], out[1]};
          mPlug.ProcessBlock(inputs, outputs, kFrames);
        });
    host.join();
    return ScriptedResponder::runMessageBox(g);
  }
  bool stateSaved = false;

private:
  static constexpr int kFrames = 64;
  Orvane& mPlug;
};

TEST_F(OrvanePresets, MessageBoxesHoldNothingTheHostsThreadsWaitFor)
{
  open();
  BusyWhileAsking busy(*plug);
  g->SetPlatform(&busy);
  savedWithLevel("A", -6.0);
  savedWithLevel("B", -3.0);
  busy.answerMessageBox(iplug::igraphics::kYES);
  plug->presetHooks().save("A"); // the question
  tick();
  EXPECT_TRUE(busy.stateSaved);
  busy.stateSaved = false;
  writeFile(folder / "Bad.cvnpreset", "RIFF\n");
  plug->loadPreset({"Bad", {1}, folder / "Bad.cvnpreset"}); // a failure told
  EXPECT_TRUE(busy.stateSaved);
  EXPECT_EQ(busy.messageBoxes().size(), 2u);
  g->SetPlatform(&responder);
}

} // namespace
