// The plug-in's identity as configured, its parameter and state (de)serialisation, the parameter
// change notifications and its preset slots. State calls may come from the main thread or from a
// host thread of its own; the rest runs on the main thread.
#pragma once

#include "platform/igraphics/IGEditorDelegate.h"
#include "platform/iplug/Config.h"
#include "platform/iplug/IByteChunk.h"

#include <cstdint>
#include <string>
#include <vector>

namespace iplug
{

class IPluginBase : public igraphics::IGEditorDelegate
{
public:
  explicit IPluginBase(const Config& config);
  ~IPluginBase() override;

  // [any-thread] Appends every parameter's value (64-bit float, index order); false when the
  // chunk could not take them.
  bool SerializeParams(IByteChunk& chunk) const;
  // [any-thread] Reads one 64-bit float per parameter from startPos and announces them
  // (OnParamReset, preset recall). Returns the position after the last value, or -1 when the
  // chunk holds too few values; then nothing changes.
  int UnserializeParams(const IByteChunk& chunk, int startPos);

  // [any-thread] The whole state; by default the bare parameter values.
  virtual bool SerializeState(IByteChunk& chunk) const;
  // Returns the position after what was read, or -1 for a damaged state.
  virtual int UnserializeState(const IByteChunk& chunk, int startPos);

  // A parameter changed (on the thread that changed it).
  virtual void OnParamChange(int paramIdx, EParamSource source);
  // After a state was restored by the host.
  virtual void OnRestoreState();
  // OnParamChange then OnParamChangeUI for every parameter, in index order.
  void OnParamReset(EParamSource source);

  // Preset slots: the configured number, each unfilled until a preset is stored in it.
  int NPresets() const { return static_cast<int>(mPresets.size()); }
  void PruneUninitializedPresets();

  const char* GetPluginName() const { return mPluginName.c_str(); }
  const char* GetProductName() const { return mProductName.c_str(); }
  const char* GetMfrName() const { return mMfrName.c_str(); }
  const char* GetBundleID() const { return mBundleID.c_str(); }
  const char* GetAppGroupID() const { return mAppGroupID.c_str(); }
  int GetPluginVersion() const { return mVersion; }
  uint32_t GetUniqueID() const { return mUniqueID; }
  uint32_t GetMfrID() const { return mMfrID; }
  int GetPluginType() const { return mPluginType; }
  bool DoesStateChunks() const { return mStateChunks; }
  bool HasUI() const { return mHasUI; }
  bool GetHostResize() const { return mHostResize; }
  void GetEditorSizeLimits(int& minWidth, int& maxWidth, int& minHeight, int& maxHeight) const;

private:
  struct Preset
  {
    bool initialized = false;
    std::string name;
    IByteChunk chunk;
  };

  std::string mPluginName;
  std::string mProductName;
  std::string mMfrName;
  std::string mBundleID;
  std::string mAppGroupID;
  int mVersion;
  uint32_t mUniqueID;
  uint32_t mMfrID;
  int mPluginType;
  bool mStateChunks;
  bool mHasUI;
  bool mHostResize;
  int mMinWidth;
  int mMaxWidth;
  int mMinHeight;
  int mMaxHeight;
  std::vector<Preset> mPresets;
};

} // namespace iplug
