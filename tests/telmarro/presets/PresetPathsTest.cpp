/*
 * Tests how presetPathForName picks a file for a preset name in a folder, and that writePreset
 * fails when no candidate is free. Candidates are tried in order: Name.cvnpreset, then Name-1 up
 * to Name-kMaxNameSuffix. Each case lays out fixture files in a fresh TempFolder and checks only
 * the chosen file name.
 */
#include "telmarro/presets/PresetStore.h"

#include "tests/telmarro/files/TempFolder.h"

#include <gtest/gtest.h>

namespace telmarro::presets
{
namespace
{

using telmarro::testing::TempFolder;

// The extension and header line must match what writePresetFile writes, or the fixtures would not
// count as presets.
constexpr Format kFormat{".cvnpreset", "Orvane preset 1", "Orvane", "Orvane"};

void writePresetFile(const std::filesystem::path& file, std::string_view name)
{
  TempFolder::write(file, "Orvane preset 1\nname=" + std::string(name) + "\nstate=AQID\n");
}

// Checks that the chosen path lies directly in the folder and returns only its file name. EXPECT
// is used because ASSERT cannot be used in a function that returns a value.
std::string pathFor(const TempFolder& temp, std::string_view name)
{
  std::filesystem::path path;
  std::string error;
  EXPECT_TRUE(presetPathForName(kFormat, temp.path(), name, path, error)) << error;
  EXPECT_EQ(path.parent_path(), temp.path());
  return path.filename().native();
}

// The first candidate that is free or holds this very name wins; one that holds another preset,
// is no preset or is a folder is taken. A dangling link counts as free.
TEST(PresetPathForName, CandidateNumbering)
{
  const struct
  {
    const char* what;
    std::function<void(const TempFolder&)> layOut;
    const char* expected;
  } cases[] = {
      {"empty folder", [](const TempFolder&) {}, "Name.cvnpreset"},
      {"base holds the name",
       [](const TempFolder& t) { writePresetFile(t / "Name.cvnpreset", "Name"); },
       "Name.cvnpreset"},
      {"base holds another name",
       [](const TempFolder& t) { writePresetFile(t / "Name.cvnpreset", "Name?"); },
       "Name-1.cvnpreset"},
      {"base is not a preset",
       [](const TempFolder& t) { TempFolder::write(t / "Name.cvnpreset", "some text\n"); },
       "Name-1.cvnpreset"},
      {"base is a folder",
       [](const TempFolder& t) { std::filesystem::create_directory(t / "Name.cvnpreset"); },
       "Name-1.cvnpreset"},
      {"base is a dangling link",
       [](const TempFolder& t)
       { std::filesystem::create_symlink(t / "nowhere", t / "Name.cvnpreset"); },
       "Name.cvnpreset"},
      {"an earlier free candidate wins",
       [](const TempFolder& t)
       {
         // Name-1 is free and is tried before Name-2, so it wins even though Name-2 already holds
         // this name.
         writePresetFile(t / "Name.cvnpreset", "Other");
         writePresetFile(t / "Name-2.cvnpreset", "Name");
       },
       "Name-1.cvnpreset"},
      {"suffix after others",
       [](const TempFolder& t)
       {
         // With Name and Name-1 taken by another preset, Name-2, which holds this name, is the
         // first usable candidate.
         writePresetFile(t / "Name.cvnpreset", "Other");
         writePresetFile(t / "Name-1.cvnpreset", "Other");
         writePresetFile(t / "Name-2.cvnpreset", "Name");
       },
       "Name-2.cvnpreset"},
  };
  for (const auto& c : cases)
  {
    TempFolder temp;
    c.layOut(temp);
    EXPECT_EQ(pathFor(temp, "Name"), c.expected) << c.what;
  }
}

TEST(PresetPathForName, UsesTheSafeNameAndTheFallback)
{
  TempFolder temp;
  // "/" and ":" become "-". A name of only spaces and dots falls back to "Preset", which then
  // takes a suffix once Preset.cvnpreset holds another name.
  EXPECT_EQ(pathFor(temp, "a/b:c"), "a-b-c.cvnpreset");
  EXPECT_EQ(pathFor(temp, " .. "), "Preset.cvnpreset");
  writePresetFile(temp / "Preset.cvnpreset", "...");
  EXPECT_EQ(pathFor(temp, " .. "), "Preset-1.cvnpreset");
}

// With the base name and all 999 suffixes holding other presets there is no file to save into:
// a clear error, and writing leaves every one of them as it was.
TEST(PresetPathForName, AllCandidatesTakenIsAnError)
{
  TempFolder temp;
  writePresetFile(temp / "Name.cvnpreset", "Other");
  for (int i = 1; i <= kMaxNameSuffix; ++i)
  {
    writePresetFile(temp / ("Name-" + std::to_string(i) + ".cvnpreset"), "Other");
  }
  std::filesystem::path path = "unchanged";
  std::string error;
  EXPECT_FALSE(presetPathForName(kFormat, temp.path(), "Name", path, error));
  EXPECT_EQ(error, "no free file name for Name");

  error.clear();
  // writePreset reports the same error. The listing below shows all kMaxNameSuffix + 1 files still
  // named Other, so none was overwritten.
  EXPECT_FALSE(writePreset(kFormat, temp.path(), "Name", {0x07}, error));
  EXPECT_EQ(error, "no free file name for Name");
  std::vector<SavedPreset> presets;
  ASSERT_TRUE(listPresets(kFormat, temp.path(), presets, error));
  EXPECT_EQ(presets.size(), static_cast<std::size_t>(kMaxNameSuffix + 1));
  for (const SavedPreset& preset : presets)
  {
    EXPECT_EQ(preset.name, "Other");
  }
}

} // namespace
} // namespace telmarro::presets
