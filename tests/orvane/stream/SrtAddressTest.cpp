/*
 * Checks how splitSrtAddress turns a text into a host, an optional port and the optional latency,
 * stream id and passphrase. It also checks the helpers trimmed and percentDecoded, and that
 * joinHostPort output reads back. Most cases sit in the kCases table, which a parameterised suite
 * runs one row per test. Each row pairs an input with an SrtAddress built by host() and, when
 * query items are expected, extended by with(). PrintTo makes failures readable by printing every
 * field.
 */
#include "orvane/stream/SrtAddress.h"

#include <gtest/gtest.h>

#include <ostream>

namespace orvane::stream
{

// gtest finds this by argument-dependent lookup because it sits in SrtAddress's namespace. An
// empty optional prints as "-" while an empty string prints as "", so a row expecting streamId ""
// and one expecting none fail with different text.
void PrintTo(const SrtAddress& a, std::ostream* os)
{
  *os << "{host \"" << a.host << "\", port " << (a.port ? std::to_string(*a.port) : "-")
      << ", latency " << (a.latency ? std::to_string(*a.latency) : "-") << ", streamId "
      << (a.streamId ? "\"" + *a.streamId + "\"" : "-") << ", passphrase "
      << (a.passphrase ? "\"" + *a.passphrase + "\"" : "-") << "}";
}

namespace
{

using srt_address_detail::percentDecoded;
using srt_address_detail::trimmed;

// One table row: the raw input and the complete address expected from it.
struct Case
{
  const char* text;
  SrtAddress expected;
};

// Leaves latency, streamId and passphrase empty, so a row built with host() alone also asserts
// that no query item was taken.
SrtAddress host(std::string h, std::optional<int> port = std::nullopt)
{
  SrtAddress a;
  a.host = std::move(h);
  a.port = port;
  return a;
}

// Takes the address by value and overwrites all three query fields. Defaults left in place
// therefore clear them: with(host("h"), std::nullopt, "a/b") expects only a stream id.
SrtAddress with(SrtAddress a, std::optional<int> latency,
                std::optional<std::string> streamId = std::nullopt,
                std::optional<std::string> passphrase = std::nullopt)
{
  a.latency = latency;
  a.streamId = std::move(streamId);
  a.passphrase = std::move(passphrase);
  return a;
}

// Several rows pin down numeric rules. Ports 0 and 65536 are dropped, and leading zeros pass up to
// nine digits: "000009000" gives 9000, "0000009000" gives none. Latency above 8000 is divided by
// 1000 and rounded half up: 8499 gives 8, 8500 gives 9, 999999999 gives 1000000. A later valid
// latency item replaces an earlier one, while an invalid one leaves the earlier value.
const Case kCases[] = {
    // Plain forms.
    {"", host("")},
    {"encoder.local", host("encoder.local")},
    {"198.51.100.20:9000", host("198.51.100.20", 9000)},
    {"[::1]:9000", host("::1", 9000)},
    {"[fe80::1%25en0]", host("fe80::1%en0")},
    {"fe80::1:2", host("fe80::1:2")},
    {"::1", host("::1")},
    {"h:", host("h")},
    {":9000", host("", 9000)},
    // White space around the text.
    {" \t\r\n host:9000 \v\f", host("host", 9000)},
    {"  srt://h:1234?latency=120  \n", with(host("h", 1234), 120)},
    {"in side", host("in side")},
    // Port texts.
    {"h:0", host("h")},
    {"h:1", host("h", 1)},
    {"h:65535", host("h", 65535)},
    {"h:65536", host("h")},
    {"h:9x", host("h")},
    {"h:+9000", host("h")},
    {"h: 9000", host("h")},
    {"h:09000", host("h", 9000)},
    {"h:000009000", host("h", 9000)},
    {"h:0000009000", host("h")},
    {"h:%39000", host("h")},
    // The query is read only in the URL form.
    {"h:9000?latency=120", host("h")},
    {"h?latency=120", host("h?latency=120")},
    // Scheme.
    {"SRT://h", host("h")},
    {"Srt://h:7000", host("h", 7000)},
    {"srt:/h", host("srt")},
    {"srt:h", host("srt")},
    {"srt://", host("")},
    {"srt://?", host("")},
    {"srt:///path", host("")},
    {"srt://h/some/path?streamid=a/b", with(host("h"), std::nullopt, "a/b")},
    {"srt://[::1]:9000/live?latency=200", with(host("::1", 9000), 200)},
    {"srt://[::1]x?latency=200", with(host("::1"), 200)},
    {"srt://::1?latency=200", with(host("::1"), 200)},
    // Brackets.
    {"[::1]x", host("::1")},
    {"[::1]", host("::1")},
    {"[::1", host("[::1")},
    {"[]:80", host("", 80)},
    {"[::1]:", host("::1")},
    // Query items.
    {"srt://h?streamid=", with(host("h"), std::nullopt, "")},
    {"srt://h?streamid", host("h")},
    {"srt://h?passphrase=", with(host("h"), std::nullopt, std::nullopt, "")},
    {"srt://h?StreamID=Live&PASSPHRASE=Secret1234",
     with(host("h"), std::nullopt, "Live", "Secret1234")},
    {"srt://h?streamid=a%26b&x=1", with(host("h"), std::nullopt, "a&b")},
    {"srt://h?streamid=a&b", with(host("h"), std::nullopt, "a")},
    {"srt://h?streamid=#!::r=live,m=publish",
     with(host("h"), std::nullopt, "#!::r=live,m=publish")},
    {"srt://h?streamid=a=b=c", with(host("h"), std::nullopt, "a=b=c")},
    {"srt://h?&&streamid=x&&", with(host("h"), std::nullopt, "x")},
    {"srt://h?streamid=one&streamid=two", with(host("h"), std::nullopt, "two")},
    {"srt://h?stream%69d=x", with(host("h"), std::nullopt, "x")},
    {"srt://h?streamid=a+b", with(host("h"), std::nullopt, "a+b")},
    {"srt://h?mode=caller&foo", host("h")},
    {"srt://h?streamid=a?b", with(host("h"), std::nullopt, "a?b")},
    // Latency values.
    {"srt://h?latency=0", with(host("h"), 0)},
    {"srt://h?latency=8000", with(host("h"), 8000)},
    {"srt://h?latency=8001", with(host("h"), 8)},
    {"srt://h?latency=8499", with(host("h"), 8)},
    {"srt://h?latency=8500", with(host("h"), 9)},
    {"srt://h?latency=250000", with(host("h"), 250)},
    {"srt://h?latency=1500", with(host("h"), 1500)},
    {"srt://h?latency=999999999", with(host("h"), 1000000)},
    {"srt://h?latency=1234567890", host("h")},
    {"srt://h?latency=", host("h")},
    {"srt://h?latency=-5", host("h")},
    {"srt://h?latency=12ms", host("h")},
    {"srt://h?latency=120&latency=bad", with(host("h"), 120)},
    {"srt://h?latency=120&latency=300", with(host("h"), 300)},
    {"srt://h?latency=%31%32", with(host("h"), 12)},
    // Percent-decoding of the host.
    {"%41bc", host("Abc")},
    {"a%4", host("a%4")},
    {"a%zz", host("a%zz")},
    {"a+b", host("a+b")},
    // Brackets are looked for before decoding: this is a bare IPv6 text.
    {"srt://%5B::1%5D:9000", host("[::1]:9000")},
};

// Empty fixture that only exists so TEST_P can receive a Case through GetParam().
class SrtAddressTableTest : public ::testing::TestWithParam<Case>
{
};

TEST_P(SrtAddressTableTest, SplitsTheText)
{
  // The streamed text names the failing input, which the generated test name (a row index) does
  // not show.
  EXPECT_EQ(splitSrtAddress(GetParam().text), GetParam().expected) << "text: " << GetParam().text;
}

// ValuesIn creates one test per kCases row, so adding a row needs no other change.
INSTANTIATE_TEST_SUITE_P(Forms, SrtAddressTableTest, ::testing::ValuesIn(kCases));

// The removed set is exactly space, tab, newline, vertical tab, form feed and carriage return;
// inner white space stays.
TEST(SrtAddressDetailTest, TrimsOnlyTheEnds)
{
  EXPECT_EQ(trimmed(""), "");
  EXPECT_EQ(trimmed(" \t\n\v\f\r"), "");
  EXPECT_EQ(trimmed("\t a b \r\n"), "a b");
  // Bytes from 0x80 up are never white space here (no locale is set), nor is NUL.
  EXPECT_EQ(trimmed("\xA0x\xA0"), "\xA0x\xA0");
  // Built with an explicit length so the NUL is inside the string; a plain literal would end at it
  // and test nothing.
  EXPECT_EQ(trimmed(std::string("\0x", 2)), std::string("\0x", 2));
}

TEST(SrtAddressDetailTest, PercentDecodesPairsOfHexDigits)
{
  // Hex digits are accepted in either case: %4a and %4A both give J.
  EXPECT_EQ(percentDecoded("%41%62%4a%4A"), "AbJJ");
  EXPECT_EQ(percentDecoded("%"), "%");
  EXPECT_EQ(percentDecoded("%4"), "%4");
  // A % not followed by two hex digits stays literal and scanning goes on at the next byte, so the
  // following %41 still decodes to A.
  EXPECT_EQ(percentDecoded("%%41"), "%A");
  EXPECT_EQ(percentDecoded("%g1%1g"), "%g1%1g");
  EXPECT_EQ(percentDecoded("100%"), "100%");
  EXPECT_EQ(percentDecoded("%C3%A9"), "\xC3\xA9");
  EXPECT_EQ(percentDecoded("%FF"), "\xFF");
}

TEST(SrtAddressDetailTest, KeepsNulAndControlBytes)
{
  EXPECT_EQ(percentDecoded("a%00b%0Ac"), std::string("a\0b\nc", 5));
  // A decoded NUL neither ends the host nor stops the port after it from being read; the expected
  // strings carry explicit lengths for the same reason.
  const SrtAddress a = splitSrtAddress("srt://ho%00st:9000?streamid=x%00y%0D");
  EXPECT_EQ(a.host, std::string("ho\0st", 5));
  EXPECT_EQ(a.port, 9000);
  EXPECT_EQ(a.streamId, std::string("x\0y\r", 4));
}

TEST(SrtAddressDetailTest, HighBytesPassThroughTheScheme)
{
  // Upper-case and lower-case folding applies only to ASCII letters.
  EXPECT_EQ(splitSrtAddress("\xD3RT://h").host, "\xD3RT");
  // The high bytes after "caf" are kept in the host, and the port after them is still parsed.
  EXPECT_EQ(splitSrtAddress("srt://caf\xC3\xA9:9000").host, "caf\xC3\xA9");
  EXPECT_EQ(splitSrtAddress("srt://caf\xC3\xA9:9000").port, 9000);
}

// A host and a port joined as the status texts show them, and as the parser reads them back.
TEST(SrtAddressTest, JoinsAHostAndAPortSoThatTheyReadBack)
{
  // Each case joins a host and port, then splits the joined text back.
  const struct
  {
    const char* host;
    int port;
    const char* joined;
  } cases[] = {
      {"127.0.0.1", 9000, "127.0.0.1:9000"},
      {"studio.example", 1, "studio.example:1"},
      {"::1", 39418, "[::1]:39418"},
      {"2001:db8::7", 65535, "[2001:db8::7]:65535"},
      {"fe80::1%en0", 9000, "[fe80::1%en0]:9000"},
      {"[::1]", 9000, "[::1]:9000"}, // already in brackets
  };
  for (const auto& c : cases)
  {
    SCOPED_TRACE(c.host);
    EXPECT_EQ(joinHostPort(c.host, c.port), c.joined);
    const SrtAddress back = splitSrtAddress(c.joined);
    EXPECT_EQ(back.port, c.port);
    // A host given already in brackets reads back without them ("[::1]" becomes "::1"), so only
    // unbracketed hosts are compared whole.
    if (c.host[0] != '[')
    {
      EXPECT_EQ(back.host, c.host);
    }
  }
}

} // namespace
} // namespace orvane::stream
