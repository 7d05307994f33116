// A program's chooser for tracked popup menus: it sees the menu as built and
// its choice obeys the same rules as a click (greyed items and separators
// cannot be chosen), before and without touching the queued answers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "win_menu_chooser.h"
#include "win_ui.h"

namespace {

// Answers TrackPopupMenu with a callback that is handed the menu and returns the command id to
// pick. The id comes back from TrackPopupMenu only if an enabled item has it; otherwise the result
// is 0, as for a dismissed menu. The chooser and the queued answers outlive a single test, and
// some choosers capture a test's locals by reference. Each test therefore starts with a
// ChooserGuard, whose destructor removes both even when an ASSERT returns early.
struct ChooserGuard {
  ~ChooserGuard() {
    vorlane::win::SetPopupMenuChooser(nullptr);
    vorlane::win::ClearUiAnswers();
  }
};

// The positions are 0 Rename, 1 Greyed, 2 the separator and 3 Delete. The caller owns the menu and
// must destroy it.
HMENU ThreeItemMenu() {
  HMENU menu = CreatePopupMenu();
  AppendMenuW(menu, MF_STRING, 5, L"Rename");
  AppendMenuW(menu, MF_STRING | MF_GRAYED, 6, L"Greyed");
  AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
  AppendMenuW(menu, MF_STRING, 7, L"Delete");
  return menu;
}

TEST(PopupMenuChooser, SeesTheItemsAndTheirGreyState) {
  ChooserGuard guard;
  HMENU menu = ThreeItemMenu();
  std::vector<std::wstring> texts;
  std::vector<bool> greyed;
  vorlane::win::SetPopupMenuChooser([&](HMENU shown) -> UINT {
    EXPECT_EQ(shown, menu);
    for (int i = 0; i < GetMenuItemCount(shown); ++i) {
      // Skipping the separator for both vectors keeps texts and greyed in step, three entries
      // each.
      if (GetMenuState(shown, i, MF_BYPOSITION) & MF_SEPARATOR) continue;
      wchar_t text[32] = {};
      GetMenuStringW(shown, i, text, 32, MF_BYPOSITION);
      texts.push_back(text);
      greyed.push_back((GetMenuState(shown, i, MF_BYPOSITION) & MF_GRAYED) != 0);
    }
    return 7;
  });
  EXPECT_EQ(TrackPopupMenu(menu, TPM_RETURNCMD | TPM_NONOTIFY, 0, 0, 0, nullptr, nullptr), 7);
  EXPECT_EQ(texts, (std::vector<std::wstring>{L"Rename", L"Greyed", L"Delete"}));
  EXPECT_EQ(greyed, (std::vector<bool>{false, true, false}));
  DestroyMenu(menu);
}

TEST(PopupMenuChooser, ChoicesAClickCouldNotMakeDismiss) {
  ChooserGuard guard;
  HMENU menu = ThreeItemMenu();
  struct Row {
    UINT choice;
    BOOL result;
  };
  // Only 5 names an enabled item: 6 is greyed, 0 is the separator's id and also means no choice,
  // and 99 is not in the menu.
  const Row rows[] = {{5, 5}, {6, 0}, {0, 0}, {99, 0}};
  for (const Row& row : rows) {
    vorlane::win::SetPopupMenuChooser([&](HMENU) { return row.choice; });
    EXPECT_EQ(TrackPopupMenu(menu, TPM_RETURNCMD | TPM_NONOTIFY, 0, 0, 0, nullptr, nullptr), row.result)
        << "choice " << row.choice;
  }
  DestroyMenu(menu);
}

TEST(PopupMenuChooser, LeavesQueuedAnswersForMessageBoxesAndTakesOverFromThem) {
  ChooserGuard guard;
  HMENU menu = ThreeItemMenu();
  vorlane::win::QueueUiAnswer(L"No");
  vorlane::win::SetPopupMenuChooser([](HMENU) -> UINT { return 5; });
  EXPECT_EQ(TrackPopupMenu(menu, TPM_RETURNCMD | TPM_NONOTIFY, 0, 0, 0, nullptr, nullptr), 5);
  // The chooser made the choice without using up the queued "No", which the message box then
  // takes.
  EXPECT_EQ(vorlane::win::PendingUiAnswerCount(), 1);
  EXPECT_EQ(MessageBoxW(nullptr, L"Sure?", L"", MB_YESNO), IDNO);
  vorlane::win::SetPopupMenuChooser(nullptr);
  vorlane::win::QueueUiAnswer(L"Delete");
  // With the chooser removed, the queued caption picks the item again: "Delete" has id 7.
  EXPECT_EQ(TrackPopupMenu(menu, TPM_RETURNCMD | TPM_NONOTIFY, 0, 0, 0, nullptr, nullptr), 7);
  DestroyMenu(menu);
}

// A menu opened on a button press takes that button's release, as the
// menu's own loop does; a menu opened on the release leaves the next click alone.
TEST(PopupMenuChooser, AMenuOpenedOnAPressTakesItsRelease) {
  ChooserGuard guard;
  // A lambda used as a window procedure cannot capture, so the counters are static; they are set
  // to 0 here so that a repeated run in the same process starts afresh.
  static int releases = 0;
  static int menus = 0;
  static int leftReleases = 0;
  releases = 0;
  menus = 0;
  leftReleases = 0;
  WNDCLASSW wc{};
  wc.lpszClassName = L"MenuOnPressTest";
  wc.lpfnWndProc = [](HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) -> LRESULT {
    if (message == WM_RBUTTONDOWN) {
      ++menus;
      HMENU menu = CreatePopupMenu();
      AppendMenuW(menu, MF_STRING, 1, L"Item");
      // Tracking runs inside the button-down handler, before the window has seen the release, so
      // the menu is there to take it.
      TrackPopupMenu(menu, TPM_RETURNCMD | TPM_NONOTIFY | TPM_RIGHTBUTTON, 0, 0, 0, hwnd, nullptr);
      DestroyMenu(menu);
      return 0;
    }
    if (message == WM_RBUTTONUP) {
      ++releases;
      return 0;
    }
    if (message == WM_LBUTTONUP) {
      ++leftReleases;
      return 0;
    }
    return DefWindowProcW(hwnd, message, wParam, lParam);
  };
  RegisterClassW(&wc);
  HWND window = CreateWindowExW(0, L"MenuOnPressTest", L"", WS_POPUP | WS_VISIBLE, 300, 300, 80, 40, nullptr, nullptr,
                                nullptr, nullptr);
  ASSERT_TRUE(window);
  // Choosing nothing dismisses the menu, and even then the release must not reach the window.
  vorlane::win::SetPopupMenuChooser([](HMENU) -> UINT { return 0; });
  // The window spans (300, 300) to (380, 340), so this point lies inside it.
  vorlane::win::MouseClick(POINT{320, 310}, VK_RBUTTON);
  vorlane::win::PumpMessages();
  EXPECT_EQ(menus, 1);
  EXPECT_EQ(releases, 0);
  vorlane::win::SetPopupMenuChooser(nullptr);
  vorlane::win::MouseClick(POINT{320, 310}, VK_LBUTTON);  // no menu: its release arrives
  vorlane::win::PumpMessages();
  EXPECT_EQ(leftReleases, 1);
  DestroyWindow(window);
  vorlane::win::ResetInputState();
}

}  // namespace
