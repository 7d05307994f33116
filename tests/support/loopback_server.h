#pragma once
// A loopback HTTPS (or HTTP) server for the network tests, with certificates
// made at test time. Nothing listens beyond 127.0.0.1, and every address the
// tests use is mapped there (vorlane::net::MapHostToLoopback), so no request
// leaves the machine.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace vorlane::test {

// A key and certificate in PEM.
struct TestCertificate {
  std::string certificatePem;
  std::string keyPem;
};

// A certificate authority made for one test run (an EC P-256 key).
class TestCertificateAuthority {
 public:
  TestCertificateAuthority();
  ~TestCertificateAuthority();
  TestCertificateAuthority(const TestCertificateAuthority&) = delete;
  TestCertificateAuthority& operator=(const TestCertificateAuthority&) = delete;

  const std::string& CertificatePem() const { return m_ca.certificatePem; }
  // A server certificate for DNS names and IP addresses, valid from
  // `fromSeconds` to `toSeconds` relative to now.
  TestCertificate Issue(const std::vector<std::string>& names, long fromSeconds = -3600,
                        long toSeconds = 86400) const;

 private:
  TestCertificate m_ca;
};

// A stalled server: a handler that calls Wait() holds its reply until the
// test opens the gate (always before the server goes, whose end waits for
// its handlers). Arrivals() counts the requests that reached it.
class StallGate {
 public:
  // Opens, then waits for the handlers still inside Wait to leave it: a
  // handler woken by Open may not have run yet, and it reads the gate.
  ~StallGate() {
    std::unique_lock<std::mutex> lock(m_mutex);
    m_open = true;
    m_changed.notify_all();
    m_changed.wait(lock, [this] { return m_waiting == 0; });
  }
  void Wait() {
    std::unique_lock<std::mutex> lock(m_mutex);
    ++m_arrivals;
    ++m_waiting;
    m_changed.notify_all();
    m_changed.wait(lock, [this] { return m_open; });
    --m_waiting;
    m_changed.notify_all();
  }
  void Open() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_open = true;
    m_changed.notify_all();
  }
  // Waits until `count` requests have arrived; false when they did not
  // within a minute (a test that never sends them does not hang).
  bool WaitForArrivals(int count) {
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_changed.wait_for(lock, std::chrono::seconds(60), [&] { return m_arrivals >= count; });
  }

 private:
  std::mutex m_mutex;
  std::condition_variable m_changed;
  int m_arrivals = 0;
  int m_waiting = 0;
  bool m_open = false;
};

// What a handler is asked.
struct TestRequest {
  std::string method;
  std::string path;   // with the query, as sent
  std::string body;
  std::string contentType;
  std::string userAgent;
};

// What a handler answers; the fields after `contentType` shape a faulty reply.
struct TestReply {
  TestReply(int status_ = 200, std::string body_ = {}, std::string contentType_ = "application/json",
            std::string location_ = {}, long long declaredLength_ = -1, int trickleMs_ = 0)
      : status(status_), body(std::move(body_)), contentType(std::move(contentType_)), location(std::move(location_)),
        declaredLength(declaredLength_), trickleMs(trickleMs_) {}
  int status;
  std::string body;
  std::string contentType;
  std::string location;       // a Location header
  long long declaredLength;   // >= 0: this Content-Length, then the body, then the connection closes
  int trickleMs;              // > 0: the body one byte at a time with this pause
  // When set, sent instead of `body` straight from this memory, so a large
  // body is not copied for every request.
  std::shared_ptr<const std::string> sharedBody;
  // Sent in chunks, without a Content-Length.
  bool chunked = false;
};

using TestHandler = std::function<TestReply(const TestRequest&)>;

class LoopbackServer {
 public:
  // HTTPS with the certificate, or plain HTTP without one; `atOnce` requests
  // are answered at the same time (0: cpp-httplib's default, at least 8), so
  // a test whose handlers stall many requests at once gives it more.
  explicit LoopbackServer(const TestCertificate* certificate, int atOnce = 0);
  ~LoopbackServer();
  LoopbackServer(const LoopbackServer&) = delete;
  LoopbackServer& operator=(const LoopbackServer&) = delete;

  int Port() const { return m_port; }
  bool Running() const;
  // Answers requests whose path (without the query) equals `path`; the
  // fallback answers the rest (404 without a body by default).
  void On(const std::string& path, TestHandler handler);
  void Fallback(TestHandler handler);
  void Stop();
  // The requests answered so far, in order.
  std::vector<TestRequest> Requests() const;
  // How many of them asked for `path` (with the query, as sent).
  int RequestCount(const std::string& path) const;
  void ClearRequests();

 private:
  struct Impl;
  std::unique_ptr<Impl> m_impl;
  int m_port = 0;
};

// A port on 127.0.0.1 where nothing listens.
int ClosedLoopbackPort();

// The network of one test: trusts the authority (the machine's store), maps
// the names to the server's port (the hosts file), and forgets both when it
// ends.
class ScopedTestNetwork {
 public:
  ScopedTestNetwork(const TestCertificateAuthority& authority, const std::vector<std::string>& names, int port);
  ~ScopedTestNetwork();
  ScopedTestNetwork(const ScopedTestNetwork&) = delete;
  ScopedTestNetwork& operator=(const ScopedTestNetwork&) = delete;
  // Points the names at another port (a stopped server, another server).
  void MapTo(int port);
  // The authority's certificate as a file, for a program's --trust-ca.
  const std::string& CertificateFile() const { return m_caFile; }

 private:
  std::vector<std::string> m_names;
  std::string m_caFile;
};

// The names the tests map to their server: the built-in service address and
// the download and picture hosts the replies name.
const std::vector<std::string>& TestHostNames();

}  // namespace vorlane::test
