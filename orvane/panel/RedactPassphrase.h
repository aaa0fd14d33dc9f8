// Hides SRT passphrases in texts meant for the screen. A host text may be a whole srt:// address
// whose query carries the passphrase; status lines, fields and tooltips show such texts only
// through this. Pure function; [any-thread].
#pragma once

#include <string>
#include <string_view>

namespace stream_panel
{

// What stands in for a hidden passphrase, whatever its length.
inline constexpr std::string_view kHiddenPassphrase = "\xE2\x80\xA2\xE2\x80\xA2\xE2\x80\xA2";

// `text` with the value of every query item whose key is "passphrase" replaced by
// kHiddenPassphrase. An item starts after a "?" or "&"; its key is matched as the address parser
// reads it (percent-decoded, any case); its value runs to the next "&" or the end of the text, so
// anything appended after an address without a further "&" is hidden with it. An empty value
// stays empty.
std::string redactPassphrase(std::string_view text);

} // namespace stream_panel
