// The plug-in's preset glue: the preset bar's hooks, loading, saving (with the question before a
// file of another preset is replaced), deleting, and the modified mark kept by the idle driver.
#include "orvane/Orvane.h"

#include "orvane/plugin/EditorSize.h"
#include "orvane/plugin/PresetFormat.h"
#include "orvane/plugin/StateChunk.h"
#include "platform/igraphics/IGraphics.h"
#include "platform/iplug/AppSupportPath.h"
#include "telmarro/files/FileReplace.h"
#include "telmarro/presets/PresetStore.h"
#include "telmarro/presets/TrimmedName.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <system_error>

using orvane::offline::kPresetFormat;
using telmarro::presets::SavedPreset;

namespace
{

// Each failure message is an opening joined to a reason, e.g. kCouldNotLoad followed by
// kDamagedState; the titles head the message boxes that tell and ask show.
constexpr const char* kLoadTitle = "Load preset";
constexpr const char* kSaveTitle = "Save preset";
constexpr const char* kDeleteTitle = "Delete preset";
constexpr const char* kCouldNotLoad = "Could not load the preset: ";
constexpr const char* kCouldNotSave = "Could not save the preset: ";
constexpr const char* kCouldNotDelete = "Could not delete the preset: ";
constexpr const char* kNotOurState = "it does not hold an Orvane state.";
constexpr const char* kDamagedState = "its state is damaged.";
constexpr const char* kStateNotTaken = "the state could not be taken";
constexpr const char* kNoDataFolder = "there is no folder for user data";
constexpr size_t kTagBytes = 4;
constexpr int kBitsPerByte = 8;
// Values closer than this share of the larger of the current value and 1 count as unchanged.
constexpr double kMarkTolerance = 0.000001;
constexpr float kEditorScaleTolerance = 0.01f;

// Refuses a state shorter than the tag. Checking the tag first means a file holding some other
// state gets its own message instead of being reported as damaged.
bool holdsOurTag(const std::vector<uint8_t>& state)
{
  if (state.size() < kTagBytes)
    return false;
  uint32_t tag = 0;
  for (size_t i = 0; i < kTagBytes; ++i)
    tag |= uint32_t(state[i]) << (kBitsPerByte * i);
  return int32_t(tag) == orvane::plugin::kStateTag;
}

// An error from status is dropped, so a path whose status cannot be read counts as absent, and a
// save to it goes ahead without the replace question.
bool fileExists(const std::filesystem::path& file)
{
  std::error_code ignored;
  return std::filesystem::exists(std::filesystem::status(file, ignored));
}

} // namespace

// Each hook captures this, so the preset bar must not call them after the plug-in is gone. Load
// and remove look the name up in a fresh listing instead of keeping the bar's list.
telmarro::controls::PresetHooks Orvane::presetHooks()
{
  // Runs the action on the first listed preset with exactly this name. A name no longer on disk,
  // for example deleted since the bar listed it, is silently ignored.
  const auto named = [this](const std::string& name, auto&& action)
  {
    for (const SavedPreset& preset : savedPresets())
    {
      if (preset.name == name)
      {
        action(preset);
        return;
      }
    }
  };
  telmarro::controls::PresetHooks hooks;
  hooks.list = [this]
  {
    std::vector<std::string> names;
    // The listing is a temporary, so its names are moved out rather than copied.
    for (SavedPreset& preset : savedPresets())
      names.push_back(std::move(preset.name));
    return names;
  };
  hooks.current = [this]
  {
    return presetName();
  };
  hooks.load = [this, named](const std::string& name)
  {
    named(name, [this](const SavedPreset& preset) { loadPreset(preset); });
  };
  hooks.save = [this](const std::string& name)
  {
    // This may only set mPendingSave, when another preset's file would be replaced; the write then
    // happens in runPendingPresetSave.
    requestPresetSave(name);
  };
  hooks.remove = [this, named](const std::string& name)
  {
    named(name, [this](const SavedPreset& preset) { removePreset(preset); });
  };
  hooks.modified = [this]
  {
    return presetModified();
  };
  return hooks;
}

std::filesystem::path Orvane::presetDirectory() const
{
  WDL_String base;
  iplug::AppSupportPath(base);
  // An empty support path gives an empty folder, which every caller here treats as having no user
  // folder.
  if (base.GetLength() == 0)
    return {};
  return telmarro::presets::userPresetDirectory(kPresetFormat, base.Get());
}

std::vector<SavedPreset> Orvane::savedPresets() const
{
  try
  {
    const std::filesystem::path folder = presetDirectory();
    std::vector<SavedPreset> presets;
    std::string error;
    // A thrown error and an error reported by listPresets both give an empty list, and the error
    // text is dropped, so the bar shows no presets and no message.
    if (folder.empty() || !telmarro::presets::listPresets(kPresetFormat, folder, presets, error))
      return {};
    return presets;
  }
  catch (...)
  {
    return {};
  }
}

std::string Orvane::presetName() const
{
  // Every write of mPresetName in this file is also made under mPresetMutex.
  const std::lock_guard lock(mPresetMutex);
  return mPresetName;
}

bool Orvane::presetModified() const
{
  // mModifiedSticky is set once updatePresetMark sees a changed value. mModified holds a mark
  // handed to retakePresetSnapshot that the next idle pass has not yet moved into mModifiedSticky.
  return mModifiedSticky || mModified;
}

// One plain, not normalized, value per parameter in index order; updatePresetMark compares two of
// these position by position.
std::vector<double> Orvane::soundSnapshot() const
{
  std::vector<double> values;
  values.reserve(size_t(NParams()));
  for (int i = 0; i < NParams(); ++i)
    values.push_back(GetParam(i)->Value());
  return values;
}

// Emptying mSnapshot stops comparisons until the idle pass takes a new one. `modified` is carried
// in mModified so a mark can survive the retake. The request flag is set last.
void Orvane::retakePresetSnapshot(bool modified)
{
  mModified = modified;
  mSnapshot.clear();
  mModifiedSticky = false;
  mRetakeSnapshot.store(true);
}

// ---- Load

void Orvane::loadPreset(const SavedPreset& preset)
{
  reportFailures(kCouldNotLoad, kLoadTitle, [&] { loadPresetFile(preset); });
}

void Orvane::loadPresetFile(const SavedPreset& listed)
{
  SavedPreset preset;
  std::string error;
  // The listing supplies only the file; the state is read from it again here.
  if (!telmarro::presets::readPreset(kPresetFormat, listed.file, preset, error))
  {
    tell(kCouldNotLoad + error, kLoadTitle);
    return;
  }
  if (!holdsOurTag(preset.state))
  {
    tell(std::string(kCouldNotLoad) + kNotOurState, kLoadTitle);
    return;
  }
  iplug::IByteChunk chunk;
  chunk.PutBytes(preset.state.data(), int(preset.state.size()));
  // The whole chunk is parsed before anything is applied, so a damaged one changes nothing.
  if (unserializeState(chunk, 0, true) < 0)
  {
    tell(std::string(kCouldNotLoad) + kDamagedState, kLoadTitle);
    return;
  }
  // A loaded preset starts clear, whatever mark its chunk carries.
  mRestoredMark.store(-1);
  // Tells the host every new value and updates the editor before the name changes.
  announceAllParameters();

  const int32_t savedWidth = mSavedEditorWidth.load();
  // Zero or less means no saved width, and the editor keeps its size. Example: a saved width of
  // twice kDesignWidth gives a target of 2.0; an editor at 1.995 is within kEditorScaleTolerance
  // and is not resized.
  if (savedWidth > 0 && GetUI())
  {
    // The preset's own size comes back as it was saved, not the width's scale, whose page would
    // be a point shorter at most sizes.
    const float target = float(savedWidth) / float(orvane::plugin::kDesignWidth);
    if (std::fabs(target - editorScale()) > kEditorScaleTolerance)
      showEditorSize(orvane::plugin::fitEditorSize(savedWidth, mSavedEditorHeight.load()), true);
  }
  {
    const std::lock_guard lock(mPresetMutex);
    // The name changes only after the state has been applied, so a failed load leaves the old
    // name.
    mPresetName = preset.name;
  }
  // The mark clears, and the snapshot is taken on the next idle pass from the values just loaded.
  retakePresetSnapshot(false);
}

void Orvane::announceAllParameters()
{
  // Every parameter's gesture is begun before any value is sent and ended only after all of them
  // are sent. The last pass updates the editor's controls from the new values.
  const auto normalized = [this](int i)
  {
    return GetParam(i)->GetNormalized();
  };
  for (int i = 0; i < NParams(); ++i)
    BeginInformHostOfParamChangeFromUI(i);
  for (int i = 0; i < NParams(); ++i)
    SendParameterValueFromUI(i, normalized(i));
  for (int i = 0; i < NParams(); ++i)
    EndInformHostOfParamChangeFromUI(i);
  for (int i = 0; i < NParams(); ++i)
    SendParameterValueFromDelegate(i, normalized(i), true);
}

// ---- Save

void Orvane::requestPresetSave(const std::string& requested)
{
  reportFailures(
      kCouldNotSave, kSaveTitle,
      [&]
      {
        const std::string name = telmarro::presets::trimmedName(requested);
        // A name that is blank after trimming does nothing, with no message.
        if (name.empty())
          return;
        // The current preset's own file is replaced without a question. A current name with blanks
        // at its ends is another preset's name: its trimmed form may be a different preset's.
        const std::filesystem::path folder = presetDirectory();
        // With no folder, savePreset goes ahead so that savePresetFile reports the missing folder.
        if (name == presetName() || folder.empty())
        {
          savePreset(name, false);
          return;
        }
        std::filesystem::path target;
        std::string error;
        if (!telmarro::presets::presetPathForName(kPresetFormat, folder, name, target, error))
        {
          tell(kCouldNotSave + error, kSaveTitle);
          return;
        }
        // An existing file of another name waits in mPendingSave. A later request replaces an
        // earlier one that was never run.
        if (fileExists(target))
        {
          mPendingSave = name;
          return;
        }
        savePreset(name, false);
      });
}

// The name is taken and cleared before saving, so a throw or a second call never repeats the save;
// confirm makes savePresetFile ask before replacing.
void Orvane::runPendingPresetSave()
{
  if (!mPendingSave)
    return;
  const std::string name = std::move(*mPendingSave);
  mPendingSave.reset();
  savePreset(name, true);
}

void Orvane::savePreset(const std::string& name, bool confirm)
{
  reportFailures(kCouldNotSave, kSaveTitle, [&] { savePresetFile(name, confirm); });
}

void Orvane::savePresetFile(const std::string& requested, bool confirm)
{
  // Trimmed again because savePreset can be reached without requestPresetSave.
  const std::string name = telmarro::presets::trimmedName(requested);
  if (name.empty())
    return;
  const std::filesystem::path folder = presetDirectory();
  if (folder.empty())
  {
    tell(std::string(kCouldNotSave) + kNoDataFolder, kSaveTitle);
    return;
  }
  if (confirm)
  {
    std::filesystem::path target;
    std::string error;
    if (!telmarro::presets::presetPathForName(kPresetFormat, folder, name, target, error))
    {
      tell(kCouldNotSave + error, kSaveTitle);
      return;
    }
    // A "no", or having no editor (ask then returns false), leaves the file untouched.
    if (fileExists(target) &&
        !ask("A preset named \"" + name + "\" already exists. Replace it?", kSaveTitle))
      return;
  }

  // Name and mark change before the state is taken, so the file carries its own name and a
  // clear mark; a failure puts both back.
  std::string oldName;
  {
    const std::lock_guard lock(mPresetMutex);
    oldName = mPresetName;
    mPresetName = name;
  }
  // Read before retakePresetSnapshot clears both flags, so putBack can restore the mark that was
  // shown.
  const bool markKept = presetModified();
  retakePresetSnapshot(false);
  const auto putBack = [&]
  {
    {
      const std::lock_guard lock(mPresetMutex);
      mPresetName = oldName;
    }
    retakePresetSnapshot(markKept);
  };

  std::string error;
  try
  {
    iplug::IByteChunk chunk;
    // A false result leaves error empty, so the message falls back to kStateNotTaken.
    if (serializeState(chunk, true))
    {
      const std::vector<uint8_t> state(chunk.GetData(), chunk.GetData() + chunk.Size());
      if (telmarro::presets::writePreset(kPresetFormat, folder, name, state, error))
        return;
    }
  }
  catch (...)
  {
    putBack();
    // Rethrown after restoring, so reportFailures can show the exception's text.
    throw;
  }
  putBack();
  tell(kCouldNotSave + (error.empty() ? std::string(kStateNotTaken) : error), kSaveTitle);
}

// ---- Delete

void Orvane::removePreset(const SavedPreset& preset)
{
  reportFailures(kCouldNotDelete, kDeleteTitle, [&] { removePresetFile(preset); });
}

void Orvane::removePresetFile(const SavedPreset& preset)
{
  std::string error;
  // The current name and mark are left as they are, even when the current preset's own file is
  // deleted.
  if (!telmarro::files::deleteNamedFile(preset.file, error))
    tell(kCouldNotDelete + error, kDeleteTitle);
}

// ---- Modified mark

void Orvane::updatePresetMark()
{
  // exchange clears the request, so each retake is taken once. The carried mark moves into
  // mModifiedSticky.
  if (mRetakeSnapshot.exchange(false))
  {
    mSnapshot = soundSnapshot();
    mModifiedSticky = mModified.load();
    mModified = false;
    // A load, save or restore changed the name or the mark: the preset bar shows them anew.
    if (iplug::igraphics::IGraphics* g = GetUI())
      g->SetAllControlsDirty();
    return;
  }
  // Once set, the mark stays until the next retake, even if the values return to the snapshot. A
  // state with no preset name never gets a mark.
  if (mModifiedSticky || presetName().empty())
    return;
  const std::vector<double> values = soundSnapshot();
  // An empty snapshot means a retake is still pending. A changed parameter count also skips the
  // comparison.
  if (mSnapshot.empty() || mSnapshot.size() != values.size())
    return;
  for (size_t j = 0; j < values.size(); ++j)
  {
    const double v = values[j];
    // The bound is relative to the value. For v = 500, 500.0004 is within 500 × 0.000001 = 0.0005
    // and counts as unchanged; for v = 0.2, the bound is 1 × 0.000001.
    if (std::fabs(v - mSnapshot[j]) > std::max(std::fabs(v), 1.0) * kMarkTolerance)
    {
      mModifiedSticky = true;
      if (iplug::igraphics::IGraphics* g = GetUI())
        g->SetAllControlsDirty();
      return;
    }
  }
}

// ---- Messages

void Orvane::reportFailures(const char* opening, const char* title,
                            const std::function<void()>& body)
{
  // Where a preset operation's failures end: neither they nor a failure to tell of one reach
  // the preset bar or the host's call.
  try
  {
    // Only std::exception is reported. Any other throw ends silently, and the outer catch also
    // swallows a failure inside tell.
    try
    {
      body();
    }
    catch (const std::exception& e)
    {
      tell(opening + std::string(e.what()), title);
    }
  }
  catch (...)
  {
  }
}

void Orvane::tell(const std::string& text, const std::string& title)
{
  // Without an editor, the message is dropped.
  if (iplug::igraphics::IGraphics* g = GetUI())
    g->ShowMessageBox(text.c_str(), title.c_str(), iplug::igraphics::kMB_OK);
}

bool Orvane::ask(const std::string& text, const std::string& title)
{
  iplug::igraphics::IGraphics* g = GetUI();
  // Without an editor this returns false, so the replace question counts as answered no.
  return g && g->ShowMessageBox(text.c_str(), title.c_str(), iplug::igraphics::kMB_YESNO) ==
                  iplug::igraphics::kYES;
}
