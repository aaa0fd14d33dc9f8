// Keeps SRT passphrases out of texts meant for the screen and for preset files. A host text may
// be a whole srt:// address whose query carries the passphrase; the host field shows it only
// through redactHostText, status lines and tooltips only through redactPassphrase, and a preset
// keeps it only through withoutPassphrase. Each cuts the query exactly as the address parser does.
// Pure functions; [any-thread].
#pragma once

#include <string>
#include <string_view>

namespace stream_panel
{

// What stands in for a hidden passphrase, whatever its length.
inline constexpr std::string_view kHiddenPassphrase = "\xE2\x80\xA2\xE2\x80\xA2\xE2\x80\xA2";

// A host text as its field shows it: when the address parser reads it as an srt:// address, the
// value of every query item whose key is "passphrase" is replaced by kHiddenPassphrase (an empty
// value stays empty). Parsing the result gives what parsing the text gives, except that a
// passphrase that is not empty reads as kHiddenPassphrase.
std::string redactHostText(std::string_view hostText);

// Any text for the screen that may hold a host text, as a status line holds "Calling " + host +
// ":" + port: from its first "srt://" (in any case) on, the text is redacted as a host text, so
// its query, and with it the passphrase, runs to the end of the text.
std::string redactPassphrase(std::string_view text);

// A host text with every query item whose key is "passphrase" taken out, with its "&"; the "?"
// goes too when nothing else is left of the query. Everything else stays as it was.
std::string withoutPassphrase(std::string_view hostText);

} // namespace stream_panel
