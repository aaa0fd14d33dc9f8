// The audio callback's cost per frame for 512-frame stereo blocks with both outputs capturing,
// side by side with its floor: a bare loop that moves the same frames to the same places (the
// output buffers and both rings' interleaved slots) without gain, ramp, peaks or atomics.
#include "orvane/Orvane.h"
#include "platform/iplug/IPlugAUFactoryHead.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace
{

using namespace iplug::au;

// Frames per block, also the divisor that turns the counters into per-frame figures:
// SetItemsProcessed counts frames, and RatioReporter divides a block's CPU time by it.
constexpr int kFrames = 512;
constexpr int kChannels = 2;
// The floor's two rings take their size and wrap mask from FeedFifo, so its stores land on a ring
// of the same size as the real one.
constexpr uint64_t kRingFrames = orvane::stream::FeedFifo::kCapacity;
constexpr uint64_t kRingMask = orvane::stream::FeedFifo::kMask;

// Planar double buffers with per-channel pointer arrays in the shape ProcessBlock takes; the
// pointers point into this object's own vectors, so a copy would still point at the original's
// storage.
struct Buffers
{
  Buffers()
      : in(kChannels, std::vector<double>(kFrames))
      , out(kChannels, std::vector<double>(kFrames))
  {
    for (int c = 0; c < kChannels; ++c)
    {
      for (int i = 0; i < kFrames; ++i)
        in[c][i] = 0.001 * ((i * (c + 3)) % 997) - 0.5;
      inPointers[c] = in[c].data();
      outPointers[c] = out[c].data();
    }
  }
  std::vector<std::vector<double>> in;
  std::vector<std::vector<double>> out;
  double* inPointers[kChannels];
  double* outPointers[kChannels];
};

void ProcessBlock(benchmark::State& state)
{
  // The plugin is built and opened through its AU factory entry, as a host would build it; the
  // dynamic_cast reaches the Orvane object so its members can be called directly.
  AudioComponentPlugInInterface* plug = Orvane_Factory(nullptr);
  plug->Open(plug, nullptr);
  auto* orvane = dynamic_cast<Orvane*>(iplug::IPlugAUFactoryPlug(plug));
  const StreamFormat format{48000.0, kChannels};
  // Lookup hands back a generic function pointer; the stream formats on both scopes must be set
  // before Initialize is called.
  auto setProperty = reinterpret_cast<SetPropertyProc>(
      reinterpret_cast<void (*)()>(plug->Lookup(kSetPropertySelect)));
  setProperty(plug, kPropStreamFormat, kScopeInput, 0, &format, sizeof(format));
  setProperty(plug, kPropStreamFormat, kScopeOutput, 0, &format, sizeof(format));
  reinterpret_cast<InitializeProc>(reinterpret_cast<void (*)()>(plug->Lookup(kInitializeSelect)))(
      plug);
  // Both inputs are opened and their levels moved off 0 so that the capture and gain paths run,
  // not just a pass-through.
  orvane->ndiInput().open();
  orvane->srtInput().open();
  orvane->GetParam(Orvane::kParamNdiLevel)->Set(-3.0);
  orvane->GetParam(Orvane::kParamSrtLevel)->Set(-6.0);

  Buffers buffers;
  for (auto _ : state)
  {
    orvane->ProcessBlock(buffers.inPointers, buffers.outPointers, kFrames);
    benchmark::ClobberMemory();
  }
  // Items are frames, so the reported rate is frames per second.
  state.SetItemsProcessed(state.iterations() * kFrames);
  // The benchmark library calls this function more than once to settle the iteration count, so
  // each call builds and closes its own plugin instance.
  plug->Close(plug);
}

void CopyFloor(benchmark::State& state)
{
  Buffers buffers;
  std::vector<float> rings[2] = {std::vector<float>(2 * kRingFrames),
                                 std::vector<float>(2 * kRingFrames)};
  uint64_t head = 0;
  for (auto _ : state)
  {
    for (int c = 0; c < kChannels; ++c)
      std::memcpy(buffers.outPointers[c], buffers.inPointers[c], sizeof(double) * kFrames);
    for (auto& ring : rings)
    {
      for (int i = 0; i < kFrames; ++i)
      {
        // The write position wraps through the mask: with head = kRingFrames - 100, i = 100 lands
        // on slot 0.
        const uint64_t slot = (head + i) & kRingMask;
        ring[2 * slot] = static_cast<float>(buffers.in[0][i]);
        ring[2 * slot + 1] = static_cast<float>(buffers.in[1][i]);
      }
    }
    head += kFrames;
    // Without these the ring stores have no reader and could be removed as dead, making the floor
    // too low.
    benchmark::DoNotOptimize(rings[0].data());
    benchmark::DoNotOptimize(rings[1].data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kFrames);
}

BENCHMARK(ProcessBlock);
BENCHMARK(CopyFloor);

// Collects the time per frame of each benchmark while printing the usual table.
class RatioReporter : public benchmark::ConsoleReporter
{
public:
  void ReportRuns(const std::vector<Run>& runs) override
  {
    // Plain runs, or the median when repetitions are asked for; the table's unit is ns per block.
    for (const Run& run : runs)
    {
      // Only plain iterations and the median aggregate are recorded; mean and stddev rows are
      // skipped.
      const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
      if (run.run_type == Run::RT_Iteration || median)
        nanosecondsPerFrame[run.run_name.function_name] = run.GetAdjustedCPUTime() / kFrames;
    }
    ConsoleReporter::ReportRuns(runs);
  }
  // Keyed by function name, so a later run of the same benchmark overwrites an earlier one.
  std::map<std::string, double> nanosecondsPerFrame;
};

} // namespace

int main(int argc, char** argv)
{
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const auto process = reporter.nanosecondsPerFrame.find("ProcessBlock");
  const auto floor = reporter.nanosecondsPerFrame.find("CopyFloor");
  // Both entries exist only when both benchmarks ran, so a --benchmark_filter that picks one
  // prints no ratio.
  if (process != reporter.nanosecondsPerFrame.end() && floor != reporter.nanosecondsPerFrame.end())
  {
    std::printf("ProcessBlock %.3f ns/frame, copy floor %.3f ns/frame, ratio %.2fx (goal <= 2x)\n",
                process->second, floor->second, process->second / floor->second);
  }
  benchmark::Shutdown();
  return 0;
}
