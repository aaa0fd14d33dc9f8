// A growable, always NUL-terminated UTF-8 text, the framework's string type. Not thread-safe: one
// owner at a time.
#pragma once

#include <string>

class WDL_String
{
public:
  WDL_String() = default;
  WDL_String(const char* text) { Set(text); }

  // Replaces the text; a positive maxLength keeps at most that many bytes.
  void Set(const char* text, int maxLength = 0);
  void Append(const char* text, int maxLength = 0);
  // printf-style; the result is cut at maxLength bytes when maxLength is positive.
  void SetFormatted(int maxLength, const char* format, ...) __attribute__((format(printf, 3, 4)));
  void Clear() { mText.clear(); }

  const char* Get() const { return mText.c_str(); }
  int GetLength() const { return static_cast<int>(mText.size()); }
  bool empty() const { return mText.empty(); }

  bool operator==(const WDL_String& other) const { return mText == other.mText; }

private:
  std::string mText;
};
