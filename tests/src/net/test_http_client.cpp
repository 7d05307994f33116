// The HTTP client against the loopback server: how URLs resolve, what each
// reply and each failure gives, and the caps on what a reply may hold.
#include <cwchar>
#include <string>
#include <vector>

#include "net/HttpClient.h"
#include "net_test_fixture.h"

using vorlane::test::LoopbackServer;
using vorlane::test::TestReply;
using vorlane::test::TestRequest;

namespace {

// Sends real GET and POST calls through the client to loopback servers and compares everything
// each call gives back, collected in a Got. Get and Post wrap HttpGet and HttpPostJson with the
// fixture's settings, and handlers set on m_server decide the reply. The two calls judge replies
// differently: a GET fails on a 404 or an empty body, while a POST succeeds once a whole reply
// within the cap has arrived, whatever its status. Tests that remap the network do so after their
// calls to the usual server.
struct Got {
  bool ok = false;
  int status = 0;
  std::string body;
  std::wstring error;
};

class HttpClientTest : public NetServerTest {
 protected:
  Got Get(const std::wstring& url, int timeoutMs = 2000, size_t maxBytes = kMaxDownloadBytes) {
    Got g;
    // Three bytes to begin with, so a failed call that left the body untouched would show as size
    // 3 instead of 0.
    std::vector<unsigned char> body{1, 2, 3};
    g.ok = HttpGet(m_settings, url.c_str(), timeoutMs, g.status, body, g.error, maxBytes);
    g.body.assign(body.begin(), body.end());
    return g;
  }
  Got Post(const std::wstring& path, const std::string& json) {
    Got g;
    g.ok = HttpPostJson(m_settings, path.c_str(), json, 2000, g.status, g.body, g.error);
    return g;
  }
};

}  // namespace

TEST_F(HttpClientTest, UrlsResolveOnTheServerOrOverHttps) {
  // Answers paths that have no handler of their own and repeats the path, so the body shows what
  // each address resolved to.
  m_server->Fallback([](const TestRequest& r) { return TestReply{200, "at " + r.path}; });
  struct Row {
    const wchar_t* url;
    const char* body;
  } rows[] = {
      {L"HTTP://pictures.example.org/A.png", "at /A.png"},  // plain http off the loopback host goes over https
      {L"  images/a.png ", "at /images/a.png"},
      {L"/api/x?y=1", "at /api/x?y=1"},
      {L"pictures.example.org", "at /pictures.example.org"},  // no scheme: a server path
      {L"", "at /"},
      {L" \t", "at /"},
  };
  for (const Row& row : rows) {
    const Got g = Get(row.url);
    EXPECT_TRUE(g.ok) << g.error.size();
    EXPECT_EQ(g.body, row.body);
  }
  // Without a certificate this server speaks plain http, so the answer "plain" shows that loopback
  // addresses are not moved to https.
  LoopbackServer plain(nullptr);
  plain.On("/x", [](const TestRequest&) { return TestReply{200, "plain"}; });
  EXPECT_EQ(Get(L"http://127.0.0.1:" + std::to_wstring(plain.Port()) + L"/x").body, "plain");
  EXPECT_EQ(Get(L"http://localhost:" + std::to_wstring(plain.Port()) + L"/x").body, "plain");

  // JoinServerUrl and the direct write to server_url below are done under the mutex; the requests
  // above were made without it.
  std::lock_guard<std::mutex> lock(m_settings.Mutex());
  EXPECT_EQ(JoinServerUrl(m_settings, L""), L"https://updates.vorlane.invalid");
  EXPECT_EQ(JoinServerUrl(m_settings, L"api/x"), JoinServerUrl(m_settings, L"/api/x"));
  // Blanks and the trailing slash are removed and http becomes https, so joining with /a gives
  // exactly one slash.
  m_settings.server_url = L" http://updates.vorlane.invalid/ ";
  EXPECT_EQ(JoinServerUrl(m_settings, L"/a"), L"https://updates.vorlane.invalid/a");
}

TEST_F(HttpClientTest, EachReplyAndFailureOfAGet) {
  m_server->On("/204", [](const TestRequest&) { return TestReply{204, ""}; });
  m_server->On("/empty", [](const TestRequest&) { return TestReply{200, ""}; });
  m_server->On("/404", [](const TestRequest&) { return TestReply{404, "<html>gone</html>", "text/html"}; });
  m_server->On("/lie", [](const TestRequest&) {
    TestReply r{200, "short"};
    // Promises 4000 bytes and sends 5, so the connection ends in mid-body. The part that did
    // arrive is dropped.
    r.declaredLength = 4000;
    return r;
  });
  m_server->On("/trickle", [](const TestRequest&) {
    TestReply r{200, std::string(30, 'x')};
    r.trickleMs = 30;
    return r;
  });
  // The target of a redirect from https down to plain http. It exists to show, at the end of the
  // test, that the redirect was not followed.
  LoopbackServer plain(nullptr);
  const std::string plainUrl = "http://127.0.0.1:" + std::to_string(plain.Port()) + "/";
  m_server->On("/down", [&](const TestRequest&) {
    TestReply r{302, ""};
    r.location = plainUrl;
    return r;
  });
  m_server->On("/file", [](const TestRequest&) {
    TestReply r{301, ""};
    r.location = "file:///etc/passwd";
    return r;
  });
  // The length is given because the text holds zero bytes; without it the string would end after
  // the first character.
  m_server->On("/utf16", [](const TestRequest&) { return TestReply{200, std::string("{\0\"\0k\0\"\0}\0", 10)}; });
  // An empty body fails a GET even with a 2xx status, but leaves the error text empty. A 404 keeps
  // its page, 17 bytes here, while a body cut short keeps nothing. A refused redirect gives status
  // 0, and an address turned down by the rule gives a status of its own.
  struct Row {
    const wchar_t* url;
    bool ok;
    int status;
    const wchar_t* error;
    size_t bodyBytes;
  } rows[] = {
      {L"/204", false, 204, L"", 0},
      {L"/empty", false, 200, L"", 0},
      {L"/404", false, 404, L"HTTP error: 404", 17},
      {L"/lie", false, 200, L"WinHTTP read data failed: The connection with the server was terminated abnormally.", 0},
      {L"/trickle", false, 200, L"WinHTTP read data failed: The operation timed out.", 0},
      {L"/down", false, 0, L"WinHTTP receive response failed: The HTTP redirect request failed.", 0},
      {L"/file", false, 0, L"WinHTTP receive response failed: The HTTP redirect request failed.", 0},
      {L"/utf16", true, 200, L"", 10},  // bytes are the caller's to read
      {L"file:///etc/passwd", false, kRefusedAddressStatus, L"Address refused: file:///etc/passwd", 0},
      {L"https://user@updates.vorlane.invalid/x", false, kRefusedAddressStatus,
       L"Address refused: https://user@updates.vorlane.invalid/x", 0},
  };
  for (const Row& row : rows) {
    // Only the trickle runs into the time-out; the others get time for a
    // handshake on a slow (sanitized, loaded) machine.
    const Got g = Get(row.url, std::wcscmp(row.url, L"/trickle") == 0 ? 300 : 5000);
    // Narrowed character by character for the failure text, which works because the rows are plain
    // ASCII.
    const std::string label(row.url, row.url + std::wcslen(row.url));
    EXPECT_EQ(g.ok, row.ok) << label;
    EXPECT_EQ(g.status, row.status) << label;
    EXPECT_EQ(g.error, row.error) << label;
    EXPECT_EQ(g.body.size(), row.bodyBytes) << label;
  }
  EXPECT_TRUE(plain.Requests().empty());
  // The server saw no path with passwd in it, so neither the redirect nor the file address was
  // turned into a request to it.
  for (const TestRequest& r : m_server->Requests()) EXPECT_EQ(r.path.find("passwd"), std::string::npos);
}

TEST_F(HttpClientTest, CertificatesForAnotherNameFailTheSend) {
  // The certificate comes from the fixture's own authority, so the name is what does not match,
  // not the issuer.
  const vorlane::test::TestCertificate other = s_authority->Issue({"other.example.org"});
  LoopbackServer impostor(&other);
  // From here the server's name leads to the impostor's port. The handshake fails before any
  // reply, hence status 0.
  m_network->MapTo(impostor.Port());
  const Got g = Get(L"/api/update/latest");
  EXPECT_FALSE(g.ok);
  EXPECT_EQ(g.status, 0);
  EXPECT_EQ(g.error, L"WinHTTP send request failed: A security error occurred.");
}

TEST_F(HttpClientTest, PostsReturnEveryReplyAndLocalizedFailures) {
  m_server->On("/api/echo", [](const TestRequest& r) {
    return TestReply{500, "{\"got\":\"" + r.contentType + "\",\"body\":" + r.body + "}"};
  });
  const Got g = Post(L"api/echo", "{\"a\":1}");
  // Status 500 is still ok for a POST: the caller gets status and body and judges them itself.
  EXPECT_TRUE(g.ok);
  EXPECT_EQ(g.status, 500);
  EXPECT_EQ(g.body, "{\"got\":\"application/json\",\"body\":{\"a\":1}}");
  EXPECT_EQ(m_server->Requests().back().userAgent, "Tamsorin/Client");

  // One byte over the cap: the call fails and the body is left empty, not cut to the cap.
  m_server->On("/api/big", [](const TestRequest&) { return TestReply{200, std::string(kMaxJsonReplyBytes + 1, ' ')}; });
  const Got big = Post(L"/api/big", "{}");
  EXPECT_FALSE(big.ok);
  EXPECT_EQ(big.error, L"Reply too large.");
  EXPECT_TRUE(big.body.empty());

  m_network->MapTo(vorlane::test::ClosedLoopbackPort());
  const Got down = Post(L"/api/echo", "{}");
  EXPECT_FALSE(down.ok);
  EXPECT_EQ(down.status, 0);
  EXPECT_EQ(down.error, L"Failed to send request: A connection with the server could not be established.");
}

TEST_F(HttpClientTest, AGetLargerThanItsCapKeepsNothing) {
  m_server->On("/pic", [](const TestRequest&) { return TestReply{200, std::string(1000, 'p'), "image/png"}; });
  const Got capped = Get(L"/pic", 2000, 999);
  EXPECT_FALSE(capped.ok);
  EXPECT_EQ(capped.status, 200);
  EXPECT_EQ(capped.error, L"Reply too large.");
  EXPECT_TRUE(capped.body.empty());
  // The cap is inclusive: 1000 bytes pass with a cap of 1000 and fail with 999.
  EXPECT_TRUE(Get(L"/pic", 2000, 1000).ok);

  // A body of several MiB arrives whole up to a cap it meets exactly, and
  // one byte over a cap keeps nothing.
  std::string large((5 << 20) + 3, '\0');
  // The first term repeats every 256 bytes and the second shifts it by one each 65537 bytes, off
  // any power-of-two boundary, so a block that was lost, repeated or misplaced changes the
  // content.
  for (std::size_t i = 0; i < large.size(); ++i) large[i] = static_cast<char>(i * 13 + i / 65537);
  m_server->On("/large", [&](const TestRequest&) { return TestReply{200, large, "application/zip"}; });
  const Got whole = Get(L"/large", 5000, large.size());
  EXPECT_TRUE(whole.ok);
  // Compared inside EXPECT_TRUE so that a failure does not print several MiB.
  EXPECT_TRUE(whole.body == large);
  const Got over = Get(L"/large", 5000, large.size() - 1);
  EXPECT_EQ(over.error, L"Reply too large.");
  EXPECT_TRUE(over.body.empty());
}
