// Writes a byte string as a JSON string literal; safe on any thread.
#pragma once

#include <string>
#include <string_view>

namespace telmarro::json
{

// The literal with its quotation marks; control bytes are escaped, every other byte is kept.
std::string quote(std::string_view text);

} // namespace telmarro::json
