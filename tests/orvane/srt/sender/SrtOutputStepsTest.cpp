// The sender's connection steps on scripted SRT sockets and the sender's clock set by hand: each
// row scripts what the sockets do, turn by turn, and says what the editor must show after it
// (state, problem text, peer) and which socket calls the sender made.
#include "orvane/srt/SrtOutput.h"
#include "orvane/stream/SrtAddress.h"
#include "tests/orvane/srt/sender/ScriptedSrtApi.h"
#include "tests/orvane/srt/sender/SenderTestSupport.h"

#include <atomic>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>
#include <srt/access_control.h>
#include <string>
#include <vector>

namespace orvane::srt::test
{
namespace
{

using Api = ScriptedSrtApi;

constexpr int kPort = 9000;
const std::string kHost = "studio";
const std::string kCalling = "studio:9000";
const std::string kNoAnswer = "No answer from studio:9000.";
const std::string kWentAway = "The receiver went away. Calling again.";
const std::string kSetupError = "Connection setup failure: unable to create/configure SRT socket";

// Every caller row calls the name "studio", which the resolver below knows, at port 9000. The
// latency of 20 is the one the rows start from, so any change they make to it is a change of
// settings.
Settings callerSettings(const std::string& host = kHost)
{
  Settings s;
  s.mode = Settings::kModeCaller;
  s.codec = Settings::kCodecPcm;
  s.host = host;
  s.port = kPort;
  s.latency = 20;
  return s;
}

// Built from the caller's settings with the host emptied, so the port, codec and latency are the
// same. An empty stream id admits a receiver that sends any id or none: the plain listener row
// serves both a null id and "any". A set id admits only itself.
Settings listenerSettings(const std::string& streamId = "")
{
  Settings s = callerSettings("");
  s.mode = Settings::kModeListener;
  s.streamId = streamId;
  return s;
}

// Names the resolver knows: "studio" (IPv4) and "::1" (IPv6); the lookups it was asked for.
class Names
{
public:
  // Each lookup is counted and its host and port recorded as joinHostPort words them. This happens
  // under the mutex because the sender's thread calls the resolver while the test thread reads the
  // count. A false return is what the first row shows as "Cannot find nowhere.invalid."
  SrtOutput::Resolver resolver()
  {
    return [this](const std::string& host, int port, sockaddr_storage& address, socklen_t& length)
    {
      const std::lock_guard lock(mMutex);
      ++mLookups;
      mAsked = orvane::stream::joinHostPort(host, port);
      if (host != kHost && host != "::1")
        return false;
      address = peerAddress(host == kHost ? "127.0.0.10" : "::1", port);
      length = host == kHost ? sizeof(sockaddr_in) : sizeof(sockaddr_in6);
      return true;
    };
  }
  int lookups() const
  {
    const std::lock_guard lock(mMutex);
    return mLookups;
  }
  std::string asked() const
  {
    const std::lock_guard lock(mMutex);
    return mAsked;
  }

private:
  // Mutable so that the const accessors, called through the Context's const reference, can still
  // take the lock.
  mutable std::mutex mMutex;
  int mLookups = 0;
  std::string mAsked;
};

// Handed to every act and check of a row. The references point at objects that live in the test
// loop's body for the whole row. The settings are a copy, so edits made by change() carry over
// from one step to the next.
struct Context
{
  Api& api;
  SrtOutput& out;
  const Names& names;
  Settings settings; // the settings last given to run
};
using Act = std::function<void(Context&)>;

// A step runs in this order: its act, then the clock is set to `at`, then one turn is awaited.
// After that the status must match state, problem and peer exactly, where an empty string means no
// problem or no peer shown.
struct Step
{
  std::string what;
  double at; // the sender's clock for the turns that follow the act
  Act act;   // before the turns; the first row's before the sender runs
  int state;
  std::string problem;
  std::string peer;
  Act check = {}; // further expectations after the turns
};

struct Row
{
  std::string name;
  Settings settings;
  std::vector<Step> steps;
};

// Ends the call that is pending on the scripted sockets with the given socket state and rejection
// reason. SRTS_CONNECTED stands for the receiver answering.
Act endCall(SRT_SOCKSTATUS state, int reason = SRT_REJ_UNKNOWN)
{
  return [=](Context& c)
  {
    c.api.endCall(state, reason);
  };
}
// A receiver calls in to the listener. The scripted API returns 0 when the admission hook lets it
// in and SRT_ERROR when the hook refuses it, and `admitted` states which of the two this step
// expects.
Act arrive(const char* streamId, const char* address, int port, int admitted = 0)
{
  return [=](Context& c)
  {
    EXPECT_EQ(c.api.arrive(streamId, peerAddress(address, port)), admitted) << streamId;
  };
}
// Marks the accepted connection broken; the sender notices only at its next turn.
Act hangUp()
{
  return [](Context& c)
  {
    c.api.setState(c.api.accepted(), SRTS_BROKEN);
  };
}
// Makes one kind of socket call fail with `error`. Rows pass an empty error to end the previous
// failure, so that each attempt fails at exactly one call.
Act failing(Api::Call call, const std::string& error)
{
  return [=](Context& c)
  {
    c.api.fail(call, error);
  };
}
// Edits the context's settings and hands them to run, so the change starts from whatever earlier
// steps left in place.
Act change(const std::function<void(Settings&)>& edit)
{
  return [=](Context& c)
  {
    edit(c.settings);
    c.out.run(c.settings);
  };
}
Act calls(Api::Call call, int count)
{
  return [=](Context& c)
  {
    EXPECT_EQ(c.api.calls(call), count) << Api::name(call) << " calls";
  };
}
Act openSockets(int count)
{
  return [=](Context& c)
  {
    EXPECT_EQ(c.api.openSockets(), count);
  };
}
// Runs the acts in the order given, so a row can clear one failure before scripting the next.
Act all(std::vector<Act> acts)
{
  return [=](Context& c)
  {
    for (const Act& act : acts)
      act(c);
  };
}

// The text pairs libsrt's own wording of the reason with the configured host name.
std::string refusedText(int reason)
{
  return "Refused by studio: " + std::string(srt_rejectreason_str(reason)) + ".";
}

std::vector<Row> rows()
{
  using S = SrtOutput;
  std::vector<Row> table;

  // The lookup fails before any socket exists. Steps at 1.999 and 3.9 bracket the retries, which
  // come at 2.0 and 4.0 with one more lookup each.
  table.push_back({"name not found: looked up again every two seconds, no socket made",
                   callerSettings("nowhere.invalid"),
                   {
                       {"first attempt",
                        0.0,
                        {},
                        S::kStateFailed,
                        "Cannot find nowhere.invalid.",
                        "",
                        [](Context& c)
                        {
                          EXPECT_EQ(c.names.lookups(), 1);
                          EXPECT_EQ(c.names.asked(), "nowhere.invalid:9000");
                          EXPECT_EQ(c.api.calls(Api::kCreate), 0);
                        }},
                       {"not before two seconds",
                        1.999,
                        {},
                        S::kStateFailed,
                        "Cannot find nowhere.invalid.",
                        "",
                        [](Context& c)
                        {
                          EXPECT_EQ(c.names.lookups(), 1);
                        }},
                       {"at two seconds",
                        2.0,
                        {},
                        S::kStateFailed,
                        "Cannot find nowhere.invalid.",
                        "",
                        [](Context& c)
                        {
                          EXPECT_EQ(c.names.lookups(), 2);
                        }},
                       {"not before four seconds",
                        3.9,
                        {},
                        S::kStateFailed,
                        "Cannot find nowhere.invalid.",
                        "",
                        [](Context& c)
                        {
                          EXPECT_EQ(c.names.lookups(), 2);
                        }},
                   }});

  // Timed out at 0.5, the call is made again at 0.5 + 2 = 2.5. While it calls, the old text stays.
  // A call that ends CLOSED or NONEXIST is also worded as no answer, whatever the reason, and its
  // socket is closed each time.
  table.push_back(
      {"no answer: the text stays while calling again two seconds later",
       callerSettings(),
       {
           {"calling",
            0.0,
            {},
            S::kStateCalling,
            "",
            "",
            all({calls(Api::kCreate, 1), openSockets(1)})},
           {"timed out", 0.5, endCall(SRTS_BROKEN, SRT_REJ_TIMEOUT), S::kStateFailed, kNoAnswer, "",
            openSockets(0)},
           {"no call before the retry",
            2.499,
            {},
            S::kStateFailed,
            kNoAnswer,
            "",
            calls(Api::kCreate, 1)},
           {"calls again", 2.5, {}, S::kStateCalling, kNoAnswer, "", calls(Api::kCreate, 2)},
           {"closed with no reason", 2.6, endCall(SRTS_CLOSED, SRT_REJ_UNKNOWN), S::kStateFailed,
            kNoAnswer, "", openSockets(0)},
           {"calls again", 4.6, {}, S::kStateCalling, kNoAnswer, "", calls(Api::kCreate, 3)},
           {"gone with no reason", 4.7, endCall(SRTS_NONEXIST, SRT_REJ_TIMEOUT), S::kStateFailed,
            kNoAnswer, "", openSockets(0)},
       }});

  // Each reason ends the call 0.1 s after the previous step. The call is made again kRetrySeconds
  // later with that reason's text still shown, and then the next reason follows 0.1 s after that.
  Row refused{"refused with each reason", callerSettings(), {}};
  refused.steps.push_back({"calling", 0.0, {}, S::kStateCalling, "", ""});
  double at = 0.0;
  std::string shown;
  const int reasons[] = {SRT_REJ_BADSECRET,   SRT_REJ_UNSECURE, SRT_REJ_PEER,
                         SRT_REJ_RESOURCE,    SRT_REJ_VERSION,  SRT_REJX_FALLBACK,
                         SRT_REJX_BAD_REQUEST};
  for (const int reason : reasons)
  {
    at += 0.1;
    refused.steps.push_back({"reason " + std::to_string(reason), at, endCall(SRTS_BROKEN, reason),
                             S::kStateFailed, refusedText(reason), "", openSockets(0)});
    at += SrtOutput::kRetrySeconds;
    refused.steps.push_back(
        {"calls again", at, {}, S::kStateCalling, refusedText(reason), "", openSockets(1)});
  }
  table.push_back(refused);

  // After a connection, the broken end at 1.0 is retried at 3.0. An end that carries SRT_REJ_PEER
  // after an answer is still worded "went away", not as a refusal.
  table.push_back(
      {"connected, then the receiver went away",
       callerSettings(),
       {
           {"calling", 0.0, {}, S::kStateCalling, "", ""},
           {"answered", 0.1, endCall(SRTS_CONNECTED), S::kStateConnected, "", kCalling},
           {"still connected", 0.5, {}, S::kStateConnected, "", kCalling, calls(Api::kCreate, 1)},
           {"gone", 1.0, endCall(SRTS_BROKEN, SRT_REJ_UNKNOWN), S::kStateFailed, kWentAway, "",
            openSockets(0)},
           {"no call before the retry",
            2.999,
            {},
            S::kStateFailed,
            kWentAway,
            "",
            calls(Api::kCreate, 1)},
           {"calls again", 3.0, {}, S::kStateCalling, kWentAway, "", calls(Api::kCreate, 2)},
           {"answered again", 3.1, endCall(SRTS_CONNECTED), S::kStateConnected, "", kCalling},
           {"gone with a reason", 3.2, endCall(SRTS_CLOSED, SRT_REJ_PEER), S::kStateFailed,
            kWentAway, ""},
       }});

  // The resolver gives the IPv6 loopback, and the peer's address shows in brackets before the
  // port.
  table.push_back(
      {"an IPv6 receiver shows in brackets",
       callerSettings("::1"),
       {
           {"calling", 0.0, {}, S::kStateCalling, "", ""},
           {"answered", 0.1, endCall(SRTS_CONNECTED), S::kStateConnected, "", "[::1]:9000"},
       }});

  // Create, option and connect fail in turn, one per two-second attempt, each failure's text in
  // parentheses after the callee. No failing attempt leaves a socket open. The successful call at
  // 6.0 keeps the last problem while calling.
  table.push_back(
      {"the caller's calls refused",
       callerSettings(),
       {
           {"no socket", 0.0, failing(Api::kCreate, "no socket"), S::kStateFailed,
            "Could not call studio:9000 (no socket).", "", openSockets(0)},
           {"option refused", 2.0,
            all({failing(Api::kCreate, ""), failing(Api::kOption, "bad option")}), S::kStateFailed,
            "Could not call studio:9000 (bad option).", "", openSockets(0)},
           {"connect refused", 4.0,
            all({failing(Api::kOption, ""), failing(Api::kConnect, "no route")}), S::kStateFailed,
            "Could not call studio:9000 (no route).", "", openSockets(0)},
           {"calls", 6.0, failing(Api::kConnect, ""), S::kStateCalling,
            "Could not call studio:9000 (no route).", "", openSockets(1)},
       }});

  // While nothing waits on the listener no accept is made: libsrt fails one at a cost.
  table.push_back(
      {"listener: a receiver served, gone, and the next one served at once",
       listenerSettings(),
       {
           {"listening",
            0.0,
            {},
            S::kStateListening,
            "",
            "",
            all({calls(Api::kListen, 1), calls(Api::kAccept, 0)})},
           {"nobody calls", 0.5, {}, S::kStateListening, "", "", calls(Api::kAccept, 0)},
           {"a receiver calls", 0.6, arrive(nullptr, "127.0.0.7", 5000), S::kStateConnected, "",
            "127.0.0.7:5000", all({calls(Api::kAccept, 1), openSockets(2)})},
           {"it goes", 0.7, hangUp(), S::kStateListening, "", "",
            all({openSockets(1), calls(Api::kListen, 1)})},
           {"nobody calls", 1.0, {}, S::kStateListening, "", "", calls(Api::kAccept, 1)},
           {"an IPv6 receiver calls", 1.1, arrive("any", "::1", 6000), S::kStateConnected, "",
            "[::1]:6000", calls(Api::kAccept, 2)},
       }});

  // While one receiver is connected, the hook refuses a second with SRT_REJX_FALLBACK and leaves
  // the first's stream open. Once the first hangs up, the same address on a new call is served.
  table.push_back({"busy listener: a second caller is refused by the admission hook",
                   listenerSettings(),
                   {
                       {"listening", 0.0, {}, S::kStateListening, "", ""},
                       {"first receiver", 0.1, arrive("a", "127.0.0.7", 5000), S::kStateConnected,
                        "", "127.0.0.7:5000"},
                       {"second caller refused", 0.2, arrive("a", "127.0.0.8", 5001, SRT_ERROR),
                        S::kStateConnected, "", "127.0.0.7:5000",
                        [](Context& c)
                        {
                          EXPECT_EQ(c.api.reasonGiven(c.api.arrived()), SRT_REJX_FALLBACK);
                          EXPECT_TRUE(c.api.isOpen(c.api.accepted()))
                              << "the first receiver keeps its stream";
                        }},
                       {"the first goes", 0.3, hangUp(), S::kStateListening, "", ""},
                       {"the second calls again", 0.4, arrive("b", "127.0.0.8", 5001),
                        S::kStateConnected, "", "127.0.0.8:5001"},
                   }});

  // The match is exact and case-sensitive. No id, an empty id, a longer id, a prefix and a
  // different case are all refused by the hook, so no accept is ever made for them.
  table.push_back({"listener with a stream id admits that exact id only",
                   listenerSettings("studio/a"),
                   {
                       {"listening", 0.0, {}, S::kStateListening, "", ""},
                       {"other ids refused", 0.1,
                        all({arrive(nullptr, "127.0.0.7", 5000, SRT_ERROR),
                             arrive("", "127.0.0.7", 5000, SRT_ERROR),
                             arrive("studio/ab", "127.0.0.7", 5000, SRT_ERROR),
                             arrive("studio/", "127.0.0.7", 5000, SRT_ERROR),
                             arrive("Studio/a", "127.0.0.7", 5000, SRT_ERROR)}),
                        S::kStateListening, "", "", calls(Api::kAccept, 0)},
                       {"the id admitted", 0.2, arrive("studio/a", "127.0.0.7", 5000),
                        S::kStateConnected, "", "127.0.0.7:5000"},
                   }});

  // The listening socket itself breaks at 0.5. The sender closes it, shows the port's end and
  // opens a new listener at 0.5 + 2 = 2.5, which then serves a receiver at once.
  table.push_back(
      {"broken listener: noticed, closed and opened again two seconds later",
       listenerSettings(),
       {
           {"listening", 0.0, {}, S::kStateListening, "", "", calls(Api::kCreate, 1)},
           {"broken", 0.5, [](Context& c) { c.api.setState(c.api.listener(), SRTS_BROKEN); },
            S::kStateFailed, "Listening on port 9000 ended.", "", openSockets(0)},
           {"not before the retry",
            2.499,
            {},
            S::kStateFailed,
            "Listening on port 9000 ended.",
            "",
            calls(Api::kCreate, 1)},
           {"listening again",
            2.5,
            {},
            S::kStateListening,
            "",
            "",
            all({calls(Api::kCreate, 2), openSockets(1)})},
           {"serves a receiver", 2.6, arrive(nullptr, "127.0.0.7", 5000), S::kStateConnected, "",
            "127.0.0.7:5000"},
       }});

  // Each step clears the previous failure and scripts the next call in line: bind, create, option,
  // callback, listen. The step at 1.9 has bind no longer failing, yet bind was still called only
  // once, so no attempt came before the retry.
  const std::string inUse = kSetupError + ": Address already in use";
  table.push_back(
      {"port in use, and each of the listener's calls refused, retried every two seconds",
       listenerSettings(),
       {
           {"port in use", 0.0, failing(Api::kBind, inUse), S::kStateFailed,
            "Cannot listen on port 9000 (" + inUse + ").", "", openSockets(0)},
           {"not before the retry", 1.9, failing(Api::kBind, ""), S::kStateFailed,
            "Cannot listen on port 9000 (" + inUse + ").", "", calls(Api::kBind, 1)},
           {"no socket", 2.0, failing(Api::kCreate, "no socket"), S::kStateFailed,
            "Cannot listen on port 9000 (no socket).", ""},
           {"option refused", 4.0,
            all({failing(Api::kCreate, ""), failing(Api::kOption, "bad option")}), S::kStateFailed,
            "Cannot listen on port 9000 (bad option).", "", openSockets(0)},
           {"hook refused", 6.0,
            all({failing(Api::kOption, ""), failing(Api::kCallback, "no hook")}), S::kStateFailed,
            "Cannot listen on port 9000 (no hook).", "", openSockets(0)},
           {"listen refused", 8.0,
            all({failing(Api::kCallback, ""), failing(Api::kListen, "no listen")}), S::kStateFailed,
            "Cannot listen on port 9000 (no listen).", "", openSockets(0)},
           {"listening", 10.0, failing(Api::kListen, ""), S::kStateListening, "", "",
            openSockets(1)},
       }});

  // A change while calling or connected closes the socket and calls again in the same turn, with
  // one socket open. The time-out then names the new port, and a change during the retry delay
  // calls at 0.5 rather than waiting out the delay.
  table.push_back(
      {"settings changed mid-call: the call is dropped and made again at once",
       callerSettings(),
       {
           {"calling", 0.0, {}, S::kStateCalling, "", "", calls(Api::kCreate, 1)},
           {"latency changed while calling", 0.1, change([](Settings& s) { s.latency = 40; }),
            S::kStateCalling, "", "", all({calls(Api::kCreate, 2), openSockets(1)})},
           {"answered", 0.2, endCall(SRTS_CONNECTED), S::kStateConnected, "", kCalling},
           {"port changed while connected", 0.3, change([](Settings& s) { s.port = 9001; }),
            S::kStateCalling, "", "", all({calls(Api::kCreate, 3), openSockets(1)})},
           {"timed out", 0.4, endCall(SRTS_BROKEN, SRT_REJ_TIMEOUT), S::kStateFailed,
            "No answer from studio:9001.", ""},
           {"a change during the retry delay calls at once", 0.5,
            change([](Settings& s) { s.port = 9002; }), S::kStateCalling, "", "",
            calls(Api::kCreate, 4)},
       }});

  // Equal settings come every 20 ms from the idle driver; a new service name alone is no change.
  table.push_back({"listener: equal settings keep the receiver, a change starts over",
                   listenerSettings(),
                   {
                       {"listening", 0.0, {}, S::kStateListening, "", ""},
                       {"a receiver", 0.1, arrive(nullptr, "127.0.0.7", 5000), S::kStateConnected,
                        "", "127.0.0.7:5000"},
                       {"equal settings, turn after turn", 0.2,
                        [](Context& c)
                        {
                          // Only the service name differs from the running settings. Through ten
                          // runs the receiver stays connected, with no new socket and two open:
                          // the listener and the accepted connection.
                          c.settings.serviceName = "Studio B";
                          for (int i = 0; i < 10; ++i)
                            c.out.run(c.settings);
                        },
                        S::kStateConnected, "", "127.0.0.7:5000",
                        all({calls(Api::kCreate, 1), openSockets(2)})},
                       {"latency changed", 0.3, change([](Settings& s) { s.latency = 40; }),
                        S::kStateListening, "", "",
                        all({calls(Api::kCreate, 2), openSockets(1),
                             [](Context& c)
                             {
                               // The latency change closes the accepted receiver along with the
                               // old listener, and the receiver's next call is taken up under the
                               // new listener.
                               EXPECT_FALSE(c.api.isOpen(c.api.accepted()));
                             }})},
                       {"the receiver calls again", 0.4, arrive(nullptr, "127.0.0.7", 5002),
                        S::kStateConnected, "", "127.0.0.7:5002"},
                   }});
  return table;
}

// Each row gets a fresh clock, scripted sockets, resolver and sender, so no count carries from one
// row to the next.
TEST(SrtOutputSteps, EachScriptedConnectionShowsItsStateProblemAndPeer)
{
  for (const Row& row : rows())
  {
    SCOPED_TRACE(row.name);
    TurnClock turns;
    turns.set(0.0);
    const auto api = std::make_shared<Api>();
    Names names;
    SrtOutput out(turns.clock());
    out.setSocketApi(api);
    out.setResolver(names.resolver());
    Context context{*api, out, names, row.settings};
    for (std::size_t i = 0; i < row.steps.size(); ++i)
    {
      const Step& step = row.steps[i];
      SCOPED_TRACE(step.what + " at " + std::to_string(step.at) + " s");
      // The act comes before the clock moves, so the turn at `at` is the first to see what it
      // scripted.
      if (step.act)
        step.act(context);
      turns.set(step.at);
      // The thread reads the clock once more before its first turn.
      if (i == 0)
      {
        // The sender starts only after the first act. A failure scripted there, such as the "no
        // socket" of the refused-calls row, therefore hits the very first attempt.
        out.run(row.settings);
        ASSERT_TRUE(turns.turnPassed());
      }
      // False when the sender's thread makes no turn in time; the row stops there, since later
      // steps rest on this one.
      ASSERT_TRUE(turns.turnPassed());
      const SrtOutput::Status status = out.status();
      EXPECT_EQ(status.state, step.state);
      EXPECT_EQ(status.problem, step.problem);
      EXPECT_EQ(status.peer, step.peer);
      if (step.check)
        step.check(context);
    }
    out.stop();
    out.setSocketApi(nullptr); // waits for the thread: every socket it made is closed then
    // With the thread gone, every socket the sender opened on the scripted API must have been
    // closed.
    EXPECT_EQ(api->openSockets(), 0);
  }
}

// A connected receiver on scripted sockets while the sender's clock moves on in 50 ms steps:
// sends refused for three seconds (a frozen receiver) are one dropout, libsrt's drops are read
// once a second (and once more as the connection goes) and count as runs of their own only after
// a pause, and a reset in the middle of a run leaves that run out.
TEST(SrtOutputSteps, ScriptedLossesCountAsOneDropoutPerRun)
{
  constexpr double kStep = 0.05;
  // The sender counts from its own start: a clock that stands elsewhere shows a time mixed up.
  constexpr double kStart = 1000.0;
  TurnClock turns;
  turns.set(kStart);
  const auto api = std::make_shared<Api>();
  SrtOutput out(turns.clock());
  out.setSocketApi(api);
  // As in the rows, the first turn after run is preceded by an extra read of the clock, hence two
  // turns.
  out.run(listenerSettings());
  ASSERT_TRUE(turns.turnPassed());
  ASSERT_TRUE(turns.turnPassed());
  ASSERT_EQ(out.state(), SrtOutput::kStateListening);
  // The receiver is admitted and is taken up during the first turns that until() drives.
  ASSERT_EQ(api->arrive(nullptr, peerAddress("127.0.0.7", 5000)), 0);
  // Seconds since kStart. The sender's clock is kStart plus this.
  double now = 0.0;
  const auto until = [&](double end)
  {
    // Stepping stops within half a step of `end`, so sums of 0.05 that land a little under a whole
    // number add no extra step. For example, until(1.0) from 0 makes twenty steps. A turn that
    // never comes ends the walk with false.
    for (; now < end - kStep / 2;)
    {
      now += kStep;
      turns.set(kStart + now);
      if (!turns.turnPassed())
        return false;
    }
    return true;
  };
  ASSERT_TRUE(until(1.0));
  ASSERT_EQ(out.state(), SrtOutput::kStateConnected);
  EXPECT_GT(api->sent(), 0) << "the stream flows";
  EXPECT_EQ(out.dropouts(), 0);

  // Sends are refused from 1.0 to 4.0. That is one dropout however many turns it spans.
  api->refuseSends(true);
  ASSERT_TRUE(until(4.0));
  api->refuseSends(false);
  ASSERT_TRUE(until(6.0));
  EXPECT_EQ(out.dropouts(), 1) << "three seconds of refused sends";

  const SRTSOCKET connection = api->accepted();
  // Drops at 6.0 and 6.5 sit close together and reach the sender through its once-a-second reads,
  // and by 9.5 they have added one dropout.
  api->drop(connection, 50);
  ASSERT_TRUE(until(6.5));
  api->drop(connection, 30);
  ASSERT_TRUE(until(9.5));
  EXPECT_EQ(out.dropouts(), 2) << "libsrt's drops, two seconds after the freeze";
  // Ten more drops at 9.5 come after a pause and count as a run of their own.
  api->drop(connection, 10);
  ASSERT_TRUE(until(10.5));
  EXPECT_EQ(out.dropouts(), 3) << "libsrt's drops after a pause";

  // The read that found them ended at the moment they are put at: a run begins a second later.
  ASSERT_TRUE(until(12.0));
  // Sends are refused from 12.0, and by 13.0 that run is the fourth dropout.
  api->refuseSends(true);
  ASSERT_TRUE(until(13.0));
  EXPECT_EQ(out.dropouts(), 4);
  // The reset comes while the refusals are still under way.
  out.resetDropouts();
  ASSERT_TRUE(until(14.0));
  EXPECT_EQ(out.dropouts(), 0) << "the run under way at the reset was counted again";
  // The refusals end at 14.0 and nothing more is counted by 16.0.
  api->refuseSends(false);
  ASSERT_TRUE(until(16.0));
  EXPECT_EQ(out.dropouts(), 0);
  // A refusal of only 0.2 s after the reset still counts as one run.
  api->refuseSends(true);
  ASSERT_TRUE(until(16.2));
  api->refuseSends(false);
  ASSERT_TRUE(until(16.5));
  EXPECT_EQ(out.dropouts(), 1) << "a run after the reset";
  // Read once a second of the sender's clock while connected, not at every turn.
  EXPECT_GE(api->calls(Api::kDropTotal), 15);
  // About sixteen seconds connected at one read a second, allowing a read more or less.
  EXPECT_LE(api->calls(Api::kDropTotal), 17);

  // Drops libsrt made since its last read are read as the connection goes, not lost with it:
  // they come just after a read, and the receiver goes at the next turn.
  ASSERT_TRUE(until(19.0));
  // Waits up to 21 s for a read of the drop total. The drops scripted just after it then fall
  // between reads and must be taken up as the connection breaks.
  const int reads = api->calls(Api::kDropTotal);
  while (api->calls(Api::kDropTotal) == reads && now < 21.0)
    ASSERT_TRUE(until(now + kStep));
  ASSERT_GT(api->calls(Api::kDropTotal), reads) << "no read of libsrt's drops in two seconds";
  api->drop(connection, 5);
  api->setState(connection, SRTS_BROKEN);
  ASSERT_TRUE(until(now + kStep));
  EXPECT_EQ(out.state(), SrtOutput::kStateListening);
  // One from the run after the reset, plus one for the drops read as the receiver went.
  EXPECT_EQ(out.dropouts(), 2) << "the drops since the last read, as the receiver went";
  ASSERT_TRUE(until(now + 2.0));
  EXPECT_EQ(out.dropouts(), 2) << "the count stays for the next receiver";
  // A second receiver from a new port is admitted to the same listener.
  ASSERT_EQ(api->arrive(nullptr, peerAddress("127.0.0.7", 5001)), 0);
  ASSERT_TRUE(until(now + kStep));
  ASSERT_EQ(out.state(), SrtOutput::kStateConnected);
  // Half a second of refused sends for the new receiver adds to the kept count, making three.
  api->refuseSends(true);
  ASSERT_TRUE(until(now + 0.5));
  api->refuseSends(false);
  ASSERT_TRUE(until(now + 0.5));
  EXPECT_EQ(out.dropouts(), 3) << "a loss of the next receiver";
  // Stops the sender while the scripted API it was given still lives.
  out.stop();
}

} // namespace
} // namespace orvane::srt::test
