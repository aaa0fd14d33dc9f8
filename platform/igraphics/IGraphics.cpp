/*
 * Sets up and tears down the surface, and handles its sizes, resource lookup, font and SVG
 * loading, cursor changes and URL opening. The constructor makes a 1×1 image context that needs no
 * window and puts the bundle's Resources folder first in the resource search path. Folders from
 * AddResourcePath are searched after it, in the order they were added. Resize lets the delegate
 * see the request, checks and applies it, tells the delegate and the platform window, then
 * notifies, dirties and optionally rebuilds the controls.
 */
#include "platform/igraphics/IGraphics.h"

#include "platform/igraphics/IControl.h"
#include "platform/igraphics/IGEditorDelegate.h"
#include "platform/igraphics/IGraphicsPlatform.h"

#include <cairo.h>
#include <dlfcn.h>
#include <librsvg/rsvg.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>

namespace iplug::igraphics
{

namespace
{

// One rule for the window and its surface: whole points, then whole pixels.
int pixelsFor(int windowPoints, float platformScale)
{
  // Example: 301 window points at platform scale 1.5 gives 451.5, which lround makes 452; results
  // below 1 are raised to 1, so a pixel size is never zero.
  return std::max(1, static_cast<int>(std::lround(float(windowPoints) * platformScale)));
}

} // namespace

IGraphics::IGraphics(IGEditorDelegate& delegate, int width, int height, int fps, float scale)
    : mDelegate(&delegate)
    , mWidth(width)
    , mHeight(height)
    , mFPS(fps)
    , mDrawScale(scale > 0.f ? scale : 1.f)
{
  mMeasureSurface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1);
  mMeasureContext = cairo_create(mMeasureSurface);
  const std::string resources = BundleResourcesFolder();
  if (!resources.empty())
    AddResourcePath(resources);
}

std::string IGraphics::BundleResourcesFolder()
{
  namespace fs = std::filesystem;
  Dl_info info{};
  // dladdr on one of this code's own functions finds the file that holds this code, which may be a
  // library loaded by a host rather than the process's executable.
  if (dladdr(reinterpret_cast<void*>(&IGraphics::BundleResourcesFolder), &info) == 0 ||
      !info.dli_fname)
    return {};
  std::error_code ec;
  const fs::path executable = fs::weakly_canonical(fs::path(info.dli_fname), ec);
  if (ec)
    return {};
  const fs::path resources = executable.parent_path().parent_path() / "Resources";
  // Only a binary inside a folder named MacOS counts as a bundle; its sibling Resources folder is
  // returned if it is a directory, else an empty string.
  return executable.parent_path().filename() == "MacOS" && fs::is_directory(resources, ec)
             ? resources.string()
             : std::string();
}

IGraphics::~IGraphics()
{
  // The menu and entry are dropped before the controls they point at, and a held capture ends its
  // host gesture so the host is not left mid-gesture.
  mMenu.reset();
  mEntry.reset();
  if (mCapture)
    endGesture();
  mCapture = nullptr;
  mMouseOver = nullptr;
  mControls.clear();
  mRemoved.clear();
  cairo_destroy(mMeasureContext);
  cairo_surface_destroy(mMeasureSurface);
  if (mSurface)
    cairo_surface_destroy(mSurface);
}

// ---- size

void IGraphics::SetPlatformWindowScale(float scale)
{
  // Non-positive and unchanged scales are ignored; a real change alters every pixel size, so the
  // whole page must be redrawn.
  if (scale > 0.f && scale != mPlatformScale)
  {
    mPlatformScale = scale;
    mNeedsFullRedraw = true;
  }
}

int IGraphics::WindowWidth() const
{
  // Truncates: 301 design points at draw scale 1.5 gives 451.5, so the window is 451 points wide.
  return static_cast<int>(float(mWidth) * mDrawScale);
}

int IGraphics::WindowHeight() const
{
  return static_cast<int>(float(mHeight) * mDrawScale);
}

int IGraphics::PixelWidth() const
{
  return pixelsFor(WindowWidth(), mPlatformScale);
}

int IGraphics::PixelHeight() const
{
  return pixelsFor(WindowHeight(), mPlatformScale);
}

void IGraphics::Resize(int width, int height, float scale, bool needsPlatformResize)
{
  mDelegate->ConstrainEditorResize(width, height);
  // The test !(scale > 0.f) also rejects NaN, which a plain scale <= 0.f would let through.
  if (width <= 0 || height <= 0 || !(scale > 0.f))
    return;
  // An unchanged request does nothing, not even a redraw.
  if (width == mWidth && height == mHeight && scale == mDrawScale)
    return;
  // The pointer stays where it is in the window, so its last position in design points moves
  // with the scale; otherwise the next drag step would jump.
  mLastX *= mDrawScale / scale;
  mLastY *= mDrawScale / scale;
  mWidth = width;
  mHeight = height;
  mDrawScale = scale;
  // The delegate hears the new window size in points before the platform window is resized in
  // pixels.
  mDelegate->EditorResizeFromUI(WindowWidth(), WindowHeight(), needsPlatformResize);
  if (needsPlatformResize && mPlatform)
    mPlatform->resizeWindow(PixelWidth(), PixelHeight());
  for (auto& a : mControls)
    a.control->OnResize();
  SetAllControlsDirty();
  // The old controls are parked in mRemoved instead of destroyed, so a control that called Resize
  // from its own handler survives; the layout hook then rebuilds the page at the new size.
  if (mLayoutOnResize && mDelegate->mLayoutFunc)
  {
    RemoveAllControls();
    mDelegate->mLayoutFunc(this);
  }
}

// ---- resources

void IGraphics::AddResourcePath(const std::string& folder)
{
  mResourcePaths.push_back(folder);
}

std::string IGraphics::findResource(const std::string& fileName) const
{
  namespace fs = std::filesystem;
  std::error_code ec;
  // Absolute names skip the resource folders; otherwise the first folder holding a regular file
  // wins. ec makes filesystem errors count as not found instead of throwing.
  if (fs::path(fileName).is_absolute())
    return fs::is_regular_file(fileName, ec) ? fileName : std::string();
  for (const std::string& dir : mResourcePaths)
  {
    const fs::path candidate = fs::path(dir) / fileName;
    if (fs::is_regular_file(candidate, ec))
      return candidate.string();
  }
  return {};
}

bool IGraphics::LoadFont(const char* fontID, const char* fileName)
{
  if (!fontID || !fileName)
    return false;
  // An ID that is already loaded reports success without looking at the file name.
  if (mFonts.has(fontID))
    return true;
  const std::string path = findResource(fileName);
  return !path.empty() && mFonts.load(fontID, path);
}

ISVG IGraphics::LoadSVG(const char* fileName, const char*, float dpi)
{
  const std::string path = fileName ? findResource(fileName) : std::string();
  if (path.empty())
    return ISVG();
  GError* error = nullptr;
  RsvgHandle* handle = rsvg_handle_new_from_file(path.c_str(), &error);
  if (!handle)
  {
    // A GError from glib is owned by the caller and must be freed here.
    if (error)
      g_error_free(error);
    return ISVG();
  }
  // The DPI is set before the size is asked for, because librsvg uses it to turn physical units
  // into pixels.
  rsvg_handle_set_dpi(handle, dpi);
  gdouble w = 0;
  gdouble h = 0;
  // Fails when librsvg cannot give a size in pixels or the size is not positive, so a valid ISVG
  // always has a positive width and height.
  if (!rsvg_handle_get_intrinsic_size_in_pixels(handle, &w, &h) || w <= 0 || h <= 0)
  {
    g_object_unref(handle);
    return ISVG();
  }
  return ISVG(handle, float(w), float(h));
}

// ---- cursor and URLs

ECursor IGraphics::SetMouseCursor(ECursor cursor)
{
  const ECursor previous = mCursor;
  // The cursor is recorded even without a platform, so GetMouseCursor returns the last request.
  mCursor = cursor;
  if (mPlatform)
    mPlatform->setCursor(cursor);
  return previous;
}

bool IGraphics::IsOpenableURL(const std::string& url)
{
  static const std::string kScheme = "https://";
  if (url.size() <= kScheme.size())
    return false;
  for (size_t i = 0; i < kScheme.size(); ++i)
  {
    if (std::tolower(static_cast<unsigned char>(url[i])) != kScheme[i])
      return false;
  }
  const char first = url[kScheme.size()];
  if (first == '/' || first == '?' || first == '#')
    return false;
  constexpr unsigned char kFirstVisible = 0x21;
  constexpr unsigned char kLastVisible = 0x7E;
  // Every byte, scheme included, must be visible ASCII, so spaces, control characters and any
  // non-ASCII byte (UTF-8 too) are refused.
  for (unsigned char c : url)
  {
    if (c < kFirstVisible || c > kLastVisible)
      return false;
  }
  return true;
}

bool IGraphics::OpenURL(const char* url, const char*, const char*, const char*)
{
  if (!url || !IsOpenableURL(url) || !mPlatform)
    return false;
  return mPlatform->openUrl(url);
}

} // namespace iplug::igraphics
