// The WinHTTP handles and transfers over libcurl's multi interface, driven
// on the calling thread.
#include "winhttp.h"

#include <curl/curl.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <strings.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <cwctype>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "win_error.h"
#include "win_files.h"
#include "win_text.h"
#include "winhttp_internal.h"

namespace {

using Clock = std::chrono::steady_clock;
using vorlane::win::ToUtf8;

// WinHttpReceiveResponse counts a hop before it compares, so five redirects are followed and the
// sixth fails with ERROR_WINHTTP_REDIRECT_FAILED.
constexpr int kMaxRedirects = 5;
// Bounds a Location value and also a Content-Length value. OnHeader aborts the transfer when
// either is longer.
constexpr std::size_t kMaxLocationBytes = 8192;
// 4 MiB, or 4,194,304 bytes. This also keeps a trust file's size well inside the int that
// AddPemCertificates casts it to.
constexpr std::size_t kMaxTrustFileBytes = 4u << 20;
constexpr long kCurlBufferBytes = 512L * 1024;

// ---- process-wide configuration: the machine's store and hosts file ----

struct Configuration {
  // Guards the three fields below. Setup calls change them while transfers on other threads read
  // them.
  std::mutex mutex;
  std::vector<std::string> trustedPem;  // as read, for rebuilding the store
  std::vector<std::string> hostMaps;    // "name::address:port" for CURLOPT_CONNECT_TO
  // Holds one reference of its own, and null means "build on next use". TLS contexts hold their
  // own references, so dropping this one does not disturb a running transfer.
  X509_STORE* store = nullptr;          // system roots + trusted; rebuilt on change
};

Configuration& Config() {
  static Configuration* config = new Configuration;  // lives as long as the process
  return *config;
}

// WinHttpOpen calls this, and a request can only come from a session, so curl's global setup is
// done before the first transfer handle exists. call_once makes concurrent first opens wait for
// the one that runs it.
void InitCurlOnce() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Adds each certificate of a PEM text to the store and counts those accepted. Reading stops at the
// end or at the first block that does not parse, and certificates added before that point stay in.
// The result is true when at least one went in.
bool AddPemCertificates(X509_STORE* store, const std::string& pem, int& added) {
  added = 0;
  // The memory BIO reads the string in place without copying it, so `pem` must stay alive and
  // unchanged until BIO_free.
  BIO* bio = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
  if (!bio) return false;
  while (X509* cert = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr)) {
    if (X509_STORE_add_cert(store, cert) == 1) ++added;
    // The store takes its own reference when it accepts a certificate, so ours is released whether
    // or not it was added.
    X509_free(cert);
  }
  BIO_free(bio);
  return added > 0;
}

// A reference to the current store, made on first use.
X509_STORE* AcquireStore() {
  // The lock is held through the whole build, so two first users cannot build two stores. It also
  // covers the reference taken at the end: without it another thread could drop the store between
  // the check and the up-ref. The caller must release what it gets with X509_STORE_free.
  Configuration& config = Config();
  std::lock_guard<std::mutex> lock(config.mutex);
  if (!config.store) {
    config.store = X509_STORE_new();
    if (!config.store) return nullptr;
    X509_STORE_set_default_paths(config.store);
    for (const std::string& pem : config.trustedPem) {
      int added = 0;
      AddPemCertificates(config.store, pem, added);
    }
  }
  X509_STORE_up_ref(config.store);
  return config.store;
}

// The caller must hold config.mutex. Only the configuration's reference goes, and AcquireStore
// builds a new store the next time one is asked for.
void DropStoreLocked(Configuration& config) {
  if (config.store) X509_STORE_free(config.store);
  config.store = nullptr;
}

// curl calls this while it prepares the TLS context of a connection, so a certificate trusted
// earlier in the process counts from the next connection on. An error code returned here makes
// curl give up the connection, and ErrorOf turns it into ERROR_WINHTTP_SECURE_FAILURE.
CURLcode UseMachineStore(CURL*, void* sslContext, void*) {
  X509_STORE* store = AcquireStore();
  if (!store) return CURLE_SSL_CACERT_BADFILE;
  // The set1 form takes a reference of its own for the context, so the one from AcquireStore must
  // still be released below.
  SSL_CTX_set1_cert_store(static_cast<SSL_CTX*>(sslContext), store);
  X509_STORE_free(store);
  return CURLE_OK;
}

// ---- handles ----

enum class Kind { Session, Connect, Request };

// Session, connection and request each hold a copy. WinHttpConnect and WinHttpOpenRequest copy the
// parent's values at that moment, so a later change to a session does not reach what was already
// opened from it.
struct Timeouts {
  int resolveMs = 0;  // 0 or less: none
  int connectMs = 60000;
  int sendMs = 30000;
  int receiveMs = 30000;
};

struct Handle {
  explicit Handle(Kind k) : kind(k) {}
  // Virtual because Held and WinHttpCloseHandle delete through a Handle pointer, and a Request
  // must end its transfer on the way.
  virtual ~Handle() = default;
  // Find compares this before its static_cast to the derived type, so it must match the real class
  // of the object.
  Kind kind;
  // Calls running on the handle now (under g_handlesMutex), and whether it
  // was closed meanwhile: the last of them deletes it.
  int users = 0;
  // Written under g_handlesMutex but atomic, because Drive polls it without taking that lock.
  std::atomic<bool> closed{false};
};

struct Session : Handle {
  Session() : Handle(Kind::Session) {}
  std::string agent;
  Timeouts timeouts;
};

struct Connection : Handle {
  Connection() : Handle(Kind::Connect) {}
  std::string agent;
  Timeouts timeouts;
  std::wstring host;
  // 0 leaves the choice to WinHttpOpenRequest, which knows whether the request is secure.
  INTERNET_PORT port = 0;
};

// The stage only moves forward: a successful send gives Sent and a successful receive gives
// Received. Each call checks it first, so calls out of order fail with
// ERROR_WINHTTP_INCORRECT_HANDLE_STATE. Following a redirect does not change it.
enum class Stage { Opened, Sent, Received };

struct Request : Handle {
  Request() : Handle(Kind::Request) {}
  ~Request() override { EndTransfer(); }

  // What was asked.
  std::string agent;
  Timeouts timeouts;
  std::string method;
  // Holds scheme, host, explicit port and escaped path. Allowed checks it before the first send
  // and checks each redirect target before it is stored here.
  std::string url;  // the current address (changes with redirects)
  bool secure = false;
  std::vector<std::string> headers;
  std::string body;
  Stage stage = Stage::Opened;
  // Counts over the whole request. StartTransfer leaves it alone, since a reset there would let a
  // redirect loop run forever.
  int redirects = 0;

  // The transfer.
  CURLM* multi = nullptr;
  CURL* easy = nullptr;
  curl_slist* headerList = nullptr;
  curl_slist* connectTo = nullptr;
  // Set when curl reports the end, when the handle is closed or when the body times out. Drive
  // returns at once while it is set, which also keeps it away from a `multi` that has been freed.
  bool finished = false;
  CURLcode result = CURLE_OK;
  // True after OnBody refused a piece for lack of room. curl keeps that piece, and WaitForBody
  // resumes the transfer once the reader has emptied the buffer.
  bool paused = false;
  int status = 0;
  // Set at the blank line after a final status (200 or above), not after an interim 1xx reply.
  bool headersDone = false;
  std::string location;
  std::string contentLength;  // the final reply's header value, when it has one
  std::string buffer;  // body bytes not yet read
  // Bytes before this offset have been read already. They stay in the string until it is wholly
  // consumed, which spares moving the rest on each small read.
  std::size_t bufferStart = 0;
  // The reader's own buffer while a read waits on an empty stream buffer:
  // body bytes go straight there, sparing a copy through `buffer`.
  char* sink = nullptr;
  std::size_t sinkRoom = 0;
  std::size_t sinkFilled = 0;
  // One moment for the whole body, fixed when the headers are in. Reads share it and do not
  // restart it.
  Clock::time_point bodyDeadline{};

  std::size_t Buffered() const { return buffer.size() - bufferStart; }
  bool HasBody() const { return sinkFilled > 0 || Buffered() > 0; }
  // Without a Location even a 302 counts as an ordinary reply, and its body goes to the caller.
  // Other 3xx codes, such as 304, are ordinary replies too.
  bool IsRedirect() const {
    return headersDone && !location.empty() &&
           (status == 301 || status == 302 || status == 303 || status == 307 || status == 308);
  }

  // Can be called more than once, since the pointers are cleared at the end. The order matters:
  // the easy handle leaves the multi handle before either is cleaned up, and the two lists go last
  // because curl uses them without copying. Status, headers and buffered body bytes are left as
  // they are.
  void EndTransfer() {
    if (multi && easy) curl_multi_remove_handle(multi, easy);
    if (easy) curl_easy_cleanup(easy);
    if (multi) curl_multi_cleanup(multi);
    if (headerList) curl_slist_free_all(headerList);
    if (connectTo) curl_slist_free_all(connectTo);
    easy = nullptr;
    multi = nullptr;
    headerList = nullptr;
    connectTo = nullptr;
  }
};

// Handles are numbers, never reused, rather than addresses: a handle closed
// on one thread while another still holds its value can never name a newer
// handle.
std::mutex g_handlesMutex;
std::map<HINTERNET, Handle*> g_handles;
std::uintptr_t g_lastHandle = 0;
// Calls in progress over all handles, raised in Find and lowered in Held::Release under
// g_handlesMutex.
int g_runningCalls = 0;

// A handle held for the length of one call. WinHTTP lets another thread close
// a handle while a call on it waits: the call then returns at once with
// ERROR_WINHTTP_OPERATION_CANCELLED, and the handle goes when it returns.
template <class T>
class Held {
 public:
  Held() = default;
  explicit Held(T* handle) : m_handle(handle) {}
  ~Held() { Release(); }
  // A copy would lower the user count twice for a single Find, and the handle could be deleted
  // while a call still uses it.
  Held(const Held&) = delete;
  Held& operator=(const Held&) = delete;
  explicit operator bool() const { return m_handle != nullptr; }
  T* get() const { return m_handle; }
  T* operator->() const { return m_handle; }
  T& operator*() const { return *m_handle; }

 private:
  // Count and closed flag are read under the same lock in which WinHttpCloseHandle sets the flag,
  // so exactly one side deletes. If a call waits with users at 1, the close sees that and leaves
  // the handle alone; this then brings the count to 0, finds it closed and deletes it.
  void Release() {
    if (!m_handle) return;
    bool last = false;
    {
      std::lock_guard<std::mutex> lock(g_handlesMutex);
      --g_runningCalls;
      last = --m_handle->users == 0 && m_handle->closed;
    }
    // Done outside the lock, because deleting a Request tears down its curl transfer and other
    // threads' calls should not wait for that.
    if (last) delete m_handle;
    m_handle = nullptr;
  }
  T* m_handle = nullptr;
};

// Looks up a handle, checks its kind and counts the caller as a user in one locked step, so a
// close cannot slip in between. On failure the last error is already set and the result is empty,
// so callers just return.
template <class T>
Held<T> Find(HINTERNET h, Kind kind) {
  std::lock_guard<std::mutex> lock(g_handlesMutex);
  const auto found = h ? g_handles.find(h) : g_handles.end();
  if (found == g_handles.end()) {
    SetLastError(ERROR_INVALID_HANDLE);
    return Held<T>();
  }
  Handle* handle = found->second;
  if (handle->kind != kind) {
    SetLastError(ERROR_WINHTTP_INCORRECT_HANDLE_TYPE);
    return Held<T>();
  }
  ++handle->users;
  ++g_runningCalls;
  return Held<T>(static_cast<T*>(handle));
}

HINTERNET Register(Handle* handle) {
  std::lock_guard<std::mutex> lock(g_handlesMutex);
  // Counting up before use makes the first handle 1, so no valid handle equals null.
  const HINTERNET id = reinterpret_cast<HINTERNET>(++g_lastHandle);
  g_handles.emplace(id, handle);
  SetLastError(ERROR_SUCCESS);
  return id;
}

BOOL Fail(DWORD error) {
  SetLastError(error);
  return FALSE;
}

// Zero and negative values mean no limit. The largest time point stands for that, so Drive needs
// no special case when it compares.
Clock::time_point DeadlineAfter(int ms) {
  return ms > 0 ? Clock::now() + std::chrono::milliseconds(ms) : Clock::time_point::max();
}

DWORD ErrorOf(CURLcode code) {
  switch (code) {
    case CURLE_OK:
      return ERROR_SUCCESS;
    case CURLE_COULDNT_RESOLVE_HOST:
      return ERROR_WINHTTP_NAME_NOT_RESOLVED;
    case CURLE_COULDNT_CONNECT:
      return ERROR_WINHTTP_CANNOT_CONNECT;
    case CURLE_OPERATION_TIMEDOUT:
      return ERROR_WINHTTP_TIMEOUT;
    case CURLE_URL_MALFORMAT:
      return ERROR_WINHTTP_INVALID_URL;
    case CURLE_UNSUPPORTED_PROTOCOL:
      return ERROR_WINHTTP_UNRECOGNIZED_SCHEME;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_ENGINE_INITFAILED:
    case CURLE_USE_SSL_FAILED:
      return ERROR_WINHTTP_SECURE_FAILURE;
    case CURLE_GOT_NOTHING:
    case CURLE_WEIRD_SERVER_REPLY:
    case CURLE_HTTP2:
    case CURLE_BAD_CONTENT_ENCODING:
      return ERROR_WINHTTP_INVALID_SERVER_RESPONSE;
    case CURLE_OUT_OF_MEMORY:
      return ERROR_NOT_ENOUGH_MEMORY;
    case CURLE_ABORTED_BY_CALLBACK:  // the handle was closed while the call waited
      return ERROR_WINHTTP_OPERATION_CANCELLED;
    default:
      return ERROR_WINHTTP_CONNECTION_ERROR;
  }
}

// ---- curl callbacks ----

size_t OnHeader(char* data, size_t size, size_t count, void* user) {
  auto& r = *static_cast<Request*>(user);
  const std::size_t bytes = size * count;
  std::string line(data, bytes);
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
  // One transfer can bring several header blocks, such as "100 Continue" before the real reply.
  // Each status line starts over, so nothing from an interim block remains.
  if (line.rfind("HTTP/", 0) == 0) {
    r.status = 0;
    r.location.clear();
    r.contentLength.clear();
    r.headersDone = false;
    const std::size_t space = line.find(' ');
    if (space != std::string::npos) {
      int status = 0;
      // Reads at most three digits after the first space. "HTTP/1.1 301 Moved" gives 3, then 30,
      // then 301.
      for (std::size_t i = space + 1; i < line.size() && i < space + 4 && line[i] >= '0' && line[i] <= '9'; ++i)
        status = status * 10 + (line[i] - '0');
      r.status = status;
    }
  } else if (line.empty()) {
    if (r.status >= 200) r.headersDone = true;
  } else if (line.size() > 15 && strncasecmp(line.c_str(), "content-length:", 15) == 0) {
    std::string value = line.substr(15);
    const std::size_t first = value.find_first_not_of(" \t");
    value = first == std::string::npos ? std::string() : value.substr(first);
    while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.pop_back();
    if (value.size() > kMaxLocationBytes) return 0;
    r.contentLength = value;
  } else if (line.size() > 9 && strncasecmp(line.c_str(), "location:", 9) == 0) {
    std::string value = line.substr(9);
    const std::size_t first = value.find_first_not_of(" \t");
    value = first == std::string::npos ? std::string() : value.substr(first);
    while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.pop_back();
    if (value.size() > kMaxLocationBytes) return 0;  // a header nobody sends in earnest
    r.location = value;
  }
  return bytes;
}

// Takes a body piece from curl: into the waiting reader's memory if there is any, else into the
// buffer. Returning fewer bytes than were given would be an error to curl, so a piece is either
// taken whole or refused with a pause.
size_t OnBody(char* data, size_t size, size_t count, void* user) {
  auto& r = *static_cast<Request*>(user);
  const std::size_t bytes = size * count;
  if (r.IsRedirect()) return bytes;  // the redirect's own page is dropped
  if (r.sink && r.sinkFilled < r.sinkRoom) {
    // The stream buffer is empty while a sink waits, so what does not fit
    // the sink goes there below without a pause.
    const std::size_t direct = std::min(bytes, r.sinkRoom - r.sinkFilled);
    std::memcpy(r.sink + r.sinkFilled, data, direct);
    r.sinkFilled += direct;
    data += direct;
    if (direct == bytes) return bytes;
    r.buffer.append(data, bytes - direct);
    return bytes;
  }
  // A piece is refused only when unread bytes are already waiting. With an empty buffer even a
  // piece above the limit is taken; otherwise it would be refused again after every resume and the
  // transfer would never move on.
  if (r.Buffered() > 0 && r.Buffered() + bytes > vorlane::net::kStreamBufferBytes) {
    r.paused = true;
    return CURL_WRITEFUNC_PAUSE;
  }
  if (r.bufferStart > 0 && r.bufferStart == r.buffer.size()) {
    r.buffer.clear();
    r.bufferStart = 0;
  }
  r.buffer.append(data, bytes);
  return bytes;
}

// Percent-encodes what may not stand in a request line as it is.
std::string EscapePath(const std::string& path) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  // The unsigned type matters: bytes of a multi-byte UTF-8 character would be negative as signed
  // char, which would break both the comparison and the table index.
  for (unsigned char c : path) {
    if (c <= 0x20 || c >= 0x7F || std::strchr("\"<>\\^`{|}", c)) {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

// ---- driving a transfer ----

bool StartTransfer(Request& r, DWORD& error) {
  r.EndTransfer();
  r.finished = false;
  r.result = CURLE_OK;
  r.paused = false;
  r.status = 0;
  r.headersDone = false;
  r.location.clear();
  r.buffer.clear();
  r.bufferStart = 0;
  r.multi = curl_multi_init();
  r.easy = curl_easy_init();
  if (!r.multi || !r.easy) {
    error = ERROR_WINHTTP_OUT_OF_HANDLES;
    return false;
  }
  CURL* e = r.easy;
  curl_easy_setopt(e, CURLOPT_URL, r.url.c_str());
  curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
  // WinHttpReceiveResponse follows redirects itself, so that each target goes through Allowed
  // before anything is sent to it.
  curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(e, CURLOPT_PROXY, "");
  curl_easy_setopt(e, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
  // Keeps curl from using signals for its timeouts, which would not suit a process with several
  // threads.
  curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(e, CURLOPT_FORBID_REUSE, 1L);
  curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L);
  // The machine's store replaces curl's own bundle, read once per process.
  curl_easy_setopt(e, CURLOPT_CAINFO, nullptr);
  curl_easy_setopt(e, CURLOPT_CAPATH, nullptr);
  curl_easy_setopt(e, CURLOPT_SSL_CTX_FUNCTION, UseMachineStore);
  if (!r.agent.empty()) curl_easy_setopt(e, CURLOPT_USERAGENT, r.agent.c_str());
  // curl's connect timeout includes name resolution, so the two limits are added when both are
  // set. The defaults, resolve 0 and connect 60000, give 60000.
  const int connectMs = r.timeouts.connectMs > 0 && r.timeouts.resolveMs > 0
                            ? r.timeouts.connectMs + r.timeouts.resolveMs
                            : std::max(r.timeouts.connectMs, 0);
  if (connectMs > 0) curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(connectMs));
  curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, OnHeader);
  curl_easy_setopt(e, CURLOPT_HEADERDATA, &r);
  curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, OnBody);
  curl_easy_setopt(e, CURLOPT_WRITEDATA, &r);
  // Fewer, larger body pieces on a fast link; the stream buffer's bound holds.
  curl_easy_setopt(e, CURLOPT_BUFFERSIZE, kCurlBufferBytes);
  // Only what the caller adds: no Accept, no Expect: 100-continue.
  r.headerList = curl_slist_append(r.headerList, "Accept:");
  r.headerList = curl_slist_append(r.headerList, "Expect:");
  for (const std::string& h : r.headers) r.headerList = curl_slist_append(r.headerList, h.c_str());
  // curl keeps the pointer and does not copy the list, so headerList must live as long as the easy
  // handle. The same holds for connectTo below.
  curl_easy_setopt(e, CURLOPT_HTTPHEADER, r.headerList);
  if (r.method == "GET") {
    curl_easy_setopt(e, CURLOPT_HTTPGET, 1L);
  } else if (r.method == "HEAD") {
    curl_easy_setopt(e, CURLOPT_NOBODY, 1L);
  } else {
    if (r.method == "POST" || !r.body.empty()) {
      // The size has to be set before COPYPOSTFIELDS, which copies that many bytes. In the other
      // order curl would take the length up to the first zero byte and cut binary bodies short.
      curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(r.body.size()));
      curl_easy_setopt(e, CURLOPT_COPYPOSTFIELDS, r.body.c_str());
    }
    // Posting a body already makes curl use POST. Other methods, such as PUT, replace just the
    // method name.
    if (r.method != "POST") curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, r.method.c_str());
  }
  {
    Configuration& config = Config();
    // The maps are read afresh for each hop, so a change affects transfers started later and not
    // one already under way.
    std::lock_guard<std::mutex> lock(config.mutex);
    for (const std::string& map : config.hostMaps) r.connectTo = curl_slist_append(r.connectTo, map.c_str());
  }
  if (r.connectTo) curl_easy_setopt(e, CURLOPT_CONNECT_TO, r.connectTo);
  if (curl_multi_add_handle(r.multi, e) != CURLM_OK) {
    error = ERROR_WINHTTP_INTERNAL_ERROR;
    return false;
  }
  return true;
}

// Runs the transfer until `done` holds or it ends; false at the deadline.
template <class Done>
bool Drive(Request& r, Clock::time_point deadline, Done done) {
  for (;;) {
    // Treated as the end of the transfer with this result, which ErrorOf maps to
    // ERROR_WINHTTP_OPERATION_CANCELLED.
    if (r.closed) {
      r.finished = true;
      r.result = CURLE_ABORTED_BY_CALLBACK;
      return true;
    }
    // Checked before curl runs, so a condition that already holds returns at once, even past the
    // deadline.
    if (done() || r.finished) return true;
    int running = 0;
    curl_multi_perform(r.multi, &running);
    int left = 0;
    while (CURLMsg* msg = curl_multi_info_read(r.multi, &left)) {
      if (msg->msg == CURLMSG_DONE) {
        r.finished = true;
        r.result = msg->data.result;
      }
    }
    if (done() || r.finished) return true;
    const Clock::time_point now = Clock::now();
    if (now >= deadline) return false;
    const auto remaining = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now).count();
    // Waits at most 5 ms even when the deadline is far off. Nothing wakes this poll when another
    // thread closes the handle, so the short wait is what gets `closed` noticed soon. The lower
    // bound of 1 keeps the last fraction of a millisecond from spinning.
    curl_multi_poll(r.multi, nullptr, 0, static_cast<int>(std::clamp<long long>(remaining, 1, 5)), nullptr);
  }
}

// curl sets the pre-transfer time when connection and TLS handshake are done and the request is
// about to go out. Until then it reads 0.
bool Connected(Request& r) {
  curl_off_t pretransfer = 0;
  return curl_easy_getinfo(r.easy, CURLINFO_PRETRANSFER_TIME_T, &pretransfer) == CURLE_OK && pretransfer > 0;
}

// Connects and sends; false with the error.
bool SendPhase(Request& r, DWORD& error) {
  if (!StartTransfer(r, error)) return false;
  const int sendMs = r.timeouts.sendMs;
  const int connectMs = std::max(r.timeouts.connectMs, 0) + std::max(r.timeouts.resolveMs, 0);
  // One limit covers resolving, connecting and sending. The defaults give 60000 + 0 + 30000, so 90
  // seconds. With none of the three set there is no limit.
  const Clock::time_point deadline =
      connectMs > 0 || sendMs > 0 ? DeadlineAfter(std::max(connectMs, 0) + std::max(sendMs, 0))
                                  : Clock::time_point::max();
  if (!Drive(r, deadline, [&r] { return r.status != 0 || Connected(r); })) {
    error = ERROR_WINHTTP_TIMEOUT;
    return false;
  }
  // A failure after a status line does not count here. It stays in `result`, and
  // WinHttpReceiveResponse deals with it.
  if (r.finished && r.result != CURLE_OK && r.status == 0) {
    error = ErrorOf(r.result);
    return false;
  }
  return true;
}

// Names under the reserved ".invalid" domain never resolve: they fail as an
// unknown name at once, as resolvers are asked to answer them, instead of
// waiting on a resolver that may take seconds to say so. A name a test maps
// to its loopback server still connects there.
bool NeverResolves(const std::string& hostIn) {
  // Compared in lower case and without the root dot, so "Shop.INVALID." is tested as
  // "shop.invalid". The dot in the suffix keeps a name like "notinvalid" out.
  std::string host;
  for (char c : hostIn) host += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  if (!host.empty() && host.back() == '.') host.pop_back();
  const std::string domain = ".invalid";
  if (host != "invalid" && (host.size() <= domain.size() || host.compare(host.size() - domain.size(), domain.size(), domain) != 0))
    return false;
  Configuration& config = Config();
  std::lock_guard<std::mutex> lock(config.mutex);
  const std::string prefix = host + "::";
  return std::none_of(config.hostMaps.begin(), config.hostMaps.end(),
                      [&](const std::string& m) { return m.rfind(prefix, 0) == 0; });
}

// The address rule of the stand-in: http(s) only, plain http to loopback only.
// `unresolvable` tells whether the host is one that never resolves.
bool Allowed(const std::string& url, bool& secure, bool* unresolvable = nullptr) {
  CURLU* parts = curl_url();
  if (!parts) return false;
  bool ok = curl_url_set(parts, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK;
  char* scheme = nullptr;
  char* host = nullptr;
  if (ok) ok = curl_url_get(parts, CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK && curl_url_get(parts, CURLUPART_HOST, &host, 0) == CURLUE_OK;
  if (ok) {
    const std::string s = scheme;
    secure = s == "https";
    ok = secure || (s == "http" && vorlane::net::detail::IsLoopbackHost(host));
    if (ok && unresolvable) *unresolvable = NeverResolves(host);
  }
  curl_free(scheme);
  curl_free(host);
  curl_url_cleanup(parts);
  return ok;
}

// The absolute address a Location names, relative to the current one.
bool ResolveLocation(const std::string& base, const std::string& location, std::string& target) {
  CURLU* parts = curl_url();
  if (!parts) return false;
  char* url = nullptr;
  // The flag lets a Location with an unknown scheme parse here. Allowed then turns it down, since
  // it accepts only http and https.
  const bool ok = curl_url_set(parts, CURLUPART_URL, base.c_str(), 0) == CURLUE_OK &&
                  curl_url_set(parts, CURLUPART_URL, location.c_str(), CURLU_NON_SUPPORT_SCHEME) == CURLUE_OK &&
                  curl_url_get(parts, CURLUPART_URL, &url, 0) == CURLUE_OK;
  if (ok) target = url;
  curl_free(url);
  curl_url_cleanup(parts);
  return ok;
}

}  // namespace

// ---- the API ----

HINTERNET WinHttpOpen(LPCWSTR agent, DWORD, LPCWSTR, LPCWSTR, DWORD flags) {
  if (flags != 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  InitCurlOnce();
  auto* session = new Session;
  session->agent = agent ? ToUtf8(agent) : std::string();
  return Register(session);
}

// The number leaves the map first, so no new call can find the handle. With calls still running on
// it, only the flag is set: Drive sees it and ends the wait, and the last Held deletes the object.
BOOL WinHttpCloseHandle(HINTERNET handle) {
  Handle* h = nullptr;
  {
    std::lock_guard<std::mutex> lock(g_handlesMutex);
    const auto found = handle ? g_handles.find(handle) : g_handles.end();
    if (found == g_handles.end()) return Fail(ERROR_INVALID_HANDLE);
    h = found->second;
    g_handles.erase(found);
    h->closed = true;
    if (h->users > 0) h = nullptr;  // a call still waits on it: that call deletes it
  }
  delete h;
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}

// Takes the values of a session or a request but not of a connection. -1 and 0 both mean no limit,
// and anything lower is refused. The handle is changed under the lock, without a Held, so this
// does not count as a running call.
BOOL WinHttpSetTimeouts(HINTERNET handle, int resolveMs, int connectMs, int sendMs, int receiveMs) {
  if (resolveMs < -1 || connectMs < -1 || sendMs < -1 || receiveMs < -1) return Fail(ERROR_INVALID_PARAMETER);
  const Timeouts t{resolveMs, connectMs, sendMs, receiveMs};
  std::lock_guard<std::mutex> lock(g_handlesMutex);
  const auto found = handle ? g_handles.find(handle) : g_handles.end();
  if (found == g_handles.end()) return Fail(ERROR_INVALID_HANDLE);
  Handle* h = found->second;
  if (h->kind == Kind::Session)
    static_cast<Session*>(h)->timeouts = t;
  else if (h->kind == Kind::Request)
    static_cast<Request*>(h)->timeouts = t;
  else
    return Fail(ERROR_WINHTTP_INCORRECT_HANDLE_TYPE);
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}

HINTERNET WinHttpConnect(HINTERNET sessionHandle, LPCWSTR serverName, INTERNET_PORT port, DWORD) {
  const Held<Session> session = Find<Session>(sessionHandle, Kind::Session);
  if (!session) return nullptr;
  if (!serverName || !*serverName) {
    SetLastError(ERROR_WINHTTP_INVALID_URL);
    return nullptr;
  }
  // The name is later pasted into a URL, where these characters would end the host or turn part of
  // it into user info or a path. A colon is allowed, as an IPv6 address needs it.
  for (const wchar_t* c = serverName; *c; ++c) {
    if (*c <= L' ' || *c == 0x7F || std::wcschr(L"/?#@\\", *c)) {
      SetLastError(ERROR_WINHTTP_INVALID_URL);
      return nullptr;
    }
  }
  auto* connection = new Connection;
  connection->agent = session->agent;
  connection->timeouts = session->timeouts;
  connection->host = serverName;
  connection->port = port;
  return Register(connection);
}

HINTERNET WinHttpOpenRequest(HINTERNET connectHandle, LPCWSTR verb, LPCWSTR objectName, LPCWSTR, LPCWSTR, LPCWSTR*,
                             DWORD flags) {
  const Held<Connection> connection = Find<Connection>(connectHandle, Kind::Connect);
  if (!connection) return nullptr;
  auto* request = new Request;
  request->agent = connection->agent;
  request->timeouts = connection->timeouts;
  request->method = verb && *verb ? ToUtf8(verb) : std::string("GET");
  // The request is not registered yet, so nobody else can hold it and it can be deleted directly.
  for (char c : request->method) {
    if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))) {
      delete request;
      SetLastError(ERROR_INVALID_PARAMETER);
      return nullptr;
    }
  }
  request->secure = (flags & WINHTTP_FLAG_SECURE) != 0;
  const INTERNET_PORT port =
      connection->port ? connection->port
                       : (request->secure ? INTERNET_DEFAULT_HTTPS_PORT : INTERNET_DEFAULT_HTTP_PORT);
  std::string host = ToUtf8(connection->host);
  // An IPv6 address needs brackets in a URL, or its colons would read as a port: "::1" becomes
  // "[::1]".
  if (host.find(':') != std::string::npos && host.front() != '[') host = "[" + host + "]";
  std::string path = objectName && *objectName ? ToUtf8(objectName) : std::string("/");
  if (path.front() != '/') path = "/" + path;
  request->url = std::string(request->secure ? "https://" : "http://") + host + ":" + std::to_string(port) +
                 EscapePath(path);
  return Register(request);
}

// Splits the text at CRLF and stores each line for StartTransfer. Lines before a bad one stay
// added. The length counts characters, with -1 for a zero-terminated string.
BOOL WinHttpAddRequestHeaders(HINTERNET handle, LPCWSTR headers, DWORD length, DWORD) {
  const Held<Request> r = Find<Request>(handle, Kind::Request);
  if (!r) return FALSE;
  if (!headers) return Fail(ERROR_INVALID_PARAMETER);
  const std::wstring text = length == static_cast<DWORD>(-1) ? std::wstring(headers) : std::wstring(headers, length);
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find(L"\r\n", start);
    if (end == std::wstring::npos) end = text.size();
    const std::wstring line = text.substr(start, end - start);
    // After the last line this points past the end of the text, which ends the loop. For "A:
    // 1\r\nB: 2" the starts are 0, 6 and then 12, against a size of 10.
    start = end + 2;
    if (line.empty()) continue;
    // A lone CR or LF inside a line is refused, because it could start another header once sent.
    if (line.find(L':') == std::wstring::npos || line.find_first_of(L"\r\n") != std::wstring::npos)
      return Fail(ERROR_INVALID_PARAMETER);
    r->headers.push_back(ToUtf8(line));
  }
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}

BOOL WinHttpSendRequest(HINTERNET handle, LPCWSTR headers, DWORD headersLength, LPVOID optional,
                        DWORD optionalLength, DWORD, DWORD_PTR) {
  const Held<Request> r = Find<Request>(handle, Kind::Request);
  if (!r) return FALSE;
  if (r->stage != Stage::Opened) return Fail(ERROR_WINHTTP_INCORRECT_HANDLE_STATE);
  // The nested call finds the handle again and counts as a second user for its duration. That
  // works because no lock is held here, and it sets the last error itself.
  if (headers && headersLength && !WinHttpAddRequestHeaders(handle, headers, headersLength, WINHTTP_ADDREQ_FLAG_ADD))
    return FALSE;
  // The body is copied, since it is still needed after this call returns: curl may send it later,
  // and a 307 or 308 redirect sends it again.
  if (optional && optionalLength) r->body.assign(static_cast<const char*>(optional), optionalLength);
  bool secure = false;
  bool unresolvable = false;
  if (!Allowed(r->url, secure, &unresolvable)) return Fail(ERROR_ACCESS_DENIED);
  if (unresolvable) return Fail(ERROR_WINHTTP_NAME_NOT_RESOLVED);
  DWORD error = 0;
  // On failure the stage stays at Opened, so the request can be sent again.
  if (!SendPhase(*r, error)) {
    r->EndTransfer();
    return Fail(error);
  }
  r->stage = Stage::Sent;
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}

BOOL WinHttpReceiveResponse(HINTERNET handle, LPVOID) {
  const Held<Request> r = Find<Request>(handle, Kind::Request);
  if (!r) return FALSE;
  // `easy` is null after a receive that failed, although the stage is still Sent. A second call is
  // therefore refused here instead of driving a transfer that is gone.
  if (r->stage != Stage::Sent || !r->easy) return Fail(ERROR_WINHTTP_INCORRECT_HANDLE_STATE);
  for (;;) {
    // Each hop gets the full receive time again, in addition to the time SendPhase allows for it.
    if (!Drive(*r, DeadlineAfter(r->timeouts.receiveMs), [p = r.get()] { return p->headersDone; })) {
      r->EndTransfer();
      return Fail(ERROR_WINHTTP_TIMEOUT);
    }
    // Drive came back because the transfer ended before the headers did. An end without a curl
    // error is then still an invalid reply.
    if (!r->headersDone) {
      const DWORD error = r->result == CURLE_OK ? ERROR_WINHTTP_INVALID_SERVER_RESPONSE : ErrorOf(r->result);
      r->EndTransfer();
      return Fail(error);
    }
    if (!r->IsRedirect()) break;
    std::string target;
    bool secure = false, unresolvable = false;
    const bool wasSecure = r->url.rfind("https:", 0) == 0;
    // An https request must not go on over plain http, not even to loopback, where Allowed alone
    // would let it pass.
    if (++r->redirects > kMaxRedirects || !ResolveLocation(r->url, r->location, target) ||
        !Allowed(target, secure, &unresolvable) || (wasSecure && !secure)) {
      r->EndTransfer();
      return Fail(ERROR_WINHTTP_REDIRECT_FAILED);
    }
    if (unresolvable) {
      r->EndTransfer();
      return Fail(ERROR_WINHTTP_NAME_NOT_RESOLVED);
    }
    // The follow-up becomes a GET without body or Content-Type: a POST answered with 302 goes on
    // as GET, while 307 and 308 repeat method and body unchanged.
    if (r->status == 303 || ((r->status == 301 || r->status == 302) && r->method == "POST")) {
      r->method = "GET";
      r->body.clear();
      r->headers.erase(std::remove_if(r->headers.begin(), r->headers.end(),
                                      [](const std::string& h) { return strncasecmp(h.c_str(), "content-type:", 13) == 0; }),
                       r->headers.end());
    }
    r->url = target;
    DWORD error = 0;
    if (!SendPhase(*r, error)) {
      r->EndTransfer();
      return Fail(error);
    }
  }
  r->stage = Stage::Received;
  r->bodyDeadline = DeadlineAfter(r->timeouts.receiveMs);
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}

// The low 16 bits pick the value and the upper bits hold flags, such as the one for a numeric
// result. Only the status code and the content length can be asked for. A buffer that is null or
// too small fails with ERROR_INSUFFICIENT_BUFFER and the needed size in *bufferLength.
BOOL WinHttpQueryHeaders(HINTERNET handle, DWORD infoLevel, LPCWSTR, LPVOID buffer, DWORD* bufferLength, DWORD*) {
  const Held<Request> r = Find<Request>(handle, Kind::Request);
  if (!r) return FALSE;
  if (r->stage != Stage::Received) return Fail(ERROR_WINHTTP_INCORRECT_HANDLE_STATE);
  const DWORD level = infoLevel & 0xFFFF;
  if ((level != WINHTTP_QUERY_STATUS_CODE && level != WINHTTP_QUERY_CONTENT_LENGTH) || !bufferLength)
    return Fail(ERROR_WINHTTP_HEADER_NOT_FOUND);
  std::string value;
  if (level == WINHTTP_QUERY_STATUS_CODE) {
    value = std::to_string(r->status);
  } else {
    if (r->contentLength.empty()) return Fail(ERROR_WINHTTP_HEADER_NOT_FOUND);
    value = r->contentLength;
  }
  if (infoLevel & WINHTTP_QUERY_FLAG_NUMBER) {
    if (!buffer || *bufferLength < sizeof(DWORD)) {
      *bufferLength = sizeof(DWORD);
      return Fail(ERROR_INSUFFICIENT_BUFFER);
    }
    unsigned long long number = 0;
    for (char c : value) {
      // Stops before the product can grow far past 32 bits. The limit 0xFFFFFFFF / 10 is
      // 429496729, so "4294967296" still passes each step here, and the check after the loop
      // refuses it.
      if (c < '0' || c > '9' || number > 0xFFFFFFFFull / 10) return Fail(ERROR_WINHTTP_INVALID_SERVER_RESPONSE);
      number = number * 10 + static_cast<unsigned>(c - '0');
    }
    if (value.empty() || number > 0xFFFFFFFFull) return Fail(ERROR_WINHTTP_INVALID_SERVER_RESPONSE);
    const DWORD n = static_cast<DWORD>(number);
    std::memcpy(buffer, &n, sizeof n);
    *bufferLength = sizeof(DWORD);
  } else {
    std::wstring text;
    for (const unsigned char c : value) text += static_cast<wchar_t>(c);
    // The needed size counts the terminating zero, but the length returned on success does not.
    // With a 4-byte wchar_t, "200" needs 16 bytes and reports 12.
    const DWORD bytes = static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t));
    if (!buffer || *bufferLength < bytes) {
      *bufferLength = bytes;
      return Fail(ERROR_INSUFFICIENT_BUFFER);
    }
    std::memcpy(buffer, text.c_str(), bytes);
    *bufferLength = bytes - sizeof(wchar_t);
  }
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}

namespace {

// Waits for body bytes (into the sink, when one is set); false with the last
// error set when the body broke off.
bool WaitForBody(Request& r) {
  if (r.HasBody()) return true;
  if (r.paused && r.easy) {
    // Cleared before resuming, because curl may hand over the held piece inside curl_easy_pause,
    // and OnBody may then set it again.
    r.paused = false;
    curl_easy_pause(r.easy, CURLPAUSE_CONT);
  }
  if (!Drive(r, r.bodyDeadline, [&r] { return r.HasBody(); })) {
    r.EndTransfer();
    // With the transfer torn down, `finished` makes later calls skip curl and report the same
    // timeout again.
    r.finished = true;
    r.result = CURLE_OPERATION_TIMEDOUT;
  }
  if (r.HasBody()) return true;
  if (r.finished && r.result != CURLE_OK) {
    SetLastError(ErrorOf(r.result));
    return false;
  }
  return true;
}

}  // namespace

// Waits without a sink, so the bytes collect in the buffer and can be counted. 0 with a TRUE
// result means the end of the body.
BOOL WinHttpQueryDataAvailable(HINTERNET handle, DWORD* available) {
  const Held<Request> r = Find<Request>(handle, Kind::Request);
  if (!r) return FALSE;
  if (r->stage != Stage::Received) return Fail(ERROR_WINHTTP_INCORRECT_HANDLE_STATE);
  if (available) *available = 0;
  if (!WaitForBody(*r)) return FALSE;
  if (available) *available = static_cast<DWORD>(std::min<std::size_t>(r->Buffered(), 0x7FFFFFFF));
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}

// Returns what is there, which may be less than asked for; TRUE with 0 bytes is the end of the
// body when toRead is above 0. Unread buffered bytes go first, and the caller's memory is offered
// as a sink only when there are none, so the order of the stream is kept.
BOOL WinHttpReadData(HINTERNET handle, LPVOID buffer, DWORD toRead, DWORD* read) {
  const Held<Request> r = Find<Request>(handle, Kind::Request);
  if (!r) return FALSE;
  if (read) *read = 0;
  if (r->stage != Stage::Received) return Fail(ERROR_WINHTTP_INCORRECT_HANDLE_STATE);
  if (!buffer && toRead) return Fail(ERROR_INVALID_PARAMETER);
  std::size_t direct = 0;
  if (r->Buffered() == 0 && toRead > 0) {
    r->sink = static_cast<char*>(buffer);
    r->sinkRoom = toRead;
    r->sinkFilled = 0;
    const bool ok = WaitForBody(*r);
    direct = r->sinkFilled;
    // Taken back on success and failure alike, since the caller's memory must not be written to
    // after this call returns.
    r->sink = nullptr;
    r->sinkRoom = 0;
    r->sinkFilled = 0;
    if (!ok) return FALSE;
  } else if (!WaitForBody(*r)) {
    return FALSE;
  }
  // Tops up from the buffer. If 4096 bytes are wanted and a single piece of 10000 arrives, 4096
  // went straight to the caller, n is 0 here, and 5904 stay buffered for the next read.
  const std::size_t n = std::min<std::size_t>(toRead - direct, r->Buffered());
  if (n) std::memcpy(static_cast<char*>(buffer) + direct, r->buffer.data() + r->bufferStart, n);
  r->bufferStart += n;
  if (r->bufferStart == r->buffer.size()) {
    r->buffer.clear();
    r->bufferStart = 0;
  }
  if (read) *read = static_cast<DWORD>(direct + n);
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}

// ---- configuration ----

namespace vorlane::net {

bool TrustCertificateFile(const std::string& path, std::string& error) {
  std::string pem;
  const vorlane::win::FileReadResult read = vorlane::win::ReadRegularFile(path, kMaxTrustFileBytes, {}, pem);
  if (!read.Ok()) {
    error = "cannot read " + path + " (" + std::strerror(read.error ? read.error : EINVAL) + ")";
    return false;
  }
  // The file is tried on a throwaway store first, so one without a usable certificate leaves the
  // configuration untouched.
  X509_STORE* probe = X509_STORE_new();
  int added = 0;
  const bool any = probe && AddPemCertificates(probe, pem, added);
  if (probe) X509_STORE_free(probe);
  if (!any) {
    error = path + " holds no PEM certificate";
    return false;
  }
  Configuration& config = Config();
  std::lock_guard<std::mutex> lock(config.mutex);
  config.trustedPem.push_back(pem);
  // The next TLS connection then builds a store that includes the new file. Connections already
  // set up keep the old one.
  DropStoreLocked(config);
  return true;
}

bool MapHostToLoopback(const std::string& name, const std::string& address, int port, std::string& error) {
  if (name.empty() || name.size() > 253 ||
      name.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789.-") != std::string::npos) {
    error = "'" + name + "' is not a host name";
    return false;
  }
  // "localhost" is refused by name: the target has to be a numeric address.
  if (!detail::IsLoopbackHost(address) || address == "localhost") {
    error = "'" + address + "' is not a loopback address (127.x.x.x or ::1)";
    return false;
  }
  if (port <= 0 || port > 65535) {
    error = "port " + std::to_string(port) + " is out of range";
    return false;
  }
  std::string lower;
  for (char c : name) lower += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  std::string target = address;
  // Brackets keep the address apart from the port. Mapping "Shop.Test" to "::1" and 8443 stores
  // "shop.test::[::1]:8443".
  if (target.find(':') != std::string::npos && target.front() != '[') target = "[" + target + "]";
  Configuration& config = Config();
  std::lock_guard<std::mutex> lock(config.mutex);
  const std::string prefix = lower + "::";
  // A name has one entry at most, so mapping it again replaces the old target. The "::" in the
  // prefix keeps "shop.test" from matching "shop.test.example".
  config.hostMaps.erase(std::remove_if(config.hostMaps.begin(), config.hostMaps.end(),
                                       [&](const std::string& m) { return m.rfind(prefix, 0) == 0; }),
                        config.hostMaps.end());
  config.hostMaps.push_back(prefix + target + ":" + std::to_string(port));
  return true;
}

void ResetNetworkConfiguration() {
  Configuration& config = Config();
  std::lock_guard<std::mutex> lock(config.mutex);
  config.trustedPem.clear();
  config.hostMaps.clear();
  // Needed besides clearing the list, because a store already built still holds the trusted
  // certificates.
  DropStoreLocked(config);
}

}  // namespace vorlane::net

// Counts calls that hold a handle through Find. A WinHttpSendRequest that is adding headers counts
// as two for that moment; closing a handle or setting timeouts does not count.
int vorlane::net::RunningCallCount() {
  std::lock_guard<std::mutex> lock(g_handlesMutex);
  return g_runningCalls;
}
