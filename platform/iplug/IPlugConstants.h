// The framework's shared vocabulary: the sample type, parameter sources and audio routes.
// Plain constants; any thread.
#pragma once

namespace iplug
{

using sample = double;

// Where a parameter change came from.
enum EParamSource
{
  kReset = 0,
  kHost = 1,
  kPresetRecall = 2,
  kUI = 3,
  kDelegate = 4,
  kRecompile = 5,
  kUnknown = 6,
  kNumParamSources
};

// The input or output side of the processor.
enum ERoute
{
  kInput = 0,
  kOutput = 1
};

constexpr int kNoParameter = -1;

} // namespace iplug
