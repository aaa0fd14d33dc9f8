/*
 * Fills a std::string-backed text from C strings or printf formats, with an optional cap on the
 * number of bytes.
 */
#include "platform/iplug/WDL_String.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace
{

// A positive cap uses strnlen, so the text does not need a terminator within the cap. A null text
// counts as length 0.
size_t cappedLength(const char* text, int maxLength)
{
  if (text == nullptr)
    return 0;
  if (maxLength > 0)
    return strnlen(text, static_cast<size_t>(maxLength));
  return strlen(text);
}

} // namespace

void WDL_String::Set(const char* text, int maxLength)
{
  mText.assign(text == nullptr ? "" : text, cappedLength(text, maxLength));
}

void WDL_String::Append(const char* text, int maxLength)
{
  mText.append(text == nullptr ? "" : text, cappedLength(text, maxLength));
}

void WDL_String::SetFormatted(int maxLength, const char* format, ...)
{
  va_list args;
  va_start(args, format);
  va_list copy;
  va_copy(copy, args);
  // The first pass only measures the output, and it works on a copy because one vsnprintf call
  // uses up a va_list.
  const int needed = vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  if (needed < 0)
  {
    va_end(args);
    mText.clear();
    return;
  }
  // The extra byte holds vsnprintf's terminator, which the resize below removes again.
  std::string text(static_cast<size_t>(needed) + 1, '\0');
  vsnprintf(text.data(), text.size(), format, args);
  va_end(args);
  text.resize(static_cast<size_t>(needed));
  if (maxLength > 0 && text.size() > static_cast<size_t>(maxLength))
    text.resize(static_cast<size_t>(maxLength));
  mText = std::move(text);
}
