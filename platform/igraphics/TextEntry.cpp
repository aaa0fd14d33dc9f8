/*
 * Holds an entry's UTF-8 text and two byte offsets into it, caret and anchor; the bytes between
 * them are the selection. Moves step the caret with utf8PreviousBoundary and utf8NextBoundary, and
 * every edit leaves the anchor on the caret. For a secure entry, offsets map to the bulleted
 * display by counting characters.
 */
#include "platform/igraphics/TextEntry.h"

#include "platform/iplug/Utf8.h"

namespace iplug::igraphics
{

namespace
{

constexpr unsigned char kFirstPrintable = 0x20;
constexpr unsigned char kDelete = 0x7F;
const std::string kBullet = "\xE2\x80\xA2";

} // namespace

TextEntry::TextEntry(const std::string& initial, int maxLength, bool secure, int maxBytes)
    : mText(initial)
    , mMaxLength(maxLength)
    , mSecure(secure)
    , mMaxBytes(maxBytes)
    , mCaret(initial.size())
    , mAnchor(0)
{
}

size_t TextEntry::countCharacters(const std::string& utf8)
{
  return utf8CharacterCount(utf8);
}

std::vector<std::string> TextEntry::splitCharacters(const std::string& utf8)
{
  std::vector<std::string> out;
  for (char c : utf8)
  {
    // A continuation byte joins the piece before it. One at the very start has nothing to join, so
    // it becomes a piece of its own.
    if (!out.empty() && isUtf8Continuation(c))
      out.back() += c;
    else
      out.emplace_back(1, c);
  }
  return out;
}

std::string TextEntry::displayText() const
{
  if (!mSecure)
    return mText;
  std::string bullets;
  for (size_t i = 0; i < countCharacters(mText); ++i)
    bullets += kBullet;
  return bullets;
}

size_t TextEntry::toDisplay(size_t byteOffset) const
{
  if (!mSecure)
    return byteOffset;
  // Each character becomes one bullet of kBullet.size() bytes, so an offset after two characters
  // maps to 2 * kBullet.size(), whatever their byte lengths.
  return countCharacters(mText.substr(0, byteOffset)) * kBullet.size();
}

size_t TextEntry::displayCaret() const
{
  return toDisplay(mCaret);
}

size_t TextEntry::displayAnchor() const
{
  return toDisplay(mAnchor);
}

void TextEntry::eraseSelection()
{
  const size_t from = std::min(mAnchor, mCaret);
  const size_t to = std::max(mAnchor, mCaret);
  mText.erase(from, to - from);
  mCaret = mAnchor = from;
}

bool TextEntry::type(const std::string& utf8)
{
  std::string clean;
  for (unsigned char c : utf8)
  {
    // Control bytes and DEL are dropped. Every byte of a multibyte UTF-8 character is 0x80 or
    // above, so those bytes pass.
    if (c >= kFirstPrintable && c != kDelete)
      clean += static_cast<char>(c);
  }
  if (clean.empty())
    return false;
  if (hasSelection())
    eraseSelection();
  // Both limits are measured after the selection is erased. Text already at or over a limit leaves
  // room 0.
  size_t room = SIZE_MAX;
  if (mMaxLength > 0)
  {
    const size_t used = countCharacters(mText);
    room = used >= size_t(mMaxLength) ? 0 : size_t(mMaxLength) - used;
  }
  const size_t byteRoom = mMaxBytes <= 0                      ? SIZE_MAX
                          : mText.size() >= size_t(mMaxBytes) ? 0
                                                              : size_t(mMaxBytes) - mText.size();
  size_t end = 0;
  // Whole characters are taken until either limit is reached. For example, with maxLength 5 and
  // text "abc", typing "xyz" gives room 2 and inserts "xy". With byteRoom 2 and a three-byte
  // character, next is 3, so the loop breaks with end 0.
  for (size_t n = 0; end < clean.size() && n < room; ++n)
  {
    const size_t next = utf8NextBoundary(clean, end);
    if (next > byteRoom)
      break;
    end = next;
  }
  // Nothing fits, so nothing is inserted.
  if (end == 0)
    return false;
  mText.insert(mCaret, clean, 0, end);
  mCaret += end;
  mAnchor = mCaret;
  return true;
}

void TextEntry::backspace()
{
  if (hasSelection())
  {
    eraseSelection();
    return;
  }
  // With no selection, the one character before the caret is removed.
  const size_t from = utf8PreviousBoundary(mText, mCaret);
  mText.erase(from, mCaret - from);
  mCaret = mAnchor = from;
}

void TextEntry::deleteForward()
{
  if (hasSelection())
  {
    eraseSelection();
    return;
  }
  mText.erase(mCaret, utf8NextBoundary(mText, mCaret) - mCaret);
  mAnchor = mCaret;
}

void TextEntry::moveLeft(bool extend)
{
  mCaret =
      (hasSelection() && !extend) ? std::min(mAnchor, mCaret) : utf8PreviousBoundary(mText, mCaret);
  if (!extend)
    mAnchor = mCaret;
}

void TextEntry::moveRight(bool extend)
{
  mCaret =
      (hasSelection() && !extend) ? std::max(mAnchor, mCaret) : utf8NextBoundary(mText, mCaret);
  if (!extend)
    mAnchor = mCaret;
}

void TextEntry::moveHome(bool extend)
{
  mCaret = 0;
  if (!extend)
    mAnchor = mCaret;
}

void TextEntry::moveEnd(bool extend)
{
  mCaret = mText.size();
  if (!extend)
    mAnchor = mCaret;
}

void TextEntry::selectAll()
{
  mAnchor = 0;
  // The caret goes at the end, so a later extending move changes the end of the selection.
  mCaret = mText.size();
}

std::optional<std::string> TextEntry::copy() const
{
  if (mSecure)
    return std::nullopt;
  const size_t from = std::min(mAnchor, mCaret);
  // An empty selection gives an empty string, not nullopt.
  return mText.substr(from, std::max(mAnchor, mCaret) - from);
}

} // namespace iplug::igraphics
