// Bytes from outside the host (a file's bytes, a file name, a text from the command line) made
// safe to print on a terminal inside a message. [any-thread]
#pragma once

#include <string>
#include <string_view>

namespace orvane::host
{

// text with every byte outside printable ASCII (control bytes, DEL, NUL, bytes from 0x80 up)
// written as \xHH, so that no escape sequence reaches the terminal and no NUL cuts the message.
// Every other byte, a backslash included, stays as it is: applying it twice changes nothing.
std::string printableText(std::string_view text);

} // namespace orvane::host
