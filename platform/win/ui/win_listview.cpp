// The list-view control, report view.
#include "win_listview.h"

#include <algorithm>
#include <string>
#include <vector>

#include "win_controls.h"
#include "win_gdi.h"
#include "win_window_internal.h"

namespace vorlane::win::detail {
namespace {

// The state-icon column must stay at least this wide, because PaintList centres the box in it: (16
// - 13) / 2 puts the left edge at x = 1.
constexpr int kCheckBox = 13;     // side of a check box
constexpr int kStateIcon = 16;    // width of the state-image column of an item
constexpr int kHeaderHeight = 20;

// One row. The vector in ListViewData keeps items in display order, so an item's index is its
// position there and shifts when an earlier item is inserted or deleted.
struct ListItem {
  std::vector<std::wstring> texts;  // by sub-item; missing ones are empty
  // LVIS_* bits. The check mark lives here too, as a state-image number in the bits of
  // LVIS_STATEIMAGEMASK: 0x1000 is an unchecked box, 0x2000 a checked one, 0 no box at all.
  UINT state = 0;
  LPARAM data = 0;
};

// A column carries no link to its sub-item: the column at position n shows texts[n] of each item.
struct Column {
  std::wstring text;
  int format = LVCFMT_LEFT;
  int width = 60;
};

// Per-window state, reached through ListViewDataOf. A pointer to it must not be used after a
// notification has been sent, since the parent's handler runs inside that call and may change or
// destroy the list.
struct ListViewData : ControlData {
  std::vector<ListItem> items;
  std::vector<Column> columns;
  DWORD exStyle = 0;
  HFONT font = nullptr;
  // Index of the first row shown, counted in items and not in pixels. Scrolling is done by
  // changing it and repainting.
  int top = 0;
  COLORREF back = CLR_NONE;  // CLR_NONE: the system window colour
  COLORREF text = CLR_NONE;
  COLORREF textBack = CLR_NONE;
  bool focused = false;
};

// The list's data; null once the window is gone (a notification handler may destroy it).
ListViewData* ListViewDataOf(HWND hwnd) {
  Window* w = Lookup(hwnd);
  if (!w) return nullptr;
  // Created on first use, so no message needs to come first. The cast below relies on the window's
  // control slot holding nothing but a ListViewData.
  if (!w->control) w->control = std::make_unique<ListViewData>();
  return static_cast<ListViewData*>(w->control.get());
}

DWORD ListViewStyle(HWND hwnd) { return static_cast<DWORD>(GetWindowLongPtrW(hwnd, GWL_STYLE)); }

// Height follows the current font, so nothing is cached and WM_SETFONT needs only a repaint. A
// text height of 13 gives max(17, 17) = 17. The result is never below 17, which leaves room for
// the check box and makes it fit to divide by.
int RowHeight(HWND hwnd, const ListViewData& d) {
  HDC hdc = GetDC(hwnd);
  int h = 13;
  if (hdc) {
    if (d.font) SelectObject(hdc, d.font);
    TEXTMETRICW tm{};
    GetTextMetricsW(hdc, &tm);
    h = std::max<int>(1, tm.tmHeight);
    ReleaseDC(hwnd, hdc);
  }
  // Four pixels of padding around the text, but at least the state icon plus one pixel, however
  // small the font.
  return std::max(h + 4, kStateIcon + 1);
}

int HeaderHeight(HWND hwnd) { return (ListViewStyle(hwnd) & LVS_NOCOLUMNHEADER) ? 0 : kHeaderHeight; }

// Counts whole rows only: a client height of 200 with a 20 pixel header and 17 pixel rows gives
// 180 / 17 = 10. It can be 0 in a very low window, so callers that page or scroll raise it to 1.
int CountPerPage(HWND hwnd, const ListViewData& d) {
  RECT client;
  GetClientRect(hwnd, &client);
  return std::max(0, (static_cast<int>(client.bottom) - HeaderHeight(hwnd)) / RowHeight(hwnd, d));
}

int TotalWidth(const ListViewData& d) {
  int width = 0;
  for (const Column& c : d.columns) width += c.width;
  return width;
}

// The item's row rectangle in client coordinates (may lie outside the client area).
RECT RowRect(HWND hwnd, const ListViewData& d, int index) {
  RECT client;
  GetClientRect(hwnd, &client);
  const int h = RowHeight(hwnd, d);
  // With top 5, header 20 and rows of 17, item 7 starts at 20 + 2 * 17 = 54. Items above top get a
  // y less than the header's height. HitTest does the reverse calculation, so the two must change
  // together.
  const int y = HeaderHeight(hwnd) + (index - d.top) * h;
  return RECT{0, y, std::max<LONG>(client.right, TotalWidth(d)), y + h};
}

// Sends one WM_NOTIFY and returns the parent's answer. `record` must begin with an NMHDR, as the
// NMLISTVIEW, NMITEMACTIVATE and NMLVKEYDOWN structures do. Without a parent the answer is 0,
// which the LVN_ITEMCHANGING callers read as permission.
LRESULT Notify(HWND hwnd, UINT code, void* record) {
  auto* header = static_cast<NMHDR*>(record);
  header->hwndFrom = hwnd;
  header->idFrom = static_cast<UINT_PTR>(GetDlgCtrlID(hwnd));
  header->code = code;
  const HWND parent = GetParent(hwnd);
  return parent ? SendMessageW(parent, WM_NOTIFY, header->idFrom, reinterpret_cast<LPARAM>(record)) : 0;
}

bool Valid(const ListViewData& d, int index) { return index >= 0 && index < static_cast<int>(d.items.size()); }

// Changes one item's state (the bits of `mask`) with the notifications of a
// change; false when refused or when nothing changed. The list may be gone
// or changed afterwards: callers look their data up again.
bool ChangeState(HWND hwnd, int index, UINT state, UINT mask);

// What was selected or focused elsewhere gives way to `index`.
void ClearOthers(HWND hwnd, int index, UINT bits) {
  // The data is fetched again on each round because ChangeState notifies the parent, which may
  // delete items or the window in between. The end of the list is therefore tested against the
  // current size as well.
  for (int i = 0;; ++i) {
    ListViewData* d = ListViewDataOf(hwnd);
    if (!d || i >= static_cast<int>(d->items.size())) return;
    // Passing state 0 can only take bits away, so the nested ChangeState finds nothing that must
    // give way and does not come back here. That ends the mutual recursion after one level.
    if (i != index && (d->items[static_cast<size_t>(i)].state & bits)) ChangeState(hwnd, i, 0, bits);
  }
}

// Runs in a fixed order: ask the parent, clear the other items, apply, report. Everything read
// before a notification is read again after it.
bool ChangeState(HWND hwnd, int index, UINT state, UINT mask) {
  ListViewData* d = ListViewDataOf(hwnd);
  if (!d || !Valid(*d, index)) return false;
  const UINT old = d->items[static_cast<size_t>(index)].state;
  // Bits outside the mask survive: old 0x1003 with state 0x2000 and mask 0xF000 becomes 0x2003.
  const UINT now = (old & ~mask) | (state & mask);
  // Leaving here when nothing changes also spares the parent notifications for a repeated request.
  if (now == old) return false;
  NMLISTVIEW nm{};
  nm.iItem = index;
  nm.uNewState = now;
  nm.uOldState = old;
  nm.uChanged = LVIF_STATE;
  nm.lParam = d->items[static_cast<size_t>(index)].data;
  // A nonzero answer vetoes the change, before any other item has lost its selection or focus.
  if (Notify(hwnd, LVN_ITEMCHANGING, &nm)) return false;
  // The selection and focus that must give way go first.
  UINT giveWay = 0;
  // Only a bit that is newly gained pushes others out. Focus is exclusive in every list, selection
  // only with LVS_SINGLESEL.
  if ((now & LVIS_FOCUSED) && !(old & LVIS_FOCUSED)) giveWay |= LVIS_FOCUSED;
  if ((now & LVIS_SELECTED) && !(old & LVIS_SELECTED) && (ListViewStyle(hwnd) & LVS_SINGLESEL)) giveWay |= LVIS_SELECTED;
  if (giveWay) ClearOthers(hwnd, index, giveWay);
  d = ListViewDataOf(hwnd);
  if (!d || !Valid(*d, index)) return false;
  // The handlers may have altered this item in the meantime, so the mask is applied to its present
  // state and not to `old`; otherwise their changes would be overwritten. The record is refreshed
  // to match before LVN_ITEMCHANGED.
  const UINT current = d->items[static_cast<size_t>(index)].state;
  d->items[static_cast<size_t>(index)].state = (current & ~mask) | (state & mask);
  nm.uOldState = current;
  nm.uNewState = d->items[static_cast<size_t>(index)].state;
  InvalidateRect(hwnd, nullptr, TRUE);
  Notify(hwnd, LVN_ITEMCHANGED, &nm);
  return true;
}

// Sets a sub-item's text with the change notifications (the main item's only: sub-items change silently).
bool ChangeText(HWND hwnd, int index, int subItem, const std::wstring& text) {
  ListViewData* d = ListViewDataOf(hwnd);
  // Sub-items are limited to existing columns: three columns allow 0 to 2. Without columns the
  // upper bound is max(0, -1) = 0, so the main text can still be set.
  if (!d || !Valid(*d, index) || subItem < 0 || subItem > std::max<int>(0, static_cast<int>(d->columns.size()) - 1))
    return false;
  std::vector<std::wstring>& texts = d->items[static_cast<size_t>(index)].texts;
  // An item stores only as many texts as were set, so the vector grows on demand and the gap is
  // filled with empty strings.
  if (static_cast<int>(texts.size()) <= subItem) texts.resize(static_cast<size_t>(subItem) + 1);
  if (texts[static_cast<size_t>(subItem)] == text) return true;
  NMLISTVIEW nm{};
  nm.iItem = index;
  nm.iSubItem = subItem;
  nm.uChanged = LVIF_TEXT;
  nm.uNewState = nm.uOldState = d->items[static_cast<size_t>(index)].state;
  nm.lParam = d->items[static_cast<size_t>(index)].data;
  if (subItem == 0 && Notify(hwnd, LVN_ITEMCHANGING, &nm)) return false;
  // The reference `texts` may dangle once the parent has been notified, so the item is looked up
  // and its vector sized a second time.
  d = ListViewDataOf(hwnd);
  if (!d || !Valid(*d, index)) return false;
  std::vector<std::wstring>& now = d->items[static_cast<size_t>(index)].texts;
  if (static_cast<int>(now.size()) <= subItem) now.resize(static_cast<size_t>(subItem) + 1);
  now[static_cast<size_t>(subItem)] = text;
  InvalidateRect(hwnd, nullptr, TRUE);
  if (subItem == 0) Notify(hwnd, LVN_ITEMCHANGED, &nm);
  return true;
}

// Returns the index used, or -1 for a sub-item. Apart from the state image, the initial state goes
// in directly, without LVN_ITEMCHANGING or LVN_ITEMCHANGED; the parent hears LVN_INSERTITEM.
int InsertItem(HWND hwnd, const LVITEMW& item) {
  ListViewData* d = ListViewDataOf(hwnd);
  if (!d || item.iSubItem != 0) return -1;
  // An index past the end appends, so a caller can pass a huge value to add at the bottom; a
  // negative one inserts at the front.
  const int index = std::clamp(item.iItem, 0, static_cast<int>(d->items.size()));
  ListItem added;
  added.texts.emplace_back((item.mask & LVIF_TEXT) && item.pszText ? item.pszText : L"");
  if (item.mask & LVIF_PARAM) added.data = item.lParam;
  // The state image is held back here and applied at the end through ChangeState, so that the
  // parent is told about the initial check mark.
  if (item.mask & LVIF_STATE) added.state = item.state & item.stateMask & ~(LVIS_STATEIMAGEMASK);
  const UINT image = (item.mask & LVIF_STATE) ? (item.state & item.stateMask & LVIS_STATEIMAGEMASK) : 0;
  d->items.insert(d->items.begin() + index, added);
  // The focus stays with one item; with LVS_SINGLESEL so does the selection.
  UINT unique = added.state & LVIS_FOCUSED;
  if (ListViewStyle(hwnd) & LVS_SINGLESEL) unique |= added.state & LVIS_SELECTED;
  // The other items lose these bits silently, unlike in ChangeState. This comes after the
  // insertion, so `index` already names the new item and is skipped.
  if (unique)
    for (size_t i = 0; i < d->items.size(); ++i)
      if (static_cast<int>(i) != index) d->items[i].state &= ~unique;
  InvalidateRect(hwnd, nullptr, TRUE);
  NMLISTVIEW nm{};
  nm.iItem = index;
  nm.lParam = added.data;
  Notify(hwnd, LVN_INSERTITEM, &nm);
  d = ListViewDataOf(hwnd);
  if (!d) return index;
  // An image given by the caller wins. Otherwise a list with check boxes starts the item at image
  // 1, unchecked, and a list without them leaves it at 0.
  const UINT first = image ? image : ((d->exStyle & LVS_EX_CHECKBOXES) ? INDEXTOSTATEIMAGEMASK(1) : 0);
  if (first && Valid(*d, index)) ChangeState(hwnd, index, first, LVIS_STATEIMAGEMASK);
  return index;
}

// LVN_DELETEITEM goes out while the item still exists, so the parent can read it and release
// whatever its lParam refers to. The index is checked again afterwards.
bool DeleteItem(HWND hwnd, int index) {
  ListViewData* d = ListViewDataOf(hwnd);
  if (!d || !Valid(*d, index)) return false;
  NMLISTVIEW nm{};
  nm.iItem = index;
  nm.lParam = d->items[static_cast<size_t>(index)].data;
  Notify(hwnd, LVN_DELETEITEM, &nm);
  d = ListViewDataOf(hwnd);
  if (!d || !Valid(*d, index)) return false;
  d->items.erase(d->items.begin() + index);
  // Keeps top on an existing item when the list shrinks, or at 0 once it is empty: with top 9 and
  // 9 items left, it becomes 8.
  d->top = std::clamp(d->top, 0, std::max(0, static_cast<int>(d->items.size()) - 1));
  InvalidateRect(hwnd, nullptr, TRUE);
  return true;
}

void DeleteAllItems(HWND hwnd) {
  ListViewData* d = ListViewDataOf(hwnd);
  if (!d || d->items.empty()) return;
  NMLISTVIEW nm{};
  nm.iItem = -1;
  // A parent that answers TRUE does not want one LVN_DELETEITEM per item.
  const bool quiet = Notify(hwnd, LVN_DELETEALLITEMS, &nm) != 0;
  // Deletes from the last item down, so no remaining item moves and each notification carries the
  // index the parent already knows. The size is read anew each time, because a handler may delete
  // items itself.
  if (!quiet)
    for (;;) {
      d = ListViewDataOf(hwnd);
      if (!d || d->items.empty()) break;
      if (!DeleteItem(hwnd, static_cast<int>(d->items.size()) - 1)) break;
    }
  d = ListViewDataOf(hwnd);
  if (!d) return;
  // Does the whole removal when the parent asked for quiet, and picks up what is left if the loop
  // stopped early.
  d->items.clear();
  d->top = 0;
  InvalidateRect(hwnd, nullptr, TRUE);
}

// The state-image number: 0x2000 >> 12 = 2 means checked, 1 unchecked, 0 no box.
int CheckState(UINT state) { return static_cast<int>((state & LVIS_STATEIMAGEMASK) >> 12); }

// Returns the item index or -1, and fills `flags` and `subItem` in either case. A point counts as
// a hit on the check box column, on the first column, or anywhere in the row with
// LVS_EX_FULLROWSELECT.
int HitTest(HWND hwnd, const ListViewData& d, POINT p, UINT& flags, int& subItem) {
  flags = LVHT_NOWHERE;
  subItem = 0;
  RECT client;
  GetClientRect(hwnd, &client);
  if (p.y < HeaderHeight(hwnd)) {
    flags = LVHT_ABOVE;
    return -1;
  }
  const int h = RowHeight(hwnd, d);
  // The inverse of RowRect: with top 5, header 20 and rows of 17, y = 60 gives 5 + 40 / 17 = 7.
  // The header test above keeps the difference from being negative, which division would round
  // towards zero and so onto the first row.
  const int index = d.top + (p.y - HeaderHeight(hwnd)) / h;
  if (p.x < 0 || p.x >= std::max<LONG>(client.right, TotalWidth(d)) || index < 0) return -1;
  if (index >= static_cast<int>(d.items.size())) {
    flags = p.y < client.bottom ? LVHT_NOWHERE : LVHT_BELOW;
    return -1;
  }
  int x = 0;
  for (size_t c = 0; c < d.columns.size(); ++c) {
    // Half-open ranges, so a border pixel belongs to the column on its right and a column of width
    // 0 is never hit. Without columns subItem stays 0 and the row counts as label.
    if (p.x >= x && p.x < x + d.columns[c].width) subItem = static_cast<int>(c);
    x += d.columns[c].width;
  }
  const bool checks = (d.exStyle & LVS_EX_CHECKBOXES) != 0;
  if (checks && p.x < kStateIcon)
    flags = LVHT_ONITEMSTATEICON;
  else if (subItem == 0 || (d.exStyle & LVS_EX_FULLROWSELECT))
    flags = LVHT_ONITEMLABEL;
  else
    flags = LVHT_NOWHERE;
  return flags == LVHT_NOWHERE ? -1 : index;
}

void EnsureVisible(HWND hwnd, int index) {
  ListViewData* d = ListViewDataOf(hwnd);
  if (!d || !Valid(*d, index)) return;
  // In a window too low for one whole row the page counts as 1, which makes the item the top row
  // instead of scrolling past it.
  const int page = std::max(1, CountPerPage(hwnd, *d));
  if (index < d->top) d->top = index;
  else if (index >= d->top + page) d->top = index - page + 1;
  InvalidateRect(hwnd, nullptr, TRUE);
}

// The user moves the selection and the focus to one item.
void SelectByUser(HWND hwnd, int index) {
  ListViewData* d = ListViewDataOf(hwnd);
  if (!d || !Valid(*d, index)) return;
  // ChangeState clears a former selection only under LVS_SINGLESEL, so for multiple selection it
  // is done here. The focus is left to ChangeState in both cases.
  if (!(ListViewStyle(hwnd) & LVS_SINGLESEL)) ClearOthers(hwnd, index, LVIS_SELECTED);
  ChangeState(hwnd, index, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
  EnsureVisible(hwnd, index);
}

void ToggleCheck(HWND hwnd, int index) {
  ListViewData* d = ListViewDataOf(hwnd);
  if (!d || !Valid(*d, index) || !(d->exStyle & LVS_EX_CHECKBOXES)) return;
  const int check = CheckState(d->items[static_cast<size_t>(index)].state);
  // Only image 2 goes to 1; an item with no image, 0, becomes checked. The change passes through
  // ChangeState, so the parent can refuse it.
  ChangeState(hwnd, index, INDEXTOSTATEIMAGEMASK(check == 2 ? 1 : 2), LVIS_STATEIMAGEMASK);
}

// The click notification goes out for empty space too, with index -1, so the parent must check
// iItem.
void SendActivate(HWND hwnd, UINT code, int index, int subItem, POINT p) {
  NMITEMACTIVATE nm{};
  nm.iItem = index;
  nm.iSubItem = subItem;
  nm.ptAction = p;
  if (GetKeyState(VK_SHIFT) & 0x8000) nm.uKeyFlags |= 0x0004;  // LVKF_SHIFT
  if (GetKeyState(VK_CONTROL) & 0x8000) nm.uKeyFlags |= 0x0002;  // LVKF_CONTROL
  if (GetKeyState(VK_MENU) & 0x8000) nm.uKeyFlags |= 0x0001;  // LVKF_ALT
  Notify(hwnd, code, &nm);
}

// Resolved at each use and not when stored, so a list without its own colours follows a change of
// the system colours.
COLORREF Or(COLORREF c, int sys) { return c == CLR_NONE || c == CLR_DEFAULT ? GetSysColor(sys) : c; }

void PaintList(HWND hwnd, ListViewData& d) {
  PAINTSTRUCT ps;
  HDC hdc = BeginPaint(hwnd, &ps);
  if (!hdc) return;
  if (d.font) SelectObject(hdc, d.font);
  RECT client;
  GetClientRect(hwnd, &client);
  const bool enabled = IsWindowEnabled(hwnd) != FALSE;
  const HBRUSH back = CreateSolidBrush(Or(d.back, COLOR_WINDOW));
  // Covers the whole client area. WM_ERASEBKGND does nothing and relies on this.
  FillRect(hdc, &client, back);
  DeleteObject(back);
  SetBkMode(hdc, TRANSPARENT);
  const int header = HeaderHeight(hwnd);
  if (header) {
    RECT bar{0, 0, client.right, header};
    const HBRUSH face = GetSysColorBrush(COLOR_BTNFACE);
    FillRect(hdc, &bar, face);
    int x = 0;
    SetTextColor(hdc, GetSysColor(COLOR_BTNTEXT));
    for (const Column& c : d.columns) {
      RECT cell{x + 4, 0, x + c.width - 4, header};
      DrawTextW(hdc, c.text.c_str(), -1, &cell, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS);
      x += c.width;
      RECT line{x - 1, 2, x, header - 2};
      FillRect(hdc, &line, GetSysColorBrush(COLOR_BTNSHADOW));
    }
  }
  // Without the focus, selected rows look unselected unless LVS_SHOWSELALWAYS is set; the state
  // bits themselves are untouched.
  const bool showSelection = d.focused || (ListViewStyle(hwnd) & LVS_SHOWSELALWAYS);
  const bool checks = (d.exStyle & LVS_EX_CHECKBOXES) != 0;
  for (int i = d.top; i < static_cast<int>(d.items.size()); ++i) {
    const RECT row = RowRect(hwnd, d, i);
    // Rows are laid out downwards, so the first one below the client area ends the loop. A partly
    // visible last row is still drawn, though CountPerPage leaves it out.
    if (row.top >= client.bottom) break;
    const ListItem& item = d.items[static_cast<size_t>(i)];
    const bool selected = (item.state & LVIS_SELECTED) && showSelection;
    const int labelLeft = checks ? kStateIcon : 0;
    const int firstWidth = d.columns.empty() ? static_cast<int>(client.right) : d.columns[0].width;
    if (selected) {
      // The band starts right of the check box column and ends at the first column's edge, or at
      // the row's end with LVS_EX_FULLROWSELECT. HitTest and LVM_GETITEMRECT use the same limits.
      RECT band{labelLeft, row.top, (d.exStyle & LVS_EX_FULLROWSELECT) ? row.right : firstWidth, row.bottom};
      const HBRUSH highlight = CreateSolidBrush(d.focused ? GetSysColor(COLOR_HIGHLIGHT) : GetSysColor(COLOR_BTNFACE));
      FillRect(hdc, &band, highlight);
      DeleteObject(highlight);
    }
    if (checks && CheckState(item.state) > 0) {
      // In a row 17 high the box sits (17 - 13) / 2 = 2 pixels below the top. Shrunk by 3 on each
      // side, the mark of a checked box is 7 by 7.
      RECT box{(kStateIcon - kCheckBox) / 2, row.top + (row.bottom - row.top - kCheckBox) / 2, 0, 0};
      box.right = box.left + kCheckBox;
      box.bottom = box.top + kCheckBox;
      FillRect(hdc, &box, GetSysColorBrush(COLOR_WINDOW));
      FrameRect(hdc, &box, GetSysColorBrush(COLOR_3DDKSHADOW));
      if (CheckState(item.state) == 2) {
        RECT mark = box;
        InflateRect(&mark, -3, -3);
        FillRect(hdc, &mark, GetSysColorBrush(COLOR_WINDOWTEXT));
      }
    }
    // Disabled wins over selected. A selection shown without the focus lies on the button-face
    // colour, so it keeps the normal text colour.
    const COLORREF textColour = !enabled ? GetSysColor(COLOR_GRAYTEXT)
                                : selected && d.focused ? GetSysColor(COLOR_HIGHLIGHTTEXT)
                                                        : Or(d.text, COLOR_WINDOWTEXT);
    SetTextColor(hdc, textColour);
    int x = 0;
    // A list without columns still draws the main text, as one left-aligned column as wide as the
    // client area.
    const size_t columns = std::max<size_t>(1, d.columns.size());
    for (size_t c = 0; c < columns; ++c) {
      const int width = d.columns.empty() ? static_cast<int>(client.right) : d.columns[c].width;
      const int format = d.columns.empty() ? LVCFMT_LEFT : d.columns[c].format;
      RECT cell{x + (c == 0 ? labelLeft : 0) + 2, row.top, x + width - 2, row.bottom};
      UINT flags = DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS;
      if (format & LVCFMT_RIGHT) flags |= DT_RIGHT;
      else if (format & LVCFMT_CENTER) flags |= DT_CENTER;
      if (c < item.texts.size()) DrawTextW(hdc, item.texts[c].c_str(), -1, &cell, flags);
      x += width;
    }
    if (d.focused && (item.state & LVIS_FOCUSED)) {
      RECT f{labelLeft, row.top, (d.exStyle & LVS_EX_FULLROWSELECT) ? row.right : firstWidth, row.bottom};
      DrawFocusRect(hdc, &f);
    }
  }
  EndPaint(hwnd, &ps);
}

}  // namespace

// `d` is good only until a branch notifies the parent or moves the focus; after that a branch must
// fetch it again or return. Helpers that take just the HWND do their own lookup.
LRESULT CALLBACK ListViewProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  ListViewData* d = ListViewDataOf(hwnd);
  if (!d) return 0;
  switch (message) {
    case WM_SETFONT:
      d->font = reinterpret_cast<HFONT>(wParam);
      if (lParam) InvalidateRect(hwnd, nullptr, TRUE);
      return 0;
    case WM_GETFONT:
      return reinterpret_cast<LRESULT>(d->font);
    case WM_GETDLGCODE:
      // Asks the dialog manager to leave arrow keys and characters to the list; otherwise arrows
      // would move between the dialog's controls and not reach WM_KEYDOWN.
      return DLGC_WANTARROWS | DLGC_WANTCHARS;
    case LVM_GETITEMCOUNT:
      return static_cast<LRESULT>(d->items.size());
    case LVM_INSERTITEMW:
      return lParam ? InsertItem(hwnd, *reinterpret_cast<const LVITEMW*>(lParam)) : -1;
    case LVM_DELETEITEM:
      return DeleteItem(hwnd, static_cast<int>(wParam)) ? TRUE : FALSE;
    case LVM_DELETEALLITEMS:
      DeleteAllItems(hwnd);
      return TRUE;
    case LVM_INSERTCOLUMNW: {
      if (!lParam) return -1;
      const auto& col = *reinterpret_cast<const LVCOLUMNW*>(lParam);
      Column c;
      if ((col.mask & LVCF_TEXT) && col.pszText) c.text = col.pszText;
      if (col.mask & LVCF_FMT) c.format = col.fmt;
      if (col.mask & LVCF_WIDTH) c.width = std::max(0, col.cx);
      // Any position is accepted and clamped, and the one really used is returned. Inserting at 0
      // makes the new column show texts[0], which the former first column showed until then.
      const int at = std::clamp(static_cast<int>(wParam), 0, static_cast<int>(d->columns.size()));
      // Sub-item texts stay with their sub-item index.
      d->columns.insert(d->columns.begin() + at, c);
      InvalidateRect(hwnd, nullptr, TRUE);
      return at;
    }
    case LVM_GETCOLUMNW: {
      // The fields the mask names; a text is cut to cchTextMax (terminator included).
      const int at = static_cast<int>(wParam);
      if (!lParam || at < 0 || at >= static_cast<int>(d->columns.size())) return FALSE;
      auto& col = *reinterpret_cast<LVCOLUMNW*>(lParam);
      const Column& c = d->columns[static_cast<size_t>(at)];
      if (col.mask & LVCF_FMT) col.fmt = c.format;
      if (col.mask & LVCF_WIDTH) col.cx = c.width;
      if (col.mask & LVCF_SUBITEM) col.iSubItem = at;
      if (col.mask & LVCF_TEXT) {
        if (!col.pszText || col.cchTextMax <= 0) return FALSE;
        // One place is kept for the terminator: a cchTextMax of 4 copies at most three characters.
        const size_t n = std::min(c.text.size(), static_cast<size_t>(col.cchTextMax - 1));
        std::copy_n(c.text.data(), n, col.pszText);
        col.pszText[n] = L'\0';
      }
      return TRUE;
    }
    case LVM_SETCOLUMNW: {
      // Only the fields the mask names change.
      const int at = static_cast<int>(wParam);
      if (!lParam || at < 0 || at >= static_cast<int>(d->columns.size())) return FALSE;
      const auto& col = *reinterpret_cast<const LVCOLUMNW*>(lParam);
      Column& c = d->columns[static_cast<size_t>(at)];
      if (col.mask & LVCF_TEXT) c.text = col.pszText ? col.pszText : L"";
      if (col.mask & LVCF_FMT) c.format = col.fmt;
      if (col.mask & LVCF_WIDTH) c.width = std::max(0, col.cx);
      InvalidateRect(hwnd, nullptr, TRUE);
      return TRUE;
    }
    case LVM_DELETECOLUMN: {
      const int at = static_cast<int>(wParam);
      if (at < 0 || at >= static_cast<int>(d->columns.size())) return FALSE;
      d->columns.erase(d->columns.begin() + at);
      InvalidateRect(hwnd, nullptr, TRUE);
      return TRUE;
    }
    case LVM_GETCOLUMNWIDTH: {
      const int at = static_cast<int>(wParam);
      return at >= 0 && at < static_cast<int>(d->columns.size()) ? d->columns[static_cast<size_t>(at)].width : 0;
    }
    case LVM_SETCOLUMNWIDTH: {
      const int at = static_cast<int>(wParam);
      if (at < 0 || at >= static_cast<int>(d->columns.size())) return FALSE;
      int width = GET_X_LPARAM(lParam);
      // GET_X_LPARAM sign-extends the low word, so 0xFFFF arrives as -1. A widest text of 40
      // pixels gives 40 + 12 = 52, and 68 in the first column when check boxes take their 16.
      if (width < 0) {  // LVSCW_AUTOSIZE*: the widest text of the column
        HDC hdc = GetDC(hwnd);
        if (d->font) SelectObject(hdc, d->font);
        width = 0;
        auto measure = [&](const std::wstring& t) {
          SIZE size{};
          GetTextExtentPoint32W(hdc, t.c_str(), static_cast<int>(t.size()), &size);
          width = std::max<int>(width, size.cx + 12);
        };
        for (const ListItem& item : d->items)
          if (static_cast<int>(item.texts.size()) > at) measure(item.texts[static_cast<size_t>(at)]);
        if (GET_X_LPARAM(lParam) == LVSCW_AUTOSIZE_USEHEADER) measure(d->columns[static_cast<size_t>(at)].text);
        ReleaseDC(hwnd, hdc);
        if (at == 0 && (d->exStyle & LVS_EX_CHECKBOXES)) width += kStateIcon;
      }
      d->columns[static_cast<size_t>(at)].width = width;
      InvalidateRect(hwnd, nullptr, TRUE);
      return TRUE;
    }
    case LVM_SETITEMTEXTW: {
      if (!lParam) return FALSE;
      const auto& item = *reinterpret_cast<const LVITEMW*>(lParam);
      return ChangeText(hwnd, static_cast<int>(wParam), item.iSubItem, item.pszText ? item.pszText : L"") ? TRUE : FALSE;
    }
    case LVM_GETITEMTEXTW: {
      if (!lParam) return 0;
      auto& item = *reinterpret_cast<LVITEMW*>(lParam);
      const int index = static_cast<int>(wParam);
      if (!Valid(*d, index) || !item.pszText || item.cchTextMax <= 0) return 0;
      const ListItem& it = d->items[static_cast<size_t>(index)];
      // A sub-item that was never set, or an index out of range, reads as empty text. The return
      // value counts the characters copied, without the terminator.
      const std::wstring text =
          item.iSubItem >= 0 && item.iSubItem < static_cast<int>(it.texts.size()) ? it.texts[static_cast<size_t>(item.iSubItem)] : L"";
      const size_t n = std::min(text.size(), static_cast<size_t>(item.cchTextMax - 1));
      std::copy_n(text.c_str(), n, item.pszText);
      item.pszText[n] = 0;
      return static_cast<LRESULT>(n);
    }
    case LVM_SETITEMSTATE: {
      if (!lParam) return FALSE;
      const auto& item = *reinterpret_cast<const LVITEMW*>(lParam);
      const int index = static_cast<int>(static_cast<LONG>(wParam));
      if (index == -1) {  // every item
        // The size and the data are read afresh for each item, since each ChangeState may run
        // parent code. With LVS_SINGLESEL, selecting all leaves the selection on the last item
        // whose change was accepted.
        for (int i = 0;; ++i) {
          ListViewData* now = ListViewDataOf(hwnd);
          if (!now || i >= static_cast<int>(now->items.size())) break;
          ChangeState(hwnd, i, item.state, item.stateMask);
        }
        return TRUE;
      }
      if (!Valid(*d, index)) return FALSE;
      ChangeState(hwnd, index, item.state, item.stateMask);
      // TRUE says the item exists, not that the state changed: a veto by the parent is not
      // reported here.
      return TRUE;
    }
    case LVM_GETITEMSTATE: {
      const int index = static_cast<int>(wParam);
      return Valid(*d, index) ? static_cast<LRESULT>(d->items[static_cast<size_t>(index)].state & static_cast<UINT>(lParam)) : 0;
    }
    case LVM_SETITEMW: {
      if (!lParam) return FALSE;
      const auto& item = *reinterpret_cast<const LVITEMW*>(lParam);
      if (!Valid(*d, item.iItem)) return FALSE;
      if ((item.mask & LVIF_PARAM) && item.iSubItem == 0) {
        NMLISTVIEW nm{};
        nm.iItem = item.iItem;
        nm.uChanged = LVIF_PARAM;
        nm.uNewState = nm.uOldState = d->items[static_cast<size_t>(item.iItem)].state;
        nm.lParam = item.lParam;
        // A refusal blocks only the new lParam. The text and the state below ask for themselves,
        // and each helper checks the item again.
        if (!Notify(hwnd, LVN_ITEMCHANGING, &nm)) {
          ListViewData* now = ListViewDataOf(hwnd);
          if (now && Valid(*now, item.iItem)) {
            now->items[static_cast<size_t>(item.iItem)].data = item.lParam;
            Notify(hwnd, LVN_ITEMCHANGED, &nm);
          }
        }
      }
      if (item.mask & LVIF_TEXT) ChangeText(hwnd, item.iItem, item.iSubItem, item.pszText ? item.pszText : L"");
      if ((item.mask & LVIF_STATE) && item.iSubItem == 0) ChangeState(hwnd, item.iItem, item.state, item.stateMask);
      return TRUE;
    }
    case LVM_GETITEMW: {
      if (!lParam) return FALSE;
      auto& item = *reinterpret_cast<LVITEMW*>(lParam);
      if (!Valid(*d, item.iItem)) return FALSE;
      const ListItem& it = d->items[static_cast<size_t>(item.iItem)];
      if (item.mask & LVIF_PARAM) item.lParam = it.data;
      if (item.mask & LVIF_STATE) item.state = it.state & item.stateMask;
      if ((item.mask & LVIF_TEXT) && item.pszText && item.cchTextMax > 0) {
        const std::wstring text = item.iSubItem >= 0 && item.iSubItem < static_cast<int>(it.texts.size())
                                      ? it.texts[static_cast<size_t>(item.iSubItem)]
                                      : L"";
        const size_t n = std::min(text.size(), static_cast<size_t>(item.cchTextMax - 1));
        std::copy_n(text.c_str(), n, item.pszText);
        item.pszText[n] = 0;
      }
      return TRUE;
    }
    case LVM_GETNEXTITEM: {
      const int start = static_cast<int>(static_cast<LONG>(wParam));
      const UINT flags = static_cast<UINT>(lParam);
      // An item must have all requested bits. With neither bit requested, want is 0 and every item
      // matches, so the search simply steps to the neighbour.
      const UINT want = flags & (LVNI_FOCUSED | LVNI_SELECTED);
      const int count = static_cast<int>(d->items.size());
      if (flags & LVNI_ABOVE) {
        for (int i = std::min(start, count) - 1; i >= 0; --i)
          if ((d->items[static_cast<size_t>(i)].state & want) == want) return i;
        return -1;
      }
      // The search excludes `start` itself; -1 begins at item 0. Feeding each result back in as
      // the next start walks through all matches and ends with -1.
      for (int i = start < 0 ? 0 : start + 1; i < count; ++i)
        if ((d->items[static_cast<size_t>(i)].state & want) == want) return i;
      return -1;
    }
    case LVM_GETSELECTEDCOUNT:
      return std::count_if(d->items.begin(), d->items.end(), [](const ListItem& i) { return (i.state & LVIS_SELECTED) != 0; });
    case LVM_SETEXTENDEDLISTVIEWSTYLE: {
      const DWORD old = d->exStyle;
      // A wParam of 0 means all bits are replaced; otherwise only the bits in it are. The former
      // style is returned.
      const DWORD mask = wParam ? static_cast<DWORD>(wParam) : 0xFFFFFFFFu;
      d->exStyle = (old & ~mask) | (static_cast<DWORD>(lParam) & mask);
      // Check boxes turned on give every item an unchecked box; turned off they go away.
      if ((d->exStyle & LVS_EX_CHECKBOXES) != (old & LVS_EX_CHECKBOXES))
        for (ListItem& item : d->items)
          item.state = (item.state & ~LVIS_STATEIMAGEMASK) |
                       ((d->exStyle & LVS_EX_CHECKBOXES) ? static_cast<UINT>(INDEXTOSTATEIMAGEMASK(1)) : 0u);
      InvalidateRect(hwnd, nullptr, TRUE);
      return static_cast<LRESULT>(old);
    }
    case LVM_GETEXTENDEDLISTVIEWSTYLE:
      return static_cast<LRESULT>(d->exStyle);
    case LVM_GETITEMRECT: {
      const int index = static_cast<int>(wParam);
      if (!lParam || !Valid(*d, index)) return FALSE;
      auto* r = reinterpret_cast<RECT*>(lParam);
      // The rectangle is both input and output: its left field holds the LVIR_* code and must be
      // read before the result overwrites it.
      const int code = r->left;
      RECT row = RowRect(hwnd, *d, index);
      const int labelLeft = (d->exStyle & LVS_EX_CHECKBOXES) ? kStateIcon : 0;
      const int firstWidth = d->columns.empty() ? static_cast<int>(row.right) : d->columns[0].width;
      // Without check boxes labelLeft is 0, so the icon part is an empty rectangle. A code matched
      // by none of these branches returns the full row.
      if (code == LVIR_ICON) row.right = row.left + labelLeft;
      else if (code == LVIR_LABEL) row = RECT{labelLeft, row.top, firstWidth, row.bottom};
      else if (code == LVIR_SELECTBOUNDS && !(d->exStyle & LVS_EX_FULLROWSELECT)) row.right = firstWidth;
      *r = row;
      return TRUE;
    }
    case LVM_HITTEST: {
      if (!lParam) return -1;
      auto& info = *reinterpret_cast<LVHITTESTINFO*>(lParam);
      info.iItem = HitTest(hwnd, *d, info.pt, info.flags, info.iSubItem);
      return info.iItem;
    }
    case LVM_ENSUREVISIBLE:
      EnsureVisible(hwnd, static_cast<int>(wParam));
      return TRUE;
    case LVM_GETTOPINDEX:
      return d->top;
    case LVM_GETCOUNTPERPAGE:
      return CountPerPage(hwnd, *d);
    case LVM_SETBKCOLOR:
      d->back = static_cast<COLORREF>(lParam);
      InvalidateRect(hwnd, nullptr, TRUE);
      return TRUE;
    case LVM_GETBKCOLOR:
      return static_cast<LRESULT>(Or(d->back, COLOR_WINDOW));
    case LVM_SETTEXTCOLOR:
      d->text = static_cast<COLORREF>(lParam);
      InvalidateRect(hwnd, nullptr, TRUE);
      return TRUE;
    case LVM_GETTEXTCOLOR:
      return static_cast<LRESULT>(Or(d->text, COLOR_WINDOWTEXT));
    case LVM_SETTEXTBKCOLOR:
      d->textBack = static_cast<COLORREF>(lParam);
      return TRUE;
    case LVM_GETTEXTBKCOLOR:
      return static_cast<LRESULT>(Or(d->textBack, COLOR_WINDOW));
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDOWN: {
      SetFocus(hwnd);
      // Taking the focus sends messages that can run other code, so the data is fetched again
      // before the hit test.
      d = ListViewDataOf(hwnd);
      if (!d) return 0;
      const POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
      UINT flags = 0;
      int subItem = 0;
      const int index = HitTest(hwnd, *d, p, flags, subItem);
      if (index >= 0) {
        // The index test must come first, as LVHT_ABOVE shares its value with
        // LVHT_ONITEMSTATEICON. Only a single left click toggles; the second press of a double
        // click does not.
        if (message == WM_LBUTTONDOWN && (flags & LVHT_ONITEMSTATEICON)) ToggleCheck(hwnd, index);
        if (IsWindow(hwnd)) SelectByUser(hwnd, index);
      }
      if (IsWindow(hwnd))
        SendActivate(hwnd, message == WM_RBUTTONDOWN ? NM_RCLICK : message == WM_LBUTTONDBLCLK ? NM_DBLCLK : NM_CLICK,
                     index, subItem, p);
      return 0;
    }
    case WM_KEYDOWN: {
      NMLVKEYDOWN key{};
      key.wVKey = static_cast<WORD>(wParam);
      // The parent gets the key before the list acts on it, and also when the list is empty. Its
      // answer is not used.
      Notify(hwnd, LVN_KEYDOWN, &key);
      d = ListViewDataOf(hwnd);
      if (!d || d->items.empty()) return 0;
      const int count = static_cast<int>(d->items.size());
      int focus = -1;
      for (int i = 0; i < count; ++i)
        if (d->items[static_cast<size_t>(i)].state & LVIS_FOCUSED) focus = i;
      int next = -1;
      switch (wParam) {
        // With no focused item focus is -1, so Down gives min(count - 1, 0) = 0 and Up gives
        // max(0, -2) = 0: both start at the first item.
        case VK_DOWN: next = std::min(count - 1, focus + 1); break;
        case VK_UP: next = std::max(0, focus - 1); break;
        case VK_HOME: next = 0; break;
        case VK_END: next = count - 1; break;
        case VK_SPACE:
          if (focus >= 0) ToggleCheck(hwnd, focus);
          return 0;
        default: return 0;
      }
      SelectByUser(hwnd, next);
      return 0;
    }
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
      d->focused = message == WM_SETFOCUS;
      InvalidateRect(hwnd, nullptr, TRUE);
      return 0;
    case WM_MOUSEWHEEL: {
      const int page = std::max(1, CountPerPage(hwnd, *d));
      // The highest useful top, at which the last page is full: 100 items with 10 per page give
      // 90.
      const int last = std::max(0, static_cast<int>(d->items.size()) - page);
      // Three rows per notch, with the sign turned round: a delta of 120 gives -3 and scrolls up,
      // -240 gives 6. A delta smaller than one notch divides to 0.
      const int lines = -GET_WHEEL_DELTA_WPARAM(wParam) / WHEEL_DELTA * 3;
      // With no movement to make, or a list that fits and already stands at the top, the default
      // procedure gets the message and can pass it on to the parent window.
      if (lines == 0 || (last == 0 && d->top == 0)) return DefWindowProcW(hwnd, message, wParam, lParam);
      d->top = std::clamp(d->top + lines, 0, last);
      InvalidateRect(hwnd, nullptr, TRUE);
      return 0;
    }
    case WM_ERASEBKGND:
      // Reports the background as erased, since PaintList fills it; erasing here as well would
      // only add flicker.
      return 1;
    case WM_PAINT:
      PaintList(hwnd, *d);
      return 0;
    default:
      return DefWindowProcW(hwnd, message, wParam, lParam);
  }
}

}  // namespace vorlane::win::detail
