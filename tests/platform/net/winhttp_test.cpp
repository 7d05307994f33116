// WinHTTP over libcurl against a loopback server: URLs split as WinHTTP
// splits them, certificates and host names always checked, the default
// redirect policy, time-outs, and bodies that break off.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <cwchar>
#include <string>
#include <thread>
#include <vector>

#include "loopback_server.h"
#include "win_api.h"
#include "winhttp.h"

using vorlane::test::LoopbackServer;
using vorlane::test::ScopedTestNetwork;
using vorlane::test::TestCertificateAuthority;
using vorlane::test::TestReply;
using vorlane::test::TestRequest;

namespace {

// What one request came to: the call that failed (empty: none), its error,
// the status and the body.
struct Outcome {
  // One of "crack", "send", "receive" or "read", naming the stage at which Fetch gave up.
  std::string failedAt;
  DWORD error = 0;
  // Stays 0 when no response arrived.
  int status = 0;
  // Keeps what was read before a failure, so a body that breaks off may leave a part here.
  std::string body;
  // The largest amount WinHttpQueryDataAvailable reported at once. It stays 0 when `readBytes` is
  // given, as that way never asks.
  DWORD largestAvailable = 0;
  std::wstring contentLength;  // the header as text; empty when it is missing
};

// `readBytes` > 0: the body is read into a buffer of that size without
// asking what is available first.
Outcome Fetch(const std::wstring& url, const wchar_t* verb = L"GET", const std::string& body = std::string(),
              int timeoutMs = 3000, DWORD readBytes = 0) {
  // Runs one request from start to end on handles of its own, so calls share no session or
  // connection. A failed call is recorded in the outcome, not raised as a test failure, which lets
  // tests expect failures.
  Outcome o;
  HINTERNET session = WinHttpOpen(L"Tamsorin/Test", WINHTTP_ACCESS_TYPE_DEFAULT_PROXY, WINHTTP_NO_PROXY_NAME,
                                  WINHTTP_NO_PROXY_BYPASS, 0);
  // The one value is used for resolving, connecting, sending and receiving alike.
  WinHttpSetTimeouts(session, timeoutMs, timeoutMs, timeoutMs, timeoutMs);
  URL_COMPONENTS parts{};
  parts.dwStructSize = sizeof parts;
  // A length of -1 with a null pointer asks WinHttpCrackUrl to point into `url` instead of
  // copying. The scheme text is not asked for; nScheme is filled in anyway.
  parts.dwHostNameLength = parts.dwUrlPathLength = parts.dwExtraInfoLength = static_cast<DWORD>(-1);
  // Nothing but the session exists yet, so it is the only handle to close on this way out.
  if (!WinHttpCrackUrl(url.c_str(), 0, 0, &parts)) {
    o.failedAt = "crack";
    o.error = GetLastError();
    WinHttpCloseHandle(session);
    return o;
  }
  // The pieces are not zero-terminated, since they point into the middle of the URL. Their lengths
  // must be used when copying.
  const std::wstring host(parts.lpszHostName, parts.dwHostNameLength);
  std::wstring path(parts.lpszUrlPath, parts.dwUrlPathLength);
  // The query is split off as extra info, so it has to be joined to the path again or it would not
  // be sent.
  path.append(parts.lpszExtraInfo, parts.dwExtraInfoLength);
  HINTERNET connection = WinHttpConnect(session, host.c_str(), parts.nPort, 0);
  HINTERNET request = WinHttpOpenRequest(connection, verb, path.c_str(), nullptr, WINHTTP_NO_REFERER,
                                         WINHTTP_DEFAULT_ACCEPT_TYPES,
                                         parts.nScheme == INTERNET_SCHEME_HTTPS ? WINHTTP_FLAG_SECURE : 0);
  // WinHttpSendRequest takes a pointer to non-const data, and that data must stay alive until the
  // response has been received. A local copy gives both.
  std::string sent = body;
  // Must be called directly after the failing call, before another call can replace the thread's
  // last error.
  const auto stop = [&](const char* where) {
    o.failedAt = where;
    o.error = GetLastError();
  };
  // The optional length equals the total length, so the whole body goes out with this call and no
  // WinHttpWriteData follows.
  if (!WinHttpSendRequest(request, WINHTTP_NO_ADDITIONAL_HEADERS, 0, sent.empty() ? nullptr : sent.data(),
                          static_cast<DWORD>(sent.size()), static_cast<DWORD>(sent.size()), 0)) {
    stop("send");
  } else if (!WinHttpReceiveResponse(request, nullptr)) {
    stop("receive");
  } else {
    // `size` is the buffer size in bytes on entry. The number flag makes WinHTTP store a DWORD
    // instead of text.
    DWORD status = 0, size = sizeof status;
    WinHttpQueryHeaders(request, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER, WINHTTP_HEADER_NAME_BY_INDEX,
                        &status, &size, WINHTTP_NO_HEADER_INDEX);
    o.status = static_cast<int>(status);
    wchar_t length[32] = {};
    DWORD lengthSize = sizeof length;
    // A missing header is a valid result and leaves contentLength empty, but only when the error
    // says exactly that.
    if (WinHttpQueryHeaders(request, WINHTTP_QUERY_CONTENT_LENGTH, WINHTTP_HEADER_NAME_BY_INDEX, length, &lengthSize,
                            WINHTTP_NO_HEADER_INDEX))
      o.contentLength = length;
    else
      EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_WINHTTP_HEADER_NOT_FOUND));
    // This loop and the next exclude each other: this one runs when a buffer size was given, the
    // other when it is 0.
    for (std::string buffer(readBytes, '\0'); readBytes > 0;) {
      DWORD read = 0;
      if (!WinHttpReadData(request, buffer.data(), readBytes, &read)) {
        stop("read");
        break;
      }
      // A successful read of 0 bytes marks the end of the body. A connection that broke must show
      // up as a failed call instead.
      if (read == 0) break;
      o.body.append(buffer.data(), read);
    }
    for (; readBytes == 0;) {
      DWORD available = 0;
      if (!WinHttpQueryDataAvailable(request, &available)) {
        stop("read");
        break;
      }
      o.largestAvailable = std::max(o.largestAvailable, available);
      // 0 bytes available after a successful call is the end of the body.
      if (available == 0) break;
      std::string chunk(available, '\0');
      DWORD read = 0;
      if (!WinHttpReadData(request, chunk.data(), available, &read)) {
        stop("read");
        break;
      }
      // Appends what was really read, which may be less than was announced.
      o.body.append(chunk.data(), read);
    }
  }
  // Closed from the inside out: the request, then its connection, then the session.
  WinHttpCloseHandle(request);
  WinHttpCloseHandle(connection);
  WinHttpCloseHandle(session);
  return o;
}

// The authority and the good certificate are made once for the suite, while each test gets its own
// server and name mapping. That way handlers, recorded requests and remapped ports do not leak
// from one test into the next.
class WinHttpTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    s_authority = new TestCertificateAuthority;
    s_good = new vorlane::test::TestCertificate(s_authority->Issue({"updates.vorlane.invalid", "localhost", "127.0.0.1"}));
  }
  static void TearDownTestSuite() {
    // The certificate goes before the authority that issued it.
    delete s_good;
    delete s_authority;
  }
  void SetUp() override {
    m_server = std::make_unique<LoopbackServer>(s_good);
    // Makes the test name lead to this test's server port and has its authority trusted, so an
    // https URL without a port reaches the loopback server.
    m_network = std::make_unique<ScopedTestNetwork>(*s_authority, std::vector<std::string>{"updates.vorlane.invalid"},
                                                    m_server->Port());
  }
  // Widens the path byte by byte, which is right for ASCII only.
  std::wstring Url(const std::string& path) const { return L"https://updates.vorlane.invalid" + std::wstring(path.begin(), path.end()); }

  static TestCertificateAuthority* s_authority;
  static vorlane::test::TestCertificate* s_good;
  std::unique_ptr<LoopbackServer> m_server;
  // Declared after the server, so it is destroyed first and the mapping is gone before the server
  // is.
  std::unique_ptr<ScopedTestNetwork> m_network;
};
TestCertificateAuthority* WinHttpTest::s_authority = nullptr;
vorlane::test::TestCertificate* WinHttpTest::s_good = nullptr;

}  // namespace

TEST(WinHttpCrackUrl, SplitsAsWinHttpDoes) {
  // The good rows show that host case is kept, a missing port follows the scheme, brackets and
  // user:pw@ are stripped from the host, and a fragment goes into the extra part. In the bad rows,
  // 99999 is beyond the 16-bit port range, 8a is no number and the last one lacks its closing
  // bracket.
  struct Row {
    const wchar_t* url;
    DWORD error;  // 0: splits
    const wchar_t* host;
    int port;
    const wchar_t* path;
    const wchar_t* extra;
    int scheme;
  } rows[] = {
      {L"https://Example.org/a/b?x=1#f", 0, L"Example.org", 443, L"/a/b", L"?x=1#f", INTERNET_SCHEME_HTTPS},
      {L"HTTP://localhost:8080", 0, L"localhost", 8080, L"", L"", INTERNET_SCHEME_HTTP},
      {L"http://[::1]:81/p", 0, L"::1", 81, L"/p", L"", INTERNET_SCHEME_HTTP},
      {L"https://user:pw@host/x", 0, L"host", 443, L"/x", L"", INTERNET_SCHEME_HTTPS},
      {L"https://host#frag", 0, L"host", 443, L"", L"#frag", INTERNET_SCHEME_HTTPS},
      {L"updates.example.org/x", ERROR_WINHTTP_UNRECOGNIZED_SCHEME, nullptr, 0, nullptr, nullptr, 0},
      {L"ftp://example.org/", ERROR_WINHTTP_UNRECOGNIZED_SCHEME, nullptr, 0, nullptr, nullptr, 0},
      {L"https:///path", ERROR_WINHTTP_INVALID_URL, nullptr, 0, nullptr, nullptr, 0},
      {L"https://host:99999/", ERROR_WINHTTP_INVALID_URL, nullptr, 0, nullptr, nullptr, 0},
      {L"https://host:8a/", ERROR_WINHTTP_INVALID_URL, nullptr, 0, nullptr, nullptr, 0},
      {L"http://[::1/", ERROR_WINHTTP_INVALID_URL, nullptr, 0, nullptr, nullptr, 0},
  };
  for (const Row& row : rows) {
    URL_COMPONENTS c{};
    c.dwStructSize = sizeof c;
    // Here the scheme is asked for as well, unlike in Fetch.
    c.dwSchemeLength = c.dwHostNameLength = c.dwUrlPathLength = c.dwExtraInfoLength = static_cast<DWORD>(-1);
    const BOOL ok = WinHttpCrackUrl(row.url, 0, 0, &c);
    const std::string label(row.url, row.url + std::wcslen(row.url));
    if (row.error) {
      EXPECT_FALSE(ok) << label;
      // Read straight after the failed call's own check, before another system call can change it.
      EXPECT_EQ(GetLastError(), row.error) << label;
      // Rows that expect an error hold null pointers for host, path and extra, so they must not
      // reach the comparisons below.
      continue;
    }
    ASSERT_TRUE(ok) << label;
    EXPECT_EQ(std::wstring(c.lpszHostName, c.dwHostNameLength), row.host) << label;
    EXPECT_EQ(c.nPort, row.port) << label;
    EXPECT_EQ(std::wstring(c.lpszUrlPath, c.dwUrlPathLength), row.path) << label;
    EXPECT_EQ(std::wstring(c.lpszExtraInfo, c.dwExtraInfoLength), row.extra) << label;
    EXPECT_EQ(c.nScheme, row.scheme) << label;
  }
}

TEST_F(WinHttpTest, AMappedNameIsReachedOverCheckedTlsWithTheRequestAsSent) {
  m_server->On("/api/x", [](const TestRequest& r) {
    TestReply reply;
    // Lets one handler answer both verbs and shows that a 500 still counts as a completed request,
    // with its body readable.
    reply.status = r.method == "POST" ? 500 : 200;
    reply.body = r.method + ":" + r.body;
    return reply;
  });
  // The handler is registered without a query, yet it serves this URL. The recorded request below
  // keeps the query.
  Outcome get = Fetch(Url("/api/x?q=1"));
  EXPECT_EQ(get.failedAt, "");
  EXPECT_EQ(get.status, 200);
  // Nothing after the colon: a GET without a body sends none.
  EXPECT_EQ(get.body, "GET:");
  Outcome post = Fetch(Url("/api/x"), L"POST", "{\"a\":1}");
  EXPECT_EQ(post.status, 500);  // statuses are the caller's to judge
  EXPECT_EQ(post.body, "POST:{\"a\":1}");
  const std::vector<TestRequest> seen = m_server->Requests();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].path, "/api/x?q=1");
  EXPECT_EQ(seen[0].userAgent, "Tamsorin/Test");
}

TEST_F(WinHttpTest, CertificatesThatDoNotProveTheNameAreRefused) {
  // The fixture's network was set up with s_authority alone, so certificates from this second
  // authority have no trusted root.
  TestCertificateAuthority stranger;
  const vorlane::test::TestCertificate otherName = s_authority->Issue({"other.example.org"});
  // Both offsets are negative, so the validity ended before the test began. Name and issuer are
  // right, which leaves expiry as the only reason for refusal.
  const vorlane::test::TestCertificate expired = s_authority->Issue({"updates.vorlane.invalid"}, -7200, -3600);
  // The name and dates are in order here; only the issuer is unknown.
  const vorlane::test::TestCertificate untrusted = stranger.Issue({"updates.vorlane.invalid"});
  for (const vorlane::test::TestCertificate* cert : {&otherName, &expired, &untrusted}) {
    LoopbackServer server(cert);
    // The name now leads to the server with the bad certificate instead of the fixture's.
    m_network->MapTo(server.Port());
    const Outcome o = Fetch(Url("/"));
    // The TLS handshake is part of sending, so a bad certificate must fail there, before a status
    // can be seen.
    EXPECT_EQ(o.failedAt, "send");
    EXPECT_EQ(o.error, static_cast<DWORD>(ERROR_WINHTTP_SECURE_FAILURE));
    // No request may have reached the server: the refusal comes before the path or headers are
    // sent.
    EXPECT_TRUE(server.Requests().empty());
  }
}

TEST_F(WinHttpTest, PlainHttpGoesOnlyToTheLoopbackHost) {
  // Without a certificate the server speaks plain HTTP.
  LoopbackServer plain(nullptr);
  plain.On("/p", [](const TestRequest&) { return TestReply{200, "plain"}; });
  const std::wstring port = std::to_wstring(plain.Port());
  EXPECT_EQ(Fetch(L"http://127.0.0.1:" + port + L"/p").body, "plain");
  // The name now leads to a working plain server, so the refusal below cannot be blamed on an
  // unreachable port.
  m_network->MapTo(plain.Port());
  const Outcome mapped = Fetch(L"http://updates.vorlane.invalid/p");
  EXPECT_EQ(mapped.failedAt, "send");
  EXPECT_EQ(mapped.error, static_cast<DWORD>(ERROR_ACCESS_DENIED));
  // Only the request to the literal loopback address was recorded; the mapped one never arrived.
  EXPECT_TRUE(plain.Requests().size() == 1u);
}

// Names under the reserved .invalid domain that no test maps fail as unknown
// names without a lookup; a mapped one (the fixture maps the service's) still
// reaches its server.
TEST_F(WinHttpTest, UnmappedInvalidNamesFailAsUnresolvedWithoutALookup) {
  // A name below the domain, one in mixed case with a trailing dot, and the bare domain itself
  // must all be recognized.
  for (const wchar_t* url : {L"https://nothing.example.invalid/x", L"https://Other.INVALID./x", L"https://invalid/x"}) {
    SCOPED_TRACE(std::string(url, url + wcslen(url)));
    const Outcome o = Fetch(url);
    EXPECT_EQ(o.failedAt, "send");
    EXPECT_EQ(o.error, static_cast<DWORD>(ERROR_WINHTTP_NAME_NOT_RESOLVED));
  }
  m_server->On("/mapped", [](const TestRequest&) { return TestReply{200, "mapped"}; });
  EXPECT_EQ(Fetch(Url("/mapped")).body, "mapped");
}

TEST_F(WinHttpTest, RedirectsFollowTheDefaultPolicy) {
  // Has no handlers, as it exists only to show that no redirect ever reaches it.
  LoopbackServer plain(nullptr);
  const std::string plainUrl = "http://127.0.0.1:" + std::to_string(plain.Port()) + "/landed";
  // Echoes the method and body that arrive after the redirect, which is how the rows tell a
  // changed request from a repeated one.
  m_server->On("/landed", [](const TestRequest& r) { return TestReply{200, "landed " + r.method + " " + r.body}; });
  // Answers the paths without a handler of their own. A path it does not know gets 404, so a
  // typing error in the table would show in the body.
  m_server->Fallback([&](const TestRequest& r) {
    TestReply reply;
    reply.status = 302;
    const std::string path = r.path;
    // Steps down from https to http, which the default policy does not follow.
    if (path == "/to-http") reply.location = plainUrl;
    else if (path == "/to-file") reply.location = "file:///etc/passwd";
    else if (path == "/see-other") { reply.status = 303; reply.location = "/landed"; }
    else if (path == "/keep") { reply.status = 307; reply.location = "/landed"; }
    else if (path.rfind("/hop/", 0) == 0) {
      // "/hop/" is five characters long, so the number starts at index 5. /hop/4 leads to 3, 2, 1,
      // 0 and then /landed, which makes five redirects; /hop/5 needs a sixth.
      const int left = std::stoi(path.substr(5));
      reply.location = left > 0 ? "/hop/" + std::to_string(left - 1) : "/landed";
    } else reply.status = 404;
    return reply;
  });
  // Status 303 turns the POST into a GET without a body, so "landed GET " ends in a space. Status
  // 307 repeats the method and the body.
  struct Row {
    const char* path;
    const wchar_t* verb;
    std::string failedAt;
    std::string body;
  } rows[] = {
      {"/hop/4", L"GET", "", "landed GET "},  // five redirects: the most followed
      {"/hop/5", L"GET", "receive", ""},
      {"/hop/29", L"GET", "receive", ""},
      {"/to-http", L"GET", "receive", ""},
      {"/to-file", L"GET", "receive", ""},
      {"/see-other", L"POST", "", "landed GET "},
      {"/keep", L"POST", "", "landed POST {}"},
  };
  for (const Row& row : rows) {
    // The verb is a wide pointer; comparing it with a std::wstring compares the text and not the
    // addresses.
    const Outcome o = Fetch(Url(row.path), row.verb, row.verb == std::wstring(L"POST") ? "{}" : "");
    EXPECT_EQ(o.failedAt, row.failedAt) << row.path;
    EXPECT_EQ(o.body, row.body) << row.path;
    if (!row.failedAt.empty()) {
      // Too many hops, a step down to http and a file URL all end in the same error.
      EXPECT_EQ(o.error, static_cast<DWORD>(ERROR_WINHTTP_REDIRECT_FAILED)) << row.path;
    }
  }
  EXPECT_TRUE(plain.Requests().empty());
}

TEST_F(WinHttpTest, ContentLengthIsTheFinalRepliesOwnAndMissingWhenChunked) {
  m_server->On("/sized", [](const TestRequest&) { return TestReply{200, "hello"}; });
  // The redirect has a body of 40 bytes itself. A length of 40 in the outcome would mean that the
  // header came from this reply and not from the final one.
  m_server->On("/moved", [](const TestRequest&) { return TestReply{302, std::string(40, 'r'), "text/html", "/sized"}; });
  m_server->On("/chunked", [](const TestRequest&) {
    TestReply reply{200, std::string(100000, 'c')};
    // A chunked reply carries no Content-Length, so the outcome's text must be empty while all
    // 100000 bytes still arrive.
    reply.chunked = true;
    return reply;
  });
  const struct {
    const char* path;
    const wchar_t* length;
    std::size_t bodyBytes;
  } rows[] = {{"/sized", L"5", 5}, {"/moved", L"5", 5}, {"/chunked", L"", 100000}};
  for (const auto& row : rows) {
    const Outcome o = Fetch(Url(row.path));
    EXPECT_EQ(o.failedAt, "") << row.path;
    EXPECT_EQ(o.contentLength, row.length) << row.path;
    EXPECT_EQ(o.body.size(), row.bodyBytes) << row.path;
  }
}

TEST_F(WinHttpTest, BodiesThatBreakOffOrTrickleFailAndLargeOnesStreamInBoundedMemory) {
  // 3 MiB, far more than one read delivers.
  std::string large(3 << 20, '\0');
  // i * 7 alone repeats every 256 bytes, so blocks swapped at such distances would look alike. The
  // second term shifts the pattern by one every 4099 bytes and makes lost or reordered blocks
  // visible.
  for (std::size_t i = 0; i < large.size(); ++i) large[i] = static_cast<char>(i * 7 + i / 4099);
  m_server->On("/large", [&](const TestRequest&) { return TestReply{200, large}; });
  m_server->On("/lie", [](const TestRequest&) {
    TestReply r{200, "short"};
    // Announces 1000 bytes but has only the 5 of "short", so the connection ends before the
    // promised length.
    r.declaredLength = 1000;
    return r;
  });
  m_server->On("/trickle", [](const TestRequest&) {
    TestReply r{200, std::string(40, 't')};
    r.trickleMs = 25;
    return r;
  });
  const Outcome big = Fetch(Url("/large"));
  EXPECT_EQ(big.failedAt, "");
  EXPECT_EQ(big.body.size(), large.size());
  // Compared inside EXPECT_TRUE so that a mismatch does not print megabytes of data.
  EXPECT_TRUE(big.body == large);
  // What is available at one time must stay near the stream buffer's size, with 64 KiB of leeway.
  // A transfer that collected the whole body first would exceed it.
  EXPECT_LE(big.largestAvailable, vorlane::net::kStreamBufferBytes + 64 * 1024);
  // Reads that take the body straight, in pieces smaller or larger than the
  // transfer's own, lose and reorder nothing.
  for (DWORD readBytes : {1000u, 700000u}) {
    // The default verb, body and time-out are spelled out only to reach the last parameter.
    const Outcome direct = Fetch(Url("/large"), L"GET", "", 3000, readBytes);
    EXPECT_EQ(direct.failedAt, "") << readBytes;
    EXPECT_TRUE(direct.body == large) << readBytes;
  }

  for (DWORD readBytes : {0u, 4096u}) {
    // 0 goes through WinHttpQueryDataAvailable and 4096 reads directly; both ways must report the
    // short body as an error and not as a normal end.
    const Outcome lie = Fetch(Url("/lie"), L"GET", "", 3000, readBytes);
    EXPECT_EQ(lie.failedAt, "read") << readBytes;
    EXPECT_EQ(lie.error, static_cast<DWORD>(ERROR_WINHTTP_CONNECTION_ERROR)) << readBytes;
  }

  const auto start = std::chrono::steady_clock::now();
  // Only the time-out is shortened, to 250 ms. The bytes keep coming, so the test wants the read
  // to fail although the connection is never silent for long.
  const Outcome slow = Fetch(Url("/trickle"), L"GET", "", 250);
  EXPECT_EQ(slow.failedAt, "read");
  EXPECT_EQ(slow.error, static_cast<DWORD>(ERROR_WINHTTP_TIMEOUT));
  // The clock covers the whole of Fetch, including connecting and the handshake, hence a limit
  // well above 250 ms.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(900));
}

TEST_F(WinHttpTest, AStoppedServerCannotBeReachedAndTheSystemNamesTheError) {
  // Nothing listens on this port, so connecting fails at once and the wait for the time-out is
  // avoided.
  m_network->MapTo(vorlane::test::ClosedLoopbackPort());
  const Outcome o = Fetch(Url("/"));
  EXPECT_EQ(o.failedAt, "send");
  EXPECT_EQ(o.error, static_cast<DWORD>(ERROR_WINHTTP_CANNOT_CONNECT));
  LPWSTR text = nullptr;
  // With the allocate flag the system makes the buffer and stores its address in `text`, which
  // explains the cast of a pointer to a pointer. The caller must release it with LocalFree.
  ASSERT_GT(FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_ALLOCATE_BUFFER, nullptr, o.error, 0,
                           reinterpret_cast<LPWSTR>(&text), 0, nullptr),
            0u);
  EXPECT_EQ(std::wstring(text), L"A connection with the server could not be established.\r\n");
  LocalFree(text);
}

TEST(WinHttpConfiguration, OnlyLoopbackTargetsAndRealCertificates) {
  std::string error;
  // An address outside loopback is refused as a target. The next two calls fail on a space in the
  // host name and on port 0.
  EXPECT_FALSE(vorlane::net::MapHostToLoopback("updates.vorlane.invalid", "10.0.0.1", 443, error));
  EXPECT_FALSE(vorlane::net::MapHostToLoopback("bad name", "127.0.0.1", 443, error));
  EXPECT_FALSE(vorlane::net::MapHostToLoopback("ok.example", "127.0.0.1", 0, error));
  EXPECT_TRUE(vorlane::net::MapHostToLoopback("ok.example", "127.0.0.2", 8443, error));
  EXPECT_FALSE(vorlane::net::TrustCertificateFile("/no/such/file.pem", error));
  const std::string notPem = ::testing::TempDir() + "vorlane-not-a-certificate.pem";
  { std::ofstream(notPem) << "-----BEGIN NOTHING-----\n"; }
  // The stream was closed at the end of the block above, so its text is in the file by now. The
  // file opens but holds no certificate, a different failure from the missing file before it.
  EXPECT_FALSE(vorlane::net::TrustCertificateFile(notPem, error));
  EXPECT_NE(error.find("no PEM certificate"), std::string::npos);
  // The accepted mapping of ok.example is not tied to a fixture, so it is removed here to keep it
  // from later tests.
  vorlane::net::ResetNetworkConfiguration();
}

// As WinHTTP does, closing a request on another thread cancels the call that
// waits on it; the closed handle's value names no handle afterwards, not even
// one opened later.
TEST_F(WinHttpTest, ClosingARequestOnAnotherThreadCancelsTheCallWaitingOnIt) {
  vorlane::test::StallGate gate;
  m_server->On("/stall", [&gate](const TestRequest&) {
    // Holds the reply back until the gate opens, which keeps the client waiting in
    // WinHttpReceiveResponse.
    gate.Wait();
    return TestReply{200, "late"};
  });
  HINTERNET session = WinHttpOpen(L"Tamsorin/Test", WINHTTP_ACCESS_TYPE_DEFAULT_PROXY, WINHTTP_NO_PROXY_NAME,
                                  WINHTTP_NO_PROXY_BYPASS, 0);
  HINTERNET connection = WinHttpConnect(session, L"updates.vorlane.invalid", INTERNET_DEFAULT_HTTPS_PORT, 0);
  HINTERNET request = WinHttpOpenRequest(connection, L"GET", L"/stall", nullptr, WINHTTP_NO_REFERER,
                                         WINHTTP_DEFAULT_ACCEPT_TYPES, WINHTTP_FLAG_SECURE);
  ASSERT_NE(request, nullptr);
  // Sending succeeds although the server stalls, because the reply is not awaited until
  // WinHttpReceiveResponse.
  ASSERT_TRUE(WinHttpSendRequest(request, WINHTTP_NO_ADDITIONAL_HEADERS, 0, nullptr, 0, 0, 0));
  std::thread closer([&] {
    // First the request must have reached the server, then a call must be running on the client.
    // Closing earlier could hit the handle before the wait began, and the call would then fail for
    // an invalid handle, not as cancelled.
    ASSERT_TRUE(gate.WaitForArrivals(1));
    while (vorlane::net::RunningCallCount() == 0) std::this_thread::yield();
    EXPECT_TRUE(WinHttpCloseHandle(request));
  });
  EXPECT_FALSE(WinHttpReceiveResponse(request, nullptr));
  // The last error belongs to each thread, so it is read here, on the thread whose call was
  // cancelled.
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_WINHTTP_OPERATION_CANCELLED));
  closer.join();
  EXPECT_EQ(vorlane::net::RunningCallCount(), 0);
  // The other thread has already closed this handle, so a second close must fail and not touch
  // anything else.
  EXPECT_FALSE(WinHttpCloseHandle(request));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  // Opened after the close on purpose: if handle values were reused, the old one could now name
  // this request, and the call below would act on it.
  HINTERNET next = WinHttpOpenRequest(connection, L"GET", L"/stall", nullptr, WINHTTP_NO_REFERER,
                                      WINHTTP_DEFAULT_ACCEPT_TYPES, WINHTTP_FLAG_SECURE);
  EXPECT_NE(next, request);
  EXPECT_FALSE(WinHttpReceiveResponse(request, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  // Lets the server's handler return. This must happen before the test ends, since the handler
  // holds a reference to the local gate.
  gate.Open();
  WinHttpCloseHandle(next);
  WinHttpCloseHandle(connection);
  WinHttpCloseHandle(session);
}
