// The list view's columns read and changed through LVM_GETCOLUMN and
// LVM_SETCOLUMN: only the fields the mask names change, texts come back cut
// to the caller's buffer, and a column that does not exist is refused.
#include <gtest/gtest.h>

#include "afxwin.h"

namespace {

class ListColumnTest : public testing::Test {
 protected:
  void SetUp() override {
    vorlane::win::DestroyAllWindows();
    ASSERT_TRUE(host.CreateEx(0, nullptr, L"host", WS_POPUP | WS_VISIBLE, CRect(0, 0, 300, 200), nullptr, 0));
    ASSERT_TRUE(list.Create(WS_CHILD | WS_VISIBLE | LVS_REPORT, CRect(0, 0, 300, 200), &host, 3090));
    ASSERT_EQ(list.InsertColumn(0, L"Track", LVCFMT_LEFT, 260), 0);
    ASSERT_EQ(list.InsertColumn(1, L"Kind", LVCFMT_RIGHT, 40), 1);
  }
  void TearDown() override { vorlane::win::DestroyAllWindows(); }

  struct Read {
    std::wstring text;
    int format = -1, width = -1, subItem = -1;
  };
  Read ReadColumn(int column) {
    wchar_t buffer[64] = {};
    LVCOLUMNW info{};
    info.mask = LVCF_TEXT | LVCF_FMT | LVCF_WIDTH | LVCF_SUBITEM;
    info.pszText = buffer;
    info.cchTextMax = 64;
    EXPECT_TRUE(list.GetColumn(column, &info));
    return Read{buffer, info.fmt, info.cx, info.iSubItem};
  }
  CWnd host;
  CListCtrl list;
};

TEST_F(ListColumnTest, TextOnlyMaskChangesTheTextAndKeepsFormatAndWidth) {
  LVCOLUMNW info{};
  info.mask = LVCF_TEXT;
  info.pszText = const_cast<LPWSTR>(L"Spur");
  info.fmt = LVCFMT_CENTER;  // not in the mask: ignored
  info.cx = 7;
  ASSERT_TRUE(list.SetColumn(0, &info));
  const Read first = ReadColumn(0);
  EXPECT_EQ(first.text, L"Spur");
  EXPECT_EQ(first.format, LVCFMT_LEFT);
  EXPECT_EQ(first.width, 260);
  EXPECT_EQ(first.subItem, 0);
  // The other column is untouched.
  const Read second = ReadColumn(1);
  EXPECT_EQ(second.text, L"Kind");
  EXPECT_EQ(second.format, LVCFMT_RIGHT);
  EXPECT_EQ(second.width, 40);
  EXPECT_EQ(second.subItem, 1);

  info.mask = LVCF_WIDTH | LVCF_FMT;
  info.cx = 120;
  info.fmt = LVCFMT_RIGHT;
  ASSERT_TRUE(list.SetColumn(0, &info));
  EXPECT_EQ(list.GetColumnWidth(0), 120);
  EXPECT_EQ(ReadColumn(0).text, L"Spur");
  EXPECT_EQ(ReadColumn(0).format, LVCFMT_RIGHT);
}

TEST_F(ListColumnTest, TextsAreCutToTheBufferAndMissingColumnsAreRefused) {
  wchar_t small[4] = {L'?', L'?', L'?', L'?'};
  LVCOLUMNW info{};
  info.mask = LVCF_TEXT;
  info.pszText = small;
  info.cchTextMax = 4;
  ASSERT_TRUE(list.GetColumn(0, &info));
  EXPECT_EQ(std::wstring(small), L"Tra");  // three characters and the terminator

  info.cchTextMax = 0;
  EXPECT_FALSE(list.GetColumn(0, &info));  // no room even for the terminator
  info.cchTextMax = 4;
  EXPECT_FALSE(list.GetColumn(2, &info));
  EXPECT_FALSE(list.GetColumn(-1, &info));
  EXPECT_FALSE(list.SetColumn(2, &info));
  EXPECT_FALSE(list.SetColumn(0, nullptr));

  // A null text clears it.
  info.pszText = nullptr;
  ASSERT_TRUE(list.SetColumn(1, &info));
  EXPECT_EQ(ReadColumn(1).text, L"");
}

}  // namespace
