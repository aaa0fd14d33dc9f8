/*
 * Implements the chunk's raw appends and reads over one byte vector; the typed Put and Get
 * wrappers route their little-endian bytes through PutBytes and GetBytes. Reads start at a given
 * position and return the next one, so callers chain them, and -1 reports any failure.
 */
#include "platform/iplug/IByteChunk.h"

#include <climits>
#include <cstring>

namespace iplug
{

int IByteChunk::PutBytes(const void* data, int size)
{
  if (size < 0 || (size > 0 && data == nullptr))
    return -1;
  // The sum is 64-bit, so a size close to INT_MAX cannot wrap past the check.
  const int64_t newSize = static_cast<int64_t>(mBytes.size()) + size;
  if (newSize > INT_MAX)
    return -1;
  const auto* bytes = static_cast<const uint8_t*>(data);
  mBytes.insert(mBytes.end(), bytes, bytes + size);
  return static_cast<int>(newSize);
}

int IByteChunk::PutStr(const char* text, int length)
{
  if (text == nullptr)
    text = "";
  const size_t measured = length < 0 ? strlen(text) : static_cast<size_t>(length);
  if (measured > static_cast<size_t>(INT_MAX))
    return -1;
  const int32_t n = static_cast<int32_t>(measured);
  // Checked before Put, so a too-long text adds neither its length word nor its bytes; "ab" adds 4
  // + 2 = 6 bytes.
  const int64_t newSize = static_cast<int64_t>(mBytes.size()) + sizeof(n) + n;
  if (newSize > INT_MAX)
    return -1;
  Put(&n);
  return PutBytes(text, n);
}

int IByteChunk::GetBytes(void* data, int size, int startPos) const
{
  if (startPos < 0 || size < 0)
    return -1;
  const int64_t end = static_cast<int64_t>(startPos) + size;
  if (end > static_cast<int64_t>(mBytes.size()))
    return -1;
  // A zero-size read at the end still succeeds without touching data.
  if (size > 0)
    std::memcpy(data, mBytes.data() + startPos, static_cast<size_t>(size));
  return static_cast<int>(end);
}

int IByteChunk::GetStr(WDL_String& text, int startPos) const
{
  int32_t length = 0;
  const int pos = Get(&length, startPos);
  if (pos < 0)
    return -1;
  if (length <= 0)
  {
    text.Set("");
    return pos;
  }
  const int64_t end = static_cast<int64_t>(pos) + length;
  if (end > static_cast<int64_t>(mBytes.size()))
    return -1;
  const char* bytes = reinterpret_cast<const char*>(mBytes.data() + pos);
  text.Set(bytes, length);
  return static_cast<int>(end);
}

int IByteChunk::Resize(int size)
{
  if (size < 0)
    return -1;
  // Growing fills the new bytes with zeros; shrinking drops the tail.
  mBytes.resize(static_cast<size_t>(size));
  return size;
}

} // namespace iplug
