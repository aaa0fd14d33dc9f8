// Compares a surface's picture with one stored beside a test, within a tolerance for
// antialiasing and font rasterising, which may differ slightly between library versions. Set
// ORVANE_UPDATE_PICTURES=1 to store the new picture instead.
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

namespace iplug::igraphics::test
{

class Picture
{
public:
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
  // The pixel as cairo stores it: premultiplied ARGB in one word.
  uint32_t at(int x, int y) const
  {
    const unsigned char* row =
        cairo_image_surface_get_data(s) + y * cairo_image_surface_get_stride(s);
    uint32_t v;
    std::memcpy(&v, row + 4 * x, sizeof v);
    return v;
  }

private:
  cairo_surface_t* s;
};

inline int channelDifference(uint32_t a, uint32_t b)
{
  int d = 0;
  for (int shift = 0; shift < 32; shift += 8)
    d = std::max(d, std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)));
  return d;
}

// Pixels whose channels differ by more than this count as differing.
constexpr int kChannelTolerance = 40;
// At most one pixel in this many may differ.
constexpr int kDifferingShare = 200;

// Writes the surface's picture to `actualPath` and expects it to match `storedPath`.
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
  int differing = 0;
  for (int y = 0; y < actual.height(); ++y)
  {
    for (int x = 0; x < actual.width(); ++x)
      differing += channelDifference(actual.at(x, y), stored.at(x, y)) > kChannelTolerance;
  }
  EXPECT_LE(differing, actual.width() * actual.height() / kDifferingShare)
      << "pixels differing from " << storedPath;
}

} // namespace iplug::igraphics::test
