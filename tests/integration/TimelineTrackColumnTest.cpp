// The track list's one column: created with its header text, left-aligned
// and 260 pixels wide, and re-texted (text only) whenever the panel re-reads
// its texts.
#include <gtest/gtest.h>

#include <string>

#include "common/Localization.h"
#include "timeline_fixture.h"

namespace {

std::wstring ColumnText(CListCtrl& list, int* width = nullptr, int* format = nullptr) {
  wchar_t text[64] = {};
  LVCOLUMNW column{};
  column.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_FMT;
  column.pszText = text;
  column.cchTextMax = 64;
  if (!list.GetColumn(0, &column)) return L"(no column)";
  if (width) *width = column.cx;
  if (format) *format = column.fmt;
  return text;
}

TEST_F(TimelinePanelTest, TrackListColumnCarriesTheTranslatedHeaderAndKeepsItsWidth) {
  CListCtrl& list = Panel().m_trackList;
  ASSERT_NE(list.m_hWnd, nullptr);
  int width = 0, format = -1;
  const std::wstring expected = Tr("ui.timeline.track_column", L"Track").Array();
  EXPECT_EQ(ColumnText(list, &width, &format), expected);
  EXPECT_EQ(width, 260);
  EXPECT_EQ(format, LVCFMT_LEFT);

  // A stale header and another width: re-reading the texts fixes the text only.
  LVCOLUMNW stale{};
  stale.mask = LVCF_TEXT | LVCF_WIDTH;
  stale.pszText = const_cast<wchar_t*>(L"stale");
  stale.cx = 90;
  ASSERT_TRUE(list.SetColumn(0, &stale));
  Panel().UpdateUiTexts();
  EXPECT_EQ(ColumnText(list, &width), expected);
  EXPECT_EQ(width, 90);
}

}  // namespace
