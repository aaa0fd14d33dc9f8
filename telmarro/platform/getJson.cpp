#include "telmarro/platform/getJson.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <chrono>
#include <memory>
#include <mutex>
#include <stop_token>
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
// The longest single wait for the socket; curl shortens it to its own time-outs, and a stop
// request ends it at once.
constexpr int kPollMilliseconds = 1000;

struct Transfer
{
  std::string body;
  Clock::time_point abandonAt;
  std::stop_token stop;
};

struct CurlDeleter
{
  void operator()(CURL* curl) const { curl_easy_cleanup(curl); }
  void operator()(CURLU* url) const { curl_url_cleanup(url); }
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

// CURLM and CURL are the same type to the compiler, so the multi handle has a deleter of its own.
struct MultiDeleter
{
  void operator()(CURLM* multi) const { curl_multi_cleanup(multi); }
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

// A non-zero answer aborts the transfer: on a stop request, or at the backstop behind curl's own
// time-out.
int onProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
  const auto* transfer = static_cast<const Transfer*>(user);
  return transfer->stop.stop_requested() || Clock::now() >= transfer->abandonAt ? 1 : 0;
}

// Runs the transfer on a multi handle of its own, so that a stop requested on another thread
// wakes the wait for the socket at once rather than at curl's next progress call, however
// quiet or slow the server is. Anything but CURLE_OK is a failure.
CURLcode perform(CURL* handle, const std::stop_token& stop)
{
  std::unique_ptr<CURLM, MultiDeleter> multi(curl_multi_init());
  if (!multi || curl_multi_add_handle(multi.get(), handle) != CURLM_OK)
    return CURLE_FAILED_INIT;
  CURLcode outcome = CURLE_ABORTED_BY_CALLBACK;
  {
    CURLM* waiting = multi.get();
    // Runs on the thread that requests the stop; its destructor waits for a run under way.
    const std::stop_callback wake(stop, [waiting] { curl_multi_wakeup(waiting); });
    bool done = false;
    while (!done && !stop.stop_requested())
    {
      int running = 0;
      if (curl_multi_perform(waiting, &running) != CURLM_OK)
        break;
      int queued = 0;
      while (const CURLMsg* message = curl_multi_info_read(waiting, &queued))
      {
        if (message->msg == CURLMSG_DONE && message->easy_handle == handle)
        {
          outcome = message->data.result;
          done = true;
        }
      }
      if (!done && (running == 0 ||
                    curl_multi_poll(waiting, nullptr, 0, kPollMilliseconds, nullptr) != CURLM_OK))
        break;
    }
  }
  curl_multi_remove_handle(multi.get(), handle);
  return outcome;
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
                const std::filesystem::path& trustedCertificates, const std::stop_token& stop)
{
  if (stop.stop_requested() || !curlReady() || url.find('\0') != std::string::npos)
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
  transfer.stop = stop;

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
  if (!set || perform(handle, stop) != CURLE_OK)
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
                   const std::filesystem::path& trustedCertificates, std::stop_token stop)
{
  try
  {
    return send(url, timeout, trustedCertificates, stop);
  }
  catch (...)
  {
    return {};
  }
}

} // namespace telmarro::platform
