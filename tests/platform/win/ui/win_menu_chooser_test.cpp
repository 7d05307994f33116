// A program's chooser for tracked popup menus: it sees the menu as built and
// its choice obeys the same rules as a click (greyed items and separators
// cannot be chosen), before and without touching the queued answers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "win_menu_chooser.h"
#include "win_ui.h"

namespace {

struct ChooserGuard {
  ~ChooserGuard() {
    vorlane::win::SetPopupMenuChooser(nullptr);
    vorlane::win::ClearUiAnswers();
  }
};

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
  EXPECT_EQ(vorlane::win::PendingUiAnswerCount(), 1);
  EXPECT_EQ(MessageBoxW(nullptr, L"Sure?", L"", MB_YESNO), IDNO);
  vorlane::win::SetPopupMenuChooser(nullptr);
  vorlane::win::QueueUiAnswer(L"Delete");
  EXPECT_EQ(TrackPopupMenu(menu, TPM_RETURNCMD | TPM_NONOTIFY, 0, 0, 0, nullptr, nullptr), 7);
  DestroyMenu(menu);
}

}  // namespace
