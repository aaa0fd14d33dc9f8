// PNG pictures for tests: load one, read a pixel, count the pixels in which two pictures differ
// by more than a tolerance in any channel, compare a surface with a stored picture, and compare
// what a frame left on the surface with a whole draw of the page.
#pragma once

#include "platform/igraphics/IGraphics.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace iplug::igraphics::test
{

struct Picture
{
  explicit Picture(const std::string& path)
      : s(cairo_image_surface_create_from_png(path.c_str()))
  {
  }
  ~Picture() { cairo_surface_destroy(s); }
  Picture(const Picture&) = delete;
  Picture& operator=(const Picture&) = delete;

  bool ok() const { return cairo_surface_status(s) == CAIRO_STATUS_SUCCESS; }
  int width() const { return cairo_image_surface_get_width(s); }
  int height() const { return cairo_image_surface_get_height(s); }
  // The pixel as 0xAARRGGBB.
  uint32_t at(int x, int y) const
  {
    const unsigned char* row =
        cairo_image_surface_get_data(s) + y * cairo_image_surface_get_stride(s);
    uint32_t v;
    std::memcpy(&v, row + 4 * x, sizeof v);
    return v;
  }

  cairo_surface_t* s;
};

inline int channelDifference(uint32_t a, uint32_t b)
{
  int d = 0;
  for (int shift = 0; shift < 32; shift += 8)
    d = std::max(d, std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)));
  return d;
}

// Pixels that differ by more than tolerance; every pixel when the sizes differ.
inline int differingPixels(const Picture& a, const Picture& b, int tolerance)
{
  if (a.width() != b.width() || a.height() != b.height())
    return std::max(a.width() * a.height(), b.width() * b.height());
  int differing = 0;
  for (int y = 0; y < a.height(); ++y)
  {
    for (int x = 0; x < a.width(); ++x)
      differing += channelDifference(a.at(x, y), b.at(x, y)) > tolerance;
  }
  return differing;
}

// Pixels whose channels differ by more than this count as differing.
constexpr int kChannelTolerance = 40;
// At most one pixel in this many may differ.
constexpr int kDifferingShare = 200;

// Writes the surface's picture to `actualPath` and expects it to match `storedPath` within the
// tolerance for antialiasing and font rasterising, which may differ slightly between library
// versions. With ORVANE_UPDATE_PICTURES=1 the new picture is stored instead.
inline void expectStoredPicture(IGraphics& g, const std::string& actualPath,
                                const std::string& storedPath)
{
  ASSERT_TRUE(g.WritePNG(actualPath));
  if (std::getenv("ORVANE_UPDATE_PICTURES"))
    std::filesystem::copy_file(actualPath, storedPath,
                               std::filesystem::copy_options::overwrite_existing);
  const Picture actual(actualPath);
  const Picture stored(storedPath);
  ASSERT_TRUE(actual.ok());
  ASSERT_TRUE(stored.ok()) << storedPath;
  ASSERT_EQ(actual.width(), stored.width()) << storedPath;
  ASSERT_EQ(actual.height(), stored.height()) << storedPath;
  EXPECT_LE(differingPixels(actual, stored, kChannelTolerance),
            actual.width() * actual.height() / kDifferingShare)
      << "pixels differing from " << storedPath;
}

// The largest difference in any channel between what the surface holds now (say, after a frame
// that drew only what changed) and a whole draw of the page, which the surface holds afterwards.
inline int differenceFromWholeDraw(IGraphics& g)
{
  const auto bytes = [&]
  {
    cairo_surface_t* s = g.Surface();
    cairo_surface_flush(s);
    const unsigned char* data = cairo_image_surface_get_data(s);
    return std::vector<unsigned char>(data, data + cairo_image_surface_get_stride(s) *
                                                       cairo_image_surface_get_height(s));
  };
  const std::vector<unsigned char> before = bytes();
  g.DrawAll();
  const std::vector<unsigned char> whole = bytes();
  if (before.size() != whole.size())
    return 255;
  int worst = 0;
  for (size_t i = 0; i < whole.size(); ++i)
    worst = std::max(worst, std::abs(int(before[i]) - int(whole[i])));
  return worst;
}

} // namespace iplug::igraphics::test
