// A strict JSON reader (RFC 8259 with a nesting limit) that turns a UTF-8 text into a Value tree.
// A reader belongs to one thread for one parse; callers make one over their text and call
// `document` once.
#pragma once

#include "telmarro/json/Value.h"

#include <cstddef>
#include <optional>
#include <string>

namespace telmarro::json::detail
{

struct Reader
{
  // Deepest nesting level a value may sit at; the document's own value is at level 0.
  static constexpr int kMaxDepth = 8;

  const std::string* source = nullptr;
  std::size_t pos = 0;

  // The whole text as one value, or nothing when any of it is not JSON.
  std::optional<Value> document();
  bool parse(Value& out, int depth);
  bool string(std::string& out);
  bool hex4(unsigned& out);
  static void appendUtf8(std::string& out, unsigned codePoint);

private:
  bool atEnd() const { return pos >= source->size(); }
  char peek() const { return (*source)[pos]; }
  void skipSpace();
  bool literal(const char* word);
  bool array(Value& out, int depth);
  bool object(Value& out, int depth);
  bool number(Value& out);
  bool digits();
};

} // namespace telmarro::json::detail
