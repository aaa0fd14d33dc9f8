// Standard Base64 (RFC 4648 alphabet, "=" padding, no line breaks) for preset payloads.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace telmarro::presets
{

// [any-thread] 4 x ceil(n / 3) characters for n bytes.
std::string toBase64(const std::vector<uint8_t>& bytes);

// [any-thread] Strict decoder: the length must be a multiple of 4, padding only at the end of the
// last quartet, nothing outside the alphabet. `bytes` is emptied first; on failure it keeps the
// bytes decoded before the bad quartet. An empty text decodes to no bytes.
bool fromBase64(std::string_view text, std::vector<uint8_t>& bytes);

} // namespace telmarro::presets
