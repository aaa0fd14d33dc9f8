// Fuzzes the JSON reader with any bytes. Every document it reads must come back as the same tree
// when written out again (strings through the writer's quoting, numbers in their shortest exact
// form) and read a second time; every string must also read back alone. Nested one level deeper
// than the limit it must be refused, and nested up to the limit it must be read.
#include "telmarro/json/Reader.h"
#include "telmarro/json/quote.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>

namespace
{

using telmarro::json::Value;
using telmarro::json::detail::Reader;

std::optional<Value> read(const std::string& text)
{
  Reader reader{&text};
  return reader.document();
}

void require(bool condition)
{
  if (!condition)
    std::abort();
}

std::string readString(const std::string& literal)
{
  const std::optional<Value> value = read(literal);
  require(value && value->kind == Value::kString);
  return value->text;
}

// A number as JSON text that reads back as exactly the same double. A number too large for a
// double reads as an infinity; it is written as one that is too large again.
void writeNumber(std::string& out, double number)
{
  if (std::isinf(number))
  {
    out += number < 0 ? "-1e999" : "1e999";
    return;
  }
  char buffer[64];
  const std::to_chars_result result = std::to_chars(buffer, buffer + sizeof buffer, number);
  require(result.ec == std::errc());
  out.append(buffer, result.ptr);
}

void write(std::string& out, const Value& value)
{
  switch (value.kind)
  {
  case Value::kNull:
    out += "null";
    break;
  case Value::kBoolean:
    out += value.boolean ? "true" : "false";
    break;
  case Value::kNumber:
    writeNumber(out, value.number);
    break;
  case Value::kString:
    out += telmarro::json::quote(value.text);
    break;
  case Value::kArray:
    out += '[';
    for (std::size_t i = 0; i < value.items.size(); ++i)
    {
      if (i != 0)
        out += ',';
      write(out, value.items[i]);
    }
    out += ']';
    break;
  case Value::kObject:
    out += '{';
    for (std::size_t i = 0; i < value.members.size(); ++i)
    {
      if (i != 0)
        out += ',';
      out += telmarro::json::quote(value.members[i].first);
      out += ':';
      write(out, value.members[i].second);
    }
    out += '}';
    break;
  default:
    std::abort();
  }
}

// Same kind, same value, same children in the same order; numbers bit for bit (-0 is not 0).
bool same(const Value& a, const Value& b)
{
  if (a.kind != b.kind || a.boolean != b.boolean || a.text != b.text ||
      std::signbit(a.number) != std::signbit(b.number) || !(a.number == b.number) ||
      a.items.size() != b.items.size() || a.members.size() != b.members.size())
    return false;
  for (std::size_t i = 0; i < a.items.size(); ++i)
    if (!same(a.items[i], b.items[i]))
      return false;
  for (std::size_t i = 0; i < a.members.size(); ++i)
    if (a.members[i].first != b.members[i].first || !same(a.members[i].second, b.members[i].second))
      return false;
  return true;
}

void checkStrings(const Value& value)
{
  if (value.kind == Value::kString)
    require(readString(telmarro::json::quote(value.text)) == value.text);
  for (const Value& item : value.items)
    checkStrings(item);
  for (const auto& [key, member] : value.members)
  {
    require(readString(telmarro::json::quote(key)) == key);
    checkStrings(member);
  }
}

// The deepest level any value sits at, the document's own value being at level 0.
int depthOf(const Value& value)
{
  int deepest = 0;
  for (const Value& item : value.items)
    deepest = std::max(deepest, 1 + depthOf(item));
  for (const auto& member : value.members)
    deepest = std::max(deepest, 1 + depthOf(member.second));
  return deepest;
}

// `text` inside `levels` arrays, or objects of one member each, one inside the other.
std::string nested(const std::string& text, int levels, bool objects)
{
  std::string out;
  for (int i = 0; i < levels; ++i)
    out += objects ? "{\"k\":" : "[";
  out += text;
  for (int i = 0; i < levels; ++i)
    out += objects ? '}' : ']';
  return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
  const std::string text(reinterpret_cast<const char*>(data), size);
  const std::optional<Value> value = read(text);
  if (!value)
    return 0;
  checkStrings(*value);

  std::string written;
  write(written, *value);
  const std::optional<Value> again = read(written);
  require(again && same(*value, *again));

  const int depth = depthOf(*value);
  require(depth <= Reader::kMaxDepth);
  const int room = Reader::kMaxDepth - depth;
  for (const bool objects : {false, true})
  {
    require(read(nested(text, room, objects)).has_value());
    require(!read(nested(text, room + 1, objects)).has_value());
  }
  return 0;
}
