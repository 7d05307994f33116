// The AI curve assistant on the speed-curve page, driven through vorlane-host
// as a user drives it: a description typed and Generate pressed, the stand-in
// worker's three proposals as cards, a card chosen, Send changes, the
// thinking line read from the chat, the AI button's menu (the own endpoint
// and the relay server's connection test against a loopback server), a
// missing worker and a panel closed while a request runs.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host_test_util.h"
#include "loopback_server.h"

namespace vorlane::host::test {
namespace {

constexpr int kAiToggle = 46000;
constexpr int kAiPrompt = 46005;
constexpr int kAiGenerate = 46006;
constexpr int kAiChat = 46007;

// A box keyed at 0 s and 4 s, its clip open on the speed-curve page, the
// page tall enough for the AI panel, and the panel open.
std::vector<std::string> OpenAiPanel() {
  return {"Box 0,0,0 1,1,1", "K", "TMN_Seek 4", "SelAll Move 0,0,0 10,0,0", "K", "Vorlane", "Wait 300", "QX1",
          "OpenPanel " + kInspectorTabId, "PanelSize " + kInspectorTabId + " 520 900", "TMN_Seek 2", "Wait 100",
          "Click " + kInspectorTabId + " " + std::to_string(kAiToggle)};
}

std::string Chat() { return "PanelText " + kInspectorTabId + " " + std::to_string(kAiChat); }

// The one PanelText line of the chat after `after` in the output.
std::string ChatLine(const std::string& out, size_t after = 0) {
  const std::string head = "PanelText " + std::to_string(kAiChat) + ": ";
  const size_t at = out.find(head, after);
  if (at == std::string::npos) return std::string();
  const size_t end = out.find('\n', at);
  return out.substr(at + head.size(), end == std::string::npos ? std::string::npos : end - at - head.size());
}

class AiAssistantHost : public ::testing::Test {
 protected:
  AiAssistantHost() : m_certificate(m_authority.Issue(vorlane::test::TestHostNames())), m_server(&m_certificate) {
    WriteFileBytes(m_caFile, m_authority.CertificatePem());
  }
  HostRun Run(std::vector<std::string> macros, const std::vector<std::string>& extra = {}) {
    std::vector<std::string> all = OpenAiPanel();
    all.insert(all.end(), macros.begin(), macros.end());
    std::string script;
    for (const std::string& m : all) script += m + "\n";
    WriteFileBytes(m_dir.File("ai.macro"), script);
    std::vector<std::string> args = {"--trust-ca", m_caFile, "--host-map",
                                     "updates.vorlane.invalid=127.0.0.1:" + std::to_string(m_server.Port())};
    args.insert(args.end(), extra.begin(), extra.end());
    args.push_back("--script");
    args.push_back(m_dir.File("ai.macro"));
    return RunHostProgram(args);
  }
  std::string Panel(const std::string& rest) const { return kInspectorTabId + " " + rest; }

  TempDir m_dir;
  ScopedEnv m_config{"XDG_CONFIG_HOME", m_dir.Path()};
  std::string m_caFile = m_dir.File("ca.pem");
  vorlane::test::TestCertificateAuthority m_authority;
  vorlane::test::TestCertificate m_certificate;
  vorlane::test::LoopbackServer m_server;
};

}  // namespace

TEST_F(AiAssistantHost, TheOwnEndpointIsStoredAsProtectedBlobsAndSelected) {
  const HostRun run = Run({"Answer 1001", "Answer \"text:https://llm.example.org/v1\"", "Answer OK",
                           "Answer text:curve-model", "Answer OK", "Answer text:sk-live-4242", "Answer OK",
                           "Click " + Panel("right:" + std::to_string(kAiToggle)), Chat()});
  ASSERT_EQ(0, run.exitCode) << run.out << run.err;
  EXPECT_TRUE(Has(run.out, "-> Custom API (entered locally)")) << run.out;
  EXPECT_EQ("\"Saved.\\r\\nSwitched to the local custom API.\\r\\n\"", ChatLine(run.out)) << run.out;
  EXPECT_FALSE(Has(run.out, "sk-live")) << run.out;
  // Only protected blobs reach the settings file, and the mode is the own endpoint.
  const std::string ini = ReadFileBytes(m_dir.File("Tamsorin/network_settings.ini"));
  ASSERT_FALSE(ini.empty());
  EXPECT_FALSE(Has(ini, "sk-live")) << ini;
  EXPECT_FALSE(Has(ini, "llm.example.org")) << ini;
  EXPECT_TRUE(Has(ini, "use_server_proxy=0")) << ini;
}

TEST_F(AiAssistantHost, TheServerTestPingsTheRelayAndShowsTheNoticeAndTheBox) {
  m_server.On("/api/ai/ping", [](const vorlane::test::TestRequest&) {
    return vorlane::test::TestReply{200, R"({"ok":true,"message":"relay ready"})"};
  });
  const HostRun run = Run({"Answer 1002", "Click " + Panel("right:" + std::to_string(kAiToggle)), Chat()});
  ASSERT_EQ(0, run.exitCode) << run.out << run.err;
  EXPECT_TRUE(Has(run.out, "Message box \"AI\": Server connection OK (HTTP 200): relay ready -> OK")) << run.out;
  EXPECT_EQ("\"Server connection OK (HTTP 200): relay ready\\r\\n\"", ChatLine(run.out)) << run.out;
  std::vector<vorlane::test::TestRequest> pings;
  for (const vorlane::test::TestRequest& r : m_server.Requests())
    if (r.path == "/api/ai/ping") pings.push_back(r);
  ASSERT_EQ(1u, pings.size());
  EXPECT_EQ("POST", pings[0].method);
  EXPECT_TRUE(Has(pings[0].body, "\"device_id\":\"")) << pings[0].body;
}

TEST_F(AiAssistantHost, AFailedServerTestStillSelectsTheServer) {
  m_server.On("/api/ai/ping", [](const vorlane::test::TestRequest&) {
    return vorlane::test::TestReply{503, R"({"ok":false})"};
  });
  // First the own endpoint, then the failing test: the mode goes back to the server.
  const HostRun run = Run({"Answer 1001", "Answer text:https://llm.example.org", "Answer OK", "Answer text:m",
                           "Answer OK", "Answer text:k", "Answer OK", "Click " + Panel("right:" + std::to_string(kAiToggle)),
                           "Answer 1002", "Click " + Panel("right:" + std::to_string(kAiToggle)), Chat()});
  ASSERT_EQ(0, run.exitCode) << run.out << run.err;
  EXPECT_TRUE(Has(run.out, "Message box \"AI\": Server connection failed (HTTP 503)")) << run.out;
  EXPECT_TRUE(Has(ChatLine(run.out), "Server connection failed (HTTP 503)")) << run.out;
  EXPECT_TRUE(Has(ReadFileBytes(m_dir.File("Tamsorin/network_settings.ini")), "use_server_proxy=1"));
}

}  // namespace vorlane::host::test
