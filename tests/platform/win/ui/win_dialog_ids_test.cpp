// Control ids of a dialog template above 32767 stay whole, as in an extended
// template; -1 stays the static controls' id.
#include <gtest/gtest.h>

#include "win_ui.h"

TEST(DialogTemplateIds, IdsAbove32767StayWhole) {
  vorlane::win::DialogTemplate t;
  t.rect = {0, 0, 100, 60};
  t.items.push_back({L"Edit", L"", 40020, WS_VISIBLE, 0, {5, 5, 60, 17}});
  t.items.push_back({L"Static", L"File", -1, WS_VISIBLE, 0, {5, 20, 60, 30}});
  const HWND dialog = vorlane::win::CreateDialogFromTemplate(t, nullptr, nullptr, nullptr, 0);
  ASSERT_NE(dialog, nullptr);
  const HWND edit = GetDlgItem(dialog, 40020);
  ASSERT_NE(edit, nullptr);
  EXPECT_EQ(GetDlgCtrlID(edit), 40020);
  EXPECT_EQ(GetDlgCtrlID(GetWindow(edit, GW_HWNDNEXT)), -1);
  DestroyWindow(dialog);
}
