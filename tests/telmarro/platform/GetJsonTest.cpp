/*
 * Exercises getJson against a feed_server.py process on 127.0.0.1. It covers status and body
 * passing through, the body size limit, Retry-After parsing, refused redirects, time-outs and
 * stopping from another thread. It also checks that proxy variables are ignored, that other URL
 * schemes are refused, and that TLS certificates are verified. A failed or refused request shows
 * as status 0 with an empty body. The server's request log counts how many requests actually
 * reached it.
 */
#include "telmarro/platform/getJson.h"

#include "tests/support/WaitFor.h"
#include "tests/telmarro/platform/FeedServer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <map>
#include <stop_token>
#include <string>
#include <thread>

namespace
{

using telmarro::platform::getJson;
using telmarro::platform::kMaxBodyBytes;
using telmarro::testing::FeedServer;
using telmarro::testing::runProgram;
using telmarro::testing::TemporaryDirectory;
using Clock = std::chrono::steady_clock;

// Time-out in seconds, as the elapsed-time checks compare it with std::chrono::seconds.
constexpr std::int32_t kTimeout = 8;

class GetJson : public testing::Test
{
protected:
  // Each TEST_F gets its own server, started before the test body and stopped after it.
  FeedServer server;
};

TEST_F(GetJson, ReturnsStatusAndBodyAsTheyCame)
{
  for (int status : {200, 404, 503})
  {
    const auto result = getJson(server.url("/status/" + std::to_string(status)), kTimeout);
    EXPECT_EQ(result.status, status);
    EXPECT_EQ(result.body, "{\"status\": " + std::to_string(status) + "}");
    EXPECT_EQ(result.retryAfter, 0);
  }
  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), 3u);
  // The log line shows the path and the Accept header getJson sent.
  EXPECT_EQ(requests[0], "/status/200 accept=application/json");
}

// The limit holds for bodies announced by Content-Length and for bodies that only end when the
// connection closes; one byte over it is a failure.
TEST_F(GetJson, BodyLimit)
{
  for (const std::string route : {"/size/", "/stream/"})
  {
    // The route's last segment is the body size the server sends. One byte over the limit must
    // give status 0 and no body, not a truncated body.
    const auto exact = getJson(server.url(route + std::to_string(kMaxBodyBytes)), kTimeout);
    EXPECT_EQ(exact.status, 200) << route;
    EXPECT_EQ(exact.body.size(), kMaxBodyBytes) << route;
    const auto over = getJson(server.url(route + std::to_string(kMaxBodyBytes + 1)), kTimeout);
    EXPECT_EQ(over.status, 0) << route;
    EXPECT_TRUE(over.body.empty()) << route;
  }
}

TEST_F(GetJson, AnEndlessBodyIsCutOffWhileDownloading)
{
  const auto start = Clock::now();
  const auto result = getJson(server.url("/endless"), kTimeout);
  EXPECT_EQ(result.status, 0);
  // Finishing in under half the time-out shows the body was stopped by the size limit, not by the
  // clock.
  EXPECT_LT(Clock::now() - start, std::chrono::seconds(kTimeout / 2));
}

// Header values travel percent-encoded in the path. "30%20s" is "30 s", read as 30 from its
// leading digits, and "%2B7" is "+7", read as 7. Values outside 1 to 3600 and dates give 0.
TEST_F(GetJson, RetryAfterIsAWholeNumberFromOneTo3600)
{
  const struct
  {
    const char* header;
    std::int32_t seconds;
  } cases[] = {
      {"1", 1},           {"3600", 3600},
      {"120", 120},       {"0", 0},
      {"3601", 0},        {"-5", 0},
      {"99999999999", 0}, {"Wed,%2021%20Oct%202015%2007:28:00%20GMT", 0},
      {"30%20s", 30},     {"%2B7", 7},
  };
  for (const auto& c : cases)
  {
    const auto result = getJson(server.url(std::string("/retry/") + c.header), kTimeout);
    EXPECT_EQ(result.status, 503) << c.header;
    EXPECT_EQ(result.retryAfter, c.seconds) << c.header;
  }
}

// A redirect (a 3xx with a Location, 304 aside) is neither followed nor taken as the answer; any
// other 3xx is returned as it came, like 404.
TEST_F(GetJson, ARedirectIsNotFollowedButOther3xxAnswersCome)
{
  const struct
  {
    const char* route;
    std::int32_t status;
    const char* body;
  } cases[] = {
      {"/redirect", 0, ""},
      {"/redirect/301", 0, ""},
      {"/redirect/300", 0, ""},
      {"/redirect/307", 0, ""},
      {"/status/300", 300, "{\"status\": 300}"},
      {"/status/304", 304, ""},
  };
  for (const auto& c : cases)
  {
    const auto result = getJson(server.url(c.route), kTimeout);
    EXPECT_EQ(result.status, c.status) << c.route;
    EXPECT_EQ(result.body, c.body) << c.route;
  }
  // One log line per case shows that no Location header led to a second request.
  EXPECT_EQ(server.requests().size(), std::size(cases)) << "no redirect was followed";
}

TEST_F(GetJson, AServerThatNeverAnswersTimesOut)
{
  constexpr std::int32_t kShort = 1;
  const auto start = Clock::now();
  const auto result = getJson(server.url("/hang"), kShort);
  const auto elapsed = Clock::now() - start;
  EXPECT_EQ(result.status, 0);
  // At least 900 ms allows a little slack below the one-second time-out; the upper bound is the
  // time-out plus kBackstopSeconds.
  EXPECT_GE(elapsed, std::chrono::milliseconds(900));
  EXPECT_LT(elapsed, std::chrono::seconds(kShort + telmarro::platform::kBackstopSeconds));
}

// A stop requested on another thread abandons the request at once, whatever the server does:
// with a time-out of an hour, the call comes back while the server still holds the request
// without a word, or still sends its body a byte at a time, and gives the default result. A stop
// requested before the call sends nothing at all.
TEST(GetJsonStop, AStopAbandonsTheRequestUnderWay)
{
  constexpr std::int32_t kHour = 3600;
  for (const char* route : {"/held", "/dribble"})
  {
    FeedServer server;
    std::stop_source stop;
    std::atomic<bool> returned{false};
    telmarro::platform::HttpResult result;
    std::thread caller(
        [&]
        {
          result = getJson(server.url(route), kHour, {}, stop.get_token());
          returned = true;
        });
    // The stop is requested only once the request has reached the server, so it lands mid-request.
    const bool reached = server.awaitRequests(1, ::tests::kLoadedMachineWait);
    stop.request_stop();
    const bool returnedWhileHeld = ::tests::waitFor([&] { return returned.load(); });
    // release() lets the server finish its held or dribbling handler before this iteration's
    // FeedServer is destroyed.
    EXPECT_TRUE(server.release()) << route;
    // The thread is joined before the checks, and only EXPECT is used here, so a failure never
    // leaves a joinable std::thread behind.
    caller.join();
    EXPECT_TRUE(reached) << route << ": the request never reached the server";
    EXPECT_TRUE(returnedWhileHeld) << route << ": the call waited for the server";
    EXPECT_EQ(result.status, 0) << route;
    EXPECT_TRUE(result.body.empty()) << route;
  }

  FeedServer server;
  std::stop_source stopped;
  stopped.request_stop();
  // A token that is already stopped sends nothing, and a fresh stop_source that is never stopped
  // behaves as no stop. The log then holds only the second call's request.
  EXPECT_EQ(getJson(server.url("/status/200"), kTimeout, {}, stopped.get_token()).status, 0);
  EXPECT_EQ(getJson(server.url("/status/200"), kTimeout, {}, std::stop_source().get_token()).status,
            200);
  EXPECT_EQ(server.requests().size(), 1u);
}

TEST_F(GetJson, AProxyInTheEnvironmentIsNotUsed)
{
  ::setenv("http_proxy", "http://127.0.0.1:9", 1);
  ::setenv("ALL_PROXY", "http://127.0.0.1:9", 1);
  // If the proxy variables were honoured, the request would go to the proxy address instead of
  // this server. They are removed before any check, so later tests are unaffected.
  const auto result = getJson(server.url("/status/200"), kTimeout);
  ::unsetenv("http_proxy");
  ::unsetenv("ALL_PROXY");
  EXPECT_EQ(result.status, 200);
}

TEST(GetJsonUrls, OnlyHttpAndHttpsUrlsAreFetched)
{
  for (const char* url : {"", "not a url", "127.0.0.1/updates.json", "file:///etc/hostname",
                          "ftp://127.0.0.1:9/x", "gopher://127.0.0.1:9/x", "dict://127.0.0.1:9/x"})
  {
    EXPECT_EQ(getJson(url, kTimeout).status, 0) << url;
  }
  // The explicit length 21 keeps the NUL byte and the "x" after it in the URL, which must be
  // refused rather than cut at the NUL.
  EXPECT_EQ(getJson(std::string("http://127.0.0.1:9/\0x", 21), kTimeout).status, 0);
}

// TLS: a certificate nobody vouches for is refused; trusted, it works; trusted but naming another
// host, it is refused again.
class GetJsonTls : public testing::Test
{
protected:
  // Creates a self-signed P-256 certificate valid for one day with the given subjectAltName, and
  // records its key path in `keys`. The status is checked with EXPECT, so a failed openssl run is
  // reported without stopping the test.
  std::string makeCertificate(const std::string& name, const std::string& altName)
  {
    const std::string certificate = (scratch.path() / (name + ".pem")).string();
    const std::string key = (scratch.path() / (name + ".key")).string();
    const int status =
        runProgram({"openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt",
                    "ec_paramgen_curve:prime256v1", "-nodes", "-days", "1", "-subj", "/CN=" + name,
                    "-addext", "subjectAltName=" + altName, "-keyout", key, "-out", certificate});
    EXPECT_EQ(status, 0);
    keys[certificate] = key;
    return certificate;
  }

  TemporaryDirectory scratch;
  std::map<std::string, std::string> keys;
};

TEST_F(GetJsonTls, CertificatesAreVerified)
{
  const std::string loopback = makeCertificate("loopback", "IP:127.0.0.1");
  const std::string elsewhere = makeCertificate("elsewhere", "DNS:elsewhere.example");

  telmarro::testing::FeedServerOptions tls;
  tls.certificate = loopback;
  tls.key = keys[loopback];
  FeedServer good(tls);
  // Without a trusted certificate the self-signed one is refused; passing it as the third argument
  // trusts it and the request succeeds.
  EXPECT_EQ(getJson(good.url("/status/200"), kTimeout).status, 0);
  EXPECT_EQ(getJson(good.url("/status/200"), kTimeout, loopback).status, 200);

  tls.certificate = elsewhere;
  tls.key = keys[elsewhere];
  FeedServer wrongName(tls);
  EXPECT_EQ(getJson(wrongName.url("/status/200"), kTimeout, elsewhere).status, 0);
}

} // namespace
