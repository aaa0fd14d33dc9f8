// Reads a surface's pixels and compares a PNG with a stored reference picture, allowing for small
// differences in antialiasing and font rasterising between library versions. With
// ORVANE_UPDATE_PICTURES set the new picture replaces the stored one first.
#pragma once

#include <cairo.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

namespace iplug::igraphics::test
{

class StoredPicture
{
public:
  explicit StoredPicture(const std::string& path)
      : mSurface(cairo_image_surface_create_from_png(path.c_str()))
  {
  }
  ~StoredPicture() { cairo_surface_destroy(mSurface); }
  // The pixels of a live surface, such as IGraphics::Surface() after a draw.
  explicit StoredPicture(cairo_surface_t* surface)
      : mSurface(cairo_surface_reference(surface))
  {
    cairo_surface_flush(mSurface);
  }
  StoredPicture(const StoredPicture&) = delete;
  StoredPicture& operator=(const StoredPicture&) = delete;

  bool ok() const { return cairo_surface_status(mSurface) == CAIRO_STATUS_SUCCESS; }
  int width() const { return cairo_image_surface_get_width(mSurface); }
  int height() const { return cairo_image_surface_get_height(mSurface); }
  // The pixel as premultiplied ARGB.
  std::uint32_t at(int x, int y) const
  {
    const unsigned char* row =
        cairo_image_surface_get_data(mSurface) + y * cairo_image_surface_get_stride(mSurface);
    std::uint32_t v;
    std::memcpy(&v, row + 4 * x, sizeof v);
    return v;
  }

  // The largest difference of one channel between two pixels.
  static int channelDifference(std::uint32_t a, std::uint32_t b)
  {
    int d = 0;
    for (int shift = 0; shift < 32; shift += 8)
      d = std::max(d, std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)));
    return d;
  }

  // How many pixels differ by more than `tolerance` in some channel; all of them when the sizes
  // differ.
  int differingPixels(const StoredPicture& other, int tolerance) const
  {
    if (width() != other.width() || height() != other.height())
      return std::max(width() * height(), other.width() * other.height());
    int differing = 0;
    for (int y = 0; y < height(); ++y)
    {
      for (int x = 0; x < width(); ++x)
        differing += channelDifference(at(x, y), other.at(x, y)) > tolerance;
    }
    return differing;
  }

  // Copies `actual` over `stored` when ORVANE_UPDATE_PICTURES is set.
  static void updateIfAsked(const std::string& actual, const std::string& stored)
  {
    if (std::getenv("ORVANE_UPDATE_PICTURES"))
      std::filesystem::copy_file(actual, stored, std::filesystem::copy_options::overwrite_existing);
  }

private:
  cairo_surface_t* mSurface;
};

} // namespace iplug::igraphics::test
