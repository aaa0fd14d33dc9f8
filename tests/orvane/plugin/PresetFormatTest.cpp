// The plug-in's preset files through the store: where they go, what they hold, and how a file of
// another kind is named in the reader's error.
#include "orvane/plugin/PresetFormat.h"
#include "telmarro/presets/PresetStore.h"
#include "tests/telmarro/files/TempFolder.h"

#include <gtest/gtest.h>

namespace
{

using orvane::offline::kPresetFormat;
using telmarro::testing::TempFolder;

TEST(PresetFormat, PresetsAreOrvaneFilesInTheOrvanePresetFolder)
{
  TempFolder base;
  const std::filesystem::path folder =
      telmarro::presets::userPresetDirectory(kPresetFormat, base.path());
  EXPECT_EQ(folder, base / "Orvane" / "Presets");
  std::string error;
  ASSERT_TRUE(telmarro::presets::writePreset(kPresetFormat, folder, "Live", {1, 2, 3}, error))
      << error;
  EXPECT_EQ(TempFolder::read(folder / "Live.cvnpreset"),
            "Orvane preset 1\nname=Live\nstate=AQID\n");

  TempFolder::write(folder / "Other.cvnpreset", "Orvane preset 2\nname=Other\nstate=AQID\n");
  telmarro::presets::SavedPreset preset;
  EXPECT_FALSE(
      telmarro::presets::readPreset(kPresetFormat, folder / "Other.cvnpreset", preset, error));
  EXPECT_EQ(error, "not an Orvane preset: Other.cvnpreset");
}

} // namespace
