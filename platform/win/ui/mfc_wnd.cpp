// MFC windows: attachment, message dispatch, dialogs and the application.
#include "mfc_wnd.h"

#include <algorithm>
#include <memory>
#include <mutex>
#include <set>
#include <unordered_map>
#include <vector>

#include "mfc_controls.h"
#include "win_resource.h"

namespace {

// The maps live for the process: static objects of other libraries may
// still reach them while the process ends.
std::unordered_map<HWND, CWnd*>& Permanent() {
  // Does not own the objects. Attach and Detach change the entry and the object's m_hWnd together,
  // so a window has at most one permanent object.
  static auto* map = new std::unordered_map<HWND, CWnd*>;
  return *map;
}

std::unordered_map<HWND, std::unique_ptr<CWnd>>& Temporary() {
  // Owns the wrappers FromHandle makes for windows without a permanent object.
  static auto* map = new std::unordered_map<HWND, std::unique_ptr<CWnd>>;
  return *map;
}

std::vector<CWinApp*>& Applications() {
  // Kept in order of construction, which AfxGetApp uses when no application matches.
  static auto* apps = new std::vector<CWinApp*>;
  return *apps;
}

// May outlive its window, so readers test it with IsWindow first.
HWND g_hostMainWindow = nullptr;

// The object whose window is being created now; the create hook attaches it.
thread_local CWnd* t_creating = nullptr;
// The messages being handled, innermost last, for CWnd::Default.
thread_local std::vector<MSG> t_messages;

// Pairs the push with a pop on every way out of the handler. Messages sent from inside a handler
// stack on top and uncover the outer one when they end. Time and point are filled with zeros.
class MessageScope {
 public:
  MessageScope(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    t_messages.push_back(MSG{hwnd, message, wParam, lParam, 0, POINT{0, 0}});
  }
  ~MessageScope() { t_messages.pop_back(); }
  MessageScope(const MessageScope&) = delete;
  MessageScope& operator=(const MessageScope&) = delete;
};

void FreeTemporaryWindows() {
  // With a null m_hWnd the destructor of CWnd does nothing, so freeing the wrapper leaves the
  // window alone.
  for (auto& [hwnd, wnd] : Temporary()) wnd->m_hWnd = nullptr;
  Temporary().clear();
}

void InstallHooks();

// Routes the window's messages to AfxWndProc; `super` keeps the procedure it had.
void Subclass(HWND hwnd, WNDPROC& super) {
  // Read before it is replaced, since this is the sole link to the control's own behaviour.
  super = reinterpret_cast<WNDPROC>(::GetWindowLongPtrW(hwnd, GWLP_WNDPROC));
  // Keeping AfxWndProc as the previous procedure would make DefWindowProc call back into it
  // without end. A null `super` sends defaults to the system's DefWindowProcW instead.
  if (super == AfxWndProc) {
    super = nullptr;
    return;
  }
  ::SetWindowLongPtrW(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(AfxWndProc));
}

}  // namespace

// Frees the temporary objects the MFC layer handed out; the pump calls it when idle.
void VorlaneFreeTemporaryGdiObjects();

namespace {

void InstallHooks() {
  // FromHandle, Attach and the creation calls all come through here, so the hooks go in on first
  // use and just once.
  static std::once_flag once;
  std::call_once(once, [] {
    vorlane::win::SetCreateHook([](HWND hwnd) {
      CWnd* wnd = t_creating;
      if (!wnd) return;
      // Cleared before attaching, so a further window created during the same call, such as a
      // control of a dialog, is not taken for this object.
      t_creating = nullptr;
      // The result is not needed here: if attaching fails, m_hWnd does not match and CreateEx or
      // Create returns FALSE.
      wnd->SubclassWindow(hwnd);
    });
    vorlane::win::SetPreTranslateHook([](MSG& msg) -> bool {
      // Offers the message to the innermost permanent object first, then outward through parents,
      // then to the application. A Tab pressed in an edit control thus reaches the control's
      // object before the dialog's. GetParent also yields the owner of a popup, so the walk can
      // leave the top-level window. IsWindow is tested at each step because a handler may destroy
      // windows.
      for (HWND h = msg.hwnd; h && ::IsWindow(h); h = ::GetParent(h)) {
        CWnd* wnd = CWnd::FromHandlePermanent(h);
        if (wnd && wnd->PreTranslateMessage(&msg)) return true;
      }
      CWinApp* app = AfxGetApp();
      return app && app->PreTranslateMessage(&msg);
    });
    vorlane::win::SetIdleCleanupHook([] {
      FreeTemporaryWindows();
      VorlaneFreeTemporaryGdiObjects();
    });
  });
}

}  // namespace

// ---- CWnd ----

IMPLEMENT_DYNCREATE(CWnd, CCmdTarget)

BEGIN_MESSAGE_MAP(CWnd, CCmdTarget)
ON_WM_NCDESTROY()
ON_WM_DRAWITEM()
ON_WM_MEASUREITEM()
ON_WM_CTLCOLOR()
ON_WM_HSCROLL()
ON_WM_VSCROLL()
END_MESSAGE_MAP()

CWnd::~CWnd() {
  // Temporary wrappers fail this test, so just the attached object takes its window down with it.
  // The derived parts are already destroyed by now, so virtual calls made during DestroyWindow
  // reach CWnd's versions and no override.
  if (m_hWnd && FromHandlePermanent(m_hWnd) == this) {
    if (::IsWindow(m_hWnd)) ::DestroyWindow(m_hWnd);
    // Normally WM_NCDESTROY has already cleared m_hWnd. This removes the map entry when the window
    // was gone beforehand or the message never came through.
    if (m_hWnd) Detach();
  }
}

// Pure lookup: creates nothing, and gives null for a window that has just a temporary wrapper.
CWnd* PASCAL CWnd::FromHandlePermanent(HWND hwnd) {
  if (!hwnd) return nullptr;
  auto it = Permanent().find(hwnd);
  return it == Permanent().end() ? nullptr : it->second;
}

// Prefers the permanent object and otherwise makes one wrapper per handle, so repeated calls
// before the next idle give the same pointer. The handle is not checked to be a live window.
CWnd* PASCAL CWnd::FromHandle(HWND hwnd) {
  if (!hwnd) return nullptr;
  if (CWnd* wnd = FromHandlePermanent(hwnd)) return wnd;
  InstallHooks();
  std::unique_ptr<CWnd>& temp = Temporary()[hwnd];
  if (!temp) {
    temp = std::make_unique<CWnd>();
    temp->m_hWnd = hwnd;
  }
  return temp.get();
}

// Refuses a null handle, an object that already has a window, and a window that already has an
// object. It does not touch the window procedure; SubclassWindow adds that.
BOOL CWnd::Attach(HWND hwnd) {
  if (!hwnd || m_hWnd || FromHandlePermanent(hwnd)) return FALSE;
  InstallHooks();
  // A temporary object for the window steps aside for this one.
  auto temp = Temporary().find(hwnd);
  if (temp != Temporary().end()) temp->second->m_hWnd = nullptr;
  Permanent()[hwnd] = this;
  m_hWnd = hwnd;
  return TRUE;
}

// Leaves the window alive and its procedure as it is. If that is still AfxWndProc, messages find
// no object and go to DefWindowProcW.
HWND CWnd::Detach() {
  const HWND hwnd = m_hWnd;
  if (hwnd) {
    auto it = Permanent().find(hwnd);
    // The owner check keeps a temporary wrapper from evicting the permanent object of the same
    // window.
    if (it != Permanent().end() && it->second == this) Permanent().erase(it);
  }
  m_hWnd = nullptr;
  return hwnd;
}

// The order matters: the map entry must exist before AfxWndProc goes in, because that looks the
// object up on each message. PreSubclassWindow comes last, so an override can already use m_hWnd
// and Default processing.
BOOL CWnd::SubclassWindow(HWND hwnd) {
  if (!::IsWindow(hwnd) || !Attach(hwnd)) return FALSE;
  Subclass(m_hWnd, m_pfnSuper);
  PreSubclassWindow();
  return TRUE;
}

BOOL CWnd::SubclassDlgItem(UINT id, CWnd* parent) {
  if (!parent) return FALSE;
  const HWND control = ::GetDlgItem(parent->m_hWnd, static_cast<int>(id));
  return control ? SubclassWindow(control) : FALSE;
}

// Puts the old procedure back before Detach, which clears the handle needed for it. With no saved
// procedure the window's own is left alone.
HWND CWnd::UnsubclassWindow() {
  if (!m_hWnd) return nullptr;
  if (m_pfnSuper) ::SetWindowLongPtrW(m_hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(m_pfnSuper));
  m_pfnSuper = nullptr;
  return Detach();
}

BOOL CWnd::Create(LPCWSTR className, LPCWSTR windowName, DWORD style, const RECT& rect, CWnd* parent, UINT id, void*) {
  return CreateEx(0, className, windowName, style | WS_CHILD, rect, parent, id);
}

BOOL CWnd::CreateEx(DWORD exStyle, LPCWSTR className, LPCWSTR windowName, DWORD style, const RECT& rect, CWnd* parent,
                    UINT id, LPVOID param) {
  // Turns corners into sizes: left 10, top 20, right 110, bottom 70 becomes position (10, 20),
  // width 100, height 50. A child window's id travels in the menu parameter.
  return CreateEx(exStyle, className, windowName, style, rect.left, rect.top, rect.right - rect.left,
                  rect.bottom - rect.top, parent ? parent->m_hWnd : nullptr,
                  reinterpret_cast<HMENU>(static_cast<UINT_PTR>(id)), param);
}

BOOL CWnd::CreateEx(DWORD exStyle, LPCWSTR className, LPCWSTR windowName, DWORD style, int x, int y, int width,
                    int height, HWND parent, HMENU idOrMenu, LPVOID param) {
  if (m_hWnd) return FALSE;
  InstallHooks();
  // Filled by position, so the order is that of the structure: height before width and y before x.
  // A null class name selects a registered default with double clicks and the arrow cursor.
  CREATESTRUCT cs{param, AfxGetInstanceHandle(), idOrMenu, parent, height, width, y, x, static_cast<LONG>(style),
                  windowName, className ? className : AfxRegisterWndClass(CS_DBLCLKS, ::LoadCursorW(nullptr, IDC_ARROW)), exStyle};
  // An override may change fields of the structure; the creation below reads from it and not from
  // the arguments.
  if (!PreCreateWindow(cs)) return FALSE;
  // Must be set right before the creation: the hook attaches the object while CreateWindowExW is
  // still running, so messages sent after that already reach it.
  t_creating = this;
  const HWND hwnd = ::CreateWindowExW(cs.dwExStyle, cs.lpszClass, cs.lpszName, static_cast<DWORD>(cs.style), cs.x, cs.y,
                                      cs.cx, cs.cy, cs.hwndParent, cs.hMenu, cs.hInstance, cs.lpCreateParams);
  // If creation failed before the hook ran, a pointer left here would be attached to the next
  // window made on this thread.
  t_creating = nullptr;
  // A handle alone is not success; the hook must also have attached this object to it.
  return hwnd != nullptr && m_hWnd == hwnd;
}

// m_hWnd is cleared on the way by the WM_NCDESTROY handling and not here.
BOOL CWnd::DestroyWindow() {
  if (!m_hWnd) return FALSE;
  return ::DestroyWindow(m_hWnd);
}

BOOL CWnd::PreCreateWindow(CREATESTRUCT&) { return TRUE; }
void CWnd::PreSubclassWindow() {}
// Called after the window has been let go, so an override finds m_hWnd null.
void CWnd::PostNcDestroy() {}

// Entry point for attached windows. After CWnd's own WM_NCDESTROY handler has run, the lookup at
// the end no longer finds the object, so PostNcDestroy is not called twice.
LRESULT CALLBACK AfxWndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  CWnd* wnd = CWnd::FromHandlePermanent(hwnd);
  if (!wnd) return ::DefWindowProcW(hwnd, message, wParam, lParam);
  LRESULT result = 0;
  {
    // Records the raw message before any handler runs, because Default and ReflectLastMsg take it
    // from the stack and not from arguments.
    MessageScope scope(hwnd, message, wParam, lParam);
    result = wnd->WindowProc(message, wParam, lParam);
  }
  // A class whose map took WM_NCDESTROY without the base handler still lets go of the window.
  if (message == WM_NCDESTROY && CWnd::FromHandlePermanent(hwnd) == wnd) {
    wnd->UnsubclassWindow();
    wnd->PostNcDestroy();
  }
  return result;
}

LRESULT CWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  LRESULT result = 0;
  if (!OnWndMsg(message, wParam, lParam, &result)) result = DefWindowProc(message, wParam, lParam);
  return result;
}

// FALSE means not handled and makes WindowProc run the default. Commands and notifications are
// routed by control id and code, the rest by message number.
BOOL CWnd::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  LRESULT local = 0;
  if (!result) result = &local;
  if (message == WM_COMMAND) {
    if (!OnCommand(wParam, lParam)) return FALSE;
    *result = 1;
    return TRUE;
  }
  if (message == WM_NOTIFY) {
    const auto* nm = reinterpret_cast<const NMHDR*>(lParam);
    return nm && OnNotify(wParam, lParam, result);
  }
  // The seven colour messages are consecutive numbers and share one map entry. The handler still
  // receives the original number, so it can tell a button from an edit control.
  const UINT lookup = message >= WM_CTLCOLORMSGBOX && message <= WM_CTLCOLORSTATIC ? WM_CTLCOLOR : message;
  const AFX_MSGMAP_ENTRY* entry = FindEntry(lookup, 0, 0, false);
  if (!entry) return FALSE;
  *result = 0;
  // The handler's own return value decides: FALSE here still leads to default processing.
  return entry->pfn(this, message, wParam, lParam, result);
}

LRESULT CWnd::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  // Goes to the replaced procedure, so a subclassed edit control still edits wherever the map has
  // no handler.
  if (m_pfnSuper) return ::CallWindowProcW(m_pfnSuper, m_hWnd, message, wParam, lParam);
  return ::DefWindowProcW(m_hWnd, message, wParam, lParam);
}

BOOL CWnd::PreTranslateMessage(MSG*) { return FALSE; }

// lParam holds the control's handle, and zero for menus and accelerators. The control's object may
// take its own notification first; after that the id and notification code are looked up for this
// window.
BOOL CWnd::OnCommand(WPARAM wParam, LPARAM lParam) {
  const HWND control = reinterpret_cast<HWND>(lParam);
  if (control && ReflectLastMsg(control)) return TRUE;
  return OnCmdMsg(LOWORD(wParam), HIWORD(wParam), nullptr, nullptr);
}

// Dereferences lParam without a test, relying on OnWndMsg to have turned away null.
BOOL CWnd::OnNotify(WPARAM, LPARAM lParam, LRESULT* result) {
  const auto* nm = reinterpret_cast<const NMHDR*>(lParam);
  if (nm->hwndFrom && ReflectLastMsg(nm->hwndFrom, result)) return TRUE;
  const AFX_MSGMAP_ENTRY* entry = FindEntry(WM_NOTIFY, nm->code, static_cast<UINT>(nm->idFrom), true);
  if (!entry) return FALSE;
  LRESULT local = 0;
  return entry->pfn(this, WM_NOTIFY, nm->idFrom, lParam, result ? result : &local);
}

BOOL CWnd::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  return ReflectChildNotify(message, wParam, lParam, result);
}

// Runs on the child for a message sent to its parent. Reflected entries are stored at the message
// number plus WM_REFLECT_BASE, which keeps them apart from messages the child receives itself.
// FALSE lets the parent go on handling the message.
BOOL CWnd::ReflectChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  LRESULT local = 0;
  if (!result) result = &local;
  const AFX_MSGMAP_ENTRY* entry = nullptr;
  switch (message) {
    case WM_COMMAND:
      // The notification code is in the high word: 0x030003E9 is code 0x0300 (EN_CHANGE) from
      // control 1001. The id is passed as 0, since the child is already known.
      entry = FindEntry(WM_REFLECT_BASE + WM_COMMAND, HIWORD(wParam), 0, false);
      if (!entry) return FALSE;
      // The handler's return value is dropped: having an entry at all counts as handled. For
      // WM_NOTIFY below it is the return value that counts.
      entry->pfn(this, message, wParam, lParam, result);
      *result = 1;
      return TRUE;
    case WM_NOTIFY: {
      const auto* nm = reinterpret_cast<const NMHDR*>(lParam);
      entry = nm ? FindEntry(WM_REFLECT_BASE + WM_NOTIFY, nm->code, 0, false) : nullptr;
      return entry && entry->pfn(this, message, wParam, lParam, result);
    }
    case WM_CTLCOLORMSGBOX:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORSCROLLBAR:
    case WM_CTLCOLORSTATIC: {
      entry = FindEntry(WM_REFLECT_BASE + WM_CTLCOLOR, 0, 0, false);
      if (!entry) return FALSE;
      // A local brush leaves the caller's result untouched if the child declines. A null brush
      // means the child has no opinion, and the parent is asked next.
      LRESULT brush = 0;
      entry->pfn(this, message, wParam, lParam, &brush);
      if (!brush) return FALSE;
      *result = brush;
      return TRUE;
    }
    case WM_HSCROLL:
    case WM_VSCROLL:
    case WM_DRAWITEM:
    case WM_MEASUREITEM:
    case WM_DELETEITEM:
    case WM_PARENTNOTIFY:
      entry = FindEntry(WM_REFLECT_BASE + message, 0, 0, false);
      return entry && entry->pfn(this, message, wParam, lParam, result);
    default:
      return FALSE;
  }
}

// Passes on the innermost recorded message, so it must be called while the parent is still
// handling the one meant for the child. Children without a permanent object are skipped.
BOOL PASCAL CWnd::ReflectLastMsg(HWND child, LRESULT* result) {
  CWnd* wnd = FromHandlePermanent(child);
  if (!wnd || t_messages.empty()) return FALSE;
  // Copied because handling it may push further messages, and a growing vector moves its elements.
  const MSG m = t_messages.back();
  return wnd->OnChildNotify(m.message, m.wParam, m.lParam, result);
}

// Replays the message with its original parameters. Changes a handler made to its unpacked
// arguments are therefore lost, unless they went through a pointer into the message's own
// structure. Outside a message it returns 0.
LRESULT CWnd::Default() {
  if (t_messages.empty()) return 0;
  const MSG m = t_messages.back();
  return DefWindowProc(m.message, m.wParam, m.lParam);
}

// Points into the message stack, so the pointer holds just until another message begins or this
// one ends.
const MSG* PASCAL CWnd::GetCurrentMessage() { return t_messages.empty() ? nullptr : &t_messages.back(); }

void CWnd::SendMessageToDescendants(UINT message, WPARAM wParam, LPARAM lParam, BOOL deep) {
  for (HWND child = ::GetWindow(m_hWnd, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT)) {
    ::SendMessageW(child, message, wParam, lParam);
    // The child may have been destroyed by the message just sent, hence the test. FromHandle
    // supplies a wrapper for children that have no object, so the walk goes through them as well.
    if (deep && ::IsWindow(child)) FromHandle(child)->SendMessageToDescendants(message, wParam, lParam, TRUE);
  }
}

BOOL PASCAL CWnd::ModifyStyle(HWND hwnd, DWORD remove, DWORD add, UINT flags) {
  const DWORD style = static_cast<DWORD>(::GetWindowLongPtrW(hwnd, GWL_STYLE));
  // Removal comes first, so a bit in both masks ends up set. With style 5, remove 1 and add 2: 5
  // becomes 4, then 6.
  const DWORD next = (style & ~remove) | add;
  // FALSE means nothing had to change, which is not an error.
  if (style == next) return FALSE;
  ::SetWindowLongPtrW(hwnd, GWL_STYLE, static_cast<LONG_PTR>(next));
  // The fixed flags hold position, size, order and activation, so the call just applies the extra
  // flags, such as SWP_FRAMECHANGED to redraw the border after a style change.
  if (flags) ::SetWindowPos(hwnd, nullptr, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | flags);
  return TRUE;
}

BOOL CWnd::ModifyStyle(DWORD remove, DWORD add, UINT flags) { return ModifyStyle(m_hWnd, remove, add, flags); }

BOOL CWnd::ModifyStyleEx(DWORD remove, DWORD add, UINT flags) {
  const DWORD style = GetExStyle();
  const DWORD next = (style & ~remove) | add;
  if (style == next) return FALSE;
  ::SetWindowLongPtrW(m_hWnd, GWL_EXSTYLE, static_cast<LONG_PTR>(next));
  if (flags) ::SetWindowPos(m_hWnd, nullptr, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | flags);
  return TRUE;
}

void CWnd::GetWindowText(CString& text) const {
  const int length = GetWindowTextLength();
  // One extra character for the terminator. The zero fill makes the result an empty string if the
  // text cannot be read.
  std::vector<wchar_t> buffer(static_cast<size_t>(std::max(0, length)) + 1, L'\0');
  ::GetWindowTextW(m_hWnd, buffer.data(), static_cast<int>(buffer.size()));
  text = buffer.data();
}

// A missing control and an empty one both give empty text and 0.
int CWnd::GetDlgItemText(int id, CString& text) const {
  const HWND control = ::GetDlgItem(m_hWnd, id);
  if (!control) {
    text.Empty();
    return 0;
  }
  FromHandle(control)->GetWindowText(text);
  return text.GetLength();
}

void CWnd::SetFont(CFont* font, BOOL redraw) {
  // WM_SETFONT does not hand over ownership: the font must stay alive as long as the control uses
  // it.
  SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(font ? font->m_hObject : nullptr), redraw);
}

CFont* CWnd::GetFont() const { return CFont::FromHandle(reinterpret_cast<HFONT>(SendMessage(WM_GETFONT))); }

BOOL CWnd::SetWindowPos(const CWnd* insertAfter, int x, int y, int cx, int cy, UINT flags) {
  // A null insertAfter is the same value as HWND_TOP, so pass SWP_NOZORDER to keep the stacking
  // order.
  return ::SetWindowPos(m_hWnd, insertAfter ? insertAfter->m_hWnd : nullptr, x, y, cx, cy, flags);
}

// A RECT has the layout of two points, which is why the count is 2. The null window stands for the
// screen.
void CWnd::ClientToScreen(LPRECT rect) const { ::MapWindowPoints(m_hWnd, nullptr, reinterpret_cast<LPPOINT>(rect), 2); }
void CWnd::ScreenToClient(LPRECT rect) const { ::MapWindowPoints(nullptr, m_hWnd, reinterpret_cast<LPPOINT>(rect), 2); }

int CWnd::ReleaseDC(CDC* dc) {
  if (!dc) return 0;
  const HDC hdc = dc->m_hDC;
  // The wrapper keeps its old m_hDC value, so it must not be drawn with afterwards.
  return ::ReleaseDC(m_hWnd, hdc);
}

BOOL CWnd::GetScrollInfo(int bar, LPSCROLLINFO info, UINT mask) {
  if (!info) return FALSE;
  info->cbSize = sizeof(SCROLLINFO);
  info->fMask = mask;
  return ::GetScrollInfo(m_hWnd, bar, info);
}

// TRUE copies from the controls into the members, FALSE the other way. A failed field sets a flag
// and does not stop the exchange, so later fields are still processed and members may have changed
// even when this returns FALSE.
BOOL CWnd::UpdateData(BOOL saveAndValidate) {
  CDataExchange dx(this, saveAndValidate);
  DoDataExchange(&dx);
  return dx.m_failed ? FALSE : TRUE;
}

void CWnd::DoDataExchange(CDataExchange*) {}

// ---- default handlers ----

int CWnd::OnCreate(LPCREATESTRUCT) { return static_cast<int>(Default()); }
// The handlers ignore their arguments because Default replays the recorded message. An override
// that calls its base version gets the same default processing.
void CWnd::OnDestroy() { Default(); }
void CWnd::OnNcDestroy() {
  // Default has to come first, while the handle and the replaced procedure are still there.
  // PostNcDestroy comes last because an override may expect the window to be gone.
  Default();
  UnsubclassWindow();
  PostNcDestroy();
}
void CWnd::OnClose() { Default(); }
void CWnd::OnPaint() { Default(); }
BOOL CWnd::OnEraseBkgnd(CDC*) { return static_cast<BOOL>(Default()); }
void CWnd::OnSize(UINT, int, int) { Default(); }
void CWnd::OnMove(int, int) { Default(); }
void CWnd::OnTimer(UINT_PTR) { Default(); }
void CWnd::OnShowWindow(BOOL, UINT) { Default(); }
void CWnd::OnEnable(BOOL) { Default(); }
void CWnd::OnSetFocus(CWnd*) { Default(); }
void CWnd::OnKillFocus(CWnd*) { Default(); }
void CWnd::OnGetMinMaxInfo(MINMAXINFO*) { Default(); }
void CWnd::OnWindowPosChanging(WINDOWPOS*) { Default(); }
void CWnd::OnWindowPosChanged(WINDOWPOS*) { Default(); }
void CWnd::OnMouseMove(UINT, CPoint) { Default(); }
void CWnd::OnLButtonDown(UINT, CPoint) { Default(); }
void CWnd::OnLButtonUp(UINT, CPoint) { Default(); }
void CWnd::OnLButtonDblClk(UINT, CPoint) { Default(); }
void CWnd::OnRButtonDown(UINT, CPoint) { Default(); }
void CWnd::OnRButtonUp(UINT, CPoint) { Default(); }
void CWnd::OnRButtonDblClk(UINT, CPoint) { Default(); }
void CWnd::OnMButtonDown(UINT, CPoint) { Default(); }
void CWnd::OnMButtonUp(UINT, CPoint) { Default(); }
BOOL CWnd::OnMouseWheel(UINT, short, CPoint) { return static_cast<BOOL>(Default()); }
void CWnd::OnMouseHover(UINT, CPoint) { Default(); }
void CWnd::OnMouseLeave() { Default(); }
void CWnd::OnCaptureChanged(CWnd*) { Default(); }
void CWnd::OnKeyDown(UINT, UINT, UINT) { Default(); }
void CWnd::OnKeyUp(UINT, UINT, UINT) { Default(); }
void CWnd::OnChar(UINT, UINT, UINT) { Default(); }
void CWnd::OnContextMenu(CWnd*, CPoint) { Default(); }
BOOL CWnd::OnSetCursor(CWnd*, UINT, UINT) { return static_cast<BOOL>(Default()); }
LRESULT CWnd::OnNcHitTest(CPoint) { return Default(); }
UINT CWnd::OnGetDlgCode() { return static_cast<UINT>(Default()); }

// The bar is null when the window's own scroll bar moved; there is then no child to reflect to.
void CWnd::OnHScroll(UINT, UINT, CScrollBar* bar) {
  if (bar && ReflectLastMsg(bar->m_hWnd)) return;
  Default();
}

void CWnd::OnVScroll(UINT, UINT, CScrollBar* bar) {
  if (bar && ReflectLastMsg(bar->m_hWnd)) return;
  Default();
}

void CWnd::OnDrawItem(int, LPDRAWITEMSTRUCT item) {
  // For a menu item hwndItem holds a menu handle, which matches no window object, so the message
  // goes on to Default.
  if (item && ReflectLastMsg(item->hwndItem)) return;
  Default();
}

void CWnd::OnMeasureItem(int id, LPMEASUREITEMSTRUCT) {
  // This message carries just the control's id and no handle, so the control has to be looked up.
  const HWND control = ::GetDlgItem(m_hWnd, id);
  if (control && ReflectLastMsg(control)) return;
  Default();
}

HBRUSH CWnd::OnCtlColor(CDC*, CWnd* window, UINT) {
  LRESULT brush = 0;
  // A dialog is asked for its own background with itself as the window; that is not a child and is
  // not reflected.
  if (window && window->m_hWnd != m_hWnd && ReflectLastMsg(window->m_hWnd, &brush)) return reinterpret_cast<HBRUSH>(brush);
  return reinterpret_cast<HBRUSH>(Default());
}

// The name is built from all four arguments, so equal arguments share one class and register it
// once. Style 8 with cursor 0x10003 and nothing else gives "Afx:8:10003:0:0".
LPCWSTR AFXAPI AfxRegisterWndClass(UINT classStyle, HCURSOR cursor, HBRUSH background, HICON icon) {
  static auto* names = new std::set<std::wstring>;
  // The longest name takes 63 characters: 8 hex digits for the style, 16 for each of three
  // handles, and the separators.
  wchar_t name[96];
  std::swprintf(name, 96, L"Afx:%x:%llx:%llx:%llx", classStyle,
                static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(cursor)),
                static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(background)),
                static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(icon)));
  auto [it, added] = names->insert(name);
  if (added) {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.style = classStyle;
    // The class starts with the system default; messages reach the object once SubclassWindow puts
    // AfxWndProc in front of it.
    wc.lpfnWndProc = ::DefWindowProcW;
    wc.hCursor = cursor;
    wc.hbrBackground = background;
    wc.hIcon = icon;
    wc.lpszClassName = it->c_str();
    ::RegisterClassExW(&wc);
  }
  // Set elements do not move when others are added, so the pointer stays valid for later calls.
  return it->c_str();
}

// ---- CDialog ----

IMPLEMENT_DYNAMIC(CDialog, CWnd)

BEGIN_MESSAGE_MAP(CDialog, CWnd)
ON_MESSAGE(WM_INITDIALOG, &CDialog::HandleInitDialog)
ON_COMMAND(IDOK, &CDialog::OnOK)
ON_COMMAND(IDCANCEL, &CDialog::OnCancel)
END_MESSAGE_MAP()

BOOL CDialog::Create(UINT templateId, CWnd* parent) {
  if (m_hWnd) return FALSE;
  m_nIDTemplate = templateId;
  // A null parent keeps the one set earlier and does not clear it.
  if (parent) m_pParentWnd = parent;
  const HINSTANCE resources = AfxFindResourceHandle(MAKEINTRESOURCEW(templateId), RT_DIALOG);
  if (!resources) return FALSE;
  InstallHooks();
  // The dialog window is attached by the create hook, as in CWnd::CreateEx. No dialog procedure is
  // passed below; WM_INITDIALOG and the buttons arrive through the message map.
  t_creating = this;
  const HWND hwnd = ::CreateDialogParamW(resources, MAKEINTRESOURCEW(templateId),
                                         m_pParentWnd ? m_pParentWnd->m_hWnd : nullptr, nullptr, 0);
  t_creating = nullptr;
  return hwnd != nullptr && m_hWnd == hwnd;
}

INT_PTR CDialog::DoModal() {
  // Create refuses when a window already exists, so a dialog that is already open also gives -1.
  if (!Create(m_nIDTemplate, m_pParentWnd)) return -1;
  return vorlane::win::RunModalDialog(m_hWnd, m_pParentWnd ? m_pParentWnd->m_hWnd : nullptr);
}

void CDialog::EndDialog(int result) { ::EndDialog(m_hWnd, result); }

BOOL CDialog::OnInitDialog() {
  // Attaches the DDX_Control members and fills the controls, so an override calls this version
  // before it uses them. Returning TRUE leaves the initial focus to the system.
  UpdateData(FALSE);
  return TRUE;
}

void CDialog::OnOK() {
  // A failed exchange leaves the dialog open for the user to correct the entry.
  if (!UpdateData(TRUE)) return;
  EndDialog(IDOK);
}

void CDialog::OnCancel() { EndDialog(IDCANCEL); }

LRESULT CDialog::HandleInitDialog(WPARAM, LPARAM) { return OnInitDialog(); }

// Reached through the parent walk, so it also sees input meant for the controls. TRUE tells the
// pump that IsDialogMessageW has already dealt with the message, such as Tab or Enter. Paints and
// timers are left out.
BOOL CDialog::PreTranslateMessage(MSG* msg) {
  if (!msg || !m_hWnd) return FALSE;
  const bool input = (msg->message >= WM_KEYFIRST && msg->message <= WM_KEYLAST) ||
                     (msg->message >= WM_MOUSEFIRST && msg->message <= WM_MOUSELAST);
  return input && ::IsDialogMessageW(m_hWnd, msg);
}

void CDialog::NextDlgCtrl() const { ::SetFocus(::GetNextDlgTabItem(m_hWnd, ::GetFocus(), FALSE)); }
void CDialog::PrevDlgCtrl() const { ::SetFocus(::GetNextDlgTabItem(m_hWnd, ::GetFocus(), TRUE)); }
void CDialog::GotoDlgCtrl(CWnd* control) {
  if (control) ::SetFocus(control->m_hWnd);
}

// ---- data exchange ----

HWND CDataExchange::PrepareCtrl(int id) { return ::GetDlgItem(m_pDlgWnd->m_hWnd, id); }
void CDataExchange::Fail() { m_failed = true; }

void AFXAPI DDX_Control(CDataExchange* dx, int id, CWnd& control) {
  // UpdateData runs many times, but a control is subclassed once; later calls return here
  // whichever way the data flows.
  if (control.m_hWnd) return;
  const HWND hwnd = dx->PrepareCtrl(id);
  if (!hwnd || !control.SubclassWindow(hwnd)) dx->Fail();
}

void AFXAPI DDX_Text(CDataExchange* dx, int id, CString& value) {
  const HWND hwnd = dx->PrepareCtrl(id);
  if (!hwnd) return dx->Fail();
  if (dx->m_bSaveAndValidate)
    CWnd::FromHandle(hwnd)->GetWindowText(value);
  else
    ::SetWindowTextW(hwnd, value);
}

void AFXAPI DDX_Text(CDataExchange* dx, int id, int& value) {
  const HWND dialog = dx->m_pDlgWnd->m_hWnd;
  if (!dx->PrepareCtrl(id)) return dx->Fail();
  if (dx->m_bSaveAndValidate) {
    BOOL ok = FALSE;
    // Read as signed but returned unsigned: "-5" arrives as 4294967291, and the cast below turns
    // it back into -5. If the text is no number, `value` keeps its old content.
    const UINT parsed = ::GetDlgItemInt(dialog, id, &ok, TRUE);
    if (!ok) return dx->Fail();
    value = static_cast<int>(parsed);
  } else {
    ::SetDlgItemInt(dialog, id, static_cast<UINT>(value), TRUE);
  }
}

// Carries the button state unchanged, so a three-state box can give 2 as well as 0 and 1.
void AFXAPI DDX_Check(CDataExchange* dx, int id, int& value) {
  const HWND hwnd = dx->PrepareCtrl(id);
  if (!hwnd) return dx->Fail();
  if (dx->m_bSaveAndValidate)
    value = static_cast<int>(::SendMessageW(hwnd, BM_GETCHECK, 0, 0));
  else
    ::SendMessageW(hwnd, BM_SETCHECK, static_cast<WPARAM>(value), 0);
}

// ---- the application ----

IMPLEMENT_DYNAMIC(CWinApp, CCmdTarget)

CWinApp::CWinApp(LPCWSTR appName) : m_pszAppName(appName) {
  // Found from the object's own address, so an application defined in a library is tied to that
  // library and not to the module running at the moment.
  m_hInstance = AfxModuleStateOfAddress(this)->m_hCurrentInstanceHandle;
  Applications().push_back(this);
}

CWinApp::~CWinApp() {
  auto& apps = Applications();
  apps.erase(std::remove(apps.begin(), apps.end(), this), apps.end());
}

BOOL CWinApp::InitInstance() { return TRUE; }
int CWinApp::ExitInstance() { return 0; }
BOOL CWinApp::PreTranslateMessage(MSG*) { return FALSE; }
BOOL CWinApp::OnIdle(LONG) { return FALSE; }

// Picks the application of the current module. If none matches, the one constructed last is used;
// with none at all the result is null.
CWinApp* AFXAPI AfxGetApp() {
  const HINSTANCE current = AfxGetModuleState()->m_hCurrentInstanceHandle;
  const auto& apps = Applications();
  for (CWinApp* app : apps)
    if (app->m_hInstance == current) return app;
  return apps.empty() ? nullptr : apps.back();
}

CWnd* AFXAPI AfxGetMainWnd() {
  CWinApp* app = AfxGetApp();
  if (app && app->m_pMainWnd) return app->m_pMainWnd;
  // Falls back to the host's window, usually through a temporary wrapper, so the pointer must not
  // be kept.
  return CWnd::FromHandle(::IsWindow(g_hostMainWindow) ? g_hostMainWindow : nullptr);
}

int AFXAPI AfxMessageBox(LPCWSTR text, UINT type, UINT) {
  CWinApp* app = AfxGetApp();
  CWnd* main = AfxGetMainWnd();
  // The main window becomes the owner and is disabled while the box is open.
  return ::MessageBoxW(main ? main->m_hWnd : nullptr, text, app && app->m_pszAppName ? app->m_pszAppName : L"", type);
}

int AFXAPI AfxMessageBox(UINT stringId, UINT type, UINT helpId) {
  const std::wstring text = L"#" + std::to_wstring(stringId);
  return AfxMessageBox(text.c_str(), type, helpId);
}

namespace vorlane::win {

bool StartApplications(HMODULE module) {
  bool ok = true;
  // Works on a copy, because InitInstance may create or destroy applications and so change the
  // list.
  const std::vector<CWinApp*> apps = Applications();
  for (CWinApp* app : apps) {
    if (app->m_started || app->m_hInstance != reinterpret_cast<HINSTANCE>(module)) continue;
    // Switches the module state for this pass of the loop, so AfxGetApp called inside InitInstance
    // finds this application.
    AFX_MANAGE_STATE(AfxModuleStateOfAddress(app));
    // Set before the call, so a nested start does not run InitInstance again. An application whose
    // InitInstance fails stays marked and still gets ExitInstance later; the others are started
    // all the same.
    app->m_started = true;
    if (!app->InitInstance()) ok = false;
  }
  return ok;
}

void StopApplications(HMODULE module) {
  const std::vector<CWinApp*> apps = Applications();
  for (CWinApp* app : apps) {
    if (!app->m_started || app->m_hInstance != reinterpret_cast<HINSTANCE>(module)) continue;
    AFX_MANAGE_STATE(AfxModuleStateOfAddress(app));
    app->ExitInstance();
    // Cleared after ExitInstance, which lets the application be started again.
    app->m_started = false;
  }
}

void SetHostMainWindow(HWND hwnd) { g_hostMainWindow = hwnd; }
HWND HostMainWindow() { return ::IsWindow(g_hostMainWindow) ? g_hostMainWindow : nullptr; }

}  // namespace vorlane::win
