#include "telmarro/presets/PresetStore.h"

#include "tests/telmarro/files/TempFolder.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <cstdlib>

namespace telmarro::presets
{
namespace
{

using telmarro::testing::TempFolder;

constexpr Format kFormat{".cvnpreset", "Orvane preset 1", "Orvane", "Orvane"};
const std::vector<uint8_t> kState{0x01, 0x02, 0x03};

std::string presetText(std::string_view name, std::string_view state = "AQID")
{
  return std::string("Orvane preset 1\nname=") + std::string(name) +
         "\nstate=" + std::string(state) + "\n";
}

void writePresetFile(const std::filesystem::path& file, std::string_view name)
{
  TempFolder::write(file, presetText(name));
}

TEST(PresetStore, FolderIsBaseThenProductThenPresets)
{
  EXPECT_EQ(userPresetDirectory(kFormat, "/home/u/.local/share"),
            std::filesystem::path("/home/u/.local/share/Orvane/Presets"));
}

TEST(PresetStore, WritesTheThreeLineFormat)
{
  TempFolder temp;
  const std::filesystem::path folder = temp / "Orvane" / "Presets";
  std::string error;
  ASSERT_TRUE(writePreset(kFormat, folder, "Live", kState, error)) << error;
  EXPECT_EQ(TempFolder::read(folder / "Live.cvnpreset"),
            "Orvane preset 1\nname=Live\nstate=AQID\n");

  ASSERT_TRUE(writePreset(kFormat, folder, "Live", {0x01, 0x02, 0x03, 0x04}, error));
  EXPECT_EQ(TempFolder::read(folder / "Live.cvnpreset"),
            "Orvane preset 1\nname=Live\nstate=AQIDBA==\n");
  EXPECT_TRUE(error.empty());
}

// What goes in comes out: names with UTF-8, "=" and unsafe bytes, payloads of every byte value.
// Line breaks in a name are stored as spaces, and saving that name again finds its own file.
TEST(PresetStore, RoundTrip)
{
  std::vector<uint8_t> everyByte;
  for (int value = 0; value < 256; ++value)
  {
    everyByte.push_back(static_cast<uint8_t>(value));
  }
  const struct
  {
    std::string name;
    std::vector<uint8_t> state;
    std::string readName;
  } cases[] = {
      {"Live", kState, "Live"},
      {"Bühne · Mix", everyByte, "Bühne · Mix"},
      {"a=b", {0x00}, "a=b"},
      {"Show/Main: 2?", {0xFF, 0x00}, "Show/Main: 2?"},
      {"two\nlines\r", kState, "two lines "},
  };
  for (const auto& c : cases)
  {
    TempFolder temp;
    std::string error;
    ASSERT_TRUE(writePreset(kFormat, temp.path(), c.name, c.state, error)) << c.name;
    ASSERT_TRUE(writePreset(kFormat, temp.path(), c.name, c.state, error)) << c.name;
    std::vector<SavedPreset> presets;
    ASSERT_TRUE(listPresets(kFormat, temp.path(), presets, error));
    ASSERT_EQ(presets.size(), 1u) << c.name;
    EXPECT_EQ(presets[0].name, c.readName);
    EXPECT_EQ(presets[0].state, c.state) << c.name;
    EXPECT_EQ(presets[0].file.parent_path(), temp.path());
  }
}

struct ReadCase
{
  const char* what;
  std::string content;
  bool ok;
  std::string nameOrError; // the name read, or the error text
  std::vector<uint8_t> state = {0x01, 0x02, 0x03};
};

const std::string kNotOurs = "not an Orvane preset: Live.cvnpreset";
const std::string kNoState = "the preset has no readable state: Live.cvnpreset";

// The reader over a table of file contents, all read from Live.cvnpreset.
const ReadCase kReadCases[] = {
    {"plain", presetText("Show"), true, "Show"},
    {"CR LF line ends", "Orvane preset 1\r\nname=Show\r\nstate=AQID\r\n", true, "Show"},
    {"last line without a line feed", "Orvane preset 1\nname=Show\nstate=AQID", true, "Show"},
    {"header alone without a line feed", "Orvane preset 1", false, kNoState},
    {"lines in any order, other keys ignored",
     "Orvane preset 1\n\nstate=AQID\nno separator\nName=Other\nextra=1\nname=Show\n", true, "Show"},
    {"later name wins", presetText("First") + "name=Second\n", true, "Second"},
    {"= inside the value", presetText("a=b"), true, "a=b"},
    {"spaces kept", presetText(" Show "), true, " Show "},
    {"empty name gives the stem", presetText(""), true, "Live"},
    {"no name line gives the stem", "Orvane preset 1\nstate=AQID\n", true, "Live"},
    {"single padded byte", presetText("Show", "AQ=="), true, "Show", {0x01}},
    {"good state after a bad one", presetText("Show", "AQ-D") + "state=AQID\n", true, "Show"},
    {"bad state after a good one", presetText("Show") + "state=AQ-D\n", false, kNoState},
    {"empty state", presetText("Show", ""), false, kNoState},
    {"state of length 3", presetText("Show", "AQI"), false, kNoState},
    {"padding inside", presetText("Show", "AQ=D"), false, kNoState},
    {"no state line", "Orvane preset 1\nname=Show\n", false, kNoState},
    {"empty file", "", false, kNotOurs},
    {"empty first line", "\n" + presetText("Show"), false, kNotOurs},
    {"byte-order mark", "\xEF\xBB\xBF" + presetText("Show"), false, kNotOurs},
    {"other version", "Orvane preset 2\nname=Show\nstate=AQID\n", false, kNotOurs},
    {"trailing space in the header", "Orvane preset 1 \nname=Show\nstate=AQID\n", false, kNotOurs},
    {"another product", "Other preset 1\nname=Show\nstate=AQID\n", false, kNotOurs},
};

TEST(PresetStore, ReadsTheTableOfFiles)
{
  TempFolder temp;
  const std::filesystem::path file = temp / "Live.cvnpreset";
  for (const ReadCase& c : kReadCases)
  {
    TempFolder::write(file, c.content);
    SavedPreset preset{"untouched", {0x09}, "untouched"};
    std::string error;
    ASSERT_EQ(readPreset(kFormat, file, preset, error), c.ok) << c.what << ": " << error;
    if (c.ok)
    {
      EXPECT_EQ(preset.name, c.nameOrError) << c.what;
      EXPECT_EQ(preset.state, c.state) << c.what;
      EXPECT_EQ(preset.file, file) << c.what;
      EXPECT_TRUE(error.empty()) << c.what;
    }
    else
    {
      EXPECT_EQ(error, c.nameOrError) << c.what;
      if (c.nameOrError == kNotOurs)
      {
        EXPECT_EQ(preset.name, "untouched") << c.what;
      }
    }
  }
}

// Things in the folder that are no preset files at all: missing, a folder, a FIFO (which must not
// block the reader).
TEST(PresetStore, ReadRefusesWhatIsNotAFile)
{
  TempFolder temp;
  std::filesystem::create_directory(temp / "Folder.cvnpreset");
  ASSERT_EQ(::mkfifo((temp / "Pipe.cvnpreset").c_str(), 0600), 0);
  for (const char* name : {"Missing.cvnpreset", "Folder.cvnpreset", "Pipe.cvnpreset"})
  {
    SavedPreset preset;
    std::string error;
    EXPECT_FALSE(readPreset(kFormat, temp / name, preset, error));
    EXPECT_EQ(error, std::string("not an Orvane preset: ") + name);
  }
}

#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
// Reads `file` with the address space limited to `bytes` and exits 0 when it was refused with
// `expected` followed by the file name.
[[noreturn]] void readRefusedWithin(const std::filesystem::path& file, rlim_t bytes,
                                    const std::string& expected)
{
  const rlimit limit{bytes, bytes};
  ::setrlimit(RLIMIT_AS, &limit);
  SavedPreset preset;
  std::string error;
  const bool read = readPreset(kFormat, file, preset, error);
  std::_Exit(!read && error == expected + file.filename().native() ? 0 : 1);
}
#endif

// A large file that only carries the extension (a recording renamed by mistake, a link to a disk
// image) is refused after its first line, not loaded whole, and so is a large file that begins
// like a preset: with the address space limited well below the file's size the read must still
// come back with the usual error.
TEST(PresetStoreDeathTest, RefusesALargeFileAfterItsFirstLine)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "sanitizers need more address space than the limit leaves";
#else
  constexpr std::uintmax_t kFileBytes = std::uintmax_t{1} << 30;
  constexpr rlim_t kAddressSpace = rlim_t{256} << 20;
  TempFolder temp;
  const std::filesystem::path file = temp / "Take 1.cvnpreset";
  TempFolder::write(file, "RIFF\n");
  std::filesystem::resize_file(file, kFileBytes);
  EXPECT_EXIT(readRefusedWithin(file, kAddressSpace, "not an Orvane preset: "),
              ::testing::ExitedWithCode(0), "");
  const std::filesystem::path preset = temp / "Huge.cvnpreset";
  TempFolder::write(preset, "Orvane preset 1\nname=Huge\nstate=");
  std::filesystem::resize_file(preset, kFileBytes);
  EXPECT_EXIT(readRefusedWithin(preset, kAddressSpace, "the preset file is too large: "),
              ::testing::ExitedWithCode(0), "");
#endif
}

// b named Beta, a named alpha (upper case sorts first); a text file, a folder, a file that is no
// preset, a dangling link and a link to a folder among them are left out; a link to a preset
// elsewhere is listed. Two presets of one name come in the order of their paths, whatever order
// the folder gives.
TEST(PresetStore, ListsReadablePresetsSortedByNameThenPath)
{
  TempFolder temp;
  const std::filesystem::path folder = temp / "Presets";
  std::filesystem::create_directory(folder);
  TempFolder::write(folder / "b.cvnpreset", presetText("Beta"));
  TempFolder::write(folder / "a.cvnpreset", presetText("alpha"));
  TempFolder::write(folder / "c.txt", presetText("Text"));
  std::filesystem::create_directory(folder / "d.cvnpreset");
  TempFolder::write(folder / "e.cvnpreset", "garbage\n");
  TempFolder::write(folder / "X.CVNPRESET", presetText("Upper"));
  std::filesystem::create_symlink(temp / "nowhere", folder / "f.cvnpreset");
  std::filesystem::create_directory_symlink(temp.path(), folder / "g.cvnpreset");
  TempFolder::write(temp / "elsewhere.cvnpreset", presetText("Bass 2"));
  std::filesystem::create_symlink(temp / "elsewhere.cvnpreset", folder / "h.cvnpreset");
  for (int i = 1; i <= 8; ++i)
  {
    writePresetFile(folder / ("same-" + std::to_string(i) + ".cvnpreset"), "Bass");
  }

  std::vector<SavedPreset> presets;
  std::string error;
  ASSERT_TRUE(listPresets(kFormat, folder, presets, error));
  std::vector<std::string> seen;
  for (const SavedPreset& preset : presets)
  {
    seen.push_back(preset.name + " @ " + preset.file.filename().native());
  }
  std::vector<std::string> expected;
  for (int i = 1; i <= 8; ++i)
  {
    expected.push_back("Bass @ same-" + std::to_string(i) + ".cvnpreset");
  }
  expected.insert(expected.end(),
                  {"Bass 2 @ h.cvnpreset", "Beta @ b.cvnpreset", "alpha @ a.cvnpreset"});
  EXPECT_EQ(seen, expected);
  EXPECT_TRUE(error.empty());
}

// A preset file passing the size limit by one byte is refused with its own error before it is
// read, and the folder's other presets are still listed; a file of exactly the limit is read.
TEST(PresetStore, RefusesPresetFilesAboveTheSizeLimit)
{
  TempFolder temp;
  const auto fileOfSize = [&](std::string_view name, std::uintmax_t bytes)
  {
    const std::string head = "Orvane preset 1\nname=" + std::string(name) + "\nstate=";
    const std::size_t quartets = (bytes - head.size() - 1) / 4;
    std::string text = head + std::string(4 * quartets, 'A') + "\n";
    EXPECT_EQ(text.size(), bytes) << name;
    TempFolder::write(temp / (std::string(name) + ".cvnpreset"), text);
  };
  fileOfSize("Big", kMaxPresetFileBytes);
  fileOfSize("Bigg", kMaxPresetFileBytes + 1);
  writePresetFile(temp / "Small.cvnpreset", "Small");

  SavedPreset preset;
  std::string error;
  EXPECT_TRUE(readPreset(kFormat, temp / "Big.cvnpreset", preset, error)) << error;
  EXPECT_FALSE(readPreset(kFormat, temp / "Bigg.cvnpreset", preset, error));
  EXPECT_EQ(error, "the preset file is too large: Bigg.cvnpreset");

  std::vector<SavedPreset> presets;
  ASSERT_TRUE(listPresets(kFormat, temp.path(), presets, error));
  std::vector<std::string> names;
  for (const SavedPreset& p : presets)
  {
    names.push_back(p.name);
  }
  EXPECT_EQ(names, (std::vector<std::string>{"Big", "Small"}));
}

TEST(PresetStore, MissingFolderListsNothingAndTheFirstSaveCreatesIt)
{
  TempFolder temp;
  const std::filesystem::path folder = temp / "Orvane" / "Presets";
  std::vector<SavedPreset> presets;
  std::string error;
  ASSERT_TRUE(listPresets(kFormat, folder, presets, error));
  EXPECT_TRUE(presets.empty());
  EXPECT_FALSE(std::filesystem::exists(folder));

  ASSERT_TRUE(writePreset(kFormat, folder, "Live", kState, error));
  ASSERT_TRUE(listPresets(kFormat, folder, presets, error));
  ASSERT_EQ(presets.size(), 1u);
  EXPECT_EQ(presets[0].name, "Live");
}

TEST(PresetStore, FolderThatIsAFileListsNothingWithoutAnError)
{
  TempFolder temp;
  TempFolder::write(temp / "Presets", "x");
  std::vector<SavedPreset> presets{SavedPreset{}};
  std::string error;
  EXPECT_TRUE(listPresets(kFormat, temp / "Presets", presets, error));
  EXPECT_TRUE(presets.empty());
  EXPECT_EQ(error, "");
}

TEST(PresetStore, WriteFailureNamesTheTarget)
{
  TempFolder temp;
  TempFolder::write(temp / "Orvane", "a file where the product folder belongs");
  const std::filesystem::path folder = temp / "Orvane" / "Presets";
  std::string error;
  EXPECT_FALSE(writePreset(kFormat, folder, "Live", kState, error));
  EXPECT_EQ(error, "could not write " + (folder / "Live.cvnpreset").native());
}

} // namespace
} // namespace telmarro::presets
