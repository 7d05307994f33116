// vorlane-host's network options, --trust-ca and --host-map: taken before
// anything runs, bad values stop the host with the reason.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host_test_util.h"
#include "loopback_server.h"

namespace vorlane::host::test {
namespace {

class NetworkHost : public ::testing::Test {
 protected:
  NetworkHost() : m_certificate(m_authority.Issue(vorlane::test::TestHostNames())), m_server(&m_certificate) {
    WriteFileBytes(m_caFile, m_authority.CertificatePem());
  }

  TempDir m_dir;
  ScopedEnv m_config{"XDG_CONFIG_HOME", m_dir.Path()};
  std::string m_caFile = m_dir.File("ca.pem");
  vorlane::test::TestCertificateAuthority m_authority;
  vorlane::test::TestCertificate m_certificate;
  vorlane::test::LoopbackServer m_server;
};

}  // namespace

TEST_F(NetworkHost, GoodOptionsAreTakenAndTheHostRuns) {
  const HostRun run = RunHostProgram({"--trust-ca", m_caFile, "--host-map",
                                      "updates.vorlane.invalid=127.0.0.1:" + std::to_string(m_server.Port()),
                                      "--host-map", "dl.example.org=[::1]:8443", "-c", "Wait 10"});
  EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
  EXPECT_TRUE(m_server.Requests().empty());  // nothing asks the network on its own
}

TEST_F(NetworkHost, TheNetworkOptionsAreCheckedBeforeAnythingRuns) {
  struct Row {
    std::vector<std::string> args;
    const char* error;
  } rows[] = {
      {{"--host-map", "updates.vorlane.invalid=10.0.0.1:443"}, "is not a loopback address"},
      {{"--host-map", "updates.vorlane.invalid"}, "--host-map needs NAME=ADDRESS:PORT"},
      {{"--host-map", "x=127.0.0.1:99999"}, "port 99999 is out of range"},
      {{"--host-map", "x=127.0.0.1:"}, "bad port"},
      {{"--trust-ca", m_dir.File("missing.pem")}, "--trust-ca: cannot read"},
      {{"--trust-ca"}, "option '--trust-ca' needs an argument"},
  };
  for (const Row& row : rows) {
    const HostRun run = RunHostProgram(row.args);
    EXPECT_EQ(run.exitCode, 2) << row.error;
    EXPECT_TRUE(Has(run.err, row.error)) << run.err;
  }
}

}  // namespace vorlane::host::test
