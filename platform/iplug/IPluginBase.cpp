/*
 * Builds the plug-in's identity, editor size limits and preset slots from a Config, and moves
 * parameter values into and out of a byte chunk. UnserializeParams reads exactly what
 * SerializeParams writes: one double per parameter, in index order. After a successful read it
 * announces every parameter through OnParamReset, which calls the overridable OnParamChange and
 * then OnParamChangeUI for each one.
 */
#include "platform/iplug/IPluginBase.h"

#include <algorithm>

namespace iplug
{

namespace
{

// Keeps a null Config text away from the std::string constructors, which do not accept a null
// pointer; a null name becomes an empty one.
const char* orEmpty(const char* text)
{
  return text != nullptr ? text : "";
}

} // namespace

// A negative nPresets is clamped to 0, which gives no preset slots. Every slot starts with
// initialized false.
IPluginBase::IPluginBase(const Config& config)
    : IGEditorDelegate(config.nParams)
    , mPluginName(orEmpty(config.pluginName))
    , mProductName(orEmpty(config.productName))
    , mMfrName(orEmpty(config.mfrName))
    , mBundleID(orEmpty(config.bundleID))
    , mAppGroupID(orEmpty(config.appGroupID))
    , mVersion(config.vendorVersion)
    , mUniqueID(config.uniqueID)
    , mMfrID(config.mfrID)
    , mPluginType(config.plugType)
    , mStateChunks(config.plugDoesChunks)
    , mHasUI(config.plugHasUI)
    , mHostResize(config.plugHostResize)
    , mMinWidth(config.plugMinWidth)
    , mMaxWidth(config.plugMaxWidth)
    , mMinHeight(config.plugMinHeight)
    , mMaxHeight(config.plugMaxHeight)
    , mPresets(static_cast<size_t>(std::max(config.nPresets, 0)))
{
  SetEditorSize(config.plugWidth, config.plugHeight);
}

IPluginBase::~IPluginBase() = default;

bool IPluginBase::SerializeParams(IByteChunk& chunk) const
{
  for (int i = 0; i < NParams(); ++i)
  {
    const double value = GetParam(i)->Value();
    // A non-positive result from Put stops the loop and returns false, so the later parameters are
    // not written.
    if (chunk.Put(&value) <= 0)
      return false;
  }
  return true;
}

int IPluginBase::UnserializeParams(const IByteChunk& chunk, int startPos)
{
  // Computed in 64 bits so that a large startPos cannot overflow int. For example, 10 parameters
  // read from position 4 need a chunk of at least 84 bytes. Checking the whole span first means a
  // short chunk changes no parameter.
  const int64_t end = static_cast<int64_t>(startPos) + int64_t{NParams()} * int64_t{sizeof(double)};
  if (startPos < 0 || end > chunk.Size())
    return -1;
  int pos = startPos;
  for (int i = 0; i < NParams(); ++i)
  {
    double value = 0.0;
    // Get returns the position after the value it read, so pos advances 8 bytes per parameter.
    pos = chunk.Get(&value, pos);
    GetParam(i)->Set(value);
  }
  // Runs only after every value is set, so each OnParamChange already sees the new values of all
  // the other parameters.
  OnParamReset(kPresetRecall);
  return pos;
}

bool IPluginBase::SerializeState(IByteChunk& chunk) const
{
  return SerializeParams(chunk);
}

int IPluginBase::UnserializeState(const IByteChunk& chunk, int startPos)
{
  return UnserializeParams(chunk, startPos);
}

void IPluginBase::OnParamChange(int, EParamSource) {}

void IPluginBase::OnRestoreState() {}

void IPluginBase::OnParamReset(EParamSource source)
{
  for (int i = 0; i < NParams(); ++i)
  {
    OnParamChange(i, source);
    OnParamChangeUI(i, source);
  }
}

void IPluginBase::PruneUninitializedPresets()
{
  // Removes the slots that never received a preset while keeping their order, so NPresets shrinks
  // and later slots move to lower indices.
  std::erase_if(mPresets, [](const Preset& preset) { return !preset.initialized; });
}

void IPluginBase::GetEditorSizeLimits(int& minWidth, int& maxWidth, int& minHeight,
                                      int& maxHeight) const
{
  minWidth = mMinWidth;
  maxWidth = mMaxWidth;
  minHeight = mMinHeight;
  maxHeight = mMaxHeight;
}

} // namespace iplug
