#include "platform/igraphics/IGraphics.h"

#include "platform/igraphics/IControl.h"
#include "platform/igraphics/IGraphicsPlatform.h"
#include "platform/iplug/IParam.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

namespace iplug::igraphics
{

namespace
{

constexpr double kValueTolerance = 1e-9;
constexpr int kPixelBytes = 4; // Cairo's ARGB32

bool overlap(const IGraphics::PixelRect& a, const IGraphics::PixelRect& b)
{
  return a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h;
}

} // namespace

// ---- frame loop

void IGraphics::followParameters()
{
  for (auto& a : mControls)
  {
    IControl& c = *a.control;
    if (&c == mCapture)
      continue;
    for (int v = 0; v < c.NVals(); ++v)
    {
      const IParam* param = c.GetParam(v);
      if (param && std::abs(param->GetNormalized() - c.GetValue(v)) > kValueTolerance)
        c.SetValueFromDelegate(param->GetNormalized(), v);
    }
  }
}

bool IGraphics::OnFrame()
{
  if (mPlatform)
    mPlatform->onFrame(*this);
  followParameters();
  mDrawnArea.clear();
  const bool overlay = overlayOpen();
  // An overlay that is drawn covers controls that would be drawn over it; one that has gone
  // leaves its picture wherever they are not.
  bool whole = mNeedsFullRedraw || mOverlayDrawn != overlay;
  bool dirty = whole;
  const unsigned generation = mGeneration;
  // Every control is polled, dirty or not: a getter may keep state between frames (a meter's
  // ballistics).
  for (size_t i = 0; i < mControls.size() && generation == mGeneration; ++i)
  {
    Attached& a = mControls[i];
    IControl& c = *a.control;
    const bool changed = c.IsHidden() ? c.DirtyFlag() : c.IsDirty();
    const IRECT now = c.IsHidden() ? IRECT() : c.GetRECT();
    if (changed || !(now == a.drawn))
    {
      dirty = true;
      if (!whole)
      {
        // A control that stayed where it was may name the parts of it that changed.
        IControl::ChangedParts parts;
        const size_t n =
            changed && !c.IsHidden() && now == a.drawn ? c.ChangedArea(parts) : size_t(0);
        for (size_t p = 0; p < std::min(n, parts.size()); ++p)
          addDamage(parts[p]);
        if (n == 0)
        {
          addDamage(a.drawn);
          addDamage(now);
        }
      }
    }
  }
  if (!dirty)
  {
    mRemoved.clear();
    return false;
  }
  // Controls that went or came while being polled, or an overlay that opened, take a whole draw.
  whole = whole || generation != mGeneration || overlayOpen();
  // Past half the page one draw of it all costs less than the pieces.
  int64_t area = 0;
  for (const PixelRect& r : mDrawnArea)
    area += int64_t(r.w) * r.h;
  if (ensureSurface() || whole ||
      2 * area > int64_t(cairo_image_surface_get_width(mSurface)) *
                     cairo_image_surface_get_height(mSurface))
    DrawAll();
  else
    drawArea(false);
  mRemoved.clear();
  return !mDrawnArea.empty();
}

void IGraphics::DrawAll()
{
  ensureSurface();
  mDrawnArea.assign(1, PixelRect{0, 0, cairo_image_surface_get_width(mSurface),
                                 cairo_image_surface_get_height(mSurface)});
  drawArea(true);
}

void IGraphics::drawArea(bool whole)
{
  for (auto& a : mControls)
    a.control->SetClean();
  mNeedsFullRedraw = false;
  if (!whole)
    keepArea();
  for (auto& a : mControls)
    a.drawn = a.control->IsHidden() ? IRECT() : a.control->GetRECT();
  mContext = cairo_create(mSurface);
  const double s = double(mDrawScale) * double(mPlatformScale);
  const unsigned generation = mGeneration;
  // One rectangle at a time: a clip of one box draws every pixel as a whole draw does, where one
  // of several boxes may round a partly covered pixel otherwise.
  for (const PixelRect& r : mDrawnArea)
  {
    if (generation != mGeneration)
      break;
    mDrawingPart = r;
    cairo_save(mContext);
    cairo_rectangle(mContext, r.x, r.y, r.w, r.h);
    cairo_clip(mContext);
    cairo_set_source_rgb(mContext, 0, 0, 0);
    cairo_paint(mContext);
    cairo_scale(mContext, s, s);
    for (size_t i = 0; i < mControls.size() && generation == mGeneration; ++i)
    {
      IControl& c = *mControls[i].control;
      PixelRect px;
      if (c.IsHidden() || !toPixels(c.GetRECT(), px) || !overlap(px, r))
        continue;
      cairo_save(mContext);
      clipToPixels(c.GetRECT(), s);
      c.Draw(*this);
      cairo_restore(mContext);
    }
    cairo_restore(mContext);
  }
  if (whole)
  {
    cairo_scale(mContext, s, s);
    drawOverlays();
    mOverlayDrawn = overlayOpen();
  }
  cairo_destroy(mContext);
  mContext = nullptr;
  cairo_surface_flush(mSurface);
  if (!whole)
    keepChangedArea();
}

void IGraphics::keepArea()
{
  cairo_surface_flush(mSurface);
  const unsigned char* data = cairo_image_surface_get_data(mSurface);
  const int stride = cairo_image_surface_get_stride(mSurface);
  size_t bytes = 0;
  for (const PixelRect& r : mDrawnArea)
    bytes += size_t(r.w) * size_t(r.h) * kPixelBytes;
  mKeptArea.resize(bytes);
  unsigned char* out = mKeptArea.data();
  for (const PixelRect& r : mDrawnArea)
    for (int y = r.y; y < r.y + r.h; ++y, out += size_t(r.w) * kPixelBytes)
      std::memcpy(out, data + ptrdiff_t(y) * stride + ptrdiff_t(r.x) * kPixelBytes,
                  size_t(r.w) * kPixelBytes);
}

void IGraphics::keepChangedArea()
{
  const unsigned char* data = cairo_image_surface_get_data(mSurface);
  const int stride = cairo_image_surface_get_stride(mSurface);
  const unsigned char* kept = mKeptArea.data();
  size_t changed = 0;
  for (const PixelRect r : mDrawnArea)
  {
    const size_t rowBytes = size_t(r.w) * kPixelBytes;
    int top = r.y + r.h;
    int bottom = r.y;
    int left = r.x + r.w;
    int right = r.x;
    for (int y = r.y; y < r.y + r.h; ++y, kept += rowBytes)
    {
      const unsigned char* row = data + ptrdiff_t(y) * stride + ptrdiff_t(r.x) * kPixelBytes;
      if (std::memcmp(row, kept, rowBytes) == 0)
        continue;
      top = std::min(top, y);
      bottom = y + 1;
      int l = 0;
      while (std::memcmp(row + l * kPixelBytes, kept + l * kPixelBytes, kPixelBytes) == 0)
        ++l;
      int rt = r.w;
      while (std::memcmp(row + (rt - 1) * kPixelBytes, kept + (rt - 1) * kPixelBytes,
                         kPixelBytes) == 0)
        --rt;
      left = std::min(left, r.x + l);
      right = std::max(right, r.x + rt);
    }
    if (top < bottom)
      mDrawnArea[changed++] = {left, top, right - left, bottom - top};
  }
  mDrawnArea.resize(changed);
}

bool IGraphics::InDrawnArea(const IRECT& r) const
{
  if (!mContext)
    return true;
  PixelRect px;
  return toPixels(r, px) && overlap(px, mDrawingPart);
}

void IGraphics::clipToPixels(const IRECT& r, double scale)
{
  const double l = std::floor(r.L * scale) / scale;
  const double t = std::floor(r.T * scale) / scale;
  const double right = std::ceil(r.R * scale) / scale;
  const double b = std::ceil(r.B * scale) / scale;
  cairo_rectangle(mContext, l, t, right - l, b - t);
  cairo_clip(mContext);
}

bool IGraphics::toPixels(const IRECT& r, PixelRect& out) const
{
  if (r.Empty() || !mSurface)
    return false;
  const double s = double(mDrawScale) * double(mPlatformScale);
  const int w = cairo_image_surface_get_width(mSurface);
  const int h = cairo_image_surface_get_height(mSurface);
  const int l = std::clamp(int(std::floor(r.L * s)), 0, w);
  const int t = std::clamp(int(std::floor(r.T * s)), 0, h);
  const int right = std::clamp(int(std::ceil(r.R * s)), 0, w);
  const int b = std::clamp(int(std::ceil(r.B * s)), 0, h);
  out = {l, t, right - l, b - t};
  return out.w > 0 && out.h > 0;
}

void IGraphics::addDamage(const IRECT& r)
{
  PixelRect add;
  if (!toPixels(r, add))
    return;
  // Rectangles that overlap become their bounding box, until none does.
  for (size_t i = 0; i < mDrawnArea.size();)
  {
    const PixelRect& o = mDrawnArea[i];
    if (overlap(add, o))
    {
      const int l = std::min(add.x, o.x);
      const int t = std::min(add.y, o.y);
      add = {l, t, std::max(add.x + add.w, o.x + o.w) - l, std::max(add.y + add.h, o.y + o.h) - t};
      mDrawnArea.erase(mDrawnArea.begin() + std::ptrdiff_t(i));
      i = 0;
    }
    else
      ++i;
  }
  mDrawnArea.push_back(add);
}

bool IGraphics::ensureSurface()
{
  // The window's own size: a page whose scaled size falls between two pixels is cut, as on
  // screen, rather than given a row or column the window does not have.
  const int w = PixelWidth();
  const int h = PixelHeight();
  if (mSurface && cairo_image_surface_get_width(mSurface) == w &&
      cairo_image_surface_get_height(mSurface) == h)
    return false;
  if (mSurface)
    cairo_surface_destroy(mSurface);
  mSurface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
  return true;
}

bool IGraphics::WritePNG(const std::string& path)
{
  DrawAll();
  const std::string partial = path + ".partial";
  if (cairo_surface_write_to_png(mSurface, partial.c_str()) != CAIRO_STATUS_SUCCESS)
  {
    std::remove(partial.c_str());
    return false;
  }
  std::error_code ec;
  std::filesystem::rename(partial, path, ec);
  if (ec)
  {
    std::remove(partial.c_str());
    return false;
  }
  return true;
}

} // namespace iplug::igraphics
