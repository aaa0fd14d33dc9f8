// A growable block of bytes for the plug-in's state: little-endian int32 and 64-bit float values
// and texts (an int32 length, then the bytes without terminator). Every bounds check runs in
// 64-bit arithmetic; a chunk never grows past INT_MAX bytes. Not thread-safe: one owner at a time.
#pragma once

#include "platform/iplug/WDL_String.h"

#include <cstdint>
#include <cstring>
#include <type_traits>
#include <vector>

namespace iplug
{

class IByteChunk
{
public:
  // Appends; returns the new size, or -1 (nothing appended) when the chunk would grow too large.
  int PutBytes(const void* data, int size);
  template <typename T>
  int Put(const T* value)
  {
    static_assert(std::is_same_v<T, int32_t> || std::is_same_v<T, uint32_t> ||
                      std::is_same_v<T, double>,
                  "chunks hold int32 and 64-bit float values");
    uint8_t bytes[sizeof(T)];
    encode(value, bytes);
    return PutBytes(bytes, sizeof(T));
  }
  // A text of `length` bytes, or up to its NUL when length is negative.
  int PutStr(const char* text, int length = -1);
  int PutChunk(const IByteChunk& other) { return PutBytes(other.GetData(), other.Size()); }

  // Reads at `startPos`; returns the position after the value, or -1 (and changes nothing) when
  // the value would pass the end or startPos is negative.
  int GetBytes(void* data, int size, int startPos) const;
  template <typename T>
  int Get(T* value, int startPos) const
  {
    static_assert(std::is_same_v<T, int32_t> || std::is_same_v<T, uint32_t> ||
                      std::is_same_v<T, double>,
                  "chunks hold int32 and 64-bit float values");
    uint8_t bytes[sizeof(T)];
    const int pos = GetBytes(bytes, sizeof(T), startPos);
    if (pos >= 0)
      decode(bytes, value);
    return pos;
  }
  // A text: a length of zero or below reads as the empty text; the bytes count up to their first
  // NUL.
  int GetStr(WDL_String& text, int startPos) const;

  void Clear() { mBytes.clear(); }
  // Returns the new size, or -1 for a negative or too large size.
  int Resize(int size);
  int Size() const { return static_cast<int>(mBytes.size()); }
  const uint8_t* GetData() const { return mBytes.data(); }
  uint8_t* GetData() { return mBytes.data(); }

private:
  template <typename T>
  static void encode(const T* value, uint8_t* bytes)
  {
    uint64_t bits = 0;
    if constexpr (sizeof(T) == sizeof(uint32_t))
    {
      uint32_t word = 0;
      std::memcpy(&word, value, sizeof(word));
      bits = word;
    }
    else
    {
      std::memcpy(&bits, value, sizeof(bits));
    }
    for (size_t i = 0; i < sizeof(T); ++i)
      bytes[i] = static_cast<uint8_t>(bits >> (8 * i));
  }
  template <typename T>
  static void decode(const uint8_t* bytes, T* value)
  {
    uint64_t bits = 0;
    for (size_t i = 0; i < sizeof(T); ++i)
      bits |= static_cast<uint64_t>(bytes[i]) << (8 * i);
    if constexpr (sizeof(T) == sizeof(uint32_t))
    {
      const uint32_t word = static_cast<uint32_t>(bits);
      std::memcpy(value, &word, sizeof(word));
    }
    else
    {
      std::memcpy(value, &bits, sizeof(bits));
    }
  }

  std::vector<uint8_t> mBytes;
};

} // namespace iplug
