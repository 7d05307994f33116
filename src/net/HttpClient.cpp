/*
 * Carries out blocking GET and POST requests over WinHTTP. HttpGet and HttpPostJson first build
 * the target address from the settings, then hand it to Send, which applies the address rule,
 * opens the handles, and lets ReadBody collect the reply under a size cap. Send reports where it
 * stopped as an Exchange, and each caller turns that step into its own return value and error
 * text. The settings' mutex is held only while the address is built. The one global is the
 * time-out override, an atomic because requests may run on several threads.
 */
#include "net/HttpClient.h"

#include <algorithm>
#include <atomic>
#include <mutex>

#include "common/Localization.h"
#include "net/AnnouncementRecords.h"
#include "net/NetText.h"
#include "net/NetworkSettings.h"
#include "win_api.h"
#include "winhttp.h"

namespace {

const wchar_t kUserAgent[] = L"Tamsorin/Client";
// A body's room grows fourfold from the first size as bytes arrive (never
// past the cap), and its tail is opened for reading (zero-filled once) a
// step at a time: a lying or endless server never makes us touch more than
// what arrived and one step, and a large body is moved only a few times.
constexpr std::size_t kFirstBodyBytes = 64 * 1024;
constexpr std::size_t kBodyGrowth = 4;
constexpr std::size_t kBodyStepBytes = 256 * 1024;

// Zero or less means no override; ServiceTimeoutMs then returns the caller's value.
std::atomic<int> g_timeoutOverrideMs{0};

// Where a request stopped.
enum class Step { Done, Refused, Open, Parse, Connect, Request, Send, Receive, Read, TooLarge };

// systemError is filled only for steps where a system call failed; Refused, Open and TooLarge
// leave it 0. status stays 0 until a reply's headers have been read.
struct Exchange {
  Step step = Step::Done;
  DWORD systemError = 0;
  int status = 0;
};

// Reads the body straight into the tail of `body` (a byte vector or a
// string) until it ends; TooLarge once it holds more than `maxBytes`.
template <class Bytes>
Step ReadBody(HINTERNET request, std::size_t maxBytes, Bytes& body) {
  const std::size_t limit = maxBytes + 1;  // one byte past the cap proves it passed
  std::size_t filled = 0;
  body.clear();
  for (;;) {
    // More room is opened only when the last has been filled. A new vector under a large cap
    // starts with 64 KiB; once that is full its capacity goes to 256 KiB, then 1 MiB, while the
    // size advances by at most 256 KiB a time.
    if (filled == body.size()) {
      if (body.size() == body.capacity())
        body.reserve(std::min(limit, std::max(kFirstBodyBytes, body.capacity() * kBodyGrowth)));
      body.resize(std::min({body.capacity(), limit, body.size() + kBodyStepBytes}));
    }
    const std::size_t room = std::min<std::size_t>(body.size() - filled, 0x7FFFFFFF);
    DWORD read = 0;
    if (!WinHttpReadData(request, body.data() + filled, static_cast<DWORD>(room), &read)) return Step::Read;
    // At least one byte of room was offered, because filled is still below limit here, so zero
    // bytes read means the body has ended.
    if (read == 0) break;
    filled += read;
    // A body of exactly maxBytes passes: the loop goes round once more with one spare byte and
    // reads zero.
    if (filled > maxBytes) return Step::TooLarge;
  }
  // Cuts off the zero-filled tail that no data reached.
  body.resize(filled);
  return Step::Done;
}

// One request with its own handles, closed innermost first on every path.
// The reply's body goes to `body`.
template <class Bytes>
Exchange Send(const std::wstring& url, const wchar_t* verb, const std::string* json, int timeoutMs,
              std::size_t maxBytes, Bytes& body) {
  Exchange x;
  body.clear();
  // Checked before any handle exists, so a refused address causes no traffic and leaves nothing to
  // close.
  if (!IsAllowedServiceUrl(url.c_str())) {
    x.step = Step::Refused;
    return x;
  }
  // Without the asynchronous flag the session is synchronous, so each call below blocks until it
  // finishes or times out.
  HINTERNET session =
      WinHttpOpen(kUserAgent, WINHTTP_ACCESS_TYPE_DEFAULT_PROXY, WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0);
  if (!session) {
    x.step = Step::Open;
    return x;
  }
  // The four values limit resolving, connecting, sending and receiving separately, so a whole
  // request can take longer than timeoutMs.
  WinHttpSetTimeouts(session, timeoutMs, timeoutMs, timeoutMs, timeoutMs);
  HINTERNET connection = nullptr;
  HINTERNET request = nullptr;
  // Must run directly after the failing call: any later system call, closing a handle included,
  // may replace the last error.
  const auto fail = [&](Step step) {
    x.step = step;
    x.systemError = GetLastError();
  };
  UrlParts parts;
  if (!SplitUrl(url, parts)) {
    fail(Step::Parse);
  } else {
    connection = WinHttpConnect(session, parts.host.c_str(), parts.port, 0);
    if (!connection) {
      fail(Step::Connect);
    } else {
      request = WinHttpOpenRequest(connection, verb, parts.pathAndExtra.c_str(), nullptr, WINHTTP_NO_REFERER,
                                   WINHTTP_DEFAULT_ACCEPT_TYPES, parts.secure ? WINHTTP_FLAG_SECURE : 0);
      if (!request) fail(Step::Request);
    }
  }
  if (request) {
    if (json)
      WinHttpAddRequestHeaders(request, L"Content-Type: application/json\r\n", static_cast<DWORD>(-1),
                               WINHTTP_ADDREQ_FLAG_ADD);
    const DWORD bytes = json ? static_cast<DWORD>(json->size()) : 0;
    // WinHTTP takes the body as a non-const pointer, hence the cast. A GET or an empty body passes
    // no data and a length of 0.
    void* data = json && !json->empty() ? const_cast<char*>(json->data()) : WINHTTP_NO_REQUEST_DATA;
    if (!WinHttpSendRequest(request, WINHTTP_NO_ADDITIONAL_HEADERS, 0, data, bytes, bytes, 0)) {
      fail(Step::Send);
    } else if (!WinHttpReceiveResponse(request, nullptr)) {
      fail(Step::Receive);
    } else {
      DWORD status = 0;
      DWORD size = sizeof status;
      if (WinHttpQueryHeaders(request, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                              WINHTTP_HEADER_NAME_BY_INDEX, &status, &size, WINHTTP_NO_HEADER_INDEX))
        x.status = static_cast<int>(status);
      // The body is read whatever the status, so callers also get the text of an error reply.
      const Step read = ReadBody(request, maxBytes, body);
      // Only a failed read has a system error worth keeping; TooLarge is this code's own verdict,
      // so the last error would be unrelated.
      if (read == Step::Read)
        fail(read);
      else
        x.step = read;
      // Nothing of a body that broke off or ran over its cap is kept.
      if (x.step != Step::Done) {
        body.clear();
        // clear() alone keeps the allocation, which may have grown to the cap.
        body.shrink_to_fit();
      }
    }
  }
  if (request) WinHttpCloseHandle(request);
  if (connection) WinHttpCloseHandle(connection);
  WinHttpCloseHandle(session);
  return x;
}

std::wstring Text(const ON_wString& s) { return std::wstring(s.Array()); }

// An error of 0, or one without a system text, leaves just the prefix.
std::wstring WithSystemText(const wchar_t* prefix, DWORD error) { return prefix + GetSystemErrorText(error); }

bool NamesOtherScheme(const std::wstring& lower) {
  const std::size_t separator = lower.find(L"://");
  if (separator == std::wstring::npos || separator == 0) return false;
  for (std::size_t i = 0; i < separator; ++i) {
    const wchar_t c = lower[i];
    const bool schemeChar =
        (c >= L'a' && c <= L'z') || (i > 0 && ((c >= L'0' && c <= L'9') || c == L'+' || c == L'-' || c == L'.'));
    if (!schemeChar) return false;
  }
  return true;
}

}  // namespace

int ServiceTimeoutMs(int ms) {
  const int forced = g_timeoutOverrideMs.load();
  return forced > 0 ? forced : ms;
}

void SetServiceTimeoutForTesting(int ms) { g_timeoutOverrideMs = ms; }

std::wstring JoinServerUrl(const NetworkSettings& settings, std::wstring_view path) {
  std::wstring base = NormalizeUrl(settings.server_url, kBuiltInServerUrl);
  if (base.empty()) base = kBuiltInServerUrl;
  if (!base.empty() && base.back() == L'/') base.pop_back();
  std::wstring joined = base;
  if (!path.empty() && path.front() != L'/') joined += L'/';
  joined += path;
  return joined;
}

std::wstring ResolveGetUrl(NetworkSettings& settings, std::wstring_view url) {
  const std::wstring trimmed = TrimWhitespace(url);
  // The lower-case copy serves only the scheme tests; the address returned keeps its case, since
  // paths and queries can depend on it.
  const std::wstring lower = ToLowerCase(trimmed);
  const bool http = lower.rfind(L"http://", 0) == 0;
  if (!http && lower.rfind(L"https://", 0) != 0) {
    if (NamesOtherScheme(lower)) return std::wstring();
    std::lock_guard<std::mutex> lock(settings.Mutex());
    return JoinServerUrl(settings, trimmed);
  }
  if (http && !IsLoopbackUrl(trimmed)) return L"https://" + trimmed.substr(7);
  return trimmed;
}

bool HttpGet(NetworkSettings& settings, const wchar_t* url, int timeoutMs, int& status,
             std::vector<unsigned char>& body, std::wstring& error, std::size_t maxBytes) {
  status = 0;
  body.clear();
  error.clear();
  // No lock is taken here because ResolveGetUrl locks the mutex itself.
  const std::wstring target = ResolveGetUrl(settings, url ? url : L"");
  const Exchange x = Send(target, L"GET", nullptr, timeoutMs, maxBytes, body);
  status = x.status;
  switch (x.step) {
    case Step::Done:
      if (status >= 400) {
        error = L"HTTP error: " + std::to_wstring(status);
        return false;
      }
      // An empty body returns false with error left empty, so a caller that needs a text must
      // supply one, as DownloadUrlBytes does.
      return !body.empty();
    case Step::Refused:
      status = kRefusedAddressStatus;
      error = Text(Tr("net.err.address_refused_prefix", L"Address refused: ")) +
              (target.empty() ? TrimWhitespace(url ? url : L"") : target);
      return false;
    case Step::Open: error = L"WinHTTP session open failed"; return false;
    case Step::Parse: error = WithSystemText(L"URL parse failed: ", x.systemError); return false;
    case Step::Connect: error = WithSystemText(L"WinHTTP connect failed: ", x.systemError); return false;
    case Step::Request: error = WithSystemText(L"WinHTTP open request failed: ", x.systemError); return false;
    case Step::Send: error = WithSystemText(L"WinHTTP send request failed: ", x.systemError); return false;
    case Step::Receive: error = WithSystemText(L"WinHTTP receive response failed: ", x.systemError); return false;
    case Step::Read: error = WithSystemText(L"WinHTTP read data failed: ", x.systemError); return false;
    case Step::TooLarge: error = Text(Tr("net.err.reply_too_large", L"Reply too large.")); return false;
  }
  return false;
}

bool HttpPostJson(NetworkSettings& settings, const wchar_t* path, const std::string& json, int timeoutMs, int& status,
                  std::string& response, std::wstring& error) {
  status = 0;
  response.clear();
  error.clear();
  std::wstring target;
  {
    // JoinServerUrl needs the mutex held; the block ends the lock before the request, which may
    // block for seconds.
    std::lock_guard<std::mutex> lock(settings.Mutex());
    target = JoinServerUrl(settings, path ? path : L"");
  }
  const Exchange x = Send(target, L"POST", &json, timeoutMs, kMaxJsonReplyBytes, response);
  status = x.status;
  const auto localized = [&](const char* key, const wchar_t* english) {
    error = Text(Tr(key, english)) + GetSystemErrorText(x.systemError);
  };
  switch (x.step) {
    // Unlike HttpGet, a status of 400 or more is still true here, so the caller can read the
    // reason from the reply.
    case Step::Done: return true;
    case Step::Refused:
      status = kRefusedAddressStatus;
      error = Text(Tr("net.err.address_refused_prefix", L"Address refused: ")) + target;
      return false;
    case Step::Open: error = Text(Tr("net.err.winhttp_init_failed", L"WinHTTP initialization failed")); return false;
    case Step::Parse: localized("net.err.url_parse_failed_prefix", L"URL parse failed: "); return false;
    case Step::Connect: localized("net.err.connect_failed_prefix", L"Failed to connect: "); return false;
    case Step::Request: localized("net.err.open_request_failed_prefix", L"Failed to create request: "); return false;
    case Step::Send: localized("net.err.send_request_failed_prefix", L"Failed to send request: "); return false;
    case Step::Receive:
      localized("net.err.receive_response_failed_prefix", L"Failed to receive response: ");
      return false;
    case Step::Read: localized("net.err.read_response_failed_prefix", L"Failed to read response: "); return false;
    case Step::TooLarge: error = Text(Tr("net.err.reply_too_large", L"Reply too large.")); return false;
  }
  return false;
}
