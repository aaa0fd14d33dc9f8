/*
 * Defines Value's special members out of line, and the lookups over an object's members. member
 * scans in order and returns the first equal name, so of duplicate keys only the first is found.
 */
#include "telmarro/json/Value.h"

namespace telmarro::json
{

Value::Value() = default;
Value::~Value() = default;
Value::Value(const Value&) = default;
Value::Value(Value&&) noexcept = default;
Value& Value::operator=(const Value&) = default;
Value& Value::operator=(Value&&) noexcept = default;

const Value* Value::member(std::string_view key) const
{
  if (kind != kObject)
    return nullptr;
  for (const auto& [name, value] : members)
  {
    if (name == key)
      return &value;
  }
  return nullptr;
}

std::optional<std::string> Value::string(std::string_view key) const
{
  const Value* found = member(key);
  // A member of another kind, such as a number, gives nothing rather than a converted text.
  if (found == nullptr || found->kind != kString)
    return std::nullopt;
  return found->text;
}

} // namespace telmarro::json
