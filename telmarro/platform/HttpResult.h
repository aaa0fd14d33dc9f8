// The outcome of one HTTP request: status, body and retry hint; a failure is the default value.
#pragma once

#include <cstdint>
#include <string>

namespace telmarro::platform
{

struct HttpResult
{
  // HTTP status of the accepted response; 0 when there was no usable response.
  std::int32_t status = 0;
  // At most 65536 bytes; empty when status is 0.
  std::string body;
  // Seconds from a "Retry-After" header holding a whole number from 1 to 3600, else 0.
  std::int32_t retryAfter = 0;
};

} // namespace telmarro::platform
