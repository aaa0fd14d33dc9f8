// One parsed JSON value: a plain tree that owns its children. Values are plain data; any thread
// may use a value it owns, and `string` is safe to call on a shared const value.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace telmarro::json
{

struct Value
{
  static constexpr std::int32_t kNull = 0;
  static constexpr std::int32_t kBoolean = 1;
  static constexpr std::int32_t kNumber = 2;
  static constexpr std::int32_t kString = 3;
  static constexpr std::int32_t kArray = 4;
  static constexpr std::int32_t kObject = 5;

  std::int32_t kind = kNull;
  bool boolean = false;
  double number = 0.0;
  std::string text;
  std::vector<Value> items;
  std::vector<std::pair<std::string, Value>> members;

  // Defined where Value is complete: a pair of a Value inside a Value may be instantiated only
  // then (clang with libstdc++ refuses it otherwise).
  Value();
  ~Value();
  Value(const Value&);
  Value(Value&&) noexcept;
  Value& operator=(const Value&);
  Value& operator=(Value&&) noexcept;

  // The text of the first member named `key`, when this is an object and that member is a string.
  std::optional<std::string> string(std::string_view key) const;
  // The first member named `key`, when this is an object and has one.
  const Value* member(std::string_view key) const;
};

} // namespace telmarro::json
