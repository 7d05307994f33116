#pragma once
// A timeline panel test whose network is a loopback HTTPS server: the
// authority and its certificate are made once per suite (making keys is
// slow), the server and the name mapping once per test.
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "announcement_receipts.h"
#include "loopback_server.h"
#include "rh_hostapi.h"
#include "timeline_fixture.h"
#include "win_clock.h"

class TimelineNetworkTest : public TimelinePanelTest {
 protected:
  static void SetUpTestSuite() {
    s_authority = new vorlane::test::TestCertificateAuthority;
    s_certificate = new vorlane::test::TestCertificate(s_authority->Issue(vorlane::test::TestHostNames()));
  }
  static void TearDownTestSuite() {
    delete s_certificate;
    delete s_authority;
    s_certificate = nullptr;
    s_authority = nullptr;
  }
  // Starts the server and maps the test host names to it; first in SetUp,
  // before the panel exists and asks anything.
  void StartNetwork() {
    m_server = std::make_unique<vorlane::test::LoopbackServer>(s_certificate);
    m_network = std::make_unique<vorlane::test::ScopedTestNetwork>(*s_authority, vorlane::test::TestHostNames(),
                                                                   m_server->Port());
  }
  // Pumps the panel's messages until `done` holds. Before each pass it
  // blocks while a request's worker still runs: the worker's end, once it
  // has posted its reply, is the event waited on, however slowly the
  // machine runs. The bound only keeps a request that never ends from
  // hanging the run; the passes are counted, not timed.
  template <class Done>
  bool PumpUntil(Done done) {
    for (int pass = 0; pass < kPumpPasses && !done(); ++pass) {
      vorlane::win::WaitForBackgroundWork(kHangGuardMs);
      vorlane::host::Wait(0);
    }
    return done();
  }
  static constexpr int kPumpPasses = 100;
  static constexpr std::int64_t kHangGuardMs = 300000;

  // The read receipts the server was sent: (id, revision).
  std::vector<std::pair<int, int>> Receipts() const { return vorlane::test::AnnouncementReceipts(*m_server); }
  int RequestsFor(const std::string& path) const { return m_server->RequestCount(path); }

  inline static vorlane::test::TestCertificateAuthority* s_authority = nullptr;
  inline static vorlane::test::TestCertificate* s_certificate = nullptr;
  std::unique_ptr<vorlane::test::LoopbackServer> m_server;
  std::unique_ptr<vorlane::test::ScopedTestNetwork> m_network;
};
