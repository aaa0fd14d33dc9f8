#include "telmarro/platform/getJson.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <chrono>
#include <memory>
#include <mutex>
#include <string_view>

namespace telmarro::platform
{

namespace
{

using Clock = std::chrono::steady_clock;

constexpr const char* kAllowedProtocols = "http,https";
constexpr const char* kAcceptHeader = "Accept: application/json";
constexpr const char* kRetryAfterHeader = "Retry-After";
constexpr long kVerifyHostName = 2;
constexpr const char* kLocationHeader = "Location";
constexpr long kFirstRedirectStatus = 300;
constexpr long kLastRedirectStatus = 399;
constexpr long kNotModified = 304;
constexpr std::int32_t kMinTimeoutSeconds = 1;

struct Transfer
{
  std::string body;
  Clock::time_point abandonAt;
};

struct CurlDeleter
{
  void operator()(CURL* curl) const { curl_easy_cleanup(curl); }
  void operator()(CURLU* url) const { curl_url_cleanup(url); }
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

bool curlReady()
{
  static std::once_flag once;
  static bool ready = false;
  std::call_once(once, [] { ready = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK; });
  return ready;
}

// Returning anything but the byte count ends the transfer with a write error.
std::size_t onBody(char* data, std::size_t size, std::size_t count, void* user)
{
  auto* transfer = static_cast<Transfer*>(user);
  const std::size_t bytes = size * count;
  if (bytes > kMaxBodyBytes - transfer->body.size())
    return 0;
  transfer->body.append(data, bytes);
  return bytes;
}

// The backstop behind curl's own time-out: a non-zero answer aborts the transfer.
int onProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
  return Clock::now() >= static_cast<Transfer*>(user)->abandonAt ? 1 : 0;
}

// The leading whole number of a header value, read as NSString's intValue reads it; 0 when the
// value does not start with one (an HTTP date) or lies outside 1 to kMaxRetryAfterSeconds.
std::int32_t retryAfterSeconds(std::string_view value)
{
  while (!value.empty() && std::isspace(static_cast<unsigned char>(value.front())))
    value.remove_prefix(1);
  if (!value.empty() && value.front() == '+')
    value.remove_prefix(1);
  std::int32_t seconds = 0;
  const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), seconds);
  if (error != std::errc() || seconds < 1 || seconds > kMaxRetryAfterSeconds)
    return 0;
  return seconds;
}

// An answer that sends the request elsewhere, as a URL loader would follow it: a 3xx status other
// than 304 with a Location. Any other 3xx is an answer like 200 or 404.
bool isRedirect(CURL* handle, long status)
{
  curl_header* location = nullptr;
  return status >= kFirstRedirectStatus && status <= kLastRedirectStatus &&
         status != kNotModified &&
         curl_easy_header(handle, kLocationHeader, 0, CURLH_HEADER, -1, &location) == CURLHE_OK;
}

HttpResult send(const std::string& url, std::int32_t timeout,
                const std::filesystem::path& trustedCertificates)
{
  if (!curlReady() || url.find('\0') != std::string::npos)
    return {};
  std::unique_ptr<CURLU, CurlDeleter> parsed(curl_url());
  if (!parsed || curl_url_set(parsed.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK)
    return {};
  std::unique_ptr<CURL, CurlDeleter> curl(curl_easy_init());
  if (!curl)
    return {};
  std::unique_ptr<curl_slist, CurlDeleter> headers(curl_slist_append(nullptr, kAcceptHeader));
  if (!headers)
    return {};

  const long seconds = std::max(timeout, kMinTimeoutSeconds);
  Transfer transfer;
  transfer.body.reserve(kMaxBodyBytes);
  transfer.abandonAt = Clock::now() + std::chrono::seconds(seconds + kBackstopSeconds);

  CURL* handle = curl.get();
  bool set = true;
  const auto option = [&set](CURLcode code)
  {
    set = set && code == CURLE_OK;
  };
  option(curl_easy_setopt(handle, CURLOPT_CURLU, parsed.get()));
  option(curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, kAllowedProtocols));
  option(curl_easy_setopt(handle, CURLOPT_REDIR_PROTOCOLS_STR, kAllowedProtocols));
  option(curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 0L));
  option(curl_easy_setopt(handle, CURLOPT_HTTPGET, 1L));
  option(curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headers.get()));
  option(curl_easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, 1L));
  option(curl_easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, kVerifyHostName));
  if (!trustedCertificates.empty())
  {
    option(curl_easy_setopt(handle, CURLOPT_CAINFO, trustedCertificates.c_str()));
    option(curl_easy_setopt(handle, CURLOPT_CAPATH, nullptr));
  }
  option(curl_easy_setopt(handle, CURLOPT_NETRC, static_cast<long>(CURL_NETRC_IGNORED)));
  option(curl_easy_setopt(handle, CURLOPT_PROXY, ""));
  option(curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L));
  option(curl_easy_setopt(handle, CURLOPT_TIMEOUT, seconds));
  option(curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT, seconds));
  option(
      curl_easy_setopt(handle, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(kMaxBodyBytes)));
  option(curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, onBody));
  option(curl_easy_setopt(handle, CURLOPT_WRITEDATA, &transfer));
  option(curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, onProgress));
  option(curl_easy_setopt(handle, CURLOPT_XFERINFODATA, &transfer));
  option(curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 0L));
  if (!set || curl_easy_perform(handle) != CURLE_OK)
    return {};

  long status = 0;
  if (curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status) != CURLE_OK || status <= 0 ||
      isRedirect(handle, status))
    return {};

  HttpResult result;
  result.status = static_cast<std::int32_t>(status);
  result.body = std::move(transfer.body);
  curl_header* retry = nullptr;
  if (curl_easy_header(handle, kRetryAfterHeader, 0, CURLH_HEADER, -1, &retry) == CURLHE_OK &&
      retry != nullptr && retry->value != nullptr)
    result.retryAfter = retryAfterSeconds(retry->value);
  return result;
}

} // namespace

HttpResult getJson(const std::string& url, std::int32_t timeout,
                   const std::filesystem::path& trustedCertificates)
{
  try
  {
    return send(url, timeout, trustedCertificates);
  }
  catch (...)
  {
    return {};
  }
}

} // namespace telmarro::platform
