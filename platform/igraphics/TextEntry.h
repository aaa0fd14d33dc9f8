// The editing state of the one text entry a surface may have open: UTF-8 text, caret, selection,
// a length limit in characters (and optionally in bytes) and the secure (bulleted, not copyable)
// variant. The surface draws
// it and feeds it keys; it holds no pointers into the page. [main-thread]
#pragma once

#include "platform/igraphics/IGraphicsStructs.h"

#include <optional>
#include <string>
#include <vector>

namespace iplug::igraphics
{

class TextEntry
{
public:
  // maxLength (characters) and maxBytes (UTF-8 bytes) <= 0 mean no limit. The initial text is
  // kept whole even when it is longer; typing then adds nothing until there is room.
  TextEntry(const std::string& initial, int maxLength, bool secure, int maxBytes = 0);

  const std::string& text() const { return mText; }
  bool secure() const { return mSecure; }
  int maxLength() const { return mMaxLength; }
  int maxBytes() const { return mMaxBytes; }
  // What is drawn: the text, or one bullet per character of a secure entry.
  std::string displayText() const;
  // Caret and selection start as byte offsets into displayText().
  size_t displayCaret() const;
  size_t displayAnchor() const;

  // Inserts typed UTF-8 text at the caret (replacing the selection) up to the length limits,
  // whole characters only; control characters are dropped. Returns whether anything changed.
  bool type(const std::string& utf8);
  void backspace();
  void deleteForward();
  void moveLeft(bool extend);
  void moveRight(bool extend);
  void moveHome(bool extend);
  void moveEnd(bool extend);
  void selectAll();
  // The selected text for the clipboard; nothing for a secure entry.
  std::optional<std::string> copy() const;

  static size_t countCharacters(const std::string& utf8);
  // One string per UTF-8 character.
  static std::vector<std::string> splitCharacters(const std::string& utf8);

private:
  bool hasSelection() const { return mAnchor != mCaret; }
  void eraseSelection();
  size_t toDisplay(size_t byteOffset) const;

  std::string mText;
  int mMaxLength;
  bool mSecure;
  int mMaxBytes;
  size_t mCaret;
  size_t mAnchor;
};

} // namespace iplug::igraphics
