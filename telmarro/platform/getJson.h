// A blocking HTTP(S) GET for small JSON documents, with a hard time-out. It blocks its caller for
// up to timeout + 5 s, so call it from a background thread only ([any-thread] but never the main
// or audio thread). Several threads may call it at once.
#pragma once

#include "telmarro/platform/HttpResult.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <stop_token>
#include <string>

namespace telmarro::platform
{

inline constexpr std::size_t kMaxBodyBytes = 65536;
inline constexpr std::int32_t kMaxRetryAfterSeconds = 3600;
// How long past its own time-out a request may still run before it is abandoned.
inline constexpr std::int32_t kBackstopSeconds = 5;

// GET `url` (http or https only) with "Accept: application/json". Redirects are not followed (a
// 3xx answer is a failure), TLS peers are verified against the system's certificates (or only
// those in `trustedCertificates` when it is given), and no proxy, cookie, cache or credential file
// is used. A body over kMaxBodyBytes ends the download and fails. Every failure is the default
// result. A stop requested on `stop` (from any thread) abandons the request at once, whatever the
// server does, and gives the default result too.
HttpResult getJson(const std::string& url, std::int32_t timeout,
                   const std::filesystem::path& trustedCertificates = {},
                   std::stop_token stop = {});

} // namespace telmarro::platform
