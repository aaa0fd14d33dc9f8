// Shortening a name of N characters for the preset bar's name box, side by side with measuring
// the whole name once. Both grow linearly with N; the shortening's cost over the measurement must
// not grow with N.
#include "telmarro/controls/PresetBarControl.h"

#include "platform/igraphics/IGEditorDelegate.h"
#include "platform/igraphics/IGraphics.h"

#include <benchmark/benchmark.h>

#include <string>

namespace
{

using iplug::igraphics::IGraphics;

constexpr float kBoxWidth = 190.f;
constexpr int kMinChars = 1 << 8;
constexpr int kMaxChars = 1 << 16;

struct Surface
{
  Surface()
      : g(delegate, 880, 32)
      , bar({0, 0, 880, 32}, {}, {}, nullptr)
  {
    g.AddResourcePath("/usr/share/fonts/truetype/roboto/unhinted/RobotoTTF");
    g.LoadFont("Roboto-Regular", "Roboto-Regular.ttf");
  }
  iplug::igraphics::IGEditorDelegate delegate{0};
  IGraphics g;
  telmarro::controls::PresetBarControl bar;
};

std::string nameOf(int chars)
{
  std::string name;
  for (int i = 0; i < chars; ++i)
    name += (i % 3 == 0) ? "\xC3\xBC" : "a";
  return name;
}

void fittedName(benchmark::State& state)
{
  Surface s;
  const std::string name = nameOf(int(state.range(0)));
  const iplug::igraphics::IText style = telmarro::controls::PresetBarControl::Style().textStyle;
  float width = kBoxWidth;
  for (auto _ : state)
  {
    width = width == kBoxWidth ? kBoxWidth + 1.f : kBoxWidth; // never the cached width
    benchmark::DoNotOptimize(s.bar.fitted(s.g, style, name, width));
  }
  state.SetComplexityN(state.range(0));
}

void measureWholeName(benchmark::State& state)
{
  Surface s;
  const std::string name = nameOf(int(state.range(0)));
  const iplug::igraphics::IText style = telmarro::controls::PresetBarControl::Style().textStyle;
  for (auto _ : state)
  {
    iplug::igraphics::IRECT box;
    benchmark::DoNotOptimize(s.g.MeasureText(style, name.c_str(), box));
  }
  state.SetComplexityN(state.range(0));
}

BENCHMARK(fittedName)->RangeMultiplier(4)->Range(kMinChars, kMaxChars)->Complexity();
BENCHMARK(measureWholeName)->RangeMultiplier(4)->Range(kMinChars, kMaxChars)->Complexity();

} // namespace

BENCHMARK_MAIN();
