// Fuzzes the JSON reader with any bytes; every string it reads must come back unchanged through
// the writer's quoting and a second read.
#include "telmarro/json/Reader.h"
#include "telmarro/json/quote.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace
{

std::string readString(const std::string& literal)
{
  telmarro::json::detail::Reader reader{&literal};
  const std::optional<telmarro::json::Value> value = reader.document();
  if (!value || value->kind != telmarro::json::Value::kString)
    std::abort();
  return value->text;
}

void checkStrings(const telmarro::json::Value& value)
{
  if (value.kind == telmarro::json::Value::kString &&
      readString(telmarro::json::quote(value.text)) != value.text)
    std::abort();
  for (const telmarro::json::Value& item : value.items)
    checkStrings(item);
  for (const auto& [key, member] : value.members)
  {
    if (readString(telmarro::json::quote(key)) != key)
      std::abort();
    checkStrings(member);
  }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
  const std::string text(reinterpret_cast<const char*>(data), size);
  telmarro::json::detail::Reader reader{&text};
  if (const std::optional<telmarro::json::Value> value = reader.document())
    checkStrings(*value);
  return 0;
}
