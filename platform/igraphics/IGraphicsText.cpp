#include "platform/igraphics/IGraphics.h"

#include "platform/iplug/Utf8.h"

#include <cairo.h>

#include <string>
#include <string_view>

namespace iplug::igraphics
{

namespace
{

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

} // namespace

// ---- text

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
  std::string repaired;
  cairo_text_extents(mContext, wellFormed(str.c_str(), repaired), &te);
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

} // namespace iplug::igraphics
