// MFC's control classes and CMenu.
#include "mfc_controls.h"

#include <memory>
#include <unordered_map>
#include <vector>

// Wraps the system's controls in MFC-style objects, mostly by filling a Win32 structure and
// sending the control a message. Child controls are created through CreateControl, whereas
// tooltips are made as popups. Owner-draw messages come back to the control's own object through
// OnChildNotify, which calls DrawItem or MeasureItem and leaves the rest to CWnd. CMenu works on
// menu handles instead, with a shared map of temporary wrappers that FromHandle fills and
// DestroyMenu prunes.
IMPLEMENT_DYNAMIC(CButton, CWnd)
IMPLEMENT_DYNAMIC(CStatic, CWnd)
IMPLEMENT_DYNAMIC(CEdit, CWnd)
IMPLEMENT_DYNAMIC(CRichEditCtrl, CWnd)
IMPLEMENT_DYNAMIC(CProgressCtrl, CWnd)
IMPLEMENT_DYNAMIC(CComboBox, CWnd)
IMPLEMENT_DYNAMIC(CListCtrl, CWnd)
IMPLEMENT_DYNAMIC(CListBox, CWnd)
IMPLEMENT_DYNAMIC(CSliderCtrl, CWnd)
IMPLEMENT_DYNAMIC(CSpinButtonCtrl, CWnd)
IMPLEMENT_DYNAMIC(CScrollBar, CWnd)
IMPLEMENT_DYNAMIC(CTabCtrl, CWnd)
IMPLEMENT_DYNAMIC(CToolTipCtrl, CWnd)
IMPLEMENT_DYNCREATE(CMenu, CObject)

namespace {

// Adds WS_CHILD whatever the caller's style says, so the control needs a parent, and id is its
// child identifier. Other styles, such as WS_VISIBLE, must come from the caller.
BOOL CreateControl(CWnd& wnd, LPCWSTR className, LPCWSTR text, DWORD style, const RECT& rect, CWnd* parent, UINT id) {
  return wnd.CreateEx(0, className, text, style | WS_CHILD, rect, parent, id);
}

// The owner-draw requests a list or combo box reflects to its own object;
// false for any other message.
template <class Control>
bool ReflectOwnerDraw(Control& control, UINT message, LPARAM lParam, LRESULT* result) {
  if (message == WM_DRAWITEM)
    control.DrawItem(reinterpret_cast<LPDRAWITEMSTRUCT>(lParam));
  else if (message == WM_MEASUREITEM)
    control.MeasureItem(reinterpret_cast<LPMEASUREITEMSTRUCT>(lParam));
  else
    return false;
  if (result) *result = TRUE;
  return true;
}

}  // namespace

// ---- CButton ----

BOOL CButton::Create(LPCWSTR caption, DWORD style, const RECT& rect, CWnd* parent, UINT id) {
  return CreateControl(*this, WC_BUTTONW, caption, style, rect, parent, id);
}

// Draws nothing, yet OnChildNotify still reports WM_DRAWITEM as handled, so an owner-drawn button
// stays blank unless a derived class draws it.
void CButton::DrawItem(LPDRAWITEMSTRUCT) {}

BOOL CButton::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  if (message != WM_DRAWITEM) return CWnd::OnChildNotify(message, wParam, lParam, result);
  DrawItem(reinterpret_cast<LPDRAWITEMSTRUCT>(lParam));
  if (result) *result = TRUE;
  return TRUE;
}

// ---- CStatic ----

BOOL CStatic::Create(LPCWSTR text, DWORD style, const RECT& rect, CWnd* parent, UINT id) {
  return CreateControl(*this, WC_STATICW, text, style, rect, parent, id);
}

void CStatic::DrawItem(LPDRAWITEMSTRUCT) {}

BOOL CStatic::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  if (message != WM_DRAWITEM) return CWnd::OnChildNotify(message, wParam, lParam, result);
  DrawItem(reinterpret_cast<LPDRAWITEMSTRUCT>(lParam));
  if (result) *result = TRUE;
  return TRUE;
}

// ---- CEdit ----

BOOL CEdit::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
  return CreateControl(*this, WC_EDITW, L"", style, rect, parent, id);
}

BOOL CRichEditCtrl::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
  return CreateControl(*this, RICHEDIT_CLASSW, L"", style, rect, parent, id);
}

BOOL CProgressCtrl::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
  return CreateControl(*this, PROGRESS_CLASSW, L"", style, rect, parent, id);
}

void CEdit::GetSel(int& start, int& end) const {
  DWORD a = 0, b = 0;
  // Takes the positions through two DWORDs because the message's return value has only 16 bits for
  // each, too few for positions above 65535.
  SendMessage(EM_GETSEL, reinterpret_cast<WPARAM>(&a), reinterpret_cast<LPARAM>(&b));
  start = static_cast<int>(a);
  end = static_cast<int>(b);
}

// ---- CListCtrl ----

BOOL CListCtrl::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
  return CreateControl(*this, WC_LISTVIEWW, L"", style, rect, parent, id);
}

int CListCtrl::InsertColumn(int column, LPCWSTR heading, int format, int width, int subItem) {
  LVCOLUMNW info{};
  info.mask = LVCF_TEXT | LVCF_FMT;
  info.fmt = format;
  info.pszText = const_cast<LPWSTR>(heading);
  // A negative width or subItem means "not given": its mask bit stays clear, so the control
  // ignores the field.
  if (width >= 0) {
    info.mask |= LVCF_WIDTH;
    info.cx = width;
  }
  if (subItem >= 0) {
    info.mask |= LVCF_SUBITEM;
    info.iSubItem = subItem;
  }
  return InsertColumn(column, &info);
}

int CListCtrl::InsertItem(int index, LPCWSTR text) {
  return InsertItem(LVIF_TEXT, index, text, 0, 0, 0, 0);
}

// The mask decides which arguments count: the control ignores a field whose LVIF_ bit is clear, so
// the short overload can pass zeros for state, image and data.
int CListCtrl::InsertItem(UINT mask, int index, LPCWSTR text, UINT state, UINT stateMask, int image, LPARAM data) {
  LVITEMW item{};
  item.mask = mask;
  item.iItem = index;
  item.pszText = const_cast<LPWSTR>(text);
  item.state = state;
  item.stateMask = stateMask;
  item.iImage = image;
  item.lParam = data;
  return InsertItem(&item);
}

BOOL CListCtrl::SetItemText(int index, int subItem, LPCWSTR text) {
  LVITEMW item{};
  item.iSubItem = subItem;
  item.pszText = const_cast<LPWSTR>(text);
  return static_cast<BOOL>(SendMessage(LVM_SETITEMTEXTW, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&item)));
}

int CListCtrl::GetItemText(int index, int subItem, LPWSTR buffer, int length) const {
  LVITEMW item{};
  item.iSubItem = subItem;
  item.pszText = buffer;
  item.cchTextMax = length;
  return static_cast<int>(SendMessage(LVM_GETITEMTEXTW, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&item)));
}

CString CListCtrl::GetItemText(int index, int subItem) const {
  // Doubles the buffer until the text fits, as MFC does.
  for (int length = 256;; length *= 2) {
    std::vector<wchar_t> buffer(static_cast<size_t>(length), L'\0');
    const int n = GetItemText(index, subItem, buffer.data(), length);
    // A count of length - 1 may mean the text was cut, so it is read again: 255 characters in the
    // buffer of 256 lead to a second try with 512. At 1 << 24 characters the loop stops and
    // returns what it has, which bounds the memory used.
    if (n < length - 1 || length >= (1 << 24)) return CString(ON_wString(buffer.data()));
  }
}

BOOL CListCtrl::SetItemData(int index, DWORD_PTR data) {
  LVITEMW item{};
  item.mask = LVIF_PARAM;
  item.iItem = index;
  item.lParam = static_cast<LPARAM>(data);
  return SetItem(&item);
}

DWORD_PTR CListCtrl::GetItemData(int index) const {
  LVITEMW item{};
  item.mask = LVIF_PARAM;
  item.iItem = index;
  // A failed read also gives 0, so callers cannot tell it from a stored 0.
  return GetItem(&item) ? static_cast<DWORD_PTR>(item.lParam) : 0;
}

// Only the state bits set in mask change: state 0 with mask LVIS_SELECTED deselects the item and
// leaves its focus alone.
BOOL CListCtrl::SetItemState(int index, UINT state, UINT mask) {
  LVITEMW item{};
  item.state = state;
  item.stateMask = mask;
  return SetItemState(index, &item);
}

BOOL CListCtrl::GetItemRect(int index, LPRECT rect, UINT code) const {
  if (!rect) return FALSE;
  // The message reads the wanted part of the item (an LVIR_ code) from left before it overwrites
  // the rectangle, so this must precede the send.
  rect->left = static_cast<LONG>(code);
  return static_cast<BOOL>(SendMessage(LVM_GETITEMRECT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(rect)));
}

int CListCtrl::HitTest(CPoint point, UINT* flags) const {
  LVHITTESTINFO info{};
  info.pt = point;
  const int index = HitTest(&info);
  if (flags) *flags = info.flags;
  return index;
}

// ---- CSliderCtrl and CSpinButtonCtrl ----

BOOL CSliderCtrl::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
  return CreateControl(*this, TRACKBAR_CLASSW, L"", style, rect, parent, id);
}

BOOL CSpinButtonCtrl::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
  return CreateControl(*this, UPDOWN_CLASSW, L"", style, rect, parent, id);
}

// ---- CComboBox and CListBox ----

BOOL CComboBox::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
  return CreateControl(*this, WC_COMBOBOXW, L"", style, rect, parent, id);
}

void CComboBox::GetLBText(int index, CString& text) const {
  const int length = GetLBTextLen(index);
  // A negative length is the control's error answer, for instance to a bad index. Without this
  // test, -1 plus 1 for the terminator would make an empty buffer for the control to write into.
  if (length < 0) {
    text.Empty();
    return;
  }
  std::vector<wchar_t> buffer(static_cast<size_t>(length) + 1, L'\0');
  GetLBText(index, buffer.data());
  text = buffer.data();
}

void CComboBox::DrawItem(LPDRAWITEMSTRUCT) {}
void CComboBox::MeasureItem(LPMEASUREITEMSTRUCT) {}

BOOL CComboBox::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  if (ReflectOwnerDraw(*this, message, lParam, result)) return TRUE;
  return CWnd::OnChildNotify(message, wParam, lParam, result);
}

BOOL CListBox::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
  return CreateControl(*this, WC_LISTBOXW, L"", style, rect, parent, id);
}

void CListBox::GetText(int index, CString& text) const {
  const int length = GetTextLen(index);
  // The same guard as in CComboBox::GetLBText: an error answer must not size the buffer.
  if (length < 0) {
    text.Empty();
    return;
  }
  std::vector<wchar_t> buffer(static_cast<size_t>(length) + 1, L'\0');
  GetText(index, buffer.data());
  text = buffer.data();
}

UINT CListBox::ItemFromPoint(CPoint point, BOOL& outside) const {
  const LRESULT r = SendMessage(LB_ITEMFROMPOINT, 0, MAKELPARAM(point.x, point.y));
  // The answer packs two values: the item's index in the low word and, in the high word, whether
  // the point lies outside the client area. 0x00010003 means that item 3 is nearest and the point
  // is outside.
  outside = HIWORD(r) ? TRUE : FALSE;
  return LOWORD(r);
}

void CListBox::DrawItem(LPDRAWITEMSTRUCT) {}
void CListBox::MeasureItem(LPMEASUREITEMSTRUCT) {}

BOOL CListBox::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  if (ReflectOwnerDraw(*this, message, lParam, result)) return TRUE;
  return CWnd::OnChildNotify(message, wParam, lParam, result);
}

// ---- CScrollBar ----

BOOL CScrollBar::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
  return CreateControl(*this, WC_SCROLLBARW, L"", style, rect, parent, id);
}

BOOL CScrollBar::GetScrollInfo(LPSCROLLINFO info, UINT mask) {
  if (!info) return FALSE;
  info->cbSize = sizeof(SCROLLINFO);
  info->fMask = mask;
  // SB_CTL says that the handle is itself the scroll bar, not a window with a standard one along
  // its edge.
  return ::GetScrollInfo(m_hWnd, SB_CTL, info);
}

// ---- CTabCtrl ----

BOOL CTabCtrl::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
  return CreateControl(*this, WC_TABCONTROLW, L"", style, rect, parent, id);
}

LONG CTabCtrl::InsertItem(int index, LPCWSTR text) {
  TCITEMW item{};
  item.mask = TCIF_TEXT;
  item.pszText = const_cast<LPWSTR>(text);
  return InsertItem(index, &item);
}

// ---- CToolTipCtrl ----

BOOL CToolTipCtrl::Create(CWnd* parent, DWORD style) {
  // A popup, not a child, so the tip can reach past the parent's edges; the parent becomes its
  // owner. The size is 0 because the control sizes itself when it shows a tip.
  return CreateEx(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | style, 0, 0, 0, 0,
                  parent ? parent->m_hWnd : nullptr, nullptr);
}

// Builds the identity by which the control finds a tool, so later calls must pass the same window
// and toolId as AddTool did. With toolId 0 the window's handle serves as the id, marked by
// TTF_IDISHWND; otherwise the id names an area inside the window.
TOOLINFOW CToolTipCtrl::ToolOf(CWnd* window, UINT_PTR toolId) const {
  TOOLINFOW info{};
  info.cbSize = sizeof info;
  info.hwnd = window ? window->m_hWnd : nullptr;
  info.uId = toolId ? toolId : reinterpret_cast<UINT_PTR>(info.hwnd);
  info.uFlags = toolId ? 0 : TTF_IDISHWND;
  return info;
}

BOOL CToolTipCtrl::AddTool(CWnd* window, LPCWSTR text, LPCRECT rect, UINT_PTR toolId) {
  TOOLINFOW info = ToolOf(window, toolId);
  if (rect) info.rect = *rect;
  // Lets the control subclass the window and see its mouse messages itself, so callers need not
  // relay them.
  info.uFlags |= TTF_SUBCLASS;
  info.lpszText = const_cast<LPWSTR>(text);
  return static_cast<BOOL>(SendMessage(TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&info)));
}

void CToolTipCtrl::DelTool(CWnd* window, UINT_PTR toolId) {
  TOOLINFOW info = ToolOf(window, toolId);
  SendMessage(TTM_DELTOOLW, 0, reinterpret_cast<LPARAM>(&info));
}

void CToolTipCtrl::UpdateTipText(LPCWSTR text, CWnd* window, UINT_PTR toolId) {
  TOOLINFOW info = ToolOf(window, toolId);
  info.lpszText = const_cast<LPWSTR>(text);
  SendMessage(TTM_UPDATETIPTEXTW, 0, reinterpret_cast<LPARAM>(&info));
}

void CToolTipCtrl::GetText(CString& text, CWnd* window, UINT_PTR toolId) const {
  TOOLINFOW info = ToolOf(window, toolId);
  // The size goes along in wParam, so at most 1023 characters and the terminator come back. The
  // zero fill yields an empty text if the control writes nothing.
  std::vector<wchar_t> buffer(1024, L'\0');
  info.lpszText = buffer.data();
  SendMessage(TTM_GETTEXTW, buffer.size(), reinterpret_cast<LPARAM>(&info));
  text = buffer.data();
}

void CToolTipCtrl::TrackActivate(BOOL show, CWnd* window, UINT_PTR toolId) {
  TOOLINFOW info = ToolOf(window, toolId);
  SendMessage(TTM_TRACKACTIVATE, static_cast<WPARAM>(show), reinterpret_cast<LPARAM>(&info));
}

// ---- CMenu ----

namespace {

// Maps a handle given to FromHandle to its wrapper, which the map owns. The map is never freed, so
// no wrapper's destructor runs, and destroys a menu, at program exit.
std::unordered_map<HMENU, std::unique_ptr<CMenu>>& TemporaryMenus() {
  static auto* map = new std::unordered_map<HMENU, std::unique_ptr<CMenu>>;
  return *map;
}

}  // namespace

// Destroys the menu still held; code that must keep the handle alive calls Detach first.
CMenu::~CMenu() { DestroyMenu(); }

// Gives the same wrapper for a handle as long as the map holds its entry. The map owns it: callers
// must not delete it, nor use it once DestroyMenu has dropped the entry.
CMenu* PASCAL CMenu::FromHandle(HMENU menu) {
  if (!menu) return nullptr;
  std::unique_ptr<CMenu>& temp = TemporaryMenus()[menu];
  if (!temp) {
    temp = std::make_unique<CMenu>();
    temp->m_hMenu = menu;
  }
  return temp.get();
}

BOOL CMenu::Attach(HMENU menu) {
  // Replacing a handle already held would lose the old menu without destroying it, so that is
  // refused.
  if (!menu || m_hMenu) return FALSE;
  m_hMenu = menu;
  return TRUE;
}

HMENU CMenu::Detach() {
  const HMENU menu = m_hMenu;
  m_hMenu = nullptr;
  return menu;
}

BOOL CMenu::DestroyMenu() {
  if (!m_hMenu) return FALSE;
  // Temporary objects of submenus must not outlive their menus.
  for (auto it = TemporaryMenus().begin(); it != TemporaryMenus().end();) {
    if (!::IsMenu(it->first) || it->first == m_hMenu) {
      // Cleared first because erasing runs the wrapper's destructor, which calls DestroyMenu
      // again; with a null handle that inner call returns at once and leaves the map and the menu
      // alone.
      it->second->m_hMenu = nullptr;
      it = TemporaryMenus().erase(it);
    } else {
      ++it;
    }
  }
  const BOOL ok = ::DestroyMenu(m_hMenu);
  m_hMenu = nullptr;
  return ok;
}

int CMenu::GetMenuString(UINT id, CString& text, UINT flags) const {
  // Holds 511 characters and the terminator; a longer text is cut. The flags say whether id is a
  // command or a position (MF_BYCOMMAND, MF_BYPOSITION).
  wchar_t buffer[512] = {};
  const int n = ::GetMenuStringW(m_hMenu, id, buffer, 512, flags);
  text = buffer;
  return n;
}
