// The SRT column's field bindings on a real plug-in instance whose host side records every
// notification: what each field shows, what it stores, and which gestures reach the host.
#include "orvane/Orvane.h"
#include "orvane/panel/HoldButtonControl.h"
#include "orvane/panel/TextFieldControl.h"
#include "platform/igraphics/IGraphics.h"
#include "platform/igraphics/ScriptedResponder.h"
#include "platform/iplug/IParam.h"
#include "tests/orvane/editor/RecordedOrvane.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

namespace
{

using Field = Orvane::SrtField;
using iplug::igraphics::IGraphics;
using iplug::igraphics::IMouseMod;
using iplug::igraphics::IRECT;
using iplug::igraphics::IText;

using orvane::test::RecordedOrvane;

std::vector<std::string> gesture(int idx, int value)
{
  return {"begin " + std::to_string(idx),
          "send " + std::to_string(idx) + " " + std::to_string(value),
          "end " + std::to_string(idx)};
}

std::string bullets(int n)
{
  std::string b;
  for (int i = 0; i < n; ++i)
    b += "\xE2\x80\xA2";
  return b;
}

class OrvaneFields : public ::testing::Test
{
protected:
  void SetUp() override { setTexts("old-host", "old-id", "old-passphrase"); }

  void setTexts(const std::string& host, const std::string& id, const std::string& pass)
  {
    Orvane::SrtText t;
    t.host = host;
    t.streamId = id;
    t.passphrase = pass;
    plug.setSrtText(t);
  }
  int port() const { return plug.GetParam(Orvane::kParamSrtPort)->Int(); }
  int latency() const { return int(std::lround(plug.GetParam(Orvane::kParamSrtLatency)->Value())); }

  RecordedOrvane plug;
};

// The host field takes apart every form of SRT address. The texts are stored first; a port and a
// latency each reach the host as one gesture of their own. Parts the text does not carry leave
// their field as it was; a present but empty query value empties it.
TEST_F(OrvaneFields, HostFieldTakesEveryAddressFormApart)
{
  struct Case
  {
    const char* entered;
    std::string host;
    std::optional<int> port;
    std::optional<int> latency;
    std::string streamId;
    std::string passphrase;
  };
  const Case cases[] = {
      {"receiver.local", "receiver.local", {}, {}, "old-id", "old-passphrase"},
      {"  192.0.2.5:9001\t", "192.0.2.5", 9001, {}, "old-id", "old-passphrase"},
      {"[2001:db8::7]:6000", "2001:db8::7", 6000, {}, "old-id", "old-passphrase"},
      {"[2001:db8::7]", "2001:db8::7", {}, {}, "old-id", "old-passphrase"},
      {"2001:db8::7", "2001:db8::7", {}, {}, "old-id", "old-passphrase"},
      {"srt://rx.example:9000?streamid=live%2Fa&passphrase=abcdefghijk&latency=120", "rx.example",
       9000, 120, "live/a", "abcdefghijk"},
      {"SRT://[::1]:7001/path?StreamID=x", "::1", 7001, {}, "x", "old-passphrase"},
      {"srt://h?streamid=&passphrase=", "h", {}, {}, "", ""},
      {"srt://h?latency=5", "h", {}, 20, "old-id", "old-passphrase"},
      {"srt://h?latency=9000000", "h", {}, 8000, "old-id", "old-passphrase"},
      {"srt://h?latency=250000", "h", {}, 250, "old-id", "old-passphrase"},
      {"h:0", "h", {}, {}, "old-id", "old-passphrase"},
      {"h:70000", "h", {}, {}, "old-id", "old-passphrase"},
      {"h:9000?latency=120", "h", {}, {}, "old-id", "old-passphrase"},
      {"%41lpha", "Alpha", {}, {}, "old-id", "old-passphrase"},
      {"", "", {}, {}, "old-id", "old-passphrase"},
  };
  for (const Case& c : cases)
  {
    SetUp();
    plug.host.clear();
    const int portBefore = port();
    const int latencyBefore = latency();
    plug.setSrtFieldText(Field::Host, c.entered);
    const Orvane::SrtText t = plug.srtText();
    EXPECT_EQ(t.host, c.host) << c.entered;
    EXPECT_EQ(t.streamId, c.streamId) << c.entered;
    EXPECT_EQ(t.passphrase, c.passphrase) << c.entered;
    EXPECT_EQ(plug.srtFieldText(Field::Host), c.host) << c.entered;
    std::vector<std::string> expected;
    if (c.port)
      expected = gesture(Orvane::kParamSrtPort, *c.port);
    if (c.latency)
    {
      const auto l = gesture(Orvane::kParamSrtLatency, *c.latency);
      expected.insert(expected.end(), l.begin(), l.end());
    }
    EXPECT_EQ(plug.host, expected) << c.entered;
    EXPECT_EQ(port(), c.port.value_or(portBefore)) << c.entered;
    EXPECT_EQ(latency(), c.latency.value_or(latencyBefore)) << c.entered;
  }
}

// Stream id and passphrase store exactly what was typed; nothing reaches the host.
TEST_F(OrvaneFields, StreamIdAndPassphraseStoreTheTextAsTyped)
{
  const std::string typed[] = {" spaced id ", "100%25 live", "srt://x:1?latency=30", "",
                               "\xC3\xA9"};
  for (const std::string& text : typed)
  {
    plug.setSrtFieldText(Field::StreamId, text);
    plug.setSrtFieldText(Field::Passphrase, text + "!");
    EXPECT_EQ(plug.srtText().streamId, text);
    EXPECT_EQ(plug.srtText().passphrase, text + "!");
    EXPECT_EQ(plug.srtFieldText(Field::StreamId), text);
    EXPECT_EQ(plug.srtFieldText(Field::Passphrase), text + "!");
    EXPECT_EQ(plug.srtText().host, "old-host");
  }
  EXPECT_TRUE(plug.host.empty());
}

// The port and latency fields refuse what is not a number and clamp what is; each value sent is
// one gesture.
TEST_F(OrvaneFields, NumericFieldsTakeNumbersOnly)
{
  struct Case
  {
    int param;
    const char* typed;
    std::optional<int> sent;
  };
  const Case cases[] = {
      {Orvane::kParamSrtPort, "9001", 9001},
      {Orvane::kParamSrtPort, "0", 1},
      {Orvane::kParamSrtPort, "70000", 65535},
      {Orvane::kParamSrtPort, "abc", {}},
      {Orvane::kParamSrtPort, "", {}},
      {Orvane::kParamSrtPort, " - ", {}},
      {Orvane::kParamSrtPort, "6000.6", 6001},
      {Orvane::kParamSrtLatency, "250 ms", 250},
      {Orvane::kParamSrtLatency, "ms", {}},
      {Orvane::kParamSrtLatency, "5", 20},
      {Orvane::kParamSrtLatency, "12e3", 20},
      {Orvane::kParamSrtLatency, "99999", 8000},
      {Orvane::kParamSrtLatency, "1,000", 20},
      {Orvane::kParamSrtLatency,
       "\xE2\x88\x92"
       "5",
       20},
  };
  for (const Case& c : cases)
  {
    plug.host.clear();
    plug.sendParamValueFromUI(c.param, plug.GetParam(c.param)->GetDefault());
    plug.host.clear();
    const std::string before = plug.paramFieldText(c.param);
    EXPECT_EQ(plug.setParamFieldText(c.param, c.typed), c.sent.has_value()) << c.typed;
    if (c.sent)
    {
      EXPECT_EQ(plug.host, gesture(c.param, *c.sent)) << c.typed;
      EXPECT_EQ(plug.paramFieldText(c.param), std::to_string(*c.sent)) << c.typed;
    }
    else
    {
      EXPECT_TRUE(plug.host.empty()) << c.typed;
      EXPECT_EQ(plug.paramFieldText(c.param), before) << c.typed;
    }
  }
  EXPECT_EQ(plug.paramFieldText(-1), "");
  EXPECT_FALSE(plug.setParamFieldText(Orvane::kNumParams, "5"));
}

// A host text kept from a state chunk may be a whole address with a passphrase in its query: the
// field shows bullets in its place, and an entry that leaves the bullets keeps that passphrase.
TEST_F(OrvaneFields, APassphraseInAKeptHostAddressNeverShows)
{
  struct Case
  {
    std::string stored;
    std::string shown;
  };
  const Case cases[] = {
      {"srt://h:9000?passphrase=topsecret99&streamid=a",
       "srt://h:9000?passphrase=\xE2\x80\xA2\xE2\x80\xA2\xE2\x80\xA2&streamid=a"},
      {"srt://h?streamid=a&PassPhrase=topsecret99",
       "srt://h?streamid=a&PassPhrase=\xE2\x80\xA2\xE2\x80\xA2\xE2\x80\xA2"},
      {"srt://h?pass%70hrase=topsecret99",
       "srt://h?pass%70hrase=\xE2\x80\xA2\xE2\x80\xA2\xE2\x80\xA2"},
      {"srt://h?passphrase=", "srt://h?passphrase="},
      {"plain-host", "plain-host"},
  };
  for (const Case& c : cases)
  {
    setTexts(c.stored, "id", "in-use-passphrase");
    EXPECT_EQ(plug.srtFieldText(Field::Host), c.shown) << c.stored;
    EXPECT_EQ(plug.srtFieldText(Field::Host).find("topsecret"), std::string::npos) << c.stored;
    // Entering the text as shown is entering the stored address.
    plug.setSrtFieldText(Field::Host, c.shown);
    EXPECT_EQ(plug.srtText().passphrase, c.stored.find("topsecret99") != std::string::npos
                                             ? "topsecret99"
                                         : c.stored == "srt://h?passphrase=" ? ""
                                                                             : "in-use-passphrase")
        << c.stored;
  }
  // Bullets typed over a plain host's address are a passphrase like any other.
  setTexts("plain-host", "id", "in-use-passphrase");
  plug.setSrtFieldText(Field::Host, "srt://h?passphrase=\xE2\x80\xA2\xE2\x80\xA2\xE2\x80\xA2");
  EXPECT_EQ(plug.srtText().passphrase, "\xE2\x80\xA2\xE2\x80\xA2\xE2\x80\xA2");
}

// The fields the page attaches, driven through the headless surface: the typed URL spreads over
// the other fields at the next frame, the passphrase shows only while "Show" is held and the hold
// ends with the page and with the editor.
class OrvaneFieldsOnPage : public OrvaneFields
{
protected:
  void SetUp() override
  {
    OrvaneFields::SetUp();
    g = static_cast<IGraphics*>(plug.OpenWindow(nullptr));
    g->SetPlatform(&responder);
    g->RemoveAllControls();
    host = add(plug.makeSrtTextField(kHost, Field::Host, false, kValue, kEntry));
    portField = add(plug.makeParamField(Orvane::kParamSrtPort, kPort, nullptr, kValue, kEntry));
    latencyField =
        add(plug.makeParamField(Orvane::kParamSrtLatency, kLatency, "ms", kValue, kEntry));
    id = add(plug.makeSrtTextField(kId, Field::StreamId, false, kValue, kEntry));
    pass = add(plug.makeSrtTextField(kPass, Field::Passphrase, true, kValue, kEntry));
    show = static_cast<stream_panel::HoldButtonControl*>(
        g->AttachControl(new stream_panel::HoldButtonControl(
            kShow, "Show", kValue, [this](bool held) { plug.revealPassphrase(held); })));
    g->OnFrame();
  }
  void TearDown() override
  {
    if (g)
      g->SetPlatform(nullptr);
    plug.CloseWindow();
  }
  stream_panel::TextFieldControl* add(stream_panel::TextFieldControl* f)
  {
    return static_cast<stream_panel::TextFieldControl*>(g->AttachControl(f));
  }
  // Keys typed over the selected text, or after it with append.
  void type(const IRECT& r, const std::string& text, bool append = false)
  {
    responder.typeText(text, iplug::igraphics::ScriptedResponder::Finish::Enter, append);
    g->OnMouseDown(r.MW(), r.MH(), IMouseMod(true));
    g->OnMouseUp(r.MW(), r.MH(), IMouseMod(true));
    g->OnFrame(); // the responder types and presses Enter
    g->OnFrame(); // the fields read their getters
  }

  static constexpr IRECT kHost{396, 286, 612, 312};
  static constexpr IRECT kPort{624, 286, 708, 312};
  static constexpr IRECT kLatency{720, 286, 852, 312};
  static constexpr IRECT kId{396, 338, 612, 364};
  static constexpr IRECT kPass{624, 338, 796, 364};
  static constexpr IRECT kShow{804, 341, 850, 361};
  const IText kValue{12, iplug::igraphics::IColor(219, 250, 250, 250), "Roboto-Regular",
                     iplug::igraphics::EAlign::Near};
  const IText kEntry{12,
                     iplug::igraphics::IColor(255, 250, 250, 250),
                     "Roboto-Regular",
                     iplug::igraphics::EAlign::Near,
                     iplug::igraphics::EVAlign::Middle,
                     0.f,
                     iplug::igraphics::IColor(255, 30, 30, 30),
                     iplug::igraphics::IColor(255, 250, 250, 250)};

  iplug::igraphics::ScriptedResponder responder;
  IGraphics* g = nullptr;
  stream_panel::TextFieldControl* host = nullptr;
  stream_panel::TextFieldControl* portField = nullptr;
  stream_panel::TextFieldControl* latencyField = nullptr;
  stream_panel::TextFieldControl* id = nullptr;
  stream_panel::TextFieldControl* pass = nullptr;
  stream_panel::HoldButtonControl* show = nullptr;
};

TEST_F(OrvaneFieldsOnPage, AWholeAddressSpreadsOverTheFields)
{
  type(kHost, "srt://rx.example:9100?streamid=cam%201&passphrase=abcdefghijk&latency=120");
  EXPECT_EQ(host->displayText(), "rx.example");
  EXPECT_EQ(portField->displayText(), "9100");
  EXPECT_EQ(latencyField->displayText(), "120");
  EXPECT_EQ(id->displayText(), "cam 1");
  EXPECT_EQ(pass->displayText(), bullets(11));
  const auto l = gesture(Orvane::kParamSrtLatency, 120);
  std::vector<std::string> expected = gesture(Orvane::kParamSrtPort, 9100);
  expected.insert(expected.end(), l.begin(), l.end());
  EXPECT_EQ(plug.host, expected);

  plug.host.clear();
  type(kLatency, "letters");
  type(kPort, "9200 and more");
  EXPECT_EQ(latencyField->displayText(), "120");
  EXPECT_EQ(portField->displayText(), "9200");
  EXPECT_EQ(plug.host, gesture(Orvane::kParamSrtPort, 9200));

  // The passphrase entry is secure and stops at 79 bytes, whole characters only.
  std::string many;
  for (int i = 0; i < 45; ++i)
    many += "\xC3\xA9";
  type(kPass, many);
  const auto& seen = responder.entries().back();
  EXPECT_TRUE(seen.secure);
  EXPECT_FALSE(seen.copied);
  EXPECT_EQ(seen.maxBytes, 79);
  EXPECT_EQ(plug.srtText().passphrase, many.substr(0, 78));
}

// The stream id entry stops at 255 characters and at 512 bytes, the most SRT takes, whichever
// comes first, and never inside a character.
TEST_F(OrvaneFieldsOnPage, TheStreamIdStopsAt255CharactersAnd512Bytes)
{
  const auto repeat = [](const std::string& piece, int times)
  {
    std::string text;
    for (int i = 0; i < times; ++i)
      text += piece;
    return text;
  };
  const std::string euro = "\xE2\x82\xAC";
  const std::string acute = "\xC3\xA9";
  const struct
  {
    std::string typed;
    std::string stored;
  } cases[] = {
      {repeat(euro, 300), repeat(euro, 170)},               // 510 bytes: a 171st would pass 512
      {"ab" + repeat(euro, 300), "ab" + repeat(euro, 170)}, // 512 bytes exactly
      {"a" + repeat(euro, 300), "a" + repeat(euro, 170)},   // 511 bytes
      {repeat(acute, 300), repeat(acute, 255)},             // 255 characters, 510 bytes
      {repeat("i", 300), repeat("i", 255)},
  };
  for (const auto& c : cases)
  {
    type(kId, c.typed);
    const auto& seen = responder.entries().back();
    EXPECT_EQ(seen.maxLength, 255);
    EXPECT_EQ(seen.maxBytes, 512);
    EXPECT_EQ(plug.srtText().streamId, c.stored) << c.stored.size();
    EXPECT_EQ(id->displayText(), c.stored);
  }
}

// Clicking a field and pressing Return commits what it showed: no text changes and nothing
// reaches the host, whatever the field stands for, also a kept address whose query the parser
// reads differently from how it looks.
TEST_F(OrvaneFieldsOnPage, ReturnOnAnUnchangedFieldChangesNothing)
{
  const std::string kept[] = {
      "srt://127.0.0.1:21011?streamid=cam1?passphrase=abc",
      "srt://rx.example:9100?streamid=a&passphrase=topsecret99&latency=120",
      "srt://h?passphrase=",
      " plain-host ",
  };
  const IRECT fields[] = {kHost, kPort, kLatency, kId, kPass};
  for (const std::string& host : kept)
  {
    setTexts(host, "old-id", "old-passphrase");
    g->OnFrame();
    for (const IRECT& r : fields)
    {
      plug.host.clear();
      type(r, "", true);
      const Orvane::SrtText t = plug.srtText();
      EXPECT_EQ(t.host, host);
      EXPECT_EQ(t.streamId, "old-id") << host;
      EXPECT_EQ(t.passphrase, "old-passphrase") << host;
      EXPECT_TRUE(plug.host.empty()) << host;
    }
  }
}

// An edit of a kept address reads the rest of it as the parser does: its stream id keeps the
// text after a second "?", and bullets left in place keep the passphrase they stand for.
TEST_F(OrvaneFieldsOnPage, AnEditedKeptAddressKeepsItsParts)
{
  const struct
  {
    std::string kept;
    std::string streamId;
    std::string passphrase;
  } cases[] = {
      {"srt://127.0.0.1:21011?streamid=cam1?passphrase=abc", "cam1?passphrase=abc",
       "old-passphrase"},
      {"srt://127.0.0.1:21011?streamid=cam1&passphrase=abc", "cam1", "abc"},
  };
  for (const auto& c : cases)
  {
    setTexts(c.kept, "old-id", "old-passphrase");
    g->OnFrame();
    plug.host.clear();
    type(kHost, "&latency=150", true);
    const Orvane::SrtText t = plug.srtText();
    EXPECT_EQ(t.host, "127.0.0.1") << c.kept;
    EXPECT_EQ(t.streamId, c.streamId) << c.kept;
    EXPECT_EQ(t.passphrase, c.passphrase) << c.kept;
    std::vector<std::string> expected = gesture(Orvane::kParamSrtPort, 21011);
    const auto l = gesture(Orvane::kParamSrtLatency, 150);
    expected.insert(expected.end(), l.begin(), l.end());
    EXPECT_EQ(plug.host, expected) << c.kept;
  }
}

TEST_F(OrvaneFieldsOnPage, ThePassphraseShowsOnlyWhileShowIsHeld)
{
  plug.setSrtFieldText(Field::Passphrase, "hunter22ab");
  g->OnFrame();
  EXPECT_EQ(pass->displayText(), bullets(10));
  // Press, release outside the button.
  g->OnMouseDown(kShow.MW(), kShow.MH(), IMouseMod(true));
  EXPECT_TRUE(g->OnFrame());
  EXPECT_EQ(pass->displayText(), "hunter22ab");
  g->OnMouseUp(10, 10, IMouseMod(true));
  EXPECT_TRUE(g->OnFrame());
  EXPECT_EQ(pass->displayText(), bullets(10));
  // The release is lost when the window loses the pointer.
  g->OnMouseDown(kShow.MW(), kShow.MH(), IMouseMod(true));
  g->ReleaseMouseCapture();
  g->OnFrame();
  EXPECT_FALSE(plug.passphraseRevealed());
  // The page is rebuilt while held.
  g->OnMouseDown(kShow.MW(), kShow.MH(), IMouseMod(true));
  EXPECT_TRUE(plug.passphraseRevealed());
  g->RemoveAllControls();
  EXPECT_FALSE(plug.passphraseRevealed());
  // The editor closes while held.
  show = static_cast<stream_panel::HoldButtonControl*>(
      g->AttachControl(new stream_panel::HoldButtonControl(
          kShow, "Show", kValue, [this](bool held) { plug.revealPassphrase(held); })));
  g->OnMouseDown(kShow.MW(), kShow.MH(), IMouseMod(true));
  EXPECT_TRUE(plug.passphraseRevealed());
  g->SetPlatform(nullptr);
  plug.CloseWindow();
  g = nullptr;
  EXPECT_FALSE(plug.passphraseRevealed());
}

} // namespace
