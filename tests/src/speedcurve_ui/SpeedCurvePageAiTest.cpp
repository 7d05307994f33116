// The speed-curve page's AI panel in one process: the chat as the rich edit
// shows it, the AI button's menu and the endpoint prompts, the missing
// endpoint, and results posted back as the worker thread posts them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "animation/AnimationManager.h"
#include "animation/AnimationTrack.h"
#include "common/Localization.h"
#include "net/NetworkSettings.h"
#include "speedcurve/AiExchange.h"
#include "resources/EmbeddedResources.h"
#include "speedcurve_ui/SpeedCurveInspectorDialog.h"
#include "support/page_driver.h"
#include "win_clock.h"
#include "win_menu_probe.h"
#include "win_process.h"
#include "win_richedit.h"
#include "win_ui.h"

namespace {

const ON_UUID kObject = ON_UuidFromString(L"5C0E0000-0000-0000-0000-0000000000A1");

class SpeedCurvePageAiTest : public WindowTest {
 protected:
  SpeedCurvePageAiTest() : WindowTest(560, 900) {}
  void SetUp() override {
    m_dir = std::filesystem::temp_directory_path() / ("vorlane-aipage-" + std::to_string(::getpid()));
    std::filesystem::create_directories(m_dir);
    const char* old = std::getenv("XDG_CONFIG_HOME");
    m_oldConfig = old ? old : "";
    m_hadConfig = old != nullptr;
    ::setenv("XDG_CONFIG_HOME", m_dir.c_str(), 1);
    SetPluginNetworkSettings(&settings);
    WindowTest::SetUp();
    AfxSetResourceHandle(vorlane::plugin::RegisterEmbeddedResources());
    manager.SetEndTime(4.0);
    OpenPage(page);
    page->SetTarget(&manager, manager.GetOrCreateTrack(kObject, TrackType::QuaternionKey)->GetTrackId());
    Click(kScAiToggle);
    ASSERT_TRUE(page->AiState().open);
  }
  void TearDown() override {
    vorlane::win::SetPopupMenuProbe(nullptr);
    page->DestroyWindow();
    WindowTest::TearDown();
    SetPluginNetworkSettings(nullptr);
    if (m_hadConfig)
      ::setenv("XDG_CONFIG_HOME", m_oldConfig.c_str(), 1);
    else
      ::unsetenv("XDG_CONFIG_HOME");
    std::error_code ignored;
    std::filesystem::remove_all(m_dir, ignored);
  }
  void Answer(std::initializer_list<const wchar_t*> answers) {
    for (const wchar_t* a : answers) vorlane::win::QueueUiAnswer(a);
  }
  // A right click on the AI button, or the menu key while it has the focus.
  void OpenAiMenu(CPoint at = CPoint(-1, -1)) {
    CWnd* toggle = page->GetDlgItem(kScAiToggle);
    page->SendMessage(WM_CONTEXTMENU, reinterpret_cast<WPARAM>(toggle->m_hWnd), MAKELPARAM(at.x, at.y));
  }
  std::vector<std::wstring> ChatTexts() const {
    std::vector<std::wstring> texts;
    for (const AiChatEntry& turn : page->AiState().chat.Turns()) texts.push_back(turn.text);
    return texts;
  }
  bool EchoHas(const std::wstring& part) const {
    for (const std::wstring& line : echo)
      if (line.find(part) != std::wstring::npos) return true;
    return false;
  }
  std::wstring ChatWindowText() const {
    std::wstring text;
    for (const RichEditRun& run : GetRichEditRuns(page->GetDlgItem(kScAiChat)->m_hWnd)) text += run.text;
    return text;
  }

  NetworkSettings settings;
  AnimationManager manager;
  std::unique_ptr<CSpeedCurveInspectorDialog> page;

 private:
  std::filesystem::path m_dir;
  std::string m_oldConfig;
  bool m_hadConfig = false;
};

TEST_F(SpeedCurvePageAiTest, TheChatShowsUserBubblesRightErrorsRedAndOthersPlain) {
  page->AddAiChatTurn(true, L"  gentle\nstart ", false, false);
  page->AddAiChatTurn(false, L"Soft ease in", false, false);
  page->AddAiChatTurn(false, L"Worker failed", true, false);
  page->AddAiChatTurn(false, L"   ", false, true);  // empty after trimming: nothing
  ASSERT_EQ(3u, page->AiState().chat.Turns().size());
  const std::vector<RichEditRun> runs = GetRichEditRuns(page->GetDlgItem(kScAiChat)->m_hWnd);
  ASSERT_EQ(3u, runs.size());
  EXPECT_EQ(L" gentle \r\n start \r\n", runs[0].text);
  EXPECT_EQ(PFA_RIGHT, runs[0].alignment);
  EXPECT_EQ(1200, runs[0].startIndent);
  EXPECT_TRUE(runs[0].hasBackColor);
  EXPECT_EQ(RGB(222, 236, 255), runs[0].backColor);
  EXPECT_EQ(RGB(42, 106, 220), runs[0].color);
  EXPECT_EQ(L"Soft ease in\r\n", runs[1].text);
  EXPECT_EQ(PFA_LEFT, runs[1].alignment);
  EXPECT_FALSE(runs[1].hasBackColor);  // the bubble's colour does not run on
  EXPECT_EQ(RGB(210, 64, 64), runs[2].color);
  // Re-rendering rebuilds rather than appends.
  page->RenderAiChat();
  EXPECT_EQ(3u, GetRichEditRuns(page->GetDlgItem(kScAiChat)->m_hWnd).size());
}

// The relay's offline line, longer than the chat is wide, reads whole: the
// chat wraps it onto as many lines as its width in the chat's font needs,
// each inside the chat.
TEST_F(SpeedCurvePageAiTest, TheRelaysOfflineLineWrapsInsideTheChat) {
  const ON_wString line = TrFormat(L"speedcurve.ai.server_test.fail_fmt", L"Server connection failed (HTTP %d): %s", 0,
                                   L"Failed to send request: The server name or address could not be resolved.");
  page->AddAiChatTurn(false, line.Array(), true, true);
  CWnd* chat = page->GetDlgItem(kScAiChat);
  ASSERT_NE(chat, nullptr);
  RECT client;
  chat->GetClientRect(&client);
  int textWidth = 0, lineHeight = 0;
  {
    CClientDC dc(chat);
    CFont* old = dc.SelectObject(chat->GetFont());
    textWidth = static_cast<int>(dc.GetTextExtent(CString(line.Array())).cx);
    lineHeight = static_cast<int>(dc.GetTextExtent(CString(L"Ag")).cy);
    dc.SelectObject(old);
  }
  const int width = static_cast<int>(client.right - client.left);
  ASSERT_GT(textWidth, width) << "the line is longer than the chat is wide";
  ASSERT_GT(lineHeight, 0);
  // The error's red ink, row by row: the lines it takes and how far right it reaches.
  const vorlane::win::WindowPicture picture = vorlane::win::ComposeWindowPicture(chat->m_hWnd);
  const auto red = [&](int x, int y) {
    const std::uint32_t p = picture.Pixel(POINT{x, y});
    const int r = int((p >> 16) & 0xFF), g = int((p >> 8) & 0xFF), b = int(p & 0xFF);
    return r > 120 && r > g + 40 && r > b + 40;
  };
  int firstRow = -1, lastRow = -1, rightmost = -1;
  for (int y = 0; y < client.bottom; ++y)
    for (int x = 0; x < client.right; ++x)
      if (red(x, y)) {
        if (firstRow < 0) firstRow = y;
        lastRow = y;
        rightmost = std::max(rightmost, x);
      }
  ASSERT_GE(firstRow, 0) << "the line is drawn";
  const int linesNeeded = (textWidth + width - 1) / width;
  EXPECT_GE(lastRow - firstRow, (linesNeeded - 1) * lineHeight)
      << "the line takes at least " << linesNeeded << " lines";
  EXPECT_LT(rightmost, client.right - 1) << "no line runs past the chat's edge";
}

TEST_F(SpeedCurvePageAiTest, TheMenuChecksTheModeAndOpensAtTheButtonFromTheKeyboard) {
  bool ownChecked = true, serverChecked = false;
  POINT at{};
  vorlane::win::SetPopupMenuProbe([&](HMENU menu, UINT, POINT where) {
    ownChecked = (GetMenuState(menu, 1001, MF_BYCOMMAND) & MF_CHECKED) != 0;
    serverChecked = (GetMenuState(menu, 1002, MF_BYCOMMAND) & MF_CHECKED) != 0;
    at = where;
  });
  OpenAiMenu();  // dismissed: nothing changes
  EXPECT_FALSE(ownChecked);
  EXPECT_TRUE(serverChecked);
  CRect button;
  page->GetDlgItem(kScAiToggle)->GetWindowRect(&button);
  EXPECT_EQ(button.CenterPoint().x, at.x);
  EXPECT_EQ(button.CenterPoint().y, at.y);
  // Without language files the menu keeps its built-in texts.
  EXPECT_TRUE(EchoHas(L"自定义API（本地输入） | Quelmar联网测试（走服务器） -> (dismissed)"));
  // Cancelling the first prompt leaves the mode and the chat alone.
  Answer({L"1001", L"Cancel"});
  OpenAiMenu(CPoint(30, 30));
  EXPECT_TRUE(settings.UseServerProxy());
  EXPECT_TRUE(page->AiState().chat.Turns().empty());
  EXPECT_EQ(CPoint(30, 30), CPoint(at));
}

TEST_F(SpeedCurvePageAiTest, ThreeAnsweredPromptsSaveTheEndpointAndSwitchToIt) {
  Answer({L"1001", L"text: https://api.example.org ", L"OK", L"text:curve-model", L"OK", L"text:sk-secret-123", L"OK"});
  OpenAiMenu();
  EXPECT_FALSE(settings.UseServerProxy());
  const AiEndpointSettings stored = settings.GetAiEndpointValues();
  EXPECT_EQ(ON_wString(L"https://api.example.org"), stored.baseUrl);
  EXPECT_EQ(ON_wString(L"curve-model"), stored.model);
  EXPECT_EQ(ON_wString(L"sk-secret-123"), stored.apiKey);
  EXPECT_EQ((std::vector<std::wstring>{L"Saved.", L"已切换为本地自定义 API。"}), ChatTexts());
  // The key was typed masked and shows nowhere.
  EXPECT_TRUE(EchoHas(L"text \"*************\""));
  EXPECT_FALSE(EchoHas(L"sk-secret"));
  EXPECT_EQ(std::wstring::npos, ChatWindowText().find(L"sk-secret"));
  // The prompts start from the stored values; a blank base URL is refused
  // only after the third prompt, and nothing is stored.
  Answer({L"1001", L"text:   ", L"OK", L"OK", L"OK", L"OK"});
  OpenAiMenu();
  EXPECT_TRUE(EchoHas(L"base_url / model / api_key are required."));
  EXPECT_EQ(ON_wString(L"https://api.example.org"), settings.GetAiEndpointValues().baseUrl);
  EXPECT_EQ(2u, page->AiState().chat.Turns().size());
}

TEST_F(SpeedCurvePageAiTest, GenerateInLocalModeWithoutAnEndpointAsksAndStartsNothingWhenCancelled) {
  settings.SetUseServerProxy(false);
  SetText(kScAiPrompt, L"gentle start");
  Answer({L"OK", L"Cancel"});  // the not-configured box, then the first prompt
  Click(kScAiGenerate);
  EXPECT_FALSE(page->AiState().requestRunning);
  EXPECT_EQ(0u, page->AiState().requestCounter);
  const std::vector<AiChatEntry>& turns = page->AiState().chat.Turns();
  ASSERT_EQ(2u, turns.size());
  EXPECT_EQ(L"gentle start", turns[0].text);
  EXPECT_TRUE(turns[1].isError && turns[1].isNotice);
  EXPECT_EQ(0u, turns[1].text.find(L"AI API is not configured.\r\n\r\nRight-click the AI button"));
  EXPECT_NE(std::wstring::npos, turns[1].text.find(L"\r\n\r\nAI API is not configured. Right-click"));
  EXPECT_TRUE(EchoHas(L"Message box \"AI API Settings\": AI API is not configured."));
}

TEST_F(SpeedCurvePageAiTest, GenerateNeedsATypedPromptAndStartsInServerModeWithoutAnEndpoint) {
  EXPECT_FALSE(page->GetDlgItem(kScAiGenerate)->IsWindowEnabled());
  Click(kScAiGenerate);
  EXPECT_FALSE(page->AiState().requestRunning);
  SetText(kScAiPrompt, L"  gentle start ");
  EXPECT_TRUE(page->GetDlgItem(kScAiGenerate)->IsWindowEnabled());
  Click(kScAiGenerate);
  EXPECT_TRUE(page->AiState().requestRunning);
  EXPECT_EQ(1u, page->AiState().requestCounter);
  EXPECT_EQ(L"gentle start", page->AiState().conversationPrompt);
  EXPECT_TRUE(ChatTexts().size() == 2 && ChatTexts()[1] == L"Thinking: Understanding request") << ChatTexts().size();
  EXPECT_FALSE(page->AiState().statusPath.empty());
  EXPECT_TRUE(IsProgressMarqueeRunning(page->GetDlgItem(kScAiProgress)->m_hWnd));
  EXPECT_FALSE(page->GetDlgItem(kScAiGenerate)->IsWindowEnabled());
  EXPECT_TRUE(page->GetDlgItem(kScAiPrompt)->GetWindowTextLength() == 0);
  // A second click while it runs starts nothing.
  SetText(kScAiPrompt, L"other");
  Click(kScAiGenerate);
  EXPECT_EQ(1u, page->AiState().requestCounter);
}

TEST_F(SpeedCurvePageAiTest, AMissingResultRecordFailsTheRunningRequestAndAStrayOneIsIgnored) {
  SetText(kScAiPrompt, L"gentle start");
  Click(kScAiGenerate);
  ASSERT_TRUE(page->AiState().requestRunning);
  AiWorkerResult stray;
  stray.ok = true;
  stray.requestId = page->AiState().requestCounter;
  page->SendMessage(kAiResultMessage, reinterpret_cast<WPARAM>(&stray), 0);  // not posted by the page's requests
  EXPECT_TRUE(page->AiState().requestRunning);
  page->SendMessage(kAiResultMessage, 0, 0);
  EXPECT_FALSE(page->AiState().requestRunning);
  EXPECT_FALSE(IsProgressMarqueeRunning(page->GetDlgItem(kScAiProgress)->m_hWnd));
  const std::vector<AiChatEntry>& turns = page->AiState().chat.Turns();
  ASSERT_EQ(3u, turns.size());
  EXPECT_EQ(L"Thinking: Understanding request", turns[1].text);  // no "Done" after a failure
  EXPECT_EQ(L"Unknown error", turns[2].text);
  EXPECT_TRUE(turns[2].isError);
  EXPECT_TRUE(page->AiState().statusPath.empty());
  // A Generate that failed keeps the chat; the next one is a plain Generate.
  EXPECT_FALSE(page->AiState().sendChangesAvailable);
}

TEST_F(SpeedCurvePageAiTest, ClosingThePanelAbandonsTheRequestAndKeepsTheVersions) {
  SetText(kScAiPrompt, L"gentle start");
  Click(kScAiGenerate);
  const std::uint64_t first = page->AiState().requestCounter;
  Click(kScAiToggle);
  EXPECT_FALSE(page->AiState().open);
  EXPECT_FALSE(page->AiState().requestRunning);
  EXPECT_FALSE(page->AiState().IsCurrent(first));
  EXPECT_TRUE(page->AiState().chat.Turns().empty());
  EXPECT_TRUE(page->AiState().statusPath.empty());
  // Whatever the stopped request still hands back is dropped.
  vorlane::win::WaitForBackgroundWork(2000);
  vorlane::win::PumpMessages();
  EXPECT_TRUE(page->AiState().chat.Turns().empty());
  EXPECT_TRUE(ChatWindowText().empty());
}

TEST_F(SpeedCurvePageAiTest, TheStatusPollAddsEachNewPhaseToTheThinkingLine) {
  SetText(kScAiPrompt, L"gentle start");
  Click(kScAiGenerate);
  const std::wstring path = page->AiState().statusPath;
  ASSERT_FALSE(path.empty());
  const auto write = [&](const char* text) {
    std::FILE* f = std::fopen(std::filesystem::path(path).string().c_str(), "wb");
    ASSERT_NE(nullptr, f);
    std::fputs(text, f);
    std::fclose(f);
  };
  const auto line = [&] { return page->AiState().chat.Turns().back().text; };
  // The ticks of the status timer, delivered as the system delivers them
  // (the request's own result is not pumped meanwhile).
  const auto tick = [&] { page->SendMessage(WM_TIMER, CSpeedCurveInspectorDialog::kAiStatusTimerId, 0); };
  tick();  // no file yet: unchanged
  EXPECT_EQ(L"Thinking: Understanding request", line());
  write("start\nvariants\n");
  tick();
  tick();  // the same phase again: unchanged
  write("start\nvariants\n  validate  \n\n");
  tick();
  EXPECT_EQ(L"Thinking: Understanding request -> Generating variants -> Validating curve", line());
  // The request's end deletes the status file.
  page->SendMessage(kAiResultMessage, 0, 0);
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(path)));
}

// ---- with the stand-in worker ----

std::string TestProgramFolder() {
  return std::filesystem::canonical("/proc/self/exe").parent_path().string();
}

class SpeedCurvePageAiWorkerTest : public SpeedCurvePageAiTest {
 protected:
  // The script is looked for beside the module, here the test program; the
  // build's placeholder is put there for the test's time.
  void SetUp() override {
    SpeedCurvePageAiTest::SetUp();
    std::filesystem::create_directories(m_scriptFolder);
    std::filesystem::copy_file(VORLANE_BIN_DIR "/AI/ai_curve_worker.ps1", m_scriptFolder / "ai_curve_worker.ps1",
                               std::filesystem::copy_options::overwrite_existing);
    vorlane::win::RegisterPowerShellScript(L"ai_curve_worker.ps1", VORLANE_BIN_DIR "/vorlane-ai-worker");
  }
  void TearDown() override {
    vorlane::win::RegisterPowerShellScript(L"ai_curve_worker.ps1", "");
    SpeedCurvePageAiTest::TearDown();
    std::error_code ignored;
    std::filesystem::remove_all(m_scriptFolder, ignored);
  }
  const std::filesystem::path m_scriptFolder = std::filesystem::path(TestProgramFolder()) / "AI";
  // Types the text into the prompt field and presses the button, then lets
  // the worker answer and the page receive its result.
  void Ask(int button, const wchar_t* text) {
    SetText(kScAiPrompt, text);
    Click(button);
    for (int i = 0; i < 200 && page->AiState().requestRunning; ++i) {
      vorlane::win::WaitForBackgroundWork(50);
      vorlane::win::PumpMessages();
    }
    ASSERT_FALSE(page->AiState().requestRunning) << "no result";
  }
  std::vector<SpeedCurveKey> TrackKeys() {
    return manager.GetOrCreateTrack(kObject, TrackType::QuaternionKey)->SpeedCurveKeys();
  }
};

TEST_F(SpeedCurvePageAiWorkerTest, GenerateBringsThreeCardsAndTheFirstReachesTheClip) {
  Ask(kScAiGenerate, L"gentle start");
  const AiPanelState& ai = page->AiState();
  ASSERT_EQ(3u, ai.variants.size());
  EXPECT_TRUE(ai.cardsAvailable);
  EXPECT_TRUE(ai.sendChangesAvailable);
  EXPECT_EQ(0, ai.selectedVariant);
  CString caption;
  page->GetDlgItem(kScAiGenerate)->GetWindowText(caption);
  EXPECT_EQ(CString(L"Regenerate"), caption);
  // The page and the clip carry the first proposal.
  ASSERT_EQ(ai.variants[0].keys.size(), static_cast<size_t>(page->GetKeyCount()));
  for (int i = 0; i < page->GetKeyCount(); ++i) EXPECT_DOUBLE_EQ(ai.variants[0].keys[(size_t)i].value, page->KeyList().Keys()[(size_t)i].value);
  EXPECT_EQ(ai.variants[0].keys.size(), TrackKeys().size());
  ASSERT_EQ(1u, ai.versions.Versions().size());
  EXPECT_EQ(L"Variant 1", ai.versions.Versions()[0].title);
  // The thinking line ends with Done; the analysis follows it.
  const std::vector<std::wstring> texts = ChatTexts();
  ASSERT_GE(texts.size(), 3u);
  EXPECT_EQ(L"gentle start", texts[0]);
  EXPECT_EQ(0u, texts[1].find(L"Thinking: Understanding request -> ")) << texts[1];
  EXPECT_EQ(texts[1].size() - 4, texts[1].rfind(L"Done")) << texts[1];
  EXPECT_EQ(TrimAiText(ai.variants[0].analysis), ai.chat.NewestAssistantText());
  EXPECT_TRUE(ai.statusPath.empty());
  // Card 3 puts the third curve on the clip and adds a version; while a
  // request runs no card can be chosen.
  Click(kScAiCard3);
  EXPECT_EQ(2, ai.selectedVariant);
  ASSERT_EQ(2u, ai.versions.Versions().size());
  EXPECT_EQ(L"Variant 3", ai.versions.Versions()[1].title);
  EXPECT_EQ(ai.variants[2].keys.size(), TrackKeys().size());
  EXPECT_EQ(TrimAiText(ai.variants[2].analysis), ai.chat.NewestAssistantText());
}

TEST_F(SpeedCurvePageAiWorkerTest, SendChangesBringsOneProposalAndKeepsTheConversation) {
  Ask(kScAiGenerate, L"gentle start");
  const size_t turnsBefore = page->AiState().chat.Turns().size();
  Ask(kScAiSendChanges, L"make it linear");
  const AiPanelState& ai = page->AiState();
  ASSERT_EQ(1u, ai.variants.size());
  EXPECT_FALSE(ai.cardsAvailable);
  EXPECT_TRUE(ai.sendChangesAvailable);
  EXPECT_EQ(L"gentle start", ai.conversationPrompt);
  EXPECT_EQ(2u, ai.versions.Versions().size());
  // The revision and a new thinking line were added; the assistant turn rewritten in place.
  const std::vector<AiChatEntry>& turns = ai.chat.Turns();
  ASSERT_EQ(turnsBefore + 2, turns.size());
  EXPECT_EQ(L"make it linear", turns[turnsBefore].text);
  EXPECT_TRUE(turns[turnsBefore].isUser);
}

TEST_F(SpeedCurvePageAiWorkerTest, AMissingWorkerShowsTheRunnersTextAndKeepsTheCurve) {
  vorlane::win::RegisterPowerShellScript(L"ai_curve_worker.ps1", "");
  const std::vector<SpeedCurveKey> before = page->KeyList().Keys();
  Ask(kScAiGenerate, L"gentle start");
  const std::vector<AiChatEntry>& turns = page->AiState().chat.Turns();
  ASSERT_FALSE(turns.empty());
  EXPECT_TRUE(turns.back().isError);
  EXPECT_FALSE(turns.back().text.empty());
  EXPECT_NE(L"Unknown error", turns.back().text);
  EXPECT_EQ(before.size(), page->KeyList().Keys().size());
  EXPECT_TRUE(page->AiState().variants.empty());
}

}  // namespace
