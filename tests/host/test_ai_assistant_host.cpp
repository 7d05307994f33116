// The AI curve assistant on the speed-curve page, driven through vorlane-host
// as a user drives it: a description typed and Generate pressed, the stand-in
// worker's three proposals as cards, a card chosen, Send changes, the
// thinking line read from the chat, the AI button's menu (the own endpoint
// and the relay server's connection test against a loopback server), a
// missing worker and a panel closed while a request runs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <sys/stat.h>
#include <string>
#include <vector>

#include "host_test_util.h"
#include "loopback_server.h"
#include "speedcurve/AiExchange.h"
#include "win_gdiplus.h"

namespace vorlane::host::test {
namespace {

constexpr int kAiToggle = 46000;
constexpr int kAiPrompt = 46005;
constexpr int kAiGenerate = 46006;
constexpr int kAiChat = 46007;
constexpr int kAiSendChanges = 46009;
constexpr int kAiCard2 = 46003;

// A box keyed at 0 s and 4 s, its clip open on the speed-curve page, the
// page tall enough for the AI panel, and the panel open.
std::vector<std::string> OpenAiPanel() {
  // The Tools panel hosts the same pages: the one opened last shows them.
  return {kOpenToolsPanel, "Wait 10", kOpenInspectorPanel, "Box 0,0,0 1,1,1", "K", "TMN_Seek 4", "SelAll Move 0,0,0 10,0,0", "K", "Vorlane", "Wait 300", "QX1",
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

double BoxMinX(const std::string& listRest) {
  const size_t at = listRest.find("bbox=(");
  return at == std::string::npos ? -1.0 : std::stod(listRest.substr(at + 6));
}

// The variant cards in a snapshot of the page: the chosen card is framed in
// green (0,160,90), its thumbnail drawn green, the others' thumbnails blue.
struct CardPicture {
  explicit CardPicture(const std::string& png) : image(Wide(png).c_str()) {}
  bool Near(int x, int y, int r, int g, int b) {
    Gdiplus::Color c;
    image.GetPixel(x, y, &c);
    return std::abs(c.GetR() - r) < 40 && std::abs(c.GetG() - g) < 40 && std::abs(c.GetB() - b) < 40;
  }
  // The frame of the chosen card; false without one.
  bool ChosenFrame(int& left, int& top, int& right, int& bottom) {
    left = top = 1 << 20;
    right = bottom = -1;
    for (int y = 0; y < static_cast<int>(image.GetHeight()); ++y)
      for (int x = 0; x < static_cast<int>(image.GetWidth()); ++x) {
        Gdiplus::Color c;
        image.GetPixel(x, y, &c);
        if (c.GetR() == 0 && c.GetG() == 160 && c.GetB() == 90) {
          left = std::min(left, x), top = std::min(top, y), right = std::max(right, x), bottom = std::max(bottom, y);
        }
      }
    return right > left + 20 && bottom > top + 20;
  }
  int CountNear(int left, int top, int right, int bottom, int r, int g, int b) {
    int n = 0;
    for (int y = top; y <= bottom; ++y)
      for (int x = left; x <= right; ++x) n += Near(x, y, r, g, b) ? 1 : 0;
    return n;
  }
  Gdiplus::Bitmap image;
};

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
  // The prompt field clicked and the text typed into it, as a person would.
  std::vector<std::string> TypePrompt(const std::string& text) const {
    return {"Click " + Panel(std::to_string(kAiPrompt)), "Type " + Panel("\"" + text + "\"")};
  }
  std::vector<std::string> Press(int id, int waitMs) const {
    return {"Click " + Panel(std::to_string(id)), "Wait " + std::to_string(waitMs)};
  }
  // A press that starts the worker, then the wait for its answer: the host
  // waits on the running request and ends with the pass that delivers the
  // answer, so the bound is only there for a worker that never answers,
  // however slowly the machine runs.
  std::vector<std::string> Request(int id) const {
    return {"Click " + Panel(std::to_string(id)), "WaitForWork " + std::to_string(kRequestWaitMs)};
  }
  static constexpr int kRequestWaitMs = 120000;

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

// The relay's message is outside text too: the box and the chat show it cut.
TEST_F(AiAssistantHost, ALongServerMessageIsCutInTheBoxAndTheChat) {
  std::string message;
  while (message.size() < 500000) message += "relay ready ";
  message.resize(500000);
  m_server.On("/api/ai/ping", [message](const vorlane::test::TestRequest&) {
    return vorlane::test::TestReply{200, "{\"ok\":true,\"message\":\"" + message + "\"}"};
  });
  const HostRun run = Run({"Answer 1002", "Click " + Panel("right:" + std::to_string(kAiToggle)), Chat()});
  ASSERT_EQ(0, run.exitCode) << run.out.substr(0, 4000) << run.err;
  const size_t box = run.out.find("Message box \"AI\": Server connection OK (HTTP 200): relay ready");
  ASSERT_NE(std::string::npos, box) << run.out.substr(0, 4000);
  // The box's text runs to the button that closed it; the note is its last line.
  const size_t closed = run.out.find(" -> OK\n", box);
  ASSERT_NE(std::string::npos, closed);
  const std::string boxText = run.out.substr(box, closed - box);
  const std::string note = "[The text was cut here: it had";
  EXPECT_EQ(1u, Count(boxText, note)) << boxText.substr(0, 200);
  EXPECT_LT(boxText.size(), kAiTextCharLimit + 100);
  const std::string chat = ChatLine(run.out);
  EXPECT_EQ(1u, Count(chat, note)) << chat.substr(0, 200);
  EXPECT_LT(chat.size(), kAiTextCharLimit + 100);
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

TEST_F(AiAssistantHost, GenerateShowsThreeCardsAndTheFirstReachesTheClip) {
  // The worker lingers on each status line, so the page's poll sees them all.
  ScopedEnv switches("VORLANE_AI_WORKER_SWITCHES", "--pace 400");
  const std::string shot = m_dir.File("cards.png");
  std::vector<std::string> macros = TypePrompt("gentle start");
  for (const std::string& m : Request(kAiGenerate)) macros.push_back(m);
  macros.insert(macros.end(), {"Snapshot " + Panel(shot), Chat(), "TMN_Seek 2", "List"});
  for (const std::string& m : Press(kAiCard2, 100)) macros.push_back(m);
  macros.insert(macros.end(), {"TMN_Seek 2", "List"});
  const HostRun run = Run(macros);
  ASSERT_EQ(0, run.exitCode) << run.out << run.err;
  // The thinking line: the first phase, the phases the page's poll saw in the
  // order the worker reached them (a poll may fall between two of them), Done.
  const std::string chat = ChatLine(run.out);
  EXPECT_EQ(2u, chat.find("gentle start")) << chat;  // after the quote and the bubble's blank
  const size_t thinking = chat.find("Thinking: Understanding request");
  ASSERT_NE(std::string::npos, thinking) << chat;
  const std::string line = chat.substr(thinking, chat.find("\\r\\n", thinking) - thinking);
  const std::vector<std::string> order = {"Understanding request", "Generating variants", "Planning key points",
                                          "Validating curve", "Done"};
  std::vector<std::string> phases;
  for (size_t at = std::string("Thinking: ").size(); at <= line.size();) {
    const size_t arrow = line.find(" -> ", at);
    phases.push_back(line.substr(at, arrow == std::string::npos ? std::string::npos : arrow - at));
    if (arrow == std::string::npos) break;
    at = arrow + 4;
  }
  ASSERT_GE(phases.size(), 2u) << line;
  EXPECT_EQ(order.front(), phases.front()) << line;
  EXPECT_EQ(order.back(), phases.back()) << line;
  size_t reached = 0;
  for (const std::string& phase : phases) {
    const auto found = std::find(order.begin() + static_cast<std::ptrdiff_t>(reached), order.end(), phase);
    ASSERT_NE(order.end(), found) << phase << " out of order or unknown in " << line;
    reached = static_cast<size_t>(found - order.begin()) + 1;
  }
  // Three cards: the first chosen (green frame, green curve), the others blue.
  CardPicture cards(shot);
  ASSERT_EQ(Gdiplus::Ok, cards.image.GetLastStatus());
  int left, top, right, bottom;
  ASSERT_TRUE(cards.ChosenFrame(left, top, right, bottom));
  const int width = right - left + 1;
  EXPECT_GT(cards.CountNear(left + 2, top + 2, right - 2, bottom - 2, 0, 170, 70), 20);
  for (int i = 1; i < 3; ++i) {
    const int x0 = left + i * (width + 8);
    EXPECT_GT(cards.CountNear(x0 + 2, top + 2, x0 + width - 3, bottom - 2, 0, 120, 255), 20) << "card " << i + 1;
    EXPECT_TRUE(cards.Near(x0, top + 10, 180, 180, 180)) << "card " << i + 1 << " frame";
  }
  // The first proposal eases in: at half time the box is behind the linear 5;
  // card 2 puts another curve on the clip.
  const std::vector<std::string> lists = ListRests(run.out);
  ASSERT_EQ(2u, lists.size()) << run.out;
  EXPECT_LT(BoxMinX(lists[0]), 4.9) << lists[0];
  EXPECT_GT(std::abs(BoxMinX(lists[1]) - BoxMinX(lists[0])), 0.05) << lists[1];
}

TEST_F(AiAssistantHost, ClosingThePanelMidRequestDropsTheLateResult) {
  std::vector<std::string> macros = TypePrompt("gentle start");
  macros.push_back("Click " + Panel(std::to_string(kAiGenerate)));
  macros.push_back("Click " + Panel(std::to_string(kAiToggle)));  // closed before any answer
  macros.push_back("Wait 3000");
  macros.push_back("Click " + Panel(std::to_string(kAiToggle)));
  macros.insert(macros.end(), {Chat(), "TMN_Seek 2", "List"});
  const HostRun run = Run(macros);
  ASSERT_EQ(0, run.exitCode) << run.out << run.err;
  EXPECT_EQ("\"\"", ChatLine(run.out)) << run.out;
  const std::vector<std::string> lists = ListRests(run.out);
  ASSERT_EQ(1u, lists.size());
  EXPECT_NEAR(5.0, BoxMinX(lists[0]), 1e-6) << lists[0];  // the curve is still the identity
}

TEST_F(AiAssistantHost, SendChangesBringsOneProposalAndTheWorkerReceivesTheCurve) {
  const std::string request = m_dir.File("request.json");
  ScopedEnv switches("VORLANE_AI_WORKER_SWITCHES", "--record " + request);
  std::vector<std::string> macros = TypePrompt("gentle start");
  for (const std::string& m : Request(kAiGenerate)) macros.push_back(m);
  macros.insert(macros.end(), {"TMN_Seek 2", "List"});
  for (const std::string& m : TypePrompt("make it linear")) macros.push_back(m);
  for (const std::string& m : Request(kAiSendChanges)) macros.push_back(m);
  macros.insert(macros.end(), {Chat(), "TMN_Seek 2", "List"});
  const HostRun run = Run(macros);
  ASSERT_EQ(0, run.exitCode) << run.out << run.err;
  const std::string chat = ChatLine(run.out);
  EXPECT_TRUE(Has(chat, " make it linear ")) << chat;
  EXPECT_EQ(2u, Count(chat, "Thinking: Understanding request")) << chat;
  // The stand-in answered from the 64 sample points of the curve it was sent.
  EXPECT_TRUE(Has(chat, "Revised from 64 sample points of the sent curve towards linear")) << chat;
  // The last request is the revision, carrying the edited curve twice.
  const std::string sent = ReadFileBytes(request);
  EXPECT_TRUE(Has(sent, "\"revisionText\":\"make it linear\"")) << sent;
  EXPECT_TRUE(Has(sent, "\"variantsCount\":1,")) << sent;
  const auto samples = [&](const std::string& key) {
    const size_t at = sent.find("\"" + key + "\":{\"tv\":[[0,0],");
    return at == std::string::npos ? std::string() : sent.substr(at + key.size() + 3, sent.find("]]", at) - at - key.size() - 3);
  };
  EXPECT_FALSE(samples("prevCurve").empty()) << sent;
  EXPECT_EQ(samples("prevCurve"), samples("selectedCurve"));
  EXPECT_EQ(63u, Count(samples("prevCurve"), "],["));  // 64 points
  // The revision, halfway from the eased curve towards a straight one, is on the clip.
  const std::vector<std::string> lists = ListRests(run.out);
  ASSERT_EQ(2u, lists.size());
  EXPECT_GT(BoxMinX(lists[1]), BoxMinX(lists[0]) + 0.5) << lists[1];
  EXPECT_LT(BoxMinX(lists[1]), 5.0) << lists[1];
}

// A reply's text far longer than any explanation of a curve (a megabyte here;
// the worker's reply may hold up to 64 MiB) is cut in the chat with a note,
// and what the chat holds is what the next request sends back.
TEST_F(AiAssistantHost, ALongReplyTextIsCutInTheChatWithANote) {
  std::string longText;
  while (longText.size() < (std::size_t{1} << 20)) longText += "Ease in gently, then hold a steady pace. ";
  longText.resize(std::size_t{1} << 20);
  const std::string note = "[The text was cut here: it had 1048576 characters.]";
  const std::string curve = "TMN_SPEEDCURVE 1\\n0 0 0 0 0.3333 0.3333 1\\n1 1 0 0 0.3333 0.3333 1\\n";
  const struct {
    const char* what;
    std::string reply;
    bool sendChanges;
  } cases[] = {
      {"analysis", "{\"ok\":true,\"variants\":[{\"name\":\"Long\",\"aiAnalysis\":\"" + longText +
                       "\",\"tmnText\":\"" + curve + "\"}]}",
       true},
      {"failure text", "{\"ok\":false,\"err\":\"" + longText + "\"}", false},
  };
  for (const auto& c : cases) {
    const std::string reply = m_dir.File("reply.json"), request = m_dir.File("request.json");
    WriteFileBytes(reply, c.reply);
    ScopedEnv switches("VORLANE_AI_WORKER_SWITCHES", "--reply-file " + reply + " --record " + request);
    std::vector<std::string> macros = TypePrompt("gentle start");
    for (const std::string& m : Request(kAiGenerate)) macros.push_back(m);
    if (c.sendChanges) {
      for (const std::string& m : TypePrompt("make it linear")) macros.push_back(m);
      for (const std::string& m : Request(kAiSendChanges)) macros.push_back(m);
    }
    macros.push_back(Chat());
    const HostRun run = Run(macros);
    ASSERT_EQ(0, run.exitCode) << c.what << "\n" << run.out.substr(0, 4000) << run.err;
    const std::string chat = ChatLine(run.out);
    EXPECT_EQ(1u, Count(chat, note)) << c.what;
    EXPECT_TRUE(Has(chat, "Ease in gently, then hold a steady pace. Ease in")) << c.what;
    // The cut text, the note and a few short turns (the prompts, the thinking lines).
    EXPECT_LT(chat.size(), kAiTextCharLimit + 300) << c.what;
    if (c.sendChanges) {
      const std::string sent = ReadFileBytes(request);
      EXPECT_TRUE(Has(sent, "\"revisionText\":\"make it linear\"")) << c.what;
      EXPECT_EQ(1u, Count(sent, note)) << c.what << ": the assistant's chat turn";
      EXPECT_LT(sent.size(), 2 * kAiTextCharLimit) << c.what;
    }
  }
}

TEST_F(AiAssistantHost, AMissingWorkerShowsTheRunnersTextInTheChat) {
  // A copy of the host without the worker program beside it.
  const std::string host = m_dir.File("vorlane-host");
  WriteFileBytes(host, ReadFileBytes(BinPath("vorlane-host")));
  ASSERT_EQ(0, ::chmod(host.c_str(), 0755));
  std::vector<std::string> macros = OpenAiPanel();
  for (const std::string& m : TypePrompt("gentle start")) macros.push_back(m);
  for (const std::string& m : Request(kAiGenerate)) macros.push_back(m);
  macros.insert(macros.end(), {Chat(), "TMN_Seek 2", "List"});
  std::string script;
  for (const std::string& m : macros) script += m + "\n";
  WriteFileBytes(m_dir.File("missing.macro"), script);
  const HostRun run = RunProgramAt(host, {"--plugin", BinPath("libvorlane.so"), "--script", m_dir.File("missing.macro")});
  ASSERT_EQ(0, run.exitCode) << run.out << run.err;
  const std::string chat = ChatLine(run.out);
  EXPECT_TRUE(Has(chat, "Thinking: Understanding request\\r\\n")) << chat;  // no Done after a failure
  EXPECT_FALSE(Has(chat, "Unknown error")) << chat;
  EXPECT_GT(chat.size(), chat.find("Thinking: Understanding request\\r\\n") + 40) << chat;  // the runner's text follows
  const std::vector<std::string> lists = ListRests(run.out);
  ASSERT_EQ(1u, lists.size());
  EXPECT_NEAR(5.0, BoxMinX(lists[0]), 1e-6) << lists[0];
}

}  // namespace vorlane::host::test
