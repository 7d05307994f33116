/*
 * Wraps the system's window controls, and menus, in classes whose methods are thin calls on one
 * handle. Most control methods pack their arguments into WPARAM and LPARAM, send one message to
 * their own window and cast the LRESULT back, so the state lives in the control and the C++ object
 * keeps no copy. The window must therefore exist, through Create for instance, before these calls
 * mean anything. Notifications go the other way: the parent receives them, and an OnChildNotify
 * override lets the control answer for itself. CMenu holds an HMENU instead of a window and
 * destroys it.
 */
#pragma once
// MFC's control classes over the system controls, and CMenu.
#include "mfc_wnd.h"
#include "win_listview.h"
#include "win_richedit.h"
#include "win_trackbar.h"

class CButton : public CWnd {
  DECLARE_DYNAMIC(CButton)
 public:
  BOOL Create(LPCWSTR caption, DWORD style, const RECT& rect, CWnd* parent, UINT id);
  // The reply is a set of bits: the check state in the low two, BST_PUSHED (4) and BST_FOCUS (8)
  // above them, so mask it before comparing.
  UINT GetState() const { return static_cast<UINT>(SendMessage(BM_GETSTATE)); }
  // Changes the pressed look alone; the check mark belongs to SetCheck.
  void SetState(BOOL highlight) { SendMessage(BM_SETSTATE, static_cast<WPARAM>(highlight)); }
  int GetCheck() const { return static_cast<int>(SendMessage(BM_GETCHECK)); }
  void SetCheck(int check) { SendMessage(BM_SETCHECK, static_cast<WPARAM>(check)); }
  // The low 16 bits of a window style belong to the control class and the high 16 to the window
  // manager: 0x50010003 (child, visible, tab stop, auto check box) gives 3, BS_AUTOCHECKBOX.
  UINT GetButtonStyle() const { return GetStyle() & 0xFFFF; }
  void SetButtonStyle(UINT style, BOOL redraw = TRUE) { SendMessage(BM_SETSTYLE, style, static_cast<LPARAM>(redraw)); }
  // Owner-drawn buttons paint here (the parent's WM_DRAWITEM comes back to the button).
  virtual void DrawItem(LPDRAWITEMSTRUCT item);
  BOOL OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;
};

class CStatic : public CWnd {
  DECLARE_DYNAMIC(CStatic)
 public:
  // The default id 0xFFFF is -1 in 16 bits, the customary id for labels that no code looks up;
  // pass a distinct id when the parent must tell this one apart.
  BOOL Create(LPCWSTR text, DWORD style, const RECT& rect, CWnd* parent, UINT id = 0xFFFF);
  virtual void DrawItem(LPDRAWITEMSTRUCT item);
  BOOL OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;
};

class CEdit : public CWnd {
  DECLARE_DYNAMIC(CEdit)
 public:
  BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);
  // Positions count from 0 and end is exclusive: (2, 5) selects three characters, (0, -1) the
  // whole text, and a start of -1 drops the selection.
  void SetSel(int start, int end, BOOL noScroll = FALSE) { SendMessage(EM_SETSEL, static_cast<WPARAM>(start), end); }
  void GetSel(int& start, int& end) const;
  // With no selection the text goes in at the caret. The default canUndo of FALSE means the edit
  // cannot be undone by the user.
  void ReplaceSel(LPCWSTR text, BOOL canUndo = FALSE) { SendMessage(EM_REPLACESEL, static_cast<WPARAM>(canUndo), reinterpret_cast<LPARAM>(text)); }
  // The limit restrains what the user enters; it neither cuts text already there nor holds back
  // text the program sets.
  void SetLimitText(UINT limit) { SendMessage(EM_SETLIMITTEXT, limit); }
  // A limit of 0 asks for the control's own maximum; it does not forbid input.
  void LimitText(int limit = 0) { SendMessage(EM_LIMITTEXT, static_cast<WPARAM>(limit)); }
  UINT GetLimitText() const { return static_cast<UINT>(SendMessage(EM_GETLIMITTEXT)); }
  // Nonzero says the change was made; it is not the previous read-only state.
  BOOL SetReadOnly(BOOL readOnly = TRUE) { return static_cast<BOOL>(SendMessage(EM_SETREADONLY, static_cast<WPARAM>(readOnly))); }
  // The control raises this flag on edits, so a caller tracking unsaved changes lowers it with
  // SetModify(FALSE) after loading or saving.
  BOOL GetModify() const { return static_cast<BOOL>(SendMessage(EM_GETMODIFY)); }
  void SetModify(BOOL modified = TRUE) { SendMessage(EM_SETMODIFY, static_cast<WPARAM>(modified)); }
};

// A list view ("SysListView32", see win_listview.h): report view with
// columns, items, item data, selection, focus and check boxes.
class CListCtrl : public CWnd {
  DECLARE_DYNAMIC(CListCtrl)
 public:
  // Columns show in report view, so style needs LVS_REPORT for the column methods to have a
  // visible effect.
  BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);
  // ---- columns ----
  int InsertColumn(int column, const LVCOLUMNW* info) {
    // Returns the new column's index, or -1 on failure. The control reads the fields named in
    // info->mask, so the mask must agree with what was filled in.
    return static_cast<int>(SendMessage(LVM_INSERTCOLUMNW, static_cast<WPARAM>(column), reinterpret_cast<LPARAM>(info)));
  }
  int InsertColumn(int column, LPCWSTR heading, int format = LVCFMT_LEFT, int width = -1, int subItem = -1);
  BOOL GetColumn(int column, LVCOLUMNW* info) const {
    // To get the heading, the caller sets LVCF_TEXT and supplies the buffer in pszText with its
    // size in cchTextMax.
    return static_cast<BOOL>(SendMessage(LVM_GETCOLUMNW, static_cast<WPARAM>(column), reinterpret_cast<LPARAM>(info)));
  }
  BOOL SetColumn(int column, const LVCOLUMNW* info) {
    return static_cast<BOOL>(SendMessage(LVM_SETCOLUMNW, static_cast<WPARAM>(column), reinterpret_cast<LPARAM>(info)));
  }
  BOOL DeleteColumn(int column) { return static_cast<BOOL>(SendMessage(LVM_DELETECOLUMN, static_cast<WPARAM>(column))); }
  int GetColumnWidth(int column) const { return static_cast<int>(SendMessage(LVM_GETCOLUMNWIDTH, static_cast<WPARAM>(column))); }
  BOOL SetColumnWidth(int column, int width) {
    // The width travels in the low word, so the special value LVSCW_AUTOSIZE (-1) arrives as
    // 0xFFFF and an ordinary width must fit in 16 bits.
    return static_cast<BOOL>(SendMessage(LVM_SETCOLUMNWIDTH, static_cast<WPARAM>(column), MAKELPARAM(width, 0)));
  }
  // ---- items ----
  int GetItemCount() const { return static_cast<int>(SendMessage(LVM_GETITEMCOUNT)); }
  // The wanted position travels in item->iItem, hence the 0 in WPARAM. A sorted list may place the
  // item elsewhere, so use the returned index for later calls.
  int InsertItem(const LVITEMW* item) { return static_cast<int>(SendMessage(LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(item))); }
  int InsertItem(int index, LPCWSTR text);
  int InsertItem(UINT mask, int index, LPCWSTR text, UINT state, UINT stateMask, int image, LPARAM data);
  // Later items move down one index, so a loop deleting several should run from the last to the
  // first.
  BOOL DeleteItem(int index) { return static_cast<BOOL>(SendMessage(LVM_DELETEITEM, static_cast<WPARAM>(index))); }
  BOOL DeleteAllItems() { return static_cast<BOOL>(SendMessage(LVM_DELETEALLITEMS)); }
  BOOL GetItem(LVITEMW* item) const { return static_cast<BOOL>(SendMessage(LVM_GETITEMW, 0, reinterpret_cast<LPARAM>(item))); }
  BOOL SetItem(const LVITEMW* item) { return static_cast<BOOL>(SendMessage(LVM_SETITEMW, 0, reinterpret_cast<LPARAM>(item))); }
  BOOL SetItemText(int index, int subItem, LPCWSTR text);
  CString GetItemText(int index, int subItem) const;
  int GetItemText(int index, int subItem, LPWSTR buffer, int length) const;
  // The value stays with its item when indexes shift. The control just stores it: if it is a
  // pointer, freeing the object remains the caller's job.
  BOOL SetItemData(int index, DWORD_PTR data);
  DWORD_PTR GetItemData(int index) const;
  BOOL SetItemState(int index, UINT state, UINT mask);
  // Takes the new bits from the item's state and stateMask; the index parameter, not item->iItem,
  // picks the item.
  BOOL SetItemState(int index, LVITEMW* item) {
    return static_cast<BOOL>(SendMessage(LVM_SETITEMSTATE, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(item)));
  }
  UINT GetItemState(int index, UINT mask) const {
    // Bits outside mask come back as 0, which is why GetCheck can shift the reply without masking
    // it again.
    return static_cast<UINT>(SendMessage(LVM_GETITEMSTATE, static_cast<WPARAM>(index), static_cast<LPARAM>(mask)));
  }
  // Check boxes (LVS_EX_CHECKBOXES): state image 2 is checked, 1 unchecked.
  BOOL SetCheck(int index, BOOL check = TRUE) {
    // The macro shifts the image number left by 12, so checked is 0x2000 and unchecked 0x1000, and
    // the mask leaves selection and focus bits alone. GetCheck reverses this: 0x2000 >> 12 is 2,
    // less 1 gives 1. With no state image it gets 0 - 1 = -1, which is nonzero, so compare its
    // result with 1 instead of testing it for truth.
    return SetItemState(index, INDEXTOSTATEIMAGEMASK(check ? 2 : 1), LVIS_STATEIMAGEMASK);
  }
  // 1 checked, 0 unchecked, -1 without a check box.
  BOOL GetCheck(int index) const { return static_cast<BOOL>(GetItemState(index, LVIS_STATEIMAGEMASK) >> 12) - 1; }
  int GetNextItem(int index, int flags) const {
    // The search starts after index, so -1 begins at the first item. To visit the selection, pass
    // LVNI_SELECTED and feed each result back in until -1 comes out.
    return static_cast<int>(SendMessage(LVM_GETNEXTITEM, static_cast<WPARAM>(index), static_cast<LPARAM>(flags)));
  }
  UINT GetSelectedCount() const { return static_cast<UINT>(SendMessage(LVM_GETSELECTEDCOUNT)); }
  // Answers with the focused item, or -1 when no item has the focus.
  int GetSelectionMark() const { return GetNextItem(-1, LVNI_FOCUSED); }
  // ---- styles, colours, geometry ----
  DWORD SetExtendedStyle(DWORD exStyle) {
    // A mask of 0 in WPARAM replaces the whole extended style. With 0x20 set (full row select),
    // passing 0x4 (check boxes) leaves 0x4; to add a style, combine it with GetExtendedStyle()
    // first. Returns the previous style.
    return static_cast<DWORD>(SendMessage(LVM_SETEXTENDEDLISTVIEWSTYLE, 0, static_cast<LPARAM>(exStyle)));
  }
  DWORD GetExtendedStyle() const { return static_cast<DWORD>(SendMessage(LVM_GETEXTENDEDLISTVIEWSTYLE)); }
  BOOL SetBkColor(COLORREF colour) { return static_cast<BOOL>(SendMessage(LVM_SETBKCOLOR, 0, static_cast<LPARAM>(colour))); }
  COLORREF GetBkColor() const { return static_cast<COLORREF>(SendMessage(LVM_GETBKCOLOR)); }
  BOOL SetTextColor(COLORREF colour) { return static_cast<BOOL>(SendMessage(LVM_SETTEXTCOLOR, 0, static_cast<LPARAM>(colour))); }
  COLORREF GetTextColor() const { return static_cast<COLORREF>(SendMessage(LVM_GETTEXTCOLOR)); }
  BOOL SetTextBkColor(COLORREF colour) {
    // CLR_NONE as the colour leaves the text background transparent, so the list's own background
    // shows behind it.
    return static_cast<BOOL>(SendMessage(LVM_SETTEXTBKCOLOR, 0, static_cast<LPARAM>(colour)));
  }
  COLORREF GetTextBkColor() const { return static_cast<COLORREF>(SendMessage(LVM_GETTEXTBKCOLOR)); }
  BOOL EnsureVisible(int index, BOOL partialOk) {
    // With partialOk TRUE an item already partly in view is not scrolled further.
    return static_cast<BOOL>(SendMessage(LVM_ENSUREVISIBLE, static_cast<WPARAM>(index), static_cast<LPARAM>(partialOk)));
  }
  int GetTopIndex() const { return static_cast<int>(SendMessage(LVM_GETTOPINDEX)); }
  // Counts items that fit completely. With GetTopIndex at 20 and 10 per page, items 20 to 29 are
  // in view, capped by GetItemCount.
  int GetCountPerPage() const { return static_cast<int>(SendMessage(LVM_GETCOUNTPERPAGE)); }
  BOOL GetItemRect(int index, LPRECT rect, UINT code) const;
  int HitTest(LVHITTESTINFO* info) const {
    // info carries data both ways: the caller sets pt in client coordinates, the control fills in
    // flags and iItem. The result is -1 when the point is on no item.
    return static_cast<int>(SendMessage(LVM_HITTEST, 0, reinterpret_cast<LPARAM>(info)));
  }
  int HitTest(CPoint point, UINT* flags = nullptr) const;
};

class CComboBox : public CWnd {
  DECLARE_DYNAMIC(CComboBox)
 public:
  BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);
  // In a CBS_SORT combo the string lands at its sorted place, so pass the returned index, not
  // GetCount() - 1, to SetItemData. Negative results are errors.
  int AddString(LPCWSTR text) { return static_cast<int>(SendMessage(CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text))); }
  int InsertString(int index, LPCWSTR text) {
    // An index of -1 appends. Unlike AddString, this does not sort, even with CBS_SORT.
    return static_cast<int>(SendMessage(CB_INSERTSTRING, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(text)));
  }
  int DeleteString(UINT index) { return static_cast<int>(SendMessage(CB_DELETESTRING, index)); }
  void ResetContent() { SendMessage(CB_RESETCONTENT); }
  int GetCount() const { return static_cast<int>(SendMessage(CB_GETCOUNT)); }
  // CB_ERR (-1) means nothing is selected, which in an editable combo includes text the user
  // typed.
  int GetCurSel() const { return static_cast<int>(SendMessage(CB_GETCURSEL)); }
  // An index of -1 clears the selection. The parent gets no CBN_SELCHANGE for a change made this
  // way, so callers run any dependent update themselves.
  int SetCurSel(int index) { return static_cast<int>(SendMessage(CB_SETCURSEL, static_cast<WPARAM>(index))); }
  int GetLBText(int index, LPWSTR buffer) const {
    // The message carries no buffer size, so the caller must provide GetLBTextLen(index) + 1
    // characters: 6 for a five-letter entry.
    return static_cast<int>(SendMessage(CB_GETLBTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(buffer)));
  }
  void GetLBText(int index, CString& text) const;
  int GetLBTextLen(int index) const { return static_cast<int>(SendMessage(CB_GETLBTEXTLEN, static_cast<WPARAM>(index))); }
  // An error also comes back as -1, so a stored value of -1 cannot be told from a bad index.
  DWORD_PTR GetItemData(int index) const { return static_cast<DWORD_PTR>(SendMessage(CB_GETITEMDATA, static_cast<WPARAM>(index))); }
  int SetItemData(int index, DWORD_PTR data) {
    return static_cast<int>(SendMessage(CB_SETITEMDATA, static_cast<WPARAM>(index), static_cast<LPARAM>(data)));
  }
  int FindStringExact(int start, LPCWSTR text) const {
    // Looks after start and wraps round to the top; -1 covers the list from its first entry. The
    // whole string must match, without regard to case.
    return static_cast<int>(SendMessage(CB_FINDSTRINGEXACT, static_cast<WPARAM>(start), reinterpret_cast<LPARAM>(text)));
  }
  int FindString(int start, LPCWSTR text) const {
    // Matches on the beginning of an entry, so "Lay" finds "Layer 1"; FindStringExact would not.
    return static_cast<int>(SendMessage(CB_FINDSTRING, static_cast<WPARAM>(start), reinterpret_cast<LPARAM>(text)));
  }
  int SelectString(int start, LPCWSTR text) {
    // Searches by prefix as FindString does, then also selects the match; without one the
    // selection stays as it is.
    return static_cast<int>(SendMessage(CB_SELECTSTRING, static_cast<WPARAM>(start), reinterpret_cast<LPARAM>(text)));
  }
  BOOL LimitText(int limit) { return static_cast<BOOL>(SendMessage(CB_LIMITTEXT, static_cast<WPARAM>(limit))); }
  // Start goes in the low word and end in the high word, so both are limited to 16 bits; an end of
  // -1 reaches the end of the text.
  BOOL SetEditSel(int start, int end) { return static_cast<BOOL>(SendMessage(CB_SETEDITSEL, 0, MAKELPARAM(start, end))); }
  void ShowDropDown(BOOL show = TRUE) { SendMessage(CB_SHOWDROPDOWN, static_cast<WPARAM>(show)); }
  BOOL GetDroppedState() const { return static_cast<BOOL>(SendMessage(CB_GETDROPPEDSTATE)); }
  virtual void DrawItem(LPDRAWITEMSTRUCT item);
  virtual void MeasureItem(LPMEASUREITEMSTRUCT item);
  BOOL OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;
};

// A trackbar ("msctls_trackbar32", see win_trackbar.h).
class CSliderCtrl : public CWnd {
  DECLARE_DYNAMIC(CSliderCtrl)
 public:
  BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);
  int GetPos() const { return static_cast<int>(SendMessage(TBM_GETPOS)); }
  // TRUE in WPARAM moves the drawn thumb along with the value. A position outside the range is
  // brought to its nearest end, so set the range first.
  void SetPos(int pos) { SendMessage(TBM_SETPOS, TRUE, static_cast<LPARAM>(pos)); }
  int GetRangeMin() const { return static_cast<int>(SendMessage(TBM_GETRANGEMIN)); }
  int GetRangeMax() const { return static_cast<int>(SendMessage(TBM_GETRANGEMAX)); }
  void GetRange(int& minPos, int& maxPos) const {
    minPos = GetRangeMin();
    maxPos = GetRangeMax();
  }
  void SetRange(int minPos, int maxPos, BOOL redraw = FALSE) {
    // The minimum is sent without a redraw so that the second message, carrying the caller's flag,
    // repaints once with both limits in place.
    SendMessage(TBM_SETRANGEMIN, FALSE, static_cast<LPARAM>(minPos));
    SendMessage(TBM_SETRANGEMAX, static_cast<WPARAM>(redraw), static_cast<LPARAM>(maxPos));
  }
  void SetRangeMin(int minPos, BOOL redraw = FALSE) { SendMessage(TBM_SETRANGEMIN, static_cast<WPARAM>(redraw), minPos); }
  void SetRangeMax(int maxPos, BOOL redraw = FALSE) { SendMessage(TBM_SETRANGEMAX, static_cast<WPARAM>(redraw), maxPos); }
  // Takes effect for trackbars with the TBS_AUTOTICKS style: a frequency of 10 over 0 to 100 marks
  // each tenth position.
  void SetTicFreq(int frequency) { SendMessage(TBM_SETTICFREQ, static_cast<WPARAM>(frequency)); }
  // The page is the step for Page Up, Page Down and clicks in the channel; SetLineSize governs the
  // arrow keys. Both return the previous size.
  int SetPageSize(int size) { return static_cast<int>(SendMessage(TBM_SETPAGESIZE, 0, size)); }
  int GetPageSize() const { return static_cast<int>(SendMessage(TBM_GETPAGESIZE)); }
  int SetLineSize(int size) { return static_cast<int>(SendMessage(TBM_SETLINESIZE, 0, size)); }
  int GetLineSize() const { return static_cast<int>(SendMessage(TBM_GETLINESIZE)); }
  void GetThumbRect(LPRECT rect) const { SendMessage(TBM_GETTHUMBRECT, 0, reinterpret_cast<LPARAM>(rect)); }
  void GetChannelRect(LPRECT rect) const { SendMessage(TBM_GETCHANNELRECT, 0, reinterpret_cast<LPARAM>(rect)); }
};

// An up-down control ("msctls_updown32", see win_trackbar.h).
class CSpinButtonCtrl : public CWnd {
  DECLARE_DYNAMIC(CSpinButtonCtrl)
 public:
  BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);
  // The upper limit belongs in the low word: 0 to 100 is sent as 0x00000064. An upper below the
  // lower is allowed and reverses the arrows' direction.
  void SetRange(short lower, short upper) { SendMessage(UDM_SETRANGE, 0, MAKELPARAM(upper, lower)); }
  void SetRange32(int lower, int upper) { SendMessage(UDM_SETRANGE32, static_cast<WPARAM>(lower), upper); }
  // Packed as SetRange sends it: LOWORD is the upper limit, HIWORD the lower. Cast each to short
  // before use, or negative limits come out as large numbers.
  DWORD GetRange() const { return static_cast<DWORD>(SendMessage(UDM_GETRANGE)); }
  void GetRange32(int& lower, int& upper) const {
    // Here both parameters are addresses the control writes to, which spares the range the 16-bit
    // packing of GetRange.
    SendMessage(UDM_GETRANGE32, reinterpret_cast<WPARAM>(&lower), reinterpret_cast<LPARAM>(&upper));
  }
  // Returns the previous position. The cast to short restores its sign: a reply of 0xFFFB means
  // -5, not 65531.
  int SetPos(int pos) { return static_cast<short>(LOWORD(SendMessage(UDM_SETPOS, 0, MAKELPARAM(pos, 0)))); }
  int GetPos() const { return static_cast<int>(SendMessage(UDM_GETPOS)); }
  int SetPos32(int pos) { return static_cast<int>(SendMessage(UDM_SETPOS32, 0, pos)); }
  int GetPos32(BOOL* error = nullptr) const {
    // error, when given, becomes nonzero if the position could not be read, for example because
    // the buddy's text is not a number.
    return static_cast<int>(SendMessage(UDM_GETPOS32, 0, reinterpret_cast<LPARAM>(error)));
  }
  CWnd* SetBuddy(CWnd* buddy) {
    // A null buddy detaches the current one. The result wraps the previous buddy's handle.
    return CWnd::FromHandle(reinterpret_cast<HWND>(SendMessage(UDM_SETBUDDY, reinterpret_cast<WPARAM>(buddy ? buddy->m_hWnd : nullptr))));
  }
  CWnd* GetBuddy() const { return CWnd::FromHandle(reinterpret_cast<HWND>(SendMessage(UDM_GETBUDDY))); }
};

class CListBox : public CWnd {
  DECLARE_DYNAMIC(CListBox)
 public:
  BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);
  int AddString(LPCWSTR text) { return static_cast<int>(SendMessage(LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text))); }
  int InsertString(int index, LPCWSTR text) {
    return static_cast<int>(SendMessage(LB_INSERTSTRING, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(text)));
  }
  int DeleteString(UINT index) { return static_cast<int>(SendMessage(LB_DELETESTRING, index)); }
  void ResetContent() { SendMessage(LB_RESETCONTENT); }
  int GetCount() const { return static_cast<int>(SendMessage(LB_GETCOUNT)); }
  // Meant for single-selection lists, with -1 for none. In a multiple-selection list it names the
  // item with the focus rect, so use GetSel there.
  int GetCurSel() const { return static_cast<int>(SendMessage(LB_GETCURSEL)); }
  int SetCurSel(int index) { return static_cast<int>(SendMessage(LB_SETCURSEL, static_cast<WPARAM>(index))); }
  int GetSel(int index) const { return static_cast<int>(SendMessage(LB_GETSEL, static_cast<WPARAM>(index))); }
  // For multiple-selection lists. The flag goes in WPARAM and the index in LPARAM, the reverse of
  // most messages here; index -1 applies the flag to the whole list.
  int SetSel(int index, BOOL select = TRUE) { return static_cast<int>(SendMessage(LB_SETSEL, static_cast<WPARAM>(select), index)); }
  // LB_ERR (-1) in a single-selection list, so check the sign before sizing an array by it.
  int GetSelCount() const { return static_cast<int>(SendMessage(LB_GETSELCOUNT)); }
  int GetText(int index, LPWSTR buffer) const {
    // As with the combo box, no size is sent: the buffer needs GetTextLen(index) + 1 characters.
    return static_cast<int>(SendMessage(LB_GETTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(buffer)));
  }
  void GetText(int index, CString& text) const;
  int GetTextLen(int index) const { return static_cast<int>(SendMessage(LB_GETTEXTLEN, static_cast<WPARAM>(index))); }
  DWORD_PTR GetItemData(int index) const { return static_cast<DWORD_PTR>(SendMessage(LB_GETITEMDATA, static_cast<WPARAM>(index))); }
  int SetItemData(int index, DWORD_PTR data) {
    return static_cast<int>(SendMessage(LB_SETITEMDATA, static_cast<WPARAM>(index), static_cast<LPARAM>(data)));
  }
  int GetTopIndex() const { return static_cast<int>(SendMessage(LB_GETTOPINDEX)); }
  int SetTopIndex(int index) { return static_cast<int>(SendMessage(LB_SETTOPINDEX, static_cast<WPARAM>(index))); }
  int GetItemHeight(int index) const { return static_cast<int>(SendMessage(LB_GETITEMHEIGHT, static_cast<WPARAM>(index))); }
  int SetItemHeight(int index, UINT height) {
    // The index counts for LBS_OWNERDRAWVARIABLE lists; in others one height serves all items and
    // the index should be 0.
    return static_cast<int>(SendMessage(LB_SETITEMHEIGHT, static_cast<WPARAM>(index), MAKELPARAM(height, 0)));
  }
  int GetItemRect(int index, LPRECT rect) const {
    return static_cast<int>(SendMessage(LB_GETITEMRECT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(rect)));
  }
  // The item at a client point; `outside` says the point lies past the items.
  UINT ItemFromPoint(CPoint point, BOOL& outside) const;
  int FindStringExact(int start, LPCWSTR text) const {
    return static_cast<int>(SendMessage(LB_FINDSTRINGEXACT, static_cast<WPARAM>(start), reinterpret_cast<LPARAM>(text)));
  }
  virtual void DrawItem(LPDRAWITEMSTRUCT item);
  // Sets the item height for owner-drawn lists, which must be known before DrawItem can be given a
  // rectangle.
  virtual void MeasureItem(LPMEASUREITEMSTRUCT item);
  BOOL OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;
};

class CScrollBar : public CWnd {
  DECLARE_DYNAMIC(CScrollBar)
 public:
  BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);
  // SB_CTL says that m_hWnd is itself the scroll bar; SB_HORZ and SB_VERT would mean the bars on a
  // window's frame.
  int GetScrollPos() const { return ::GetScrollPos(m_hWnd, SB_CTL); }
  int SetScrollPos(int pos, BOOL redraw = TRUE) { return ::SetScrollPos(m_hWnd, SB_CTL, pos, redraw); }
  void SetScrollRange(int minPos, int maxPos, BOOL redraw = TRUE) { ::SetScrollRange(m_hWnd, SB_CTL, minPos, maxPos, redraw); }
  void GetScrollRange(LPINT minPos, LPINT maxPos) const { ::GetScrollRange(m_hWnd, SB_CTL, minPos, maxPos); }
  BOOL SetScrollInfo(LPSCROLLINFO info, BOOL redraw = TRUE) { return ::SetScrollInfo(m_hWnd, SB_CTL, info, redraw); }
  // mask names the fields wanted. When a page size is set, the thumb stops at max - page + 1:
  // range 0 to 99 with page 10 ends at 90.
  BOOL GetScrollInfo(LPSCROLLINFO info, UINT mask = SIF_ALL);
  void ShowScrollBar(BOOL show = TRUE) { ::ShowScrollBar(m_hWnd, SB_CTL, show); }
};

class CTabCtrl : public CWnd {
  DECLARE_DYNAMIC(CTabCtrl)
 public:
  BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);
  int GetItemCount() const { return static_cast<int>(SendMessage(TCM_GETITEMCOUNT)); }
  BOOL GetItem(int index, TCITEMW* item) const {
    // item->mask selects what is returned; for TCIF_TEXT the caller also supplies pszText and
    // cchTextMax.
    return static_cast<BOOL>(SendMessage(TCM_GETITEMW, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(item)));
  }
  BOOL SetItem(int index, TCITEMW* item) {
    return static_cast<BOOL>(SendMessage(TCM_SETITEMW, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(item)));
  }
  LONG InsertItem(int index, LPCWSTR text);
  LONG InsertItem(int index, TCITEMW* item) {
    return static_cast<LONG>(SendMessage(TCM_INSERTITEMW, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(item)));
  }
  BOOL DeleteItem(int index) { return static_cast<BOOL>(SendMessage(TCM_DELETEITEM, static_cast<WPARAM>(index))); }
  BOOL DeleteAllItems() { return static_cast<BOOL>(SendMessage(TCM_DELETEALLITEMS)); }
  int GetCurSel() const { return static_cast<int>(SendMessage(TCM_GETCURSEL)); }
  // Returns the previously selected tab, or -1. No TCN_SELCHANGE follows, so the caller must
  // switch the visible page itself.
  int SetCurSel(int index) { return static_cast<int>(SendMessage(TCM_SETCURSEL, static_cast<WPARAM>(index))); }
  BOOL GetItemRect(int index, LPRECT rect) const {
    return static_cast<BOOL>(SendMessage(TCM_GETITEMRECT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(rect)));
  }
  // Converts rect in place: larger TRUE turns a display area into the window rectangle needed
  // around it, FALSE turns the window rectangle into the area left for pages.
  void AdjustRect(BOOL larger, LPRECT rect) { SendMessage(TCM_ADJUSTRECT, static_cast<WPARAM>(larger), reinterpret_cast<LPARAM>(rect)); }
};

// A rich edit control ("RichEdit20W", see win_richedit.h): text kept as
// styled runs, appended through the selection.
class CRichEditCtrl : public CWnd {
  DECLARE_DYNAMIC(CRichEditCtrl)
 public:
  BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);
  // To append, put both ends at the end of the text, set the format with SetSelectionCharFormat,
  // then call ReplaceSel; the order matters as the new text takes the format at the insertion
  // point.
  void SetSel(long start, long end) { SendMessage(EM_SETSEL, static_cast<WPARAM>(start), end); }
  void ReplaceSel(LPCWSTR text, BOOL canUndo = FALSE) {
    SendMessage(EM_REPLACESEL, static_cast<WPARAM>(canUndo), reinterpret_cast<LPARAM>(text));
  }
  BOOL SetSelectionCharFormat(CHARFORMAT2W& format) {
    // format.cbSize must be set, and dwMask names the fields to apply, so the text's other
    // attributes stay as they were.
    return static_cast<BOOL>(SendMessage(EM_SETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&format)));
  }
  BOOL SetDefaultCharFormat(CHARFORMAT2W& format) {
    // SCF_ALL addresses the whole text, whatever is selected.
    return static_cast<BOOL>(SendMessage(EM_SETCHARFORMAT, SCF_ALL, reinterpret_cast<LPARAM>(&format)));
  }
  BOOL SetParaFormat(PARAFORMAT2& format) {
    return static_cast<BOOL>(SendMessage(EM_SETPARAFORMAT, 0, reinterpret_cast<LPARAM>(&format)));
  }
  COLORREF SetBackgroundColor(BOOL systemColor, COLORREF color) {
    // With systemColor nonzero the color argument is ignored and the system window colour used.
    // Returns the previous colour.
    return static_cast<COLORREF>(SendMessage(EM_SETBKGNDCOLOR, static_cast<WPARAM>(systemColor), static_cast<LPARAM>(color)));
  }
  long GetTextLength() const { return static_cast<long>(SendMessage(WM_GETTEXTLENGTH)); }
};

// Loads the rich edit library; always succeeds here.
inline BOOL AfxInitRichEdit2() { return TRUE; }

// A progress bar ("msctls_progress32", see win_richedit.h).
class CProgressCtrl : public CWnd {
  DECLARE_DYNAMIC(CProgressCtrl)
 public:
  BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);
  void SetRange32(int low, int high) { SendMessage(PBM_SETRANGE32, static_cast<WPARAM>(low), high); }
  // Returns the position before the call; set the range first, since the bar is drawn as a share
  // of it.
  int SetPos(int pos) { return static_cast<int>(SendMessage(PBM_SETPOS, static_cast<WPARAM>(pos))); }
  int GetPos() const { return static_cast<int>(SendMessage(PBM_GETPOS)); }
  BOOL SetMarquee(BOOL on, UINT intervalMs) {
    // Runs the endless animation, for work of unknown length; the bar needs the PBS_MARQUEE style.
    // intervalMs is the time between steps.
    return static_cast<BOOL>(SendMessage(PBM_SETMARQUEE, static_cast<WPARAM>(on), static_cast<LPARAM>(intervalMs)));
  }
};

class CToolTipCtrl : public CWnd {
  DECLARE_DYNAMIC(CToolTipCtrl)
 public:
  BOOL Create(CWnd* parent, DWORD style = 0);
  // A tool is known by its window and id together, so DelTool, UpdateTipText and GetText need the
  // same pair that was added here.
  BOOL AddTool(CWnd* window, LPCWSTR text, LPCRECT rect = nullptr, UINT_PTR toolId = 0);
  void DelTool(CWnd* window, UINT_PTR toolId = 0);
  void UpdateTipText(LPCWSTR text, CWnd* window, UINT_PTR toolId = 0);
  void GetText(CString& text, CWnd* window, UINT_PTR toolId = 0) const;
  int GetToolCount() const { return static_cast<int>(SendMessage(TTM_GETTOOLCOUNT)); }
  void Activate(BOOL activate) { SendMessage(TTM_ACTIVATE, static_cast<WPARAM>(activate)); }
  // Lets the tooltip see mouse messages meant for the tool's window, typically from the message
  // loop before dispatch, so that it can time its appearance.
  void RelayEvent(LPMSG msg) { SendMessage(TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(msg)); }
  // Setting a width also allows line breaks in the text; -1 goes back to a single line. Returns
  // the previous width.
  int SetMaxTipWidth(int width) { return static_cast<int>(SendMessage(TTM_SETMAXTIPWIDTH, 0, width)); }
  // TTDT_AUTOMATIC derives all three delays from one number: 500 ms before showing gives 5000 ms
  // on view and 100 ms between tools.
  void SetDelayTime(UINT delay) { SendMessage(TTM_SETDELAYTIME, TTDT_AUTOMATIC, MAKELPARAM(delay, 0)); }
  void Popup() { SendMessage(TTM_POPUP); }
  void Pop() { SendMessage(TTM_POP); }
  // Shows the tool's text at a screen point (tracking tooltips).
  void TrackActivate(BOOL show, CWnd* window, UINT_PTR toolId = 0);
  // Screen coordinates, 16 bits each. Moving the tip does not show it; TrackActivate does.
  void TrackPosition(int x, int y) { SendMessage(TTM_TRACKPOSITION, 0, MAKELPARAM(x, y)); }

 private:
  TOOLINFOW ToolOf(CWnd* window, UINT_PTR toolId) const;
};

class CMenu : public CObject {
  DECLARE_DYNCREATE(CMenu)
 public:
  CMenu() = default;
  ~CMenu() override;  // destroys the menu it holds
  // Copying is barred because two objects holding one HMENU would both destroy it.
  CMenu(const CMenu&) = delete;
  CMenu& operator=(const CMenu&) = delete;
  HMENU m_hMenu = nullptr;
  operator HMENU() const { return m_hMenu; }
  HMENU GetSafeHmenu() const { return m_hMenu; }
  static CMenu* PASCAL FromHandle(HMENU menu);
  BOOL Attach(HMENU menu);
  // Gives up the handle without destroying the menu. Use it when the menu has passed to another
  // owner, such as a parent menu it was added to as a popup.
  HMENU Detach();
  BOOL CreatePopupMenu() { return Attach(::CreatePopupMenu()); }
  BOOL CreateMenu() { return Attach(::CreateMenu()); }
  BOOL DestroyMenu();
  // With MF_POPUP in flags, id carries the HMENU of a submenu, hence its pointer-sized type. The
  // submenu then belongs to this menu and is destroyed with it.
  BOOL AppendMenu(UINT flags, UINT_PTR id = 0, LPCWSTR text = nullptr) { return ::AppendMenuW(m_hMenu, flags, id, text); }
  BOOL InsertMenu(UINT position, UINT flags, UINT_PTR id = 0, LPCWSTR text = nullptr) {
    return ::InsertMenuW(m_hMenu, position, flags, id, text);
  }
  BOOL ModifyMenu(UINT position, UINT flags, UINT_PTR id = 0, LPCWSTR text = nullptr) {
    return ::ModifyMenuW(m_hMenu, position, flags, id, text);
  }
  // Takes an item out but leaves its submenu alive for reuse; DeleteMenu destroys the submenu too.
  // flags says whether position is a command id or an index (MF_BYPOSITION).
  BOOL RemoveMenu(UINT position, UINT flags) { return ::RemoveMenu(m_hMenu, position, flags); }
  BOOL DeleteMenu(UINT position, UINT flags) { return ::DeleteMenu(m_hMenu, position, flags); }
  // Returns the previous check flag, or 0xFFFFFFFF when the item does not exist.
  UINT CheckMenuItem(UINT item, UINT check) { return ::CheckMenuItem(m_hMenu, item, check); }
  UINT EnableMenuItem(UINT item, UINT enable) { return static_cast<UINT>(::EnableMenuItem(m_hMenu, item, enable)); }
  // Marks item and clears the rest from first to last in one call, so the group keeps a single
  // mark.
  BOOL CheckMenuRadioItem(UINT first, UINT last, UINT item, UINT flags) {
    return ::CheckMenuRadioItem(m_hMenu, first, last, item, flags);
  }
  // A failure of -1 turns into 0xFFFFFFFF through the cast, so check for it before looping up to
  // the count.
  UINT GetMenuItemCount() const { return static_cast<UINT>(::GetMenuItemCount(m_hMenu)); }
  // An item that opens a submenu has no command id and yields 0xFFFFFFFF; reach it through
  // GetSubMenu.
  UINT GetMenuItemID(int position) const { return ::GetMenuItemID(m_hMenu, position); }
  UINT GetMenuState(UINT id, UINT flags) const { return ::GetMenuState(m_hMenu, id, flags); }
  int GetMenuString(UINT id, CString& text, UINT flags) const;
  CMenu* GetSubMenu(int position) const { return FromHandle(::GetSubMenu(m_hMenu, position)); }
  BOOL SetDefaultItem(UINT item, BOOL byPosition = FALSE) { return ::SetMenuDefaultItem(m_hMenu, item, byPosition); }
  BOOL TrackPopupMenu(UINT flags, int x, int y, CWnd* owner, LPCRECT rect = nullptr) {
    // x and y are screen coordinates. With TPM_RETURNCMD in flags the result is the chosen command
    // id, 0 for none, in place of a success flag.
    return ::TrackPopupMenu(m_hMenu, flags, x, y, 0, owner ? owner->m_hWnd : nullptr, rect);
  }
};
