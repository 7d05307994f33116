// The edit control's own context menu, as a right click shows it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "win_ui.h"

namespace {

TEST(EditContextMenu, RightClickShowsItAndSelectAllActs) {
  std::vector<std::wstring> shown;
  vorlane::win::SetUiEchoSink([&](const std::wstring& line) { shown.push_back(line); });
  HWND edit = CreateWindowExW(0, WC_EDITW, L"hello", WS_POPUP | WS_VISIBLE | WS_BORDER, 40, 40, 120, 24, nullptr,
                              nullptr, nullptr, nullptr);
  ASSERT_TRUE(edit);
  vorlane::win::QueueUiAnswer(L"Select All");
  // The point lies inside the control, which covers 40 to 160 across and 40 to 64 down.
  vorlane::win::MouseClick(POINT{60, 50}, VK_RBUTTON);
  vorlane::win::PumpMessages();
  EXPECT_EQ(vorlane::win::PendingUiAnswerCount(), 0);
  ASSERT_FALSE(shown.empty());
  // Starting at 9, outside the expected 0 and 5, shows that EM_GETSEL really wrote both values.
  DWORD start = 9, end = 9;
  SendMessageW(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
  EXPECT_EQ(start, 0u);
  EXPECT_EQ(end, 5u);

  // Delete acts on the selection that Select All left, so the order of the two clicks matters.
  vorlane::win::QueueUiAnswer(L"Delete");
  vorlane::win::MouseClick(POINT{60, 50}, VK_RBUTTON);
  vorlane::win::PumpMessages();
  wchar_t text[16] = {};
  GetWindowTextW(edit, text, 16);
  EXPECT_EQ(std::wstring(text), L"");
  // The sink refers to the local vector and must not outlive it.
  vorlane::win::SetUiEchoSink(nullptr);
  vorlane::win::ResetInputState();
  DestroyWindow(edit);
}

}  // namespace
