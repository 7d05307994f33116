#include "loopback_server.h"

#include <httplib.h>
#include <openssl/ec.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509v3.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <stdexcept>
#include <thread>

#include "winhttp.h"

namespace vorlane::test {
namespace {

// OpenSSL objects must be freed by their own functions, so unique_ptr needs a deleter for each
// type.
struct KeyDeleter {
  void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
struct CertDeleter {
  void operator()(X509* c) const { X509_free(c); }
};
using KeyPtr = std::unique_ptr<EVP_PKEY, KeyDeleter>;
using CertPtr = std::unique_ptr<X509, CertDeleter>;

KeyPtr NewKey() {
  KeyPtr key(EVP_EC_gen("P-256"));
  if (!key) throw std::runtime_error("EC key generation failed");
  return key;
}

// The null cipher leaves the PEM unencrypted, so ReadKey needs no passphrase. data points into the
// BIO's own memory, hence the copy into a string before BIO_free.
std::string KeyPem(EVP_PKEY* key) {
  BIO* bio = BIO_new(BIO_s_mem());
  PEM_write_bio_PrivateKey(bio, key, nullptr, nullptr, 0, nullptr, nullptr);
  char* data = nullptr;
  const long size = BIO_get_mem_data(bio, &data);
  std::string pem(data, static_cast<std::size_t>(size));
  BIO_free(bio);
  return pem;
}

std::string CertPem(X509* cert) {
  BIO* bio = BIO_new(BIO_s_mem());
  PEM_write_bio_X509(bio, cert);
  char* data = nullptr;
  const long size = BIO_get_mem_data(bio, &data);
  std::string pem(data, static_cast<std::size_t>(size));
  BIO_free(bio);
  return pem;
}

// The BIO reads pem in place, so it is freed before pem can go. Text that does not parse gives an
// empty pointer.
KeyPtr ReadKey(const std::string& pem) {
  BIO* bio = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
  KeyPtr key(PEM_read_bio_PrivateKey(bio, nullptr, nullptr, nullptr));
  BIO_free(bio);
  return key;
}

CertPtr ReadCert(const std::string& pem) {
  BIO* bio = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
  CertPtr cert(PEM_read_bio_X509(bio, nullptr, nullptr, nullptr));
  BIO_free(bio);
  return cert;
}

// The context lets OpenSSL derive values from the certificates, as "hash" does from the subject's
// public key. X509_add_ext stores a copy, so ext is freed here.
void AddExtension(X509* cert, X509* issuer, int nid, const std::string& value) {
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
  X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value.c_str());
  if (!ext) throw std::runtime_error("bad certificate extension " + value);
  X509_add_ext(cert, ext, -1);
  X509_EXTENSION_free(ext);
}

bool IsAddress(const std::string& name) {
  return name.find_first_not_of("0123456789.") == std::string::npos || name.find(':') != std::string::npos;
}

// Signs a certificate for `subject` with the issuer's key (itself when null).
CertPtr MakeCertificate(EVP_PKEY* key, const std::string& subject, X509* issuer, EVP_PKEY* issuerKey, bool ca,
                        const std::vector<std::string>& names, long fromSeconds, long toSeconds) {
  static std::atomic<long> serial{1};
  CertPtr cert(X509_new());
  // The field counts from zero, so 2 means X.509 version 3, which extensions require.
  X509_set_version(cert.get(), 2);
  // The counter is shared by the whole process, so certificates from one issuer get different
  // serials.
  ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), serial++);
  // Both times are offsets in seconds from now; negative values lie in the past, which lets a
  // caller make a certificate that has expired.
  X509_gmtime_adj(X509_getm_notBefore(cert.get()), fromSeconds);
  X509_gmtime_adj(X509_getm_notAfter(cert.get()), toSeconds);
  X509_set_pubkey(cert.get(), key);
  X509_NAME* name = X509_get_subject_name(cert.get());
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(subject.c_str()), -1,
                             -1, 0);
  // Without an issuer the certificate names itself as issuer and is signed with its own key below,
  // which is what makes it a root.
  X509_set_issuer_name(cert.get(), issuer ? X509_get_subject_name(issuer) : name);
  X509* signer = issuer ? issuer : cert.get();
  if (ca) {
    AddExtension(cert.get(), signer, NID_basic_constraints, "critical,CA:TRUE");
    AddExtension(cert.get(), signer, NID_key_usage, "critical,keyCertSign,cRLSign");
  } else {
    AddExtension(cert.get(), signer, NID_basic_constraints, "critical,CA:FALSE");
    std::string alt;
    for (const std::string& n : names) alt += (alt.empty() ? "" : ",") + std::string(IsAddress(n) ? "IP:" : "DNS:") + n;
    if (!alt.empty()) AddExtension(cert.get(), signer, NID_subject_alt_name, alt);
    AddExtension(cert.get(), signer, NID_ext_key_usage, "serverAuth");
  }
  AddExtension(cert.get(), signer, NID_subject_key_identifier, "hash");
  // The signature covers all the fields and extensions, so it has to come last; a change after it
  // would break verification.
  X509_sign(cert.get(), issuerKey ? issuerKey : key, EVP_sha256());
  return cert;
}

// Without a '?' find gives npos and substr keeps the whole target; "/a?b=1" becomes "/a".
std::string PathOnly(const std::string& target) { return target.substr(0, target.find('?')); }

}  // namespace

TestCertificateAuthority::TestCertificateAuthority() {
  KeyPtr key = NewKey();
  // Valid from a day ago, so a small clock difference does no harm, until 30 days ahead.
  CertPtr cert = MakeCertificate(key.get(), "Vorlane Test Authority", nullptr, nullptr, true, {}, -86400, 86400 * 30);
  m_ca = {CertPem(cert.get()), KeyPem(key.get())};
}

TestCertificateAuthority::~TestCertificateAuthority() = default;

TestCertificate TestCertificateAuthority::Issue(const std::vector<std::string>& names, long fromSeconds,
                                                long toSeconds) const {
  KeyPtr caKey = ReadKey(m_ca.keyPem);
  CertPtr caCert = ReadCert(m_ca.certificatePem);
  KeyPtr key = NewKey();
  // The first name also serves as the common name; all the names go into the subject alternative
  // names.
  CertPtr cert = MakeCertificate(key.get(), names.empty() ? "server" : names.front(), caCert.get(), caKey.get(), false,
                                 names, fromSeconds, toSeconds);
  return {CertPem(cert.get()), KeyPem(key.get())};
}

// ---- the server ----

struct LoopbackServer::Impl {
  std::unique_ptr<httplib::Server> server;
  std::thread thread;
  mutable std::mutex mutex;
  // Shared, so that answering does not copy a handler and what it holds.
  std::vector<std::pair<std::string, std::shared_ptr<const TestHandler>>> handlers;
  std::shared_ptr<const TestHandler> fallback;
  std::vector<TestRequest> requests;

  // Returns a shared pointer taken under the lock, so a handler that On replaces meanwhile lives
  // until its call ends. The result is null when no path matches and no fallback is set.
  std::shared_ptr<const TestHandler> Find(const std::string& path) {
    std::lock_guard<std::mutex> lock(mutex);
    for (auto& [p, h] : handlers)
      if (p == path) return h;
    return fallback;
  }

  // Tries the reply's forms in a fixed order: shared body, chunked, false length or trickle, then
  // plain body. An earlier form wins when several are set.
  void Serve(const httplib::Request& in, httplib::Response& out) {
    TestRequest request{in.method, in.target, in.body, in.get_header_value("Content-Type"),
                        in.get_header_value("User-Agent")};
    {
      // The request is recorded before its handler runs, and the lock is released first, so a
      // handler may itself ask the server for its requests without a deadlock.
      std::lock_guard<std::mutex> lock(mutex);
      requests.push_back(request);
    }
    const std::shared_ptr<const TestHandler> handler = Find(PathOnly(in.target));
    TestReply reply;
    if (handler && *handler)
      reply = (*handler)(request);
    else
      reply.status = 404;
    out.status = reply.status;
    if (!reply.location.empty()) out.set_header("Location", reply.location);
    if (reply.sharedBody) {
      // The provider runs after Serve has returned, so the lambda holds its own reference to the
      // body.
      const std::shared_ptr<const std::string> body = reply.sharedBody;
      out.set_content_provider(body->size(), reply.contentType,
                               [body](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                                 return sink.write(body->data() + offset, length);
                               });
      return;
    }
    if (reply.chunked) {
      auto body = std::make_shared<const std::string>(std::move(reply.body));
      out.set_chunked_content_provider(reply.contentType, [body](std::size_t offset, httplib::DataSink& sink) {
        if (offset >= body->size()) {
          sink.done();
          return true;
        }
        // Pieces of at most 16 KiB: a body of 40000 bytes goes out as 16384, 16384 and 7232.
        const std::size_t piece = std::min<std::size_t>(body->size() - offset, 16 * 1024);
        return sink.write(body->data() + offset, piece);
      });
      return;
    }
    if (reply.declaredLength >= 0 || reply.trickleMs > 0) {
      const std::string body = reply.body;
      const int pause = reply.trickleMs;
      const bool lie = reply.declaredLength >= 0;
      // A declared length replaces the real one in the header. With 100 declared and a body of 10
      // bytes, the client gets 10 and then loses the connection.
      const std::size_t length = lie ? static_cast<std::size_t>(reply.declaredLength) : body.size();
      out.set_content_provider(length, reply.contentType,
                               [body, pause, lie](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                                 if (pause > 0) {
                                   // Reached when a false length promises more than the body
                                   // holds; returning false then ends the transfer. With a true
                                   // length the last byte completes it. Sending one byte per pause
                                   // makes 10 bytes at 50 ms take about half a second.
                                   if (offset >= body.size()) return !lie;
                                   std::this_thread::sleep_for(std::chrono::milliseconds(pause));
                                   return sink.write(body.data() + offset, 1);
                                 }
                                 if (offset < body.size()) sink.write(body.data() + offset, body.size() - offset);
                                 return false;  // the connection closes before the declared length
                               });
      return;
    }
    // Moved, not copied: the benchmarks send bodies of many MiB.
    if (!reply.body.empty() || reply.status != 204) {
      // A 204 with an empty body gets neither body nor content type; other statuses get the type
      // even when the body is empty.
      out.body = std::move(reply.body);
      out.set_header("Content-Type", reply.contentType);
    }
  }
};

LoopbackServer::LoopbackServer(const TestCertificate* certificate, int atOnce) : m_impl(std::make_unique<Impl>()) {
  if (certificate) {
    KeyPtr key = ReadKey(certificate->keyPem);
    CertPtr cert = ReadCert(certificate->certificatePem);
    m_impl->server = std::make_unique<httplib::SSLServer>(cert.get(), key.get());
  } else {
    m_impl->server = std::make_unique<httplib::Server>();
  }
  httplib::Server& s = *m_impl->server;
  // One request per connection, so an idle client connection does not hold a worker.
  s.set_keep_alive_max_count(1);
  s.set_read_timeout(5, 0);
  s.set_write_timeout(5, 0);
  // Sets how many requests are served at the same time; zero or less keeps the library's default
  // pool. The server takes ownership of the queue returned here.
  if (atOnce > 0) s.new_task_queue = [atOnce] { return new httplib::ThreadPool(static_cast<std::size_t>(atOnce)); };
  // The lambdas capture the Impl, whose heap address stays the same, and Stop joins the thread
  // before the Impl is freed.
  Impl* impl = m_impl.get();
  const auto serve = [impl](const httplib::Request& in, httplib::Response& out) { impl->Serve(in, out); };
  s.Get(".*", serve);
  s.Post(".*", serve);
  // Binding here, not on the thread, makes the port known when the constructor returns and lets a
  // failure throw to the caller.
  m_port = s.bind_to_any_port("127.0.0.1");
  if (m_port <= 0) throw std::runtime_error("cannot bind a loopback port");
  m_impl->thread = std::thread([impl] { impl->server->listen_after_bind(); });
  // Waits up to about two seconds for the loop to start, because a stop sent before that could
  // miss it. Running tells whether it did.
  for (int i = 0; i < 2000 && !s.is_running(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

LoopbackServer::~LoopbackServer() { Stop(); }

bool LoopbackServer::Running() const { return m_impl->server && m_impl->server->is_running(); }

// A second handler for the same path replaces the first, so a test can change an answer while the
// server runs.
void LoopbackServer::On(const std::string& path, TestHandler handler) {
  std::lock_guard<std::mutex> lock(m_impl->mutex);
  for (auto& [p, h] : m_impl->handlers) {
    if (p == path) {
      h = std::make_shared<const TestHandler>(std::move(handler));
      return;
    }
  }
  m_impl->handlers.emplace_back(path, std::make_shared<const TestHandler>(std::move(handler)));
}

void LoopbackServer::Fallback(TestHandler handler) {
  std::lock_guard<std::mutex> lock(m_impl->mutex);
  m_impl->fallback = std::make_shared<const TestHandler>(std::move(handler));
}

// stop makes listen_after_bind return, which the join waits for. The server object is kept, so a
// second call finds nothing to join and the recorded requests remain readable.
void LoopbackServer::Stop() {
  if (!m_impl->server) return;
  m_impl->server->stop();
  if (m_impl->thread.joinable()) m_impl->thread.join();
}

std::vector<TestRequest> LoopbackServer::Requests() const {
  std::lock_guard<std::mutex> lock(m_impl->mutex);
  return m_impl->requests;
}

int LoopbackServer::RequestCount(const std::string& path) const {
  std::lock_guard<std::mutex> lock(m_impl->mutex);
  int count = 0;
  // The comparison adds 0 or 1. Requests are recorded with their full target, so one sent with a
  // query counts only if path has the same query.
  for (const TestRequest& request : m_impl->requests) count += request.path == path;
  return count;
}

void LoopbackServer::ClearRequests() {
  std::lock_guard<std::mutex> lock(m_impl->mutex);
  m_impl->requests.clear();
}

int ClosedLoopbackPort() {
  // A port the system just gave out and that nothing listens on.
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  // The zeroed address leaves the port at 0, which asks the system to choose; getsockname then
  // reads the choice back. A port still 0 afterwards means that a call failed.
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  int port = 0;
  if (fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) == 0)
    port = ntohs(address.sin_port);
  if (fd >= 0) ::close(fd);
  if (port == 0) throw std::runtime_error("cannot find a free loopback port");
  return port;
}

// ---- the test's network ----

const std::vector<std::string>& TestHostNames() {
  static const std::vector<std::string> names = {"updates.vorlane.invalid", "dl.example.org", "pictures.example.org",
                                                 "mirror.example.org"};
  return names;
}

ScopedTestNetwork::ScopedTestNetwork(const TestCertificateAuthority& authority, const std::vector<std::string>& names,
                                     int port)
    : m_names(names) {
  // mkstemp writes the chosen name over the X's, so the pattern must be a writable array.
  char pattern[] = "/tmp/vorlane-test-ca-XXXXXX";
  const int fd = ::mkstemp(pattern);
  if (fd < 0) throw std::runtime_error("cannot make a temporary file");
  ::close(fd);
  m_caFile = pattern;
  // The temporary stream closes at the end of this statement, so the certificate is on disk before
  // TrustCertificateFile is given its path.
  std::ofstream(m_caFile, std::ios::binary) << authority.CertificatePem();
  vorlane::net::ResetNetworkConfiguration();
  std::string error;
  if (!vorlane::net::TrustCertificateFile(m_caFile, error)) throw std::runtime_error(error);
  MapTo(port);
}

ScopedTestNetwork::~ScopedTestNetwork() {
  vorlane::net::ResetNetworkConfiguration();
  std::remove(m_caFile.c_str());
}

// Maps each name to the same port; the first one refused throws, and the names before it stay
// mapped.
void ScopedTestNetwork::MapTo(int port) {
  std::string error;
  for (const std::string& name : m_names)
    if (!vorlane::net::MapHostToLoopback(name, "127.0.0.1", port, error)) throw std::runtime_error(error);
}

}  // namespace vorlane::test
