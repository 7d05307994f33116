// CListCtrl over the list view: items, texts, check boxes, selection and
// focus, and the LVN_ITEMCHANGED notifications its parent hears, including a
// parent that rebuilds the list inside one.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "afxwin.h"

namespace {

// Drives a report-style CListCtrl under a live parent window and checks both what the control
// holds and what it tells that parent. The host logs each notification code before the message map
// routes it, and item changes go into a second log with their old and new states, so tests can
// compare exact sequences. SetUp builds the host, the list and one column for each test. Fill then
// inserts rows and empties both logs, which leaves only what the test itself causes. A test can
// also make the host refuse changes or run a callback inside a change notification.
constexpr UINT kListId = 3090;

struct Change {
  int item;
  UINT changed, oldState, newState;
  bool operator==(const Change&) const = default;
};

class CListHost : public CWnd {
 public:
  std::vector<Change> changes;
  std::vector<UINT> codes;  // every list-view notification code, in order
  std::function<void(const NMLISTVIEW&)> onChanged;
  bool refuseChanging = false;

 protected:
  afx_msg void OnItemChanged(NMHDR* header, LRESULT* result) {
    const auto* nm = reinterpret_cast<NMLISTVIEW*>(header);
    changes.push_back({nm->iItem, nm->uChanged, nm->uOldState, nm->uNewState});
    *result = 0;
    // Runs last, with the change logged and the result already set, because the callback may
    // delete the items or destroy the list that is still sending this notification.
    if (onChanged) onChanged(*nm);
  }
  // A TRUE result to LVN_ITEMCHANGING vetoes the change; FALSE lets it go ahead.
  afx_msg void OnItemChanging(NMHDR*, LRESULT* result) { *result = refuseChanging ? TRUE : FALSE; }
  BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) override {
    // Logged ahead of the base class dispatch, so codes without a map entry, such as NM_CLICK and
    // LVN_INSERTITEM, are kept too.
    codes.push_back(reinterpret_cast<NMHDR*>(lParam)->code);
    return CWnd::OnNotify(wParam, lParam, result);
  }
  DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(CListHost, CWnd)
ON_NOTIFY(LVN_ITEMCHANGED, kListId, &CListHost::OnItemChanged)
ON_NOTIFY(LVN_ITEMCHANGING, kListId, &CListHost::OnItemChanging)
END_MESSAGE_MAP()

// A COLORREF as the 0xRRGGBB of a picture's pixel.
std::uint32_t Rgb(COLORREF c) {
  // A COLORREF has red in its low byte, so the outer channels swap places: RGB(200, 0, 0) is
  // 0x0000C8 and becomes 0xC80000.
  return (std::uint32_t{GetRValue(c)} << 16) | (std::uint32_t{GetGValue(c)} << 8) | GetBValue(c);
}

// The state image index is one-based and sits in bits 12 to 15 of the item state: 2, the ticked
// box, gives 0x2000, and 1, the empty box, gives 0x1000.
constexpr UINT kChecked = INDEXTOSTATEIMAGEMASK(2);
constexpr UINT kUnchecked = INDEXTOSTATEIMAGEMASK(1);

class ListCtrlTest : public testing::Test {
 protected:
  void SetUp() override {
    vorlane::win::DestroyAllWindows();
    vorlane::win::ResetInputState();
    ASSERT_TRUE(host.CreateEx(0, nullptr, L"host", WS_POPUP | WS_VISIBLE, CRect(100, 100, 400, 300), nullptr, 0));
    ASSERT_TRUE(list.Create(WS_CHILD | WS_VISIBLE | LVS_REPORT | LVS_SINGLESEL | LVS_NOCOLUMNHEADER,
                            CRect(0, 0, 300, 200), &host, kListId));
    // The check-box style has to be on before rows go in, since the tests expect each new item to
    // start with the unchecked image.
    list.SetExtendedStyle(list.GetExtendedStyle() | LVS_EX_CHECKBOXES | LVS_EX_FULLROWSELECT | LVS_EX_DOUBLEBUFFER);
    // At 260 pixels the column still covers x = 250, where the drawing test samples the row
    // background.
    EXPECT_EQ(list.InsertColumn(0, L"Track", LVCFMT_LEFT, 260), 0);
  }
  void TearDown() override { vorlane::win::DestroyAllWindows(); }
  // Appends in the given order. The logs are cleared afterwards because each insertion sends
  // notifications of its own.
  void Fill(std::initializer_list<const wchar_t*> names) {
    for (const wchar_t* n : names) list.InsertItem(list.GetItemCount(), n);
    host.changes.clear();
    host.codes.clear();
  }
  // Takes x in client coordinates, uses the middle of the row for y, and returns a screen point,
  // which is what MouseClick is given.
  POINT ScreenOf(int item, int x) {
    CRect r;
    list.GetItemRect(item, &r, LVIR_BOUNDS);
    POINT p{x, (r.top + r.bottom) / 2};
    list.ClientToScreen(&p);
    return p;
  }
  CListHost host;
  CListCtrl list;
};

TEST_F(ListCtrlTest, ItemsKeepTheirTextsDataAndCheckBoxes) {
  EXPECT_EQ(list.GetExtendedStyle() & LVS_EX_CHECKBOXES, static_cast<DWORD>(LVS_EX_CHECKBOXES));
  EXPECT_EQ(list.GetColumnWidth(0), 260);
  EXPECT_EQ(list.InsertItem(0, L"Box"), 0);
  EXPECT_EQ(list.InsertItem(0, L"Sphere"), 0);  // before Box
  EXPECT_EQ(list.InsertItem(99, L"Cone"), 2);   // past the end: appended
  ASSERT_EQ(list.GetItemCount(), 3);
  EXPECT_EQ(list.GetItemText(0, 0), CString(L"Sphere"));
  EXPECT_EQ(list.GetItemText(1, 0), CString(L"Box"));
  EXPECT_TRUE(list.SetItemText(1, 0, L"Box renamed"));
  EXPECT_EQ(list.GetItemText(1, 0), CString(L"Box renamed"));
  EXPECT_FALSE(list.SetItemText(7, 0, L"none"));
  EXPECT_EQ(list.GetItemText(7, 0), CString(L""));
  EXPECT_TRUE(list.SetItemData(2, 0xBEEF));
  EXPECT_EQ(list.GetItemData(2), 0xBEEFu);
  // New items in a check-box list are unchecked.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(list.GetCheck(i), FALSE);
  EXPECT_TRUE(list.SetCheck(1));
  EXPECT_EQ(list.GetCheck(1), TRUE);
  // The tick is kept as part of the item state, so GetCheck and the state image mask must agree.
  EXPECT_EQ(list.GetItemState(1, LVIS_STATEIMAGEMASK), kChecked);
  list.SetCheck(1, FALSE);
  EXPECT_EQ(list.GetCheck(1), FALSE);
  // A long text comes back whole.
  const std::wstring longName(700, L'x');
  list.SetItemText(0, 0, longName.c_str());
  EXPECT_EQ(list.GetItemText(0, 0).Length(), 700);
  EXPECT_TRUE(list.DeleteItem(0));
  // Deleting row 0 moves the later rows up, so the renamed item goes from index 1 to 0.
  EXPECT_EQ(list.GetItemText(0, 0), CString(L"Box renamed"));
  EXPECT_TRUE(list.DeleteAllItems());
  EXPECT_EQ(list.GetItemCount(), 0);
}

TEST_F(ListCtrlTest, InsertingIntoACheckBoxListAnnouncesTheNewStateImage) {
  list.InsertItem(0, L"Box");
  // Fill is not used here, as it would clear these codes. The item goes in first; then its state
  // image goes from none to unchecked, which is announced as an ordinary state change.
  EXPECT_EQ(host.codes, (std::vector<UINT>{LVN_INSERTITEM, LVN_ITEMCHANGING, LVN_ITEMCHANGED}));
  EXPECT_EQ(host.changes, (std::vector<Change>{{0, LVIF_STATE, 0, kUnchecked}}));
}

TEST_F(ListCtrlTest, StateChangesAreAnnouncedWithOldAndNewStates) {
  Fill({L"A", L"B", L"C"});
  struct Row {
    const char* what;
    std::function<void()> act;
    std::vector<Change> expected;
  };
  // The rows run in order on one list, and each expected old state is what the rows before it left
  // behind. Moving or removing a row changes what the later ones must expect.
  const std::vector<Row> rows = {
      {"check", [&] { list.SetCheck(2); }, {{2, LVIF_STATE, kUnchecked, kChecked}}},
      {"check again: no change", [&] { list.SetCheck(2); }, {}},
      {"select and focus",
       [&] { list.SetItemState(0, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED); },
       {{0, LVIF_STATE, kUnchecked, kUnchecked | LVIS_SELECTED | LVIS_FOCUSED}}},
      // Single selection: the old item gives way first, focus and selection.
      {"select another",
       [&] { list.SetItemState(1, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED); },
       {{0, LVIF_STATE, kUnchecked | LVIS_SELECTED | LVIS_FOCUSED, kUnchecked},
        {1, LVIF_STATE, kUnchecked, kUnchecked | LVIS_SELECTED | LVIS_FOCUSED}}},
      {"clear all", [&] { list.SetItemState(-1, 0, LVIS_SELECTED | LVIS_FOCUSED); },
       {{1, LVIF_STATE, kUnchecked | LVIS_SELECTED | LVIS_FOCUSED, kUnchecked}}},
      {"rename", [&] { list.SetItemText(0, 0, L"A2"); }, {{0, LVIF_TEXT, kUnchecked, kUnchecked}}},
  };
  for (const Row& row : rows) {
    host.changes.clear();
    row.act();
    EXPECT_EQ(host.changes, row.expected) << row.what;
  }
  EXPECT_EQ(list.GetNextItem(-1, LVNI_SELECTED), -1);
  EXPECT_EQ(list.GetSelectedCount(), 0u);
}

TEST_F(ListCtrlTest, AParentCanRefuseAChange) {
  Fill({L"A"});
  // Set only after Fill, because an insertion sends LVN_ITEMCHANGING as well and would meet the
  // refusal.
  host.refuseChanging = true;
  list.SetCheck(0);
  list.SetItemState(0, LVIS_SELECTED, LVIS_SELECTED);
  EXPECT_EQ(list.GetCheck(0), FALSE);
  EXPECT_EQ(list.GetItemState(0, LVIS_SELECTED), 0u);
  // A vetoed change must not be followed by LVN_ITEMCHANGED.
  EXPECT_TRUE(host.changes.empty());
}

TEST_F(ListCtrlTest, ClicksSelectAndTheCheckBoxColumnToggles) {
  Fill({L"A", L"B", L"C"});
  // x = 100 lies right of the check box, so this click selects and focuses the row without
  // toggling it.
  vorlane::win::MouseClick(ScreenOf(1, 100));  // on the label
  EXPECT_EQ(list.GetNextItem(-1, LVNI_SELECTED), 1);
  EXPECT_EQ(list.GetNextItem(-1, LVNI_FOCUSED), 1);
  EXPECT_EQ(list.GetCheck(1), FALSE);
  EXPECT_EQ(::GetFocus(), list.m_hWnd);
  vorlane::win::MouseClick(ScreenOf(2, 5));  // on the check box
  EXPECT_EQ(list.GetCheck(2), TRUE);
  // A click on the box also selects its row, so the Up key below starts from row 2 and lands on
  // row 1.
  EXPECT_EQ(list.GetNextItem(-1, LVNI_SELECTED), 2);
  EXPECT_EQ(list.GetSelectedCount(), 1u);
  EXPECT_NE(std::find(host.codes.begin(), host.codes.end(), static_cast<UINT>(NM_CLICK)), host.codes.end());
  // Keys: Up moves the selection, Space toggles the focused item's box.
  vorlane::win::KeyPress(VK_UP);
  EXPECT_EQ(list.GetNextItem(-1, LVNI_SELECTED), 1);
  vorlane::win::KeyPress(VK_SPACE);
  EXPECT_EQ(list.GetCheck(1), TRUE);
  vorlane::win::KeyPress(VK_END);
  EXPECT_EQ(list.GetNextItem(-1, LVNI_FOCUSED), 2);
  // Hit testing names the part of the row.
  UINT flags = 0;
  CRect r;
  list.GetItemRect(0, &r, LVIR_BOUNDS);
  EXPECT_EQ(list.HitTest(CPoint(5, r.top + 2), &flags), 0);
  EXPECT_EQ(flags, static_cast<UINT>(LVHT_ONITEMSTATEICON));
  EXPECT_EQ(list.HitTest(CPoint(100, r.top + 2), &flags), 0);
  EXPECT_EQ(flags, static_cast<UINT>(LVHT_ONITEMLABEL));
  // y = 190 is inside the 200-pixel client area but below the three rows, so no item is hit.
  EXPECT_EQ(list.HitTest(CPoint(100, 190), &flags), -1);
}

TEST_F(ListCtrlTest, AParentThatRebuildsTheListInsideANotificationIsSafe) {
  Fill({L"A", L"B", L"C"});
  int rebuilds = 0;
  host.onChanged = [&](const NMLISTVIEW& nm) {
    if (!(nm.uNewState & LVIS_SELECTED) || rebuilds > 0) return;
    // Counted before the list is touched: the insertion below announces a change and enters this
    // callback again, and that nested call must see 1 and return.
    ++rebuilds;
    list.DeleteAllItems();
    list.InsertItem(0, L"only");
  };
  // Row 2 is gone once the callback has run, so the rest of the click handling has to cope with an
  // index past the single row left.
  vorlane::win::MouseClick(ScreenOf(2, 100));
  EXPECT_EQ(rebuilds, 1);
  ASSERT_EQ(list.GetItemCount(), 1);
  EXPECT_EQ(list.GetItemText(0, 0), CString(L"only"));
  // And one that destroys it.
  host.onChanged = [&](const NMLISTVIEW&) { list.DestroyWindow(); };
  // Ticking the box announces a change, so the window is destroyed while SetCheck is still at work
  // on it.
  list.SetCheck(0);
  EXPECT_EQ(list.m_hWnd, nullptr);
}

TEST_F(ListCtrlTest, TheListShowsItsRowsAndSelection) {
  Fill({L"A", L"B"});
  list.SetCheck(0);
  list.SetItemState(1, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
  // A list view without the focus does not paint its selection in the normal highlight colour, so
  // the focus is set before any pixel is read.
  list.SetFocus();
  CRect r0, r1;
  list.GetItemRect(0, &r0, LVIR_BOUNDS);
  list.GetItemRect(1, &r1, LVIR_BOUNDS);
  EXPECT_EQ(r1.top, r0.bottom);
  EXPECT_EQ(r0.top, 0);  // no header
  // The checked box has its mark in the window-text colour; the selected row the highlight.
  auto pixel = [&](int x, int y) { return vorlane::win::WindowPixel(list.m_hWnd, POINT{x, y}) & 0xFFFFFFu; };
  EXPECT_EQ(pixel(8, (r0.top + r0.bottom) / 2), Rgb(GetSysColor(COLOR_WINDOWTEXT)));
  EXPECT_EQ(pixel(8, (r1.top + r1.bottom) / 2), Rgb(GetSysColor(COLOR_WINDOW)));  // unchecked
  // Far right of the one-letter label, this pixel is pure row background; it is highlighted only
  // because full-row selection reaches across the column.
  EXPECT_EQ(pixel(250, r1.top + 1), Rgb(GetSysColor(COLOR_HIGHLIGHT)));
  EXPECT_EQ(pixel(250, r0.top + 1), Rgb(GetSysColor(COLOR_WINDOW)));
}

}  // namespace
