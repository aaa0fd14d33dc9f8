/*
 * Checks the JSON reader and quote. A parameterised table of texts must each be accepted or
 * refused as one whole document. Further tests cover the tree that gets built, escape decoding,
 * out-of-range and locale-independent numbers, and Value::string lookups. Last, quote's escaping
 * is checked along with a round trip of every byte through the reader. Every test parses through
 * read, whose empty result means the text was refused.
 */
#include "telmarro/json/Reader.h"
#include "telmarro/json/quote.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <optional>
#include <string>

namespace
{

using telmarro::json::Value;

// The reader is given the text's address and lives only inside this call, so `text` outlives it.
// The twoDocuments case expects document() to refuse anything left after the value.
std::optional<Value> read(const std::string& text)
{
  telmarro::json::detail::Reader reader{&text};
  return reader.document();
}

// Wraps `inner` in `depth` arrays, e.g. nested(2, "1") gives [[1]].
std::string nested(int depth, const std::string& inner)
{
  return std::string(depth, '[') + inner + std::string(depth, ']');
}

// Which texts the reader accepts as one whole document: the grammar is RFC 8259's, white space is
// exactly space, tab, line feed and carriage return, and values sit at most 8 levels deep.
struct Case
{
  // Becomes the test's name through the generator at INSTANTIATE_TEST_SUITE_P, so each must be
  // unique and made only of letters, digits and underscores, as GoogleTest requires.
  const char* name;
  std::string text;
  bool accepted;
};

class ReaderStrictness : public testing::TestWithParam<Case>
{
};

TEST_P(ReaderStrictness, AcceptsExactlyTheGrammar)
{
  EXPECT_EQ(read(GetParam().text).has_value(), GetParam().accepted) << GetParam().text;
}

// Depth counts the outermost value as level 0. nested(8, "1") puts the 1 at level 8 and is
// accepted, while nested(9, "1") puts it at 9 and is refused. nested(8, "[]") is accepted because
// its innermost array sits at level 8 and holds nothing. The object chain puts its 1 at level 9.
const Case kCases[] = {
    {"empty", "", false},
    {"onlySpace", " \t\r\n", false},
    {"emptyArray", "[]", true},
    {"emptyObjectInSpaces", "  { }  ", true},
    {"bareNumber", "42", true},
    {"bareString", "\"x\"", true},
    {"bareNull", "null", true},
    {"formFeedIsNotSpace", "\f1", false},
    {"trailingComma", "[1,]", false},
    {"missingComma", "[1 2]", false},
    {"numberKey", "{1:2}", false},
    {"objectTrailingComma", "{\"a\":1,}", false},
    {"missingColon", "{\"a\" 1}", false},
    {"objectClosedByBracket", "{\"a\":1]", false},
    {"unterminatedArray", "[1", false},
    {"literalRunOn", "truex", false},
    {"literalThenJunk", "[true x]", false},
    {"shortTrue", "tru", false},
    {"shortNull", "nul", false},
    {"eightDeep", nested(8, "1"), true},
    {"nineDeep", nested(9, "1"), false},
    {"nineDeepEmpty", nested(8, "[]"), true},
    {"tenDeepEmpty", nested(9, "[]"), false},
    {"deepObjects", "{\"a\":{\"a\":{\"a\":{\"a\":{\"a\":{\"a\":{\"a\":{\"a\":{\"a\":1}}}}}}}}}",
     false},
    {"minusZero", "-0", true},
    {"fraction", "0.5", true},
    {"upperExponent", "1E+2", true},
    {"fullNumber", "-12.5e-3", true},
    {"leadingZero", "01", false},
    {"bareDot", "1.", false},
    {"leadingDot", ".5", false},
    {"plusSign", "+1", false},
    {"loneMinus", "-", false},
    {"bareExponent", "1e", false},
    {"exponentSignOnly", "1e-", false},
    {"hexNumber", "0x10", false},
    {"rawTab", "\"a\tb\"", false},
    {"rawLineFeed", "\"a\nb\"", false},
    {"unterminatedString", "\"abc", false},
    {"loneLowSurrogate", "\"\\udc00\"", false},
    {"highSurrogateAlone", "\"\\ud83d\"", false},
    {"highSurrogateThenText", "\"\\ud83dxx\"", false},
    {"highSurrogateThenHigh", "\"\\ud83d\\ud83d\"", false},
    {"unknownEscape", "\"\\x41\"", false},
    {"upperUEscape", "\"\\U00e9\"", false},
    {"shortUnicodeEscape", "\"\\u12\"", false},
    {"escapeAtEnd", "\"\\", false},
    {"stringKeyRequired", "{a:1}", false},
    {"twoDocuments", "1 2", false},
};

INSTANTIATE_TEST_SUITE_P(Texts, ReaderStrictness, testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Reader, BuildsTheTreeInDocumentOrder)
{
  // Keys repeat here: both "a" members are kept as separate entries in document order, and -2.5e1
  // must read as -25.
  const auto value = read(R"( {"a": [1, -2.5e1, true, false, null], "b": {"c": "d"}, "a": 3} )");
  ASSERT_TRUE(value);
  ASSERT_EQ(value->kind, Value::kObject);
  ASSERT_EQ(value->members.size(), 3u);
  EXPECT_EQ(value->members[0].first, "a");
  const Value& items = value->members[0].second;
  ASSERT_EQ(items.kind, Value::kArray);
  ASSERT_EQ(items.items.size(), 5u);
  EXPECT_EQ(items.items[0].number, 1.0);
  EXPECT_EQ(items.items[1].number, -25.0);
  EXPECT_EQ(items.items[2].kind, Value::kBoolean);
  EXPECT_TRUE(items.items[2].boolean);
  EXPECT_FALSE(items.items[3].boolean);
  EXPECT_EQ(items.items[4].kind, Value::kNull);
  EXPECT_EQ(value->members[1].second.string("c"), "d");
  EXPECT_EQ(value->members[2].second.number, 3.0);
}

TEST(Reader, DecodesEscapes)
{
  const struct
  {
    std::string literal;
    std::string decoded;
  } cases[] = {
      {R"("\u00e9")", "\xC3\xA9"},
      {R"("\u00E9")", "\xC3\xA9"},
      {R"("\ud83d\ude00")", "\xF0\x9F\x98\x80"},
      {R"("\u20ac")", "\xE2\x82\xAC"},
      {R"("\u0000")", std::string(1, '\0')},
      {R"("\"\\\/\b\f\n\r\t")", "\"\\/\b\f\n\r\t"},
      {"\"\xFF\xC3\"", "\xFF\xC3"},
  };
  for (const auto& c : cases)
  {
    const auto value = read(c.literal);
    ASSERT_TRUE(value) << c.literal;
    EXPECT_EQ(value->text, c.decoded) << c.literal;
  }
}

// Overflow gives ±HUGE_VAL and underflow gives 0, even for an exponent wider than 64 bits.
// 9007199254740993 is 2^53 + 1, which a double cannot hold, so it rounds to 2^53.
TEST(Reader, NumbersOutsideTheDoubleRangeSaturate)
{
  EXPECT_EQ(read("1e400")->number, HUGE_VAL);
  EXPECT_EQ(read("-123456e999")->number, -HUGE_VAL);
  EXPECT_EQ(read("1e-400")->number, 0.0);
  EXPECT_EQ(read("0.0000001e-999999999999999999999")->number, 0.0);
  EXPECT_EQ(read("9007199254740993")->number, 9007199254740992.0);
}

TEST(Reader, NumbersIgnoreTheLocale)
{
  // Tries locales with a decimal comma; where none is installed the test is skipped rather than
  // failed.
  const char* chosen = nullptr;
  for (const char* name : {"de_DE.UTF-8", "fr_FR.UTF-8", "de_DE", "fr_FR"})
  {
    if (std::setlocale(LC_NUMERIC, name) != nullptr)
    {
      chosen = name;
      break;
    }
  }
  if (chosen == nullptr)
    GTEST_SKIP() << "no locale with a decimal comma is installed";
  const auto value = read("12.5");
  // The C locale is restored before any ASSERT can return early, so a failure does not leave later
  // tests in a comma locale.
  std::setlocale(LC_NUMERIC, "C");
  ASSERT_TRUE(value);
  EXPECT_EQ(value->number, 12.5);
}

// Only the first member with the key is looked at. The first "k" holds a number, so the answer is
// empty even though a later "k" is a string. An array gives no answer.
TEST(Value, StringAnswersFromTheFirstMemberOnly)
{
  const auto value = read(R"({"k": 1, "k": "two", "s": "x", "s": "y"})");
  ASSERT_TRUE(value);
  EXPECT_EQ(value->members.size(), 4u);
  EXPECT_EQ(value->string("k"), std::nullopt);
  EXPECT_EQ(value->string("s"), "x");
  EXPECT_EQ(value->string("missing"), std::nullopt);
  EXPECT_EQ(read(R"(["s"])")->string("s"), std::nullopt);
}

TEST(Quote, EscapesOnlyWhatJsonRequires)
{
  EXPECT_EQ(telmarro::json::quote(""), "\"\"");
  EXPECT_EQ(telmarro::json::quote("\"\\\n\x01/\xC3\xA9"), "\"\\\"\\\\\\n\\u0001/\xC3\xA9\"");
  EXPECT_EQ(telmarro::json::quote("\x1B\x08\t\r\x7F"), "\"\\u001b\\u0008\\t\\r\x7F\"");
}

// Each of the 256 byte values alone, then all of them in one string, must come back unchanged
// after quote and read.
TEST(Quote, EveryByteRoundTripsThroughTheReader)
{
  std::string all;
  for (int byte = 0; byte < 256; ++byte)
    all.push_back(static_cast<char>(byte));
  for (int byte = 0; byte < 256; ++byte)
  {
    const std::string one(1, static_cast<char>(byte));
    const auto back = read(telmarro::json::quote(one));
    ASSERT_TRUE(back) << byte;
    EXPECT_EQ(back->text, one) << byte;
  }
  const auto back = read(telmarro::json::quote(all));
  ASSERT_TRUE(back);
  EXPECT_EQ(back->text, all);
}

} // namespace
