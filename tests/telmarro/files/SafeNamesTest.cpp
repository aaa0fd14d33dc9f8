#include "telmarro/files/SafeNames.h"

#include <gtest/gtest.h>

namespace telmarro::files
{
namespace
{

std::string repeat(std::string_view piece, int times)
{
  std::string text;
  for (int i = 0; i < times; ++i)
  {
    text += piece;
  }
  return text;
}

struct SafeNameCase
{
  const char* what;
  std::string name;
  std::string expected;
};

// Every rule of the safe name in one table: the replaced bytes, the bytes that pass, the reserved
// device names (and near misses that are not reserved), trimming, the fallback, and the 80-byte
// cut that never splits a UTF-8 character and runs before the trim.
const SafeNameCase kSafeNameCases[] = {
    {"separators", "a/b:c", "a-b-c"},
    {"forbidden set", "A|B?C*", "A-B-C-"},
    {"quotes, angles, backslash", "\"x\"<y>\\z", "-x--y--z"},
    {"control bytes", "tab\tline\nend\r\x01", "tab-line-end--"},
    {"passes space, !, DEL and UTF-8", "Bass! \x7f\xc3\x9c", "Bass! \x7f\xc3\x9c"},
    {"CON", "CON", "CON-"},
    {"con keeps its case", "con", "con-"},
    {"trailing dot trimmed first", "Nul.", "Nul-"},
    {"lpt1", "lpt1", "lpt1-"},
    {"COM9", "COM9", "COM9-"},
    {"reserved before a dot", "con.txt", "con.txt-"},
    {"LPT0", "LPT0", "LPT0"},
    {"COM10", "COM10", "COM10"},
    {"CONSOLE", "CONSOLE", "CONSOLE"},
    {"space before the dot", "aux .txt", "aux .txt"},
    {"empty", "", "Preset"},
    {"three dots", "...", "Preset"},
    {"three spaces", "   ", "Preset"},
    {"dot between spaces", " . ", "Preset"},
    {"trim both ends", "  ..x.. ", "x"},
    {"hidden", ".hidden", "hidden"},
    {"inner dots and spaces stay", "a . b", "a . b"},
    {"cut, then trimmed away", repeat(" ", 85) + "abc", "Preset"},
    {"cut, then trailing space trimmed", repeat("a", 79) + " bcd", repeat("a", 79)},
    {"81 ASCII bytes", repeat("a", 81), repeat("a", 80)},
    {"exactly 80 bytes", repeat("b", 80), repeat("b", 80)},
    {"2-byte letters", repeat("\xc3\xa9", 45), repeat("\xc3\xa9", 40)},
    {"3-byte letters", repeat("\xe2\x82\xac", 30), repeat("\xe2\x82\xac", 26)},
    {"4-byte letters", repeat("\xf0\x9f\x8e\xb5", 21), repeat("\xf0\x9f\x8e\xb5", 20)},
};

TEST(SafeNames, TableOfNames)
{
  const std::filesystem::path folder = "/presets/Orvane";
  for (const SafeNameCase& c : kSafeNameCases)
  {
    const std::filesystem::path path = pathForName(folder, c.name, ".cvnpreset", "Preset");
    EXPECT_EQ(path.parent_path(), folder) << c.what;
    EXPECT_EQ(path.filename().native(), c.expected + ".cvnpreset") << c.what;
  }
}

TEST(SafeNames, FallbackIsTakenUnchanged)
{
  EXPECT_EQ(pathForName("/f", "..", ".x", " odd?name ").filename().native(), " odd?name .x");
}

} // namespace
} // namespace telmarro::files
