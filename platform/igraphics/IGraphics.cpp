#include "platform/igraphics/IGraphics.h"

#include "platform/igraphics/IControl.h"
#include "platform/igraphics/IGEditorDelegate.h"
#include "platform/igraphics/IGraphicsPlatform.h"
#include "platform/iplug/IParam.h"
#include "platform/iplug/Utf8.h"

#include <cairo.h>
#include <dlfcn.h>
#include <librsvg/rsvg.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <numbers>
#include <string>
#include <string_view>

namespace iplug::igraphics
{

namespace
{

constexpr float kDegreesToRadians = std::numbers::pi_v<float> / 180.f;
constexpr float kQuarterTurn = 90.f;
constexpr double kChannelMax = 255.0;
constexpr double kValueTolerance = 1e-9;
constexpr int kPixelBytes = 4; // Cairo's ARGB32

// The in-window popup menu, text entry and message box.
constexpr float kMenuPadding = 12.f;
constexpr float kMenuCheckWidth = 16.f;
constexpr float kMenuTextSize = 12.f;
constexpr float kMenuRadius = 4.f;
constexpr float kMenuArrowWidth = 10.f;
constexpr IColor kMenuFill(255, 34, 34, 36);
constexpr IColor kMenuOutline(255, 70, 70, 74);
constexpr IColor kMenuHighlight(255, 58, 92, 160);
constexpr IColor kMenuText(255, 236, 236, 236);
constexpr IColor kMenuDisabledText(255, 125, 125, 125);
constexpr IColor kEntryOutline(255, 120, 150, 220);
constexpr IColor kEntrySelection(110, 90, 140, 255);
constexpr float kEntryPadding = 4.f;
constexpr float kBoxWidth = 380.f;
constexpr float kBoxHeight = 150.f;
constexpr float kBoxPadding = 18.f;
constexpr float kBoxTitleSize = 14.f;
constexpr float kBoxTextSize = 12.f;
constexpr float kBoxLineFactor = 1.4f;
constexpr float kButtonWidth = 76.f;
constexpr float kButtonHeight = 26.f;
constexpr float kButtonGap = 10.f;
constexpr IColor kBoxVeil(150, 0, 0, 0);
constexpr IColor kBoxFill(255, 40, 40, 43);
constexpr IColor kButtonFill(255, 64, 64, 68);
constexpr IColor kButtonDefault(255, 58, 92, 160);

const char* const kOverlayFont = "";

// U+FFFD, drawn in place of each byte that does not belong to a well-formed UTF-8 character.
constexpr const char* kReplacementCharacter = "\xEF\xBF\xBD";

// Cairo refuses a string that is not well-formed UTF-8 and then stays in an error state, drawing
// nothing more: such a string is drawn and measured with U+FFFD for each stray byte. `str` comes
// back unchanged when it is well formed, else pointing into `repaired`.
const char* wellFormed(const char* str, std::string& repaired)
{
  const std::string_view text(str);
  size_t i = 0;
  while (i < text.size())
  {
    const size_t n = utf8CharacterLength(text.substr(i));
    if (n == 0)
      break;
    i += n;
  }
  if (i == text.size())
    return str;
  repaired.assign(text.substr(0, i));
  while (i < text.size())
  {
    const size_t n = utf8CharacterLength(text.substr(i));
    if (n == 0)
    {
      repaired += kReplacementCharacter;
      ++i;
    }
    else
    {
      repaired.append(text.substr(i, n));
      i += n;
    }
  }
  return repaired.c_str();
}

bool overlap(const IGraphics::PixelRect& a, const IGraphics::PixelRect& b)
{
  return a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h;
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
  if (dladdr(reinterpret_cast<void*>(&IGraphics::BundleResourcesFolder), &info) == 0 ||
      !info.dli_fname)
    return {};
  std::error_code ec;
  const fs::path executable = fs::weakly_canonical(fs::path(info.dli_fname), ec);
  if (ec)
    return {};
  const fs::path resources = executable.parent_path().parent_path() / "Resources";
  return executable.parent_path().filename() == "MacOS" && fs::is_directory(resources, ec)
             ? resources.string()
             : std::string();
}

IGraphics::~IGraphics()
{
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

// ---- controls

IControl* IGraphics::AttachControl(IControl* control, int tag, const char* group)
{
  if (!control)
    return nullptr;
  mControls.push_back({std::unique_ptr<IControl>(control), tag});
  control->Attach(*this, tag, group);
  mNeedsFullRedraw = true;
  return control;
}

IControl* IGraphics::AttachPanelBackground(const IPattern& pattern)
{
  class Background : public IControl
  {
  public:
    Background(const IRECT& r, const IColor& c)
        : IControl(r)
        , mColour(c)
    {
      mIgnoreMouse = true;
    }
    void Draw(IGraphics& g) override { g.FillRect(mColour, IRECT(0, 0, g.Width(), g.Height())); }

  private:
    IColor mColour;
  };
  return AttachControl(new Background(IRECT(0, 0, float(mWidth), float(mHeight)), pattern.mColor));
}

IControl* IGraphics::GetControlWithTag(int tag) const
{
  if (tag == kNoTag)
    return nullptr;
  for (const auto& a : mControls)
  {
    if (a.tag == tag)
      return a.control.get();
  }
  return nullptr;
}

IControl* IGraphics::GetControl(int index) const
{
  return index >= 0 && index < NControls() ? mControls[index].control.get() : nullptr;
}

void IGraphics::RemoveAllControls()
{
  ReleaseMouseCapture();
  IControl* hovered = mMouseOver;
  mMouseOver = nullptr;
  mMenu.reset();
  mEntry.reset();
  if (hovered)
    hovered->OnMouseOut();
  for (auto& a : mControls)
    mRemoved.push_back(std::move(a.control));
  mControls.clear();
  ++mGeneration;
  mNeedsFullRedraw = true;
}

void IGraphics::SetAllControlsDirty()
{
  for (auto& a : mControls)
    a.control->SetDirty(false);
  mNeedsFullRedraw = true;
}

void IGraphics::ForControlWithParam(int paramIdx, const std::function<void(IControl&)>& f)
{
  const unsigned generation = mGeneration;
  for (size_t i = 0; i < mControls.size() && generation == mGeneration; ++i)
  {
    IControl& c = *mControls[i].control;
    for (int v = 0; v < c.NVals(); ++v)
    {
      if (c.GetParamIdx(v) == paramIdx)
      {
        f(c);
        break;
      }
    }
  }
}

// ---- size

void IGraphics::SetPlatformWindowScale(float scale)
{
  if (scale > 0.f && scale != mPlatformScale)
  {
    mPlatformScale = scale;
    mNeedsFullRedraw = true;
  }
}

int IGraphics::WindowWidth() const
{
  return static_cast<int>(float(mWidth) * mDrawScale);
}

int IGraphics::WindowHeight() const
{
  return static_cast<int>(float(mHeight) * mDrawScale);
}

void IGraphics::Resize(int width, int height, float scale, bool needsPlatformResize)
{
  mDelegate->ConstrainEditorResize(width, height);
  if (width <= 0 || height <= 0 || !(scale > 0.f))
    return;
  if (width == mWidth && height == mHeight && scale == mDrawScale)
    return;
  // The pointer stays where it is in the window, so its last position in design points moves
  // with the scale; otherwise the next drag step would jump.
  mLastX *= mDrawScale / scale;
  mLastY *= mDrawScale / scale;
  mWidth = width;
  mHeight = height;
  mDrawScale = scale;
  mDelegate->EditorResizeFromUI(WindowWidth(), WindowHeight(), needsPlatformResize);
  if (needsPlatformResize && mPlatform)
    mPlatform->resizeWindow(static_cast<int>(std::lround(float(WindowWidth()) * mPlatformScale)),
                            static_cast<int>(std::lround(float(WindowHeight()) * mPlatformScale)));
  for (auto& a : mControls)
    a.control->OnResize();
  SetAllControlsDirty();
  if (mLayoutOnResize && mDelegate->mLayoutFunc)
  {
    RemoveAllControls();
    mDelegate->mLayoutFunc(this);
  }
}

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
  const double s = double(mDrawScale) * double(mPlatformScale);
  const int w = std::max(1, static_cast<int>(std::lround(mWidth * s)));
  const int h = std::max(1, static_cast<int>(std::lround(mHeight * s)));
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

// ---- input

IControl* IGraphics::GetControlAt(float x, float y) const
{
  for (auto it = mControls.rbegin(); it != mControls.rend(); ++it)
  {
    IControl& c = *it->control;
    if (!c.IsHidden() && !c.GetIgnoreMouse() && c.IsHit(x, y))
      return &c;
  }
  return nullptr;
}

void IGraphics::beginGesture(IControl& c)
{
  mGestureParams.clear();
  for (int v = 0; v < c.NVals(); ++v)
  {
    const int idx = c.GetParamIdx(v);
    if (idx != kNoParameter && mDelegate->GetParam(idx))
    {
      mGestureParams.push_back(idx);
      mDelegate->BeginInformHostOfParamChangeFromUI(idx);
    }
  }
}

void IGraphics::endGesture()
{
  std::vector<int> params;
  params.swap(mGestureParams);
  for (int idx : params)
    mDelegate->EndInformHostOfParamChangeFromUI(idx);
}

void IGraphics::OnMouseDown(float x, float y, const IMouseMod& mod)
{
  mLastX = x;
  mLastY = y;
  mOverlayTookPress = false;
  if (mMessageBox)
    return;
  if (mMenu)
  {
    mOverlayTookPress = true;
    menuMouseDown(x, y);
    return;
  }
  if (mEntry)
  {
    // A press outside an open entry commits it and does nothing else: it neither presses the
    // control under the pointer nor opens another entry.
    mOverlayTookPress = true;
    if (!mEntry->bounds.Contains(x, y))
      finishEntry(true);
    return;
  }
  if (mCapture)
    return;
  IControl* c = GetControlAt(x, y);
  if (!c)
    return;
  mCapture = c;
  beginGesture(*c);
  c->OnMouseDown(x, y, mod);
}

void IGraphics::OnMouseUp(float x, float y, const IMouseMod& mod)
{
  mLastX = x;
  mLastY = y;
  IControl* c = mCapture;
  if (!c)
    return;
  mCapture = nullptr;
  c->OnMouseUp(x, y, mod);
  endGesture();
}

void IGraphics::ReleaseMouseCapture()
{
  IControl* c = mCapture;
  if (!c)
    return;
  mCapture = nullptr;
  endGesture();
  c->OnMouseCaptureLost();
}

void IGraphics::OnMouseDrag(float x, float y, const IMouseMod& mod)
{
  const float dX = x - mLastX;
  const float dY = y - mLastY;
  mLastX = x;
  mLastY = y;
  if (mCapture && !mMessageBox && (dX != 0.f || dY != 0.f))
    mCapture->OnMouseDrag(x, y, dX, dY, mod);
}

void IGraphics::OnMouseDblClick(float x, float y, const IMouseMod& mod)
{
  // The first press went to a menu or an entry rather than to a control: this one is a press.
  if (mMessageBox || mMenu || mEntry || mCapture || mOverlayTookPress)
  {
    OnMouseDown(x, y, mod);
    return;
  }
  mLastX = x;
  mLastY = y;
  IControl* c = GetControlAt(x, y);
  if (!c)
    return;
  mCapture = c;
  beginGesture(*c);
  c->OnMouseDblClick(x, y, mod);
}

void IGraphics::OnMouseWheel(float x, float y, const IMouseMod& mod, float delta)
{
  if (mMenu && !mMessageBox)
  {
    const PopupMenuLayout layout = GetPopupMenuLayout();
    if (layout.frame().Contains(x, y))
      scrollPopupMenu(layout.scroll() - delta * PopupMenuLayout::kScrollStep, x, y);
    return;
  }
  if (mMessageBox || mEntry || mCapture)
    return;
  IControl* c = GetControlAt(x, y);
  if (!c)
    return;
  beginGesture(*c);
  c->OnMouseWheel(x, y, mod, delta);
  endGesture();
}

void IGraphics::OnMouseOver(float x, float y, const IMouseMod& mod)
{
  mLastX = x;
  mLastY = y;
  if (mMenu)
  {
    highlightMenuItemAt(GetPopupMenuLayout(), x, y);
    return;
  }
  if (!mEnableMouseOver || mMessageBox)
    return;
  IControl* c = GetControlAt(x, y);
  if (c != mMouseOver)
  {
    IControl* old = mMouseOver;
    mMouseOver = c;
    if (old)
      old->OnMouseOut();
  }
  if (c && c == mMouseOver)
    c->OnMouseOver(x, y, mod);
}

void IGraphics::OnMouseOut()
{
  IControl* old = mMouseOver;
  mMouseOver = nullptr;
  if (old)
    old->OnMouseOut();
}

bool IGraphics::OnKeyDown(const IKeyPress& key)
{
  if (mMessageBox)
    return false;
  if (mEntry)
  {
    TextEntry& e = mEntry->entry;
    switch (key.key)
    {
    case EKey::Enter:
      finishEntry(true);
      return true;
    case EKey::Escape:
      finishEntry(false);
      return true;
    case EKey::Backspace:
      e.backspace();
      break;
    case EKey::Delete:
      e.deleteForward();
      break;
    case EKey::Left:
      e.moveLeft(key.shift);
      break;
    case EKey::Right:
      e.moveRight(key.shift);
      break;
    case EKey::Home:
    case EKey::Up:
      e.moveHome(key.shift);
      break;
    case EKey::End:
    case EKey::Down:
      e.moveEnd(key.shift);
      break;
    default:
      if (key.ctrl)
      {
        if (key.utf8 == "a" || key.utf8 == "A")
          e.selectAll();
      }
      else
        e.type(key.utf8);
    }
    mNeedsFullRedraw = true;
    return true;
  }
  if (mMenu)
  {
    const int n = mMenu->menu->NItems();
    if (key.key == EKey::Escape)
      DismissPopupMenu();
    else if (key.key == EKey::Enter)
    {
      if (!ChoosePopupItem(mMenu->highlighted))
        DismissPopupMenu();
    }
    else if ((key.key == EKey::Down || key.key == EKey::Up) && n > 0)
    {
      const int step = key.key == EKey::Down ? 1 : -1;
      int i = mMenu->highlighted;
      for (int tries = 0; tries < n; ++tries)
      {
        i = ((i < 0 && step < 0 ? 0 : i) + step + n) % n;
        if (mMenu->menu->GetItem(i)->IsChoosable())
        {
          mMenu->highlighted = i;
          mMenu->scroll = GetPopupMenuLayout().scrollToShow(i);
          break;
        }
      }
      mNeedsFullRedraw = true;
    }
    return true;
  }
  return false;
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
    if (error)
      g_error_free(error);
    return ISVG();
  }
  rsvg_handle_set_dpi(handle, dpi);
  gdouble w = 0;
  gdouble h = 0;
  if (!rsvg_handle_get_intrinsic_size_in_pixels(handle, &w, &h) || w <= 0 || h <= 0)
  {
    g_object_unref(handle);
    return ISVG();
  }
  return ISVG(handle, float(w), float(h));
}

// ---- drawing

void IGraphics::setSource(const IColor& c, const IBlend* blend)
{
  const double weight = blend ? std::clamp(double(blend->mWeight), 0.0, 1.0) : 1.0;
  cairo_set_source_rgba(mContext, c.R / kChannelMax, c.G / kChannelMax, c.B / kChannelMax,
                        c.A / kChannelMax * weight);
  cairo_operator_t op = CAIRO_OPERATOR_OVER;
  if (blend && blend->mMethod == EBlend::Add)
    op = CAIRO_OPERATOR_ADD;
  else if (blend && blend->mMethod == EBlend::Multiply)
    op = CAIRO_OPERATOR_MULTIPLY;
  cairo_set_operator(mContext, op);
}

void IGraphics::fillPath(const IColor& c, const IBlend* blend)
{
  setSource(c, blend);
  cairo_fill(mContext);
}

void IGraphics::strokePath(const IColor& c, const IBlend* blend, float th)
{
  setSource(c, blend);
  cairo_set_line_width(mContext, th);
  cairo_stroke(mContext);
}

void IGraphics::roundRectPath(const IRECT& r, float radius)
{
  const float rad = std::clamp(radius, 0.f, 0.5f * std::min(r.W(), r.H()));
  cairo_new_sub_path(mContext);
  cairo_arc(mContext, r.R - rad, r.T + rad, rad, -std::numbers::pi / 2, 0);
  cairo_arc(mContext, r.R - rad, r.B - rad, rad, 0, std::numbers::pi / 2);
  cairo_arc(mContext, r.L + rad, r.B - rad, rad, std::numbers::pi / 2, std::numbers::pi);
  cairo_arc(mContext, r.L + rad, r.T + rad, rad, std::numbers::pi, 3 * std::numbers::pi / 2);
  cairo_close_path(mContext);
}

void IGraphics::ellipsePath(const IRECT& r)
{
  if (r.W() <= 0.f || r.H() <= 0.f)
    return;
  cairo_save(mContext);
  cairo_translate(mContext, r.MW(), r.MH());
  cairo_scale(mContext, 0.5 * r.W(), 0.5 * r.H());
  cairo_new_sub_path(mContext);
  cairo_arc(mContext, 0, 0, 1, 0, 2 * std::numbers::pi);
  cairo_restore(mContext);
}

void IGraphics::FillRect(const IColor& c, const IRECT& r, const IBlend* blend)
{
  if (!mContext)
    return;
  cairo_rectangle(mContext, r.L, r.T, r.W(), r.H());
  fillPath(c, blend);
}

void IGraphics::DrawRect(const IColor& c, const IRECT& r, const IBlend* blend, float th)
{
  if (!mContext)
    return;
  cairo_rectangle(mContext, r.L + 0.5 * th, r.T + 0.5 * th, r.W() - th, r.H() - th);
  strokePath(c, blend, th);
}

void IGraphics::FillRoundRect(const IColor& c, const IRECT& r, float radius, const IBlend* blend)
{
  if (!mContext)
    return;
  roundRectPath(r, radius);
  fillPath(c, blend);
}

void IGraphics::DrawRoundRect(const IColor& c, const IRECT& r, float radius, const IBlend* blend,
                              float th)
{
  if (!mContext)
    return;
  const float h = 0.5f * th;
  roundRectPath(IRECT(r.L + h, r.T + h, r.R - h, r.B - h), radius - h);
  strokePath(c, blend, th);
}

void IGraphics::FillEllipse(const IColor& c, const IRECT& r, const IBlend* blend)
{
  if (!mContext)
    return;
  ellipsePath(r);
  fillPath(c, blend);
}

void IGraphics::DrawEllipse(const IColor& c, const IRECT& r, const IBlend* blend, float th)
{
  if (!mContext)
    return;
  ellipsePath(r);
  strokePath(c, blend, th);
}

void IGraphics::FillCircle(const IColor& c, float cx, float cy, float r, const IBlend* blend)
{
  FillEllipse(c, IRECT(cx - r, cy - r, cx + r, cy + r), blend);
}

void IGraphics::DrawCircle(const IColor& c, float cx, float cy, float r, const IBlend* blend,
                           float th)
{
  DrawEllipse(c, IRECT(cx - r, cy - r, cx + r, cy + r), blend, th);
}

void IGraphics::DrawArc(const IColor& c, float cx, float cy, float r, float a1, float a2,
                        const IBlend* blend, float th)
{
  if (!mContext || a2 <= a1)
    return;
  cairo_new_sub_path(mContext);
  cairo_arc(mContext, cx, cy, r, (a1 - kQuarterTurn) * kDegreesToRadians,
            (a2 - kQuarterTurn) * kDegreesToRadians);
  strokePath(c, blend, th);
}

void IGraphics::FillArc(const IColor& c, float cx, float cy, float r, float a1, float a2,
                        const IBlend* blend)
{
  if (!mContext || a2 <= a1)
    return;
  cairo_move_to(mContext, cx, cy);
  cairo_arc(mContext, cx, cy, r, (a1 - kQuarterTurn) * kDegreesToRadians,
            (a2 - kQuarterTurn) * kDegreesToRadians);
  cairo_close_path(mContext);
  fillPath(c, blend);
}

void IGraphics::DrawLine(const IColor& c, float x1, float y1, float x2, float y2,
                         const IBlend* blend, float th)
{
  if (!mContext)
    return;
  cairo_move_to(mContext, x1, y1);
  cairo_line_to(mContext, x2, y2);
  strokePath(c, blend, th);
}

void IGraphics::DrawRadialLine(const IColor& c, float cx, float cy, float angle, float rMin,
                               float rMax, const IBlend* blend, float th)
{
  const float a = angle * kDegreesToRadians;
  DrawLine(c, cx + rMin * std::sin(a), cy - rMin * std::cos(a), cx + rMax * std::sin(a),
           cy - rMax * std::cos(a), blend, th);
}

void IGraphics::FillTriangle(const IColor& c, float x1, float y1, float x2, float y2, float x3,
                             float y3, const IBlend* blend)
{
  if (!mContext)
    return;
  cairo_move_to(mContext, x1, y1);
  cairo_line_to(mContext, x2, y2);
  cairo_line_to(mContext, x3, y3);
  cairo_close_path(mContext);
  fillPath(c, blend);
}

void IGraphics::DrawTriangle(const IColor& c, float x1, float y1, float x2, float y2, float x3,
                             float y3, const IBlend* blend, float th)
{
  if (!mContext)
    return;
  cairo_move_to(mContext, x1, y1);
  cairo_line_to(mContext, x2, y2);
  cairo_line_to(mContext, x3, y3);
  cairo_close_path(mContext);
  strokePath(c, blend, th);
}

bool IGraphics::selectFont(cairo_t* cr, const IText& text) const
{
  cairo_font_face_t* face = mFonts.face(text.mFont);
  if (!face)
    return false;
  cairo_set_font_face(cr, face);
  cairo_set_font_size(cr, text.mSize);
  // Unrounded advances: a text measures the same at every draw scale, so what was fitted at the
  // design size still fits when the page is drawn smaller or larger.
  cairo_font_options_t* options = cairo_font_options_create();
  cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
  cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
  cairo_set_font_options(cr, options);
  cairo_font_options_destroy(options);
  return true;
}

IRECT IGraphics::textBox(cairo_t* cr, const IText& text, const char* str, const IRECT& bounds) const
{
  cairo_text_extents_t te;
  cairo_font_extents_t fe;
  std::string repaired;
  cairo_text_extents(cr, wellFormed(str, repaired), &te);
  cairo_font_extents(cr, &fe);
  const float w = float(te.x_advance);
  const float h = float(fe.ascent + fe.descent);
  float x = bounds.L;
  if (text.mAlign == EAlign::Center)
    x = bounds.MW() - 0.5f * w;
  else if (text.mAlign == EAlign::Far)
    x = bounds.R - w;
  float y = bounds.MH() - 0.5f * h;
  if (text.mVAlign == EVAlign::Top)
    y = bounds.T;
  else if (text.mVAlign == EVAlign::Bottom)
    y = bounds.B - h;
  return IRECT(x, y, x + w, y + h);
}

float IGraphics::MeasureText(const IText& text, const char* str, IRECT& bounds) const
{
  if (!str || !selectFont(mMeasureContext, text))
  {
    bounds = IRECT(bounds.L, bounds.T, bounds.L, bounds.T);
    return 0.f;
  }
  bounds = textBox(mMeasureContext, text, str, bounds);
  return bounds.W();
}

float IGraphics::drawnAdvance(const IText& text, const std::string& str)
{
  // Measured where it is drawn: glyph advances are fitted to the device's pixels, so a width
  // taken at another scale puts a caret beside its character rather than after it.
  if (!mContext || !selectFont(mContext, text))
    return 0.f;
  cairo_text_extents_t te;
  cairo_text_extents(mContext, str.c_str(), &te);
  return float(te.x_advance);
}

void IGraphics::DrawText(const IText& text, const char* str, const IRECT& bounds,
                         const IBlend* blend)
{
  if (!mContext || !str || !*str || !selectFont(mContext, text))
    return;
  const IRECT box = textBox(mContext, text, str, bounds);
  cairo_font_extents_t fe;
  cairo_font_extents(mContext, &fe);
  setSource(text.mFGColor, blend);
  cairo_move_to(mContext, box.L, box.T + fe.ascent);
  std::string repaired;
  cairo_show_text(mContext, wellFormed(str, repaired));
  cairo_new_path(mContext);
}

void IGraphics::DrawSVG(const ISVG& svg, const IRECT& bounds, const IBlend* blend)
{
  if (!mContext || !svg.IsValid())
    return;
  const RsvgRectangle viewport{bounds.L, bounds.T, bounds.W(), bounds.H()};
  const bool weighted = blend && blend->mWeight < 1.f;
  if (weighted)
    cairo_push_group(mContext);
  rsvg_handle_render_document(svg.handle(), mContext, &viewport, nullptr);
  if (weighted)
  {
    cairo_pop_group_to_source(mContext);
    cairo_paint_with_alpha(mContext, std::clamp(double(blend->mWeight), 0.0, 1.0));
  }
}

// ---- cursor and URLs

ECursor IGraphics::SetMouseCursor(ECursor cursor)
{
  const ECursor previous = mCursor;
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

// ---- popup menu

void IGraphics::CreatePopupMenu(IControl& control, IPopupMenu& menu, const IRECT& bounds,
                                int valIdx)
{
  if (mMenu)
    DismissPopupMenu();
  if (mEntry)
    finishEntry(true);
  menu.SetChosenItemIdx(-1);
  mMenu = OpenMenu{&control, &menu, bounds, valIdx, -1};
  // A menu that scrolls opens with its first checked item in sight.
  for (int i = 0; i < menu.NItems(); ++i)
  {
    if (menu.GetItem(i)->GetChecked())
    {
      mMenu->scroll = GetPopupMenuLayout().scrollToShow(i);
      break;
    }
  }
  mNeedsFullRedraw = true;
}

bool IGraphics::ChoosePopupItem(int index)
{
  if (!mMenu)
    return false;
  const IPopupMenu::Item* item = mMenu->menu->GetItem(index);
  if (!item || !item->IsChoosable())
    return false;
  const OpenMenu m = *mMenu;
  mMenu.reset();
  mNeedsFullRedraw = true;
  m.menu->SetChosenItemIdx(index);
  m.control->OnPopupMenuSelection(m.menu, m.valIdx);
  return true;
}

void IGraphics::DismissPopupMenu()
{
  if (!mMenu)
    return;
  const OpenMenu m = *mMenu;
  mMenu.reset();
  mNeedsFullRedraw = true;
  m.menu->SetChosenItemIdx(-1);
  m.control->OnPopupMenuSelection(nullptr, m.valIdx);
}

PopupMenuLayout IGraphics::GetPopupMenuLayout() const
{
  if (!mMenu)
    return {};
  const IPopupMenu& menu = *mMenu->menu;
  const IText style(kMenuTextSize, kMenuText, kOverlayFont, EAlign::Near);
  float width = mMenu->anchor.W();
  for (int i = 0; i < menu.NItems(); ++i)
  {
    IRECT measured;
    const float w = MeasureText(style, menu.GetItemText(i), measured);
    width = std::max(width, w + 2 * kMenuPadding + kMenuCheckWidth);
  }
  return PopupMenuLayout(menu, width, mMenu->anchor, float(mWidth), float(mHeight), mMenu->scroll);
}

std::vector<IRECT> IGraphics::PopupMenuItemRects() const
{
  return GetPopupMenuLayout().items();
}

void IGraphics::highlightMenuItemAt(const PopupMenuLayout& layout, float x, float y)
{
  const int i = layout.itemAt(x, y);
  const int hit = i >= 0 && mMenu->menu->GetItem(i)->IsChoosable() ? i : -1;
  if (hit != mMenu->highlighted)
  {
    mMenu->highlighted = hit;
    mNeedsFullRedraw = true;
  }
}

void IGraphics::scrollPopupMenu(float scroll, float x, float y)
{
  mMenu->scroll = scroll;
  const PopupMenuLayout layout = GetPopupMenuLayout();
  mMenu->scroll = layout.scroll();
  mNeedsFullRedraw = true;
  // The items moved under the pointer: the one it is over now is lit, unless it is outside
  // them (the keyboard's choice stays).
  if (layout.viewport().Contains(x, y))
    highlightMenuItemAt(layout, x, y);
}

bool IGraphics::menuMouseDown(float x, float y)
{
  const PopupMenuLayout layout = GetPopupMenuLayout();
  if (const int arrow = layout.arrowAt(x, y))
  {
    scrollPopupMenu(layout.scroll() + float(arrow) * PopupMenuLayout::kScrollStep, x, y);
    return false;
  }
  const int i = layout.itemAt(x, y);
  if (i >= 0)
    return ChoosePopupItem(i);
  // A press on the menu that hits no item keeps it open; one outside it dismisses it.
  if (!layout.frame().Contains(x, y))
    DismissPopupMenu();
  return false;
}

// ---- text entry

void IGraphics::CreateTextEntry(IControl& control, const IText& text, const IRECT& bounds,
                                const char* str, int valIdx)
{
  openEntry(control, text, bounds, str, valIdx, false);
}

void IGraphics::CreateSecureTextEntry(IControl& control, const IText& text, const IRECT& bounds,
                                      const char* str, int valIdx)
{
  openEntry(control, text, bounds, str, valIdx, true);
}

void IGraphics::openEntry(IControl& control, const IText& text, const IRECT& bounds,
                          const char* str, int valIdx, bool secure)
{
  if (mEntry || mMessageBox)
    return;
  if (mMenu)
    DismissPopupMenu();
  mEntry.emplace(OpenEntry{&control, text, bounds, valIdx,
                           TextEntry(str ? str : "", control.GetTextEntryLength(), secure,
                                     control.GetTextEntryMaxBytes())});
  mNeedsFullRedraw = true;
}

void IGraphics::finishEntry(bool commit)
{
  if (!mEntry)
    return;
  IControl* control = mEntry->control;
  const int valIdx = mEntry->valIdx;
  const std::string text = mEntry->entry.text();
  mEntry.reset();
  mNeedsFullRedraw = true;
  control->OnTextEntryCompletion(commit ? text.c_str() : nullptr, valIdx);
}

void IGraphics::CommitTextEntry()
{
  finishEntry(true);
}

void IGraphics::CancelTextEntry()
{
  finishEntry(false);
}

// ---- message box

std::vector<std::pair<std::string, EMsgBoxResult>> IGraphics::MessageBoxButtons(EMsgBoxType type)
{
  switch (type)
  {
  case kMB_OKCANCEL:
    return {{"OK", kOK}, {"Cancel", kCANCEL}};
  case kMB_ABORTRETRYIGNORE:
    return {{"Abort", kABORT}, {"Retry", kRETRY}, {"Ignore", kIGNORE}};
  case kMB_YESNOCANCEL:
    return {{"Yes", kYES}, {"No", kNO}, {"Cancel", kCANCEL}};
  case kMB_YESNO:
    return {{"Yes", kYES}, {"No", kNO}};
  case kMB_RETRYCANCEL:
    return {{"Retry", kRETRY}, {"Cancel", kCANCEL}};
  case kMB_OK:
  default:
    return {{"OK", kOK}};
  }
}

EMsgBoxResult IGraphics::ShowMessageBox(const char* str, const char* title, EMsgBoxType type,
                                        IMsgBoxCompletionHandlerFunc completionHandler)
{
  if (mMessageBox || !mPlatform)
    return kNoResult;
  if (mMenu)
    DismissPopupMenu();
  mMessageBox = MessageBox{str ? str : "", title ? title : "", type, 0};
  mNeedsFullRedraw = true;
  EMsgBoxResult result = kNoResult;
  try
  {
    result = mPlatform->runMessageBox(*this);
  }
  catch (...)
  {
    // A box the platform could not show must not stay open: it would take every press from then on.
    mMessageBox.reset();
    throw;
  }
  mMessageBox.reset();
  mNeedsFullRedraw = true;
  // The press that led here was answered by the box; its release went to the box too. Where
  // the pointer went meanwhile is not known: the control it was over is told it left, and the
  // next move finds the one it is over now.
  ReleaseMouseCapture();
  OnMouseOut();
  if (completionHandler)
    completionHandler(result);
  return result;
}

IRECT IGraphics::messageBoxRect() const
{
  const float w = std::min(kBoxWidth, float(mWidth));
  const float h = std::min(kBoxHeight, float(mHeight));
  return IRECT(0, 0, float(mWidth), float(mHeight)).GetCentredInside(w, h);
}

std::vector<IRECT> IGraphics::MessageBoxButtonRects() const
{
  std::vector<IRECT> rects;
  if (!mMessageBox)
    return rects;
  const IRECT box = messageBoxRect();
  const auto buttons = MessageBoxButtons(mMessageBox->type);
  float right = box.R - kBoxPadding;
  const float bottom = box.B - kBoxPadding;
  for (size_t i = buttons.size(); i-- > 0;)
  {
    rects.insert(rects.begin(), IRECT(right - kButtonWidth, bottom - kButtonHeight, right, bottom));
    right -= kButtonWidth + kButtonGap;
  }
  return rects;
}

std::optional<EMsgBoxResult> IGraphics::MessageBoxClick(float x, float y)
{
  if (!mMessageBox)
    return std::nullopt;
  const auto buttons = MessageBoxButtons(mMessageBox->type);
  const std::vector<IRECT> rects = MessageBoxButtonRects();
  for (size_t i = 0; i < rects.size(); ++i)
  {
    if (rects[i].Contains(x, y))
      return buttons[i].second;
  }
  return std::nullopt;
}

std::optional<EMsgBoxResult> IGraphics::MessageBoxKey(const IKeyPress& key)
{
  if (!mMessageBox)
    return std::nullopt;
  const auto buttons = MessageBoxButtons(mMessageBox->type);
  const int n = int(buttons.size());
  switch (key.key)
  {
  case EKey::Enter:
    return buttons[std::clamp(mMessageBox->highlighted, 0, n - 1)].second;
  case EKey::Escape:
    return buttons.back().second;
  case EKey::Tab:
  case EKey::Right:
    mMessageBox->highlighted = (mMessageBox->highlighted + 1) % n;
    mNeedsFullRedraw = true;
    return std::nullopt;
  case EKey::Left:
    mMessageBox->highlighted = (mMessageBox->highlighted + n - 1) % n;
    mNeedsFullRedraw = true;
    return std::nullopt;
  default:
    return std::nullopt;
  }
}

// ---- overlays

void IGraphics::drawOverlays()
{
  if (mEntry)
    drawTextEntry();
  if (mMenu)
    drawPopupMenu();
  if (mMessageBox)
    drawMessageBox();
}

void IGraphics::drawPopupMenu()
{
  const PopupMenuLayout layout = GetPopupMenuLayout();
  if (layout.items().empty())
    return;
  const IRECT& frame = layout.frame();
  FillRoundRect(kMenuFill, frame, kMenuRadius);
  const IPopupMenu& menu = *mMenu->menu;
  const IRECT& view = layout.viewport();
  cairo_save(mContext);
  cairo_rectangle(mContext, view.L, view.T, view.W(), view.H());
  cairo_clip(mContext);
  for (int i = 0; i < menu.NItems(); ++i)
  {
    const IPopupMenu::Item& item = *menu.GetItem(i);
    const IRECT& r = layout.items()[size_t(i)];
    if (!r.Intersects(view))
      continue;
    if (item.GetIsSeparator())
    {
      DrawLine(kMenuOutline, r.L + kMenuPadding, r.MH(), r.R - kMenuPadding, r.MH());
      continue;
    }
    if (i == mMenu->highlighted)
      FillRect(kMenuHighlight, r);
    const IColor colour = item.GetEnabled() ? kMenuText : kMenuDisabledText;
    if (item.GetChecked())
    {
      const float x = r.L + kMenuPadding * 0.5f;
      DrawLine(colour, x, r.MH(), x + 4.f, r.MH() + 4.f, nullptr, 1.5f);
      DrawLine(colour, x + 4.f, r.MH() + 4.f, x + 10.f, r.MH() - 4.f, nullptr, 1.5f);
    }
    DrawText(IText(kMenuTextSize, colour, kOverlayFont, EAlign::Near), item.GetText(),
             IRECT(r.L + kMenuPadding + kMenuCheckWidth * 0.5f, r.T, r.R - kMenuPadding, r.B));
  }
  cairo_restore(mContext);
  if (layout.scrolls())
  {
    // The arrows point the way there is more to see; one at its end is dimmed. A line parts
    // each from the items that scroll under it.
    const float half = kMenuArrowWidth / 2;
    const IRECT& up = layout.upArrow();
    const IRECT& down = layout.downArrow();
    const float h = std::min(half, up.H() / 3);
    FillTriangle(layout.scroll() > 0.f ? kMenuText : kMenuDisabledText, up.MW() - half,
                 up.MH() + h / 2, up.MW() + half, up.MH() + h / 2, up.MW(), up.MH() - h / 2);
    FillTriangle(layout.scroll() < layout.maxScroll() ? kMenuText : kMenuDisabledText,
                 down.MW() - half, down.MH() - h / 2, down.MW() + half, down.MH() - h / 2,
                 down.MW(), down.MH() + h / 2);
    DrawLine(kMenuOutline, frame.L, view.T, frame.R, view.T);
    DrawLine(kMenuOutline, frame.L, view.B, frame.R, view.B);
  }
  DrawRoundRect(kMenuOutline, frame, kMenuRadius);
}

void IGraphics::drawTextEntry()
{
  const OpenEntry& e = *mEntry;
  FillRect(e.style.mTextEntryBGColor, e.bounds);
  DrawRect(kEntryOutline, e.bounds);
  const IText style = e.style.WithFGColor(e.style.mTextEntryFGColor).WithAlign(EAlign::Near);
  const std::string shown = e.entry.displayText();
  const IRECT inner = e.bounds.GetPadded(kEntryPadding, 0, -kEntryPadding, 0);
  const float caretX = drawnAdvance(style, shown.substr(0, e.entry.displayCaret()));
  const float anchorX = drawnAdvance(style, shown.substr(0, e.entry.displayAnchor()));
  const float shift = std::max(0.f, caretX - inner.W());
  cairo_save(mContext);
  cairo_rectangle(mContext, e.bounds.L, e.bounds.T, e.bounds.W(), e.bounds.H());
  cairo_clip(mContext);
  if (anchorX != caretX)
    FillRect(kEntrySelection, IRECT(inner.L + std::min(anchorX, caretX) - shift, inner.T + 2.f,
                                    inner.L + std::max(anchorX, caretX) - shift, inner.B - 2.f));
  DrawText(style, shown.c_str(), inner.GetTranslated(-shift, 0));
  const float x = inner.L + caretX - shift;
  DrawLine(style.mFGColor, x, inner.MH() - 0.6f * style.mSize, x, inner.MH() + 0.6f * style.mSize);
  cairo_restore(mContext);
}

void IGraphics::drawMessageBox()
{
  const MessageBox& mb = *mMessageBox;
  FillRect(kBoxVeil, IRECT(0, 0, float(mWidth), float(mHeight)));
  const IRECT box = messageBoxRect();
  FillRoundRect(kBoxFill, box, kMenuRadius * 2);
  DrawRoundRect(kMenuOutline, box, kMenuRadius * 2);
  const IText title(kBoxTitleSize, kMenuText, kOverlayFont, EAlign::Near, EVAlign::Top);
  DrawText(title, mb.title.c_str(),
           IRECT(box.L + kBoxPadding, box.T + kBoxPadding, box.R - kBoxPadding, box.B));
  const IText body(kBoxTextSize, kMenuText, kOverlayFont, EAlign::Near, EVAlign::Top);
  const float width = box.W() - 2 * kBoxPadding;
  float y = box.T + kBoxPadding + kBoxTitleSize * kBoxLineFactor + 4.f;
  std::string line;
  std::string word;
  const auto flush = [&](bool force)
  {
    IRECT m;
    const std::string candidate = line.empty() ? word : line + " " + word;
    if (!line.empty() && MeasureText(body, candidate.c_str(), m) > width)
    {
      DrawText(body, line.c_str(), IRECT(box.L + kBoxPadding, y, box.R - kBoxPadding, box.B));
      y += kBoxTextSize * kBoxLineFactor;
      line = word;
    }
    else
      line = candidate;
    word.clear();
    if (force && !line.empty())
      DrawText(body, line.c_str(), IRECT(box.L + kBoxPadding, y, box.R - kBoxPadding, box.B));
  };
  for (char ch : mb.text)
  {
    if (ch == ' ')
      flush(false);
    else
      word += ch;
  }
  flush(true);
  const auto buttons = MessageBoxButtons(mb.type);
  const std::vector<IRECT> rects = MessageBoxButtonRects();
  for (size_t i = 0; i < rects.size(); ++i)
  {
    FillRoundRect(int(i) == mb.highlighted ? kButtonDefault : kButtonFill, rects[i], kMenuRadius);
    DrawText(IText(kBoxTextSize, kMenuText, kOverlayFont), buttons[i].first.c_str(), rects[i]);
  }
}

} // namespace iplug::igraphics
