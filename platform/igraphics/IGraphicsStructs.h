// Value types of the drawing surface: rectangles, colours, text styles, blends, mouse modifiers,
// cursors and message-box codes. Plain values; any thread may use them.
#pragma once

#include "platform/iplug/IPlugConstants.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <utility>

namespace iplug::igraphics
{

class IControl;

using iplug::kNoParameter;
// Both sentinels are -1; the text entry passes kNoValIdx-style indexes straight back to the
// control on completion.
constexpr int kNoValIdx = -1;
constexpr int kNoTag = -1;

constexpr float kDefaultTextSize = 14.f;
// Size of IText::mFont including the terminator, so a font id keeps at most 63 bytes.
constexpr int kFontIdSize = 64;

// Colour as (alpha, red, green, blue), each 0 to 255.
struct IColor
{
  // The components are stored as given and never clamped; a default IColor is opaque black.
  int A = 255;
  int R = 0;
  int G = 0;
  int B = 0;

  constexpr IColor() = default;
  constexpr IColor(int a, int r, int g, int b)
      : A(a)
      , R(r)
      , G(g)
      , B(b)
  {
  }

  constexpr bool operator==(const IColor& o) const = default;
  // Returns a copy; for example, COLOR_BLACK.WithAlpha(60) equals DEFAULT_SHCOLOR.
  constexpr IColor WithAlpha(int a) const { return IColor(a, R, G, B); }
};

constexpr IColor COLOR_TRANSPARENT(0, 0, 0, 0);
constexpr IColor COLOR_BLACK(255, 0, 0, 0);
constexpr IColor COLOR_WHITE(255, 255, 255, 255);
constexpr IColor COLOR_GRAY(255, 127, 127, 127);
constexpr IColor COLOR_LIGHT_GRAY(255, 240, 240, 240);
constexpr IColor COLOR_MID_GRAY(255, 200, 200, 200);
constexpr IColor COLOR_DARK_GRAY(255, 70, 70, 70);
constexpr IColor DEFAULT_BGCOLOR = COLOR_TRANSPARENT;
constexpr IColor DEFAULT_FGCOLOR = COLOR_MID_GRAY;
constexpr IColor DEFAULT_PRCOLOR = COLOR_LIGHT_GRAY;
constexpr IColor DEFAULT_FRCOLOR = COLOR_DARK_GRAY;
constexpr IColor DEFAULT_HLCOLOR = COLOR_TRANSPARENT;
constexpr IColor DEFAULT_SHCOLOR(60, 0, 0, 0);
constexpr IColor DEFAULT_X1COLOR = COLOR_BLACK;
constexpr IColor DEFAULT_X2COLOR(255, 240, 240, 240);
constexpr IColor DEFAULT_X3COLOR(255, 220, 220, 220);
constexpr IColor DEFAULT_TEXT_FGCOLOR = COLOR_BLACK;
constexpr IColor DEFAULT_TEXTENTRY_BGCOLOR = COLOR_WHITE;
constexpr IColor DEFAULT_TEXTENTRY_FGCOLOR = COLOR_BLACK;

enum class EAlign
{
  Near,
  Center,
  Far
};

enum class EVAlign
{
  Top,
  Middle,
  Bottom
};

// A text style: font id (as given to LoadFont), size in points, colour, alignment and the colours
// of a text entry opened with this style.
struct IText
{
  // Used whenever the constructor receives a null font.
  char mFont[kFontIdSize] = "Roboto-Regular";
  float mSize = kDefaultTextSize;
  IColor mFGColor = DEFAULT_TEXT_FGCOLOR;
  EAlign mAlign = EAlign::Center;
  EVAlign mVAlign = EVAlign::Middle;
  float mAngle = 0.f;
  IColor mTextEntryBGColor = DEFAULT_TEXTENTRY_BGCOLOR;
  IColor mTextEntryFGColor = DEFAULT_TEXTENTRY_FGCOLOR;

  IText() = default;
  IText(float size, const IColor& color = DEFAULT_TEXT_FGCOLOR, const char* font = nullptr,
        EAlign align = EAlign::Center, EVAlign valign = EVAlign::Middle, float angle = 0.f,
        const IColor& entryBG = DEFAULT_TEXTENTRY_BGCOLOR,
        const IColor& entryFG = DEFAULT_TEXTENTRY_FGCOLOR)
      : mSize(size)
      , mFGColor(color)
      , mAlign(align)
      , mVAlign(valign)
      , mAngle(angle)
      , mTextEntryBGColor(entryBG)
      , mTextEntryFGColor(entryFG)
  {
    if (font)
    {
      // strncpy writes no terminator when the source fills all 63 bytes, so the next line adds
      // one; an 80-byte id keeps its first 63 bytes.
      std::strncpy(mFont, font, kFontIdSize - 1);
      mFont[kFontIdSize - 1] = '\0';
    }
  }

  // Each With method copies the style and changes one field, so calls can be chained without
  // touching the original.
  IText WithFGColor(const IColor& c) const
  {
    IText t = *this;
    t.mFGColor = c;
    return t;
  }
  IText WithAlign(EAlign a) const
  {
    IText t = *this;
    t.mAlign = a;
    return t;
  }
  IText WithVAlign(EVAlign a) const
  {
    IText t = *this;
    t.mVAlign = a;
    return t;
  }
  IText WithSize(float s) const
  {
    IText t = *this;
    t.mSize = s;
    return t;
  }
};

// A rectangle [L, T, R, B] in design points.
struct IRECT
{
  float L = 0.f;
  float T = 0.f;
  float R = 0.f;
  float B = 0.f;

  constexpr IRECT() = default;
  constexpr IRECT(float l, float t, float r, float b)
      : L(l)
      , T(t)
      , R(r)
      , B(b)
  {
  }

  constexpr bool operator==(const IRECT& o) const = default;
  constexpr float W() const { return R - L; }
  constexpr float H() const { return B - T; }
  constexpr float MW() const { return 0.5f * (L + R); }
  constexpr float MH() const { return 0.5f * (T + B); }
  // Empty means all four edges are zero, not zero area: IRECT(5, 5, 5, 5) is not Empty, though its
  // W and H are 0.
  constexpr bool Empty() const { return L == 0.f && T == 0.f && R == 0.f && B == 0.f; }
  // Left and top edges inside, right and bottom outside; an empty rectangle holds nothing.
  constexpr bool Contains(float x, float y) const
  {
    // With IRECT(0, 0, 10, 10), the point (0, 0) is inside but (10, 5) is not.
    return !Empty() && x >= L && x < R && y >= T && y < B;
  }
  constexpr bool Intersects(const IRECT& o) const
  {
    // The comparisons are strict, so rectangles that only share an edge do not intersect: (0, 0,
    // 10, 10) and (10, 0, 20, 10) fail at 10 < 10.
    return !Empty() && !o.Empty() && L < o.R && o.L < R && T < o.B && o.T < B;
  }
  constexpr IRECT Union(const IRECT& o) const
  {
    // An Empty side is skipped rather than merged, so an all-zero rectangle can start a running
    // union without pulling in the origin.
    if (Empty())
      return o;
    if (o.Empty())
      return *this;
    return IRECT(std::min(L, o.L), std::min(T, o.T), std::max(R, o.R), std::max(B, o.B));
  }
  // A positive p grows the rectangle on every side; a negative p shrinks it.
  constexpr IRECT GetPadded(float p) const { return IRECT(L - p, T - p, R + p, B + p); }
  // Each value is added to its edge, so widening takes a negative l: GetPadded(-2, 0, 2, 0) adds 2
  // on the left and 2 on the right.
  constexpr IRECT GetPadded(float l, float t, float r, float b) const
  {
    return IRECT(L + l, T + t, R + r, B + b);
  }
  // Scales about the origin, not the centre: (10, 10, 20, 20) times 2 gives (20, 20, 40, 40).
  constexpr IRECT GetScaled(float s) const { return IRECT(L * s, T * s, R * s, B * s); }
  // For example, (0, 0, 10, 20) at 0.5 gives (2.5, 5, 7.5, 15).
  constexpr IRECT GetScaledAboutCentre(float s) const
  {
    const float hw = 0.5f * W() * s;
    const float hh = 0.5f * H() * s;
    return IRECT(MW() - hw, MH() - hh, MW() + hw, MH() + hh);
  }
  // The result may stick out past this rectangle when w or h is larger than it.
  constexpr IRECT GetCentredInside(float w, float h) const
  {
    return IRECT(MW() - 0.5f * w, MH() - 0.5f * h, MW() + 0.5f * w, MH() + 0.5f * h);
  }
  constexpr IRECT GetTranslated(float x, float y) const
  {
    return IRECT(L + x, T + y, R + x, B + y);
  }
};

enum class EBlend
{
  Default,
  Add,
  Multiply
};

struct IBlend
{
  EBlend mMethod = EBlend::Default;
  float mWeight = 1.f;

  constexpr IBlend() = default;
  constexpr IBlend(EBlend method, float weight)
      : mMethod(method)
      , mWeight(weight)
  {
  }
};

// Buttons and keys held during a mouse event.
struct IMouseMod
{
  bool L = false;
  bool R = false;
  bool S = false;
  bool C = false;
  bool A = false;

  constexpr IMouseMod() = default;
  constexpr IMouseMod(bool l, bool r = false, bool s = false, bool c = false, bool a = false)
      : L(l)
      , R(r)
      , S(s)
      , C(c)
      , A(a)
  {
  }
};

enum class ECursor
{
  // ARROW is 0 and the rest follow in order.
  ARROW = 0,
  IBEAM,
  WAIT,
  CROSS,
  UPARROW,
  SIZENWSE,
  SIZENESW,
  SIZEWE,
  SIZENS,
  SIZEALL,
  INO,
  HAND,
  APPSTARTING,
  HELP
};

enum EMsgBoxType
{
  kMB_OK = 0,
  kMB_OKCANCEL = 1,
  kMB_ABORTRETRYIGNORE = 2,
  kMB_YESNOCANCEL = 3,
  kMB_YESNO = 4,
  kMB_RETRYCANCEL = 5
};

enum EMsgBoxResult
{
  // Zero means no answer; the button codes start at 1.
  kNoResult = 0,
  kOK = 1,
  kCANCEL = 2,
  kABORT = 3,
  kRETRY = 4,
  kIGNORE = 5,
  kYES = 6,
  kNO = 7
};

using IActionFunction = std::function<void(IControl*)>;
using IMsgBoxCompletionHandlerFunc = std::function<void(EMsgBoxResult)>;

} // namespace iplug::igraphics

namespace iplug::igraphics
{

// A fill pattern; only solid colours are used.
struct IPattern
{
  IColor mColor;
  // Not explicit, so an IColor can be passed wherever an IPattern is expected.
  IPattern(const IColor& color)
      : mColor(color)
  {
  }
};

// A key press as the window reports it: a named key, or typed UTF-8 text.
enum class EKey
{
  None,
  Enter,
  Escape,
  Backspace,
  Delete,
  Left,
  Right,
  Up,
  Down,
  Home,
  End,
  Tab
};

struct IKeyPress
{
  // Typed text leaves this at None and carries the characters in utf8.
  EKey key = EKey::None;
  std::string utf8;
  bool shift = false;
  bool ctrl = false;

  IKeyPress(EKey k = EKey::None, std::string text = {}, bool withShift = false,
            bool withCtrl = false)
      : key(k)
      , utf8(std::move(text))
      , shift(withShift)
      , ctrl(withCtrl)
  {
  }
};

} // namespace iplug::igraphics
