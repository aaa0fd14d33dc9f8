// The Orvane plug-in: an Audio Unit effect that passes a track's audio through unchanged and
// feeds a live copy to an NDI sender and an SRT sender. The host's render thread calls
// ProcessBlock; everything else runs on the main thread unless stated.
#pragma once

#include "orvane/Version.h"
#include "orvane/ndi/NdiOutput.h"
#include "orvane/panel/FeedMeterControl.h"
#include "orvane/panel/FeedName.h"
#include "orvane/panel/PanelClock.h"
#include "orvane/panel/StateLine.h"
#include "orvane/plugin/EditorSize.h"
#include "orvane/srt/SrtOutput.h"
#include "platform/igraphics/IGraphicsStructs.h"
#include "platform/iplug/AudioUnitABI.h"
#include "platform/iplug/IPlugAU.h"
#include "platform/iplug/WDL_String.h"
#include "telmarro/controls/PresetHooks.h"
#include "telmarro/presets/SavedPreset.h"
#include "telmarro/updates/UpdateCheck.h"
#include "telmarro/updates/UpdateWorker.h"

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace iplug::igraphics
{
class ITextControl;
}

namespace stream_panel
{
class TextFieldControl;
}

class Orvane : public iplug::IPlugAU
{
public:
  // The twelve parameters, by host id.
  enum EParams
  {
    kParamBypass = 0,
    kParamNdi,
    kParamNdiLevel,
    kParamNdiBuffer,
    kParamSrt,
    kParamSrtMode,
    kParamSrtCodec,
    kParamSrtBitrate,
    kParamSrtPort,
    kParamSrtLatency,
    kParamSrtLevel,
    kParamSrtBuffer,
    kNumParams
  };

  static constexpr const char* kVersionText = orvane::kVersion;
  // At or below this level an output's gain is 0.
  static constexpr double kSilentLevelDb = -59.999999999;
  // The two controls the idle driver writes into: the header's title and status text.
  static constexpr int kTitleTag = 0;
  static constexpr int kStatusTag = 1;

  // The SRT panel's texts: the receiver's host (without port or srt:// prefix), the stream id
  // and the passphrase. UTF-8.
  struct SrtText
  {
    std::string host;
    std::string streamId;
    std::string passphrase;
  };

  explicit Orvane(const iplug::InstanceInfo& info);
  ~Orvane() override;

  // [audio-thread] Passes the audio through and, unless the host renders offline, writes it into
  // the capture ring of each running output with that output's level.
  void ProcessBlock(iplug::sample** inputs, iplug::sample** outputs, int nFrames) override;
  // [main-thread] The 20 ms heartbeat: starts, reconfigures and stops the senders.
  void OnIdle() override;

  // [any-thread] Copies and assignments under mSrtTextMutex.
  SrtText srtText() const;
  void setSrtText(const SrtText& text);
  // The host's name of the track; the Audio Unit host offers none.
  void trackLabel(WDL_String& label) const;
  // The base of the NDI feed name.
  std::string feedBaseName() const;

  // [any-thread] The senders' capture inputs.
  orvane::stream::FeedInput& ndiInput() { return mNdi.input(); }
  orvane::stream::FeedInput& srtInput() { return mSrt.input(); }
  // The senders, for the editor's status getters.
  const orvane::ndi::NdiOutput& ndiOutput() const { return mNdi; }
  orvane::srt::SrtOutput& srtOutput() { return mSrt; }
  const orvane::srt::SrtOutput& srtOutput() const { return mSrt; }
  bool ndiNameShared() const { return mNdiNameShared; }
  // [any-thread] The update check that the editor's update pill shows; it outlives the editor.
  telmarro::updates::UpdateCheck& updateCheck() const { return *mUpdateCheck; }

  // ---- Editor size, accent colour and page rebuild. Sizes are window points throughout.

  // [any-thread] Asks for a rebuild when the SRT mode or codec no longer matches the page.
  void OnParamChangeUI(int paramIdx, iplug::EParamSource source) override;
  // [main-thread] Fits a requested size in place; true when it was a fitted size in range.
  bool ConstrainEditorResize(int& width, int& height) const override;
  // [main-thread] The host resized the editor's window.
  void OnParentWindowResize(int width, int height) override;
  // [main-thread] The surface changed its window size; a state saved from now on holds it.
  void EditorResizeFromUI(int width, int height, bool needsPlatformResize) override;
  // The host's colour of the track; this plug-in format has none.
  bool trackColour(int& red, int& green, int& blue) const;
  // [any-thread]
  iplug::igraphics::IColor resolvedAccent(int alpha) const;
  int accentIndex() const { return mAccentIndex.load(std::memory_order_relaxed); }
  // [any-thread] Stores 0 to 5 (anything else as 0) and asks for a rebuild when it changed.
  void setAccentIndex(int index);
  // [main-thread]
  float platformScale() const;
  float editorScale() const;
  void applyEditorScale(float scale);
  // [main-thread] Resizes the open editor so that its page shows exactly this size, a size the
  // editor size rule gave.
  void showEditorSize(orvane::plugin::EditorSize size, bool needsPlatformResize);
  // [main-thread] Idle steps: take the platform scale from the open editor; apply what a state
  // restore on another thread left for the main thread; rebuild the page when asked to (not
  // while a text entry is open).
  void refreshPlatformScale();
  void takeRestoredState();
  void rebuildEditorIfRequested();
  // [main-thread] Builds the editor page on the surface; layoutOutputs builds the card's NDI and
  // SRT columns and records the SRT mode and codec it laid out.
  void layout(iplug::igraphics::IGraphics* g);
  void layoutOutputs(iplug::igraphics::IGraphics* g);
  // [main-thread] The time source of the page's blinking and falling controls (the status dots,
  // the meters), taken by the next layout; a test pins it so that the page stays still.
  void setPanelClock(stream_panel::PanelClock clock) { mPanelClock = std::move(clock); }
  // [main-thread] The title runs to the update pill's visible rectangle (to its usual right edge
  // while the rectangle is empty).
  void placeTitle(const iplug::igraphics::IRECT& pill);

  // ---- The stream panel's getters, handed to the column controls. [main-thread]

  stream_panel::StateLine ndiStateLine() const;
  stream_panel::StateLine srtStateLine() const;
  stream_panel::FeedName ndiFeedName() const;
  uint32_t ndiDropouts() const;
  uint32_t srtDropouts() const;
  // The counter shows 0 at once; the sender zeroes its own count at its next turn.
  void resetNdiDropouts();
  void resetSrtDropouts();
  // The peaks the render thread raised since the previous call, and the channel count.
  stream_panel::FeedMeterControl::Peaks ndiMeter();
  stream_panel::FeedMeterControl::Peaks srtMeter();
  bool ndiShaded() const;
  bool srtShaded() const;
  bool cardShaded() const;
  static std::string listenerNote();
  // Empty when the host's rate is not a number.
  std::string pcmNote() const;

  // ---- SRT field bindings: what the SRT column's text fields show and store. [main-thread]

  enum class SrtField
  {
    Host,
    StreamId,
    Passphrase
  };
  static constexpr int kSrtTextMaxLength = 255;
  // Bytes, as the SRT sender checks it.
  static constexpr int kPassphraseMaxLength = int(orvane::srt::SrtOutput::kMaxPassphraseBytes);
  static constexpr int kParamFieldMaxLength = 8;

  // The field's stored text. A host text kept from a state chunk may be a whole srt:// address:
  // its passphrase shows as bullets.
  std::string srtFieldText(SrtField field) const;
  // Stream id and passphrase: stored exactly as entered. Host: taken apart as an SRT address; the
  // host is stored, a stream id or passphrase it carries replaces that field, and a port or
  // latency is sent to its parameter as one gesture each. A passphrase still shown as bullets
  // keeps the one the stored address holds.
  void setSrtFieldText(SrtField field, const std::string& entered);
  // The "Show" button: the passphrase field shows its text while this is true.
  bool passphraseRevealed() const { return mRevealPassphrase; }
  void revealPassphrase(bool held) { mRevealPassphrase = held; }
  // A numeric field: the parameter's display text; the typed number, clamped to the parameter's
  // range, sent to the host as one gesture. False (nothing sent) when the text holds no number.
  std::string paramFieldText(int paramIdx) const;
  bool setParamFieldText(int paramIdx, const std::string& entered);
  // One host gesture (begin, send, end) that sets the parameter to value, fitted to its range.
  void sendParamValueFromUI(int paramIdx, double value);
  // The fields, bound and ready to attach: an SRT text (masked: the passphrase, revealed while
  // the "Show" button is held) and a numeric parameter with an optional suffix.
  stream_panel::TextFieldControl* makeSrtTextField(const iplug::igraphics::IRECT& bounds,
                                                   SrtField field, bool masked,
                                                   const iplug::igraphics::IText& valueText,
                                                   const iplug::igraphics::IText& entryText);
  stream_panel::TextFieldControl* makeParamField(int paramIdx,
                                                 const iplug::igraphics::IRECT& bounds,
                                                 const char* suffix,
                                                 const iplug::igraphics::IText& valueText,
                                                 const iplug::igraphics::IText& entryText);

  // ---- The same texts and status lines for a host without the editor. [main-thread]

  // An SRT text stored through its field's setter, as if typed into it.
  bool SetEditorText(uint32_t field, const std::string& text) override;
  // An output's status line (passphrases hidden, as the status line draws it) and dropouts.
  bool GetOutputStatus(uint32_t output, OutputStatusText& status) const override;

  // ---- Presets: the user's preset files, the current preset's name and its modified mark.
  // Failures are told in a message box while the editor is open, else not at all; nothing is
  // held locked while a message box waits for the user.

  // The six hooks of the editor's preset bar, bound to this plug-in. [main-thread]
  telmarro::controls::PresetHooks presetHooks();
  // [main-thread] The user's preset folder (empty when the system names no data folder) and
  // the presets in it, sorted by name; a folder that cannot be listed lists nothing.
  std::filesystem::path presetDirectory() const;
  std::vector<telmarro::presets::SavedPreset> savedPresets() const;
  // [any-thread] The current preset's name ("" for none) and whether the settings have moved
  // away from it since the last load, save or state restore.
  std::string presetName() const;
  bool presetModified() const;
  // [main-thread] The plain value of every parameter, in index order.
  std::vector<double> soundSnapshot() const;
  // [main-thread] After a load, save or restore: the next idle tick takes the values the mark
  // compares against, carrying `modified` over.
  void retakePresetSnapshot(bool modified);
  // [main-thread] Reads the preset's file again and applies it whole, or changes nothing.
  void loadPreset(const telmarro::presets::SavedPreset& preset);
  // [main-thread] What the bar's save asks for: `name` without blanks at its ends is saved at
  // once when it is the current preset's name or its file is free; when the file holds another
  // preset, the next idle tick asks before replacing it.
  void requestPresetSave(const std::string& name);
  // [main-thread] Saves under `name` (trimmed of spaces and tabs); with `confirm`, asks first
  // when the name's file exists.
  void savePreset(const std::string& name, bool confirm);
  // [main-thread] Deletes the preset's file; the current name stays.
  void removePreset(const telmarro::presets::SavedPreset& preset);

  // ---- State chunk. [any-thread]; neither touches the editor.

  bool SerializeState(iplug::IByteChunk& chunk) const override;
  int UnserializeState(const iplug::IByteChunk& chunk, int startPos) override;
  // The same for a preset file: the passphrase is neither written nor restored.
  bool serializeState(iplug::IByteChunk& chunk, bool forPreset) const;
  int unserializeState(const iplug::IByteChunk& chunk, int startPos, bool forPreset);

private:
  void initParameters();
  // [main-thread] Runs the NDI sender under this instance's feed name while "NDI" is on and
  // "Bypass" off, else stops it and gives the name back.
  void syncNdi();
  // [main-thread] Hands the SRT sender the settings from the parameters and the SRT texts while
  // "SRT" is on and "Bypass" off, else stops it.
  void syncSrt();
  void runSrt();
  // [main-thread] Before a sender runs: the host's rate, the output's buffer and, while the
  // sender is stopped, the host's input channel count.
  void prepareInput(orvane::stream::FeedInput& input, int bufferParam);
  // [main-thread] Keeps the open surface's size for the state chunk (nothing while closed).
  void noteSurfaceSize();
  // [main-thread] Idle steps for the header: the title (tag kTitleTag) follows the host's track
  // label; the status text (tag kStatusTag) shows the version and the reported latency.
  void syncTitle();
  void syncStatusText();
  iplug::igraphics::ITextControl* textControlWithTag(int tag) const;
  // [main-thread] Idle steps of the presets: the save that waits for its question, then the
  // modified mark.
  void runPendingPresetSave();
  void updatePresetMark();
  void loadPresetFile(const telmarro::presets::SavedPreset& preset);
  void savePresetFile(const std::string& name, bool confirm);
  void removePresetFile(const telmarro::presets::SavedPreset& preset);
  void announceAllParameters();
  // [main-thread] Runs body; what it throws is told after the opening words, and goes no further.
  void reportFailures(const char* opening, const char* title, const std::function<void()>& body);
  // [main-thread] A message box while the editor is open; ask is true only for Yes.
  void tell(const std::string& text, const std::string& title);
  bool ask(const std::string& text, const std::string& title);
  void installEditorHooks();
  void captureInto(orvane::stream::FeedInput& input, int levelParam, iplug::sample** inputs,
                   int nFrames);

  orvane::ndi::NdiOutput mNdi;
  bool mNdiNameShared = false; // main thread
  orvane::srt::SrtOutput mSrt;
  mutable std::mutex mSrtTextMutex;
  SrtText mSrtText; // guarded by mSrtTextMutex
  bool mRevealPassphrase = false;
  float mPlatformScale = 1.0f;
  mutable std::mutex mPresetMutex;
  std::string mPresetName;                  // guarded by mPresetMutex
  std::vector<double> mSnapshot;            // main thread
  std::atomic<bool> mModifiedSticky{false}; // main thread; read by SerializeState
  std::atomic<bool> mModified{false};       // main thread; read by SerializeState
  std::atomic<bool> mRetakeSnapshot{false};
  std::optional<std::string> mPendingSave;    // main thread
  std::atomic<int32_t> mSavedEditorWidth{0};  // written by UnserializeState
  std::atomic<int32_t> mSavedEditorHeight{0}; // written by UnserializeState
  // Made at the end of construction; the worker holds its own share of the check and is
  // destroyed (joined) before the check is released.
  std::shared_ptr<telmarro::updates::UpdateCheck> mUpdateCheck;
  std::optional<telmarro::updates::UpdateWorker> mUpdateWorker;
  std::atomic<int32_t> mAccentIndex{5};
  std::atomic<bool> mRelayout{false};
  std::atomic<int32_t> mLaidOutSrtMode{-1};  // written by the layout (main thread)
  std::atomic<int32_t> mLaidOutSrtCodec{-1}; // written by the layout (main thread)
  // Left by UnserializeState for the main thread (takeRestoredState): the fitted editor size
  // (0 for none; width in the high half) and the modified mark (-1 for none).
  std::atomic<uint64_t> mRestoredEditorSize{0};
  std::atomic<int32_t> mRestoredMark{-1};
  // The open editor's surface size in points, its design size times the draw scale truncated
  // (width in the high half); 0 while no editor is open. Written on the main thread.
  std::atomic<uint64_t> mSurfaceSize{0};
  WDL_String mTrackLabel;
  std::string mStatusText;
  stream_panel::PanelClock mPanelClock; // main thread
};

namespace iplug
{
// Builds an Orvane in `memory`, or in new memory when it is null. [main-thread]
Orvane* MakePlug(void* memory);
} // namespace iplug

extern "C"
{
  // The bundle's exported entry points. [main-thread]
  __attribute__((visibility("default"))) iplug::au::AudioComponentPlugInInterface*
  Orvane_Factory(const iplug::au::AudioComponentDescription* description);
  __attribute__((visibility("default"))) iplug::au::OSStatus Orvane_Entry(int16_t what, void* self,
                                                                          void* result);
  // The editor's view factory, named by the Cocoa UI property ("Orvane_View"). [main-thread]
  __attribute__((visibility("default"))) iplug::au::OSStatus
  Orvane_View_Create(void* self, uint32_t kind, iplug::au::EditorView* outView);
}
