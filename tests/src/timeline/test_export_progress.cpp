// The export's progress in the panel: its text, the throttles, the locked
// windows and what the pump lets through.
#include <gtest/gtest.h>

#include <string>

#include "afxwin.h"
#include "timeline/TimelineExportProgress.h"
#include "win_clock.h"

namespace {

class ExportProgressTest : public ::testing::Test {
 protected:
  void SetUp() override {
    main.CreateEx(0, AfxRegisterWndClass(0), L"Main", WS_POPUP | WS_VISIBLE, 0, 0, 400, 300, nullptr, nullptr);
    panel.CreateEx(0, AfxRegisterWndClass(0), L"", WS_CHILD | WS_VISIBLE, 0, 0, 200, 100, main.m_hWnd, nullptr);
  }
  std::wstring PanelText() const {
    wchar_t text[256] = {};
    ::GetWindowTextW(panel.m_hWnd, text, 256);
    return text;
  }
  CWnd main, panel;
};

}  // namespace

TEST_F(ExportProgressTest, ShowsPhasesOverTheBaseTextAndPutsEverythingBack) {
  ::EnableWindow(main.m_hWnd, TRUE);
  {
    ExportProgress progress(panel.m_hWnd, main.m_hWnd);
    // An empty panel text reads "Animation".
    EXPECT_EQ(PanelText(), L"Animation  [Preparing 0%]");
    EXPECT_FALSE(::IsWindowEnabled(panel.m_hWnd));
    EXPECT_FALSE(::IsWindowEnabled(main.m_hWnd));
    vorlane::win::HostClock::Skip(200);
    progress.SetPhase(L"Sampling", 33, 1, 3);
    EXPECT_EQ(PanelText(), L"Animation  [Sampling 33%  1/3]");
    // Within 120 ms the same percentage changes nothing; a new one shows.
    progress.SetPhase(L"Sampling", 33, 2, 3);
    EXPECT_EQ(PanelText(), L"Animation  [Sampling 33%  1/3]");
    progress.SetPhase(L"Sampling", 100, 3, 3);
    EXPECT_EQ(PanelText(), L"Animation  [Sampling 100%  3/3]");
    // A new label shows at once even at the same percentage.
    progress.SetPhase(L"Writing", 100, 0, 0);
    EXPECT_EQ(PanelText(), L"Animation  [Writing 100%]");
    progress.SetPhase(L"", 50, 0, 0);
    EXPECT_EQ(PanelText(), L"Animation  [ABC Export 50%]");
    progress.End();
    progress.End();  // once only
    EXPECT_EQ(PanelText(), L"Animation");
    EXPECT_TRUE(::IsWindowEnabled(panel.m_hWnd));
    EXPECT_TRUE(::IsWindowEnabled(main.m_hWnd));
  }
  // A window disabled before stays disabled.
  ::EnableWindow(main.m_hWnd, FALSE);
  { ExportProgress progress(panel.m_hWnd, main.m_hWnd); }
  EXPECT_FALSE(::IsWindowEnabled(main.m_hWnd));
}

TEST_F(ExportProgressTest, PumpsAtMostEvery50MsUnlessForcedAndDropsTheMainWindowsPaint) {
  ExportProgress progress(panel.m_hWnd, main.m_hWnd);
  ::PostMessageW(panel.m_hWnd, WM_APP + 1, 0, 0);
  progress.PumpMessages(false);  // the constructor pumped just now
  MSG msg;
  EXPECT_TRUE(::PeekMessageW(&msg, panel.m_hWnd, WM_APP + 1, WM_APP + 1, PM_NOREMOVE));
  progress.PumpMessages(true);
  EXPECT_FALSE(::PeekMessageW(&msg, panel.m_hWnd, WM_APP + 1, WM_APP + 1, PM_NOREMOVE));
  ::PostMessageW(panel.m_hWnd, WM_APP + 1, 0, 0);
  vorlane::win::HostClock::Skip(50);
  progress.PumpMessages(false);
  EXPECT_FALSE(::PeekMessageW(&msg, panel.m_hWnd, WM_APP + 1, WM_APP + 1, PM_NOREMOVE));
  // The panel repaints; the main window's paint is validated and dropped.
  ::InvalidateRect(main.m_hWnd, nullptr, FALSE);
  ::InvalidateRect(panel.m_hWnd, nullptr, FALSE);
  progress.PumpMessages(true);
  RECT update{};
  EXPECT_FALSE(::GetUpdateRect(main.m_hWnd, &update, FALSE));
  EXPECT_FALSE(::GetUpdateRect(panel.m_hWnd, &update, FALSE));
}
