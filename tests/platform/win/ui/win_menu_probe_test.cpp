// The popup-menu probe: a test sees the tracked menu, submenus included,
// before the queued answer picks from it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "win_menu.h"
#include "win_menu_probe.h"

// Installs a probe that records the menu, flags and position given to TrackPopupMenu, then lets a
// queued answer make the choice. The menu holds an item, a separator and a submenu, and the answer
// names an item inside the submenu. The probe only looks: the result still comes from the answer.
TEST(PopupMenuProbe, SeesTheTrackedMenuBeforeTheAnswerAndWhereItOpens) {
  HMENU menu = CreatePopupMenu();
  HMENU sub = CreatePopupMenu();
  AppendMenuW(menu, MF_STRING, 2, L"First");
  AppendMenuW(sub, MF_STRING | MF_CHECKED, 1001, L"Inner");
  AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
  AppendMenuW(menu, MF_POPUP, reinterpret_cast<UINT_PTR>(sub), L"Sub");

  struct Seen {
    std::vector<UINT> ids;
    std::wstring subCaption;
    bool innerChecked = false;
    UINT flags = 0;
    POINT at{};
  } seen;
  vorlane::win::SetPopupMenuProbe([&seen](HMENU m, UINT flags, POINT at) {
    // GetMenuItemID gives 0 for the separator and -1 for an item that opens a submenu, hence 2, 0,
    // -1.
    for (int i = 0; i < GetMenuItemCount(m); ++i) seen.ids.push_back(GetMenuItemID(m, i));
    wchar_t text[64] = {};
    GetMenuStringW(m, 2, text, 64, MF_BYPOSITION);
    seen.subCaption = text;
    HMENU inner = GetSubMenu(m, 2);
    seen.innerChecked = inner && (GetMenuState(inner, 1001, MF_BYCOMMAND) & MF_CHECKED);
    seen.flags = flags;
    seen.at = at;
  });
  vorlane::win::QueueUiAnswer(L"Inner");
  const BOOL chosen = TrackPopupMenu(menu, TPM_RETURNCMD | TPM_NONOTIFY, 40, 70, 0, nullptr, nullptr);
  // The probe holds a reference to the local seen, so it is removed before the test ends.
  vorlane::win::SetPopupMenuProbe(nullptr);
  EXPECT_EQ(chosen, 1001);
  EXPECT_EQ(seen.ids, (std::vector<UINT>{2u, 0u, static_cast<UINT>(-1)}));
  EXPECT_EQ(seen.subCaption, L"Sub");
  EXPECT_TRUE(seen.innerChecked);
  EXPECT_EQ(seen.flags, static_cast<UINT>(TPM_RETURNCMD | TPM_NONOTIFY));
  EXPECT_EQ(seen.at.x, 40);
  EXPECT_EQ(seen.at.y, 70);

  // Without a probe the menu is tracked as before.
  vorlane::win::QueueUiAnswer(L"2");
  // An answer can also be a command id as text: "2" picks First.
  EXPECT_EQ(TrackPopupMenu(menu, TPM_RETURNCMD, 0, 0, 0, nullptr, nullptr), 2);
  DestroyMenu(menu);
}
