// The window tree: classes, windows, messages, the queue and its pump,
// painting, focus, capture and simulated input.
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwctype>
#include <deque>
#include <exception>
#include <mutex>
#include <unordered_map>

#include "win_clock.h"
#include "win_error.h"
#include "win_files.h"
#include "win_gdi_internal.h"
#include "win_internal.h"
#include "win_text.h"
#include "win_timer.h"
#include "win_window_internal.h"

#ifndef ERROR_INVALID_WINDOW_HANDLE
// These codes are defined only where the included headers lack them, with the numbers Win32 itself
// uses, so a caller that compares GetLastError with the standard values gets the match it expects.
#define ERROR_INVALID_WINDOW_HANDLE 1400L
#endif
#ifndef ERROR_CANNOT_FIND_WND_CLASS
#define ERROR_CANNOT_FIND_WND_CLASS 1407L
#endif
#ifndef ERROR_TLW_WITH_WSCHILD
#define ERROR_TLW_WITH_WSCHILD 1406L
#endif
#ifndef ERROR_CLASS_ALREADY_EXISTS
#define ERROR_CLASS_ALREADY_EXISTS 1410L
#endif

namespace vorlane::win::detail {
namespace {

// The size of the simulated screen. GetSystemMetrics reports it and WM_GETMINMAXINFO offers it as
// the largest window size; changing it here changes both together.
constexpr int kScreenWidth = 1920;
constexpr int kScreenHeight = 1080;
constexpr UINT kHoverTimeMs = 400;
constexpr UINT kDoubleClickMs = 500;

// ---- the window table ----
// Guards the handle table and the queue; window fields are touched on the UI
// thread only, other threads only ask whether a handle is alive and post.
std::recursive_mutex g_tableMutex;
// Owns each live window record. Raw Window pointers elsewhere (g_topLevel, parent and children
// links) only borrow from here, so a record must be unlinked from them before it leaves this map.
std::unordered_map<HWND, std::unique_ptr<Window>> g_windows;
std::vector<Window*> g_topLevel;                    // topmost first
std::vector<std::unique_ptr<Window>> g_graveyard;  // destroyed while a handler of theirs ran
// The counter only goes up, in steps of 0x10: the first window gets 0x100000, the next 0x100010. A
// handle is therefore not given out twice, and a stale handle left in the queue or in a caller's
// hands fails Lookup instead of reaching a newer window.
std::uintptr_t g_nextHandle = 0x100000;

// The values are shared pointers because each window keeps its own reference. Unregistering a
// class drops it from this map, while windows already made from it still have its name, background
// and cursor.
std::map<std::wstring, std::shared_ptr<WindowClass>> g_classes;  // keyed by lower-case name

std::wstring Lower(std::wstring s) {
  for (wchar_t& c : s) c = static_cast<wchar_t>(std::towlower(c));
  return s;
}

// ---- the queue ----
std::deque<MSG> g_queue;
std::vector<std::pair<HWND, UINT_PTR>> g_dueTimers;  // window timers waiting for the pump
// Above zero while PumpMessages runs. A handler that ends up in PumpMessages again returns at once
// because of it, unless a ModalMessageLoopScope has set it back to zero.
int g_pumpDepth = 0;
DWORD g_lastMessageTime = 0;
POINT g_lastMessagePos{0, 0};
int g_sendDepth = 0;

std::function<bool(MSG&)> g_preTranslate;
std::function<void(const MSG&)> g_threadHook;
std::function<void(HWND)> g_createHook;
std::function<void()> g_idleCleanup;
std::function<void(HWND, UINT, const char*)> g_errorHook;

// ---- input state ----
HWND g_focus = nullptr;
HWND g_active = nullptr;
HWND g_capture = nullptr;
POINT g_cursor{0, 0};
// One entry per virtual key, laid out as GetKeyState returns it: 0x8000 while the key is down, and
// bit 0 as the toggle that flips on each fresh press.
SHORT g_keys[256] = {};
// Buttons whose release a popup menu took (see MenuTakesHeldButtonReleases).
bool g_releaseTakenByMenu[3] = {false, false, false};
HWND g_mouseWindow = nullptr;  // the window the pointer is over
HCURSOR g_cursorShape = nullptr;  // what SetCursor chose last

// The one tracking request that can be active at a time, set by TrackMouseEvent. A null window
// means nothing is tracked. hoverDue is a HostClock time, and hoverAnchor is the point the pointer
// may stray from by at most 2 pixels on each axis before the hover wait starts over.
struct Tracking {
  HWND window = nullptr;
  bool leave = false;
  bool hover = false;
  std::int64_t hoverDue = 0;
  UINT hoverTime = kHoverTimeMs;
  POINT hoverAnchor{0, 0};
} g_tracking;

// The previous button press, kept so that MouseButton can tell a double click. A default value
// matches no press, because its window is null, and is how callers make the next press count as a
// first one.
struct LastClick {
  HWND window = nullptr;
  int button = 0;
  std::int64_t time = 0;
  POINT point{0, 0};
} g_lastClick;

DWORD Now32() { return static_cast<DWORD>(HostClock::Now()); }

// Window timers without a procedure reach their windows through the pump.
// Installed whenever a window is made, so a dispatcher cleared meanwhile
// (test isolation does) comes back.
void InstallTimerDispatcher() {
  // The timer only records that it is due; PumpMessages later turns the entry into WM_TIMER. A
  // pair already waiting is not added again, so a timer that fires five times before the pump runs
  // gives a single message. The lock is needed because the list is shared with the pump.
  vorlane::win::SetMessageDispatcher([](HWND hwnd, UINT, WPARAM id, LPARAM) {
    std::lock_guard<std::recursive_mutex> lock(g_tableMutex);
    const auto key = std::make_pair(hwnd, static_cast<UINT_PTR>(id));
    if (std::find(g_dueTimers.begin(), g_dueTimers.end(), key) == g_dueTimers.end()) g_dueTimers.push_back(key);
  });
}

// The caller must hold g_tableMutex. A record that is marked destroyed but still in the map counts
// as gone, so callers see null for it just as for an unknown handle.
Window* FindLocked(HWND hwnd) {
  auto it = g_windows.find(hwnd);
  return it == g_windows.end() || it->second->destroyed ? nullptr : it->second.get();
}

// The list is ordered topmost first and is the window's place in the z-order. It is chosen by
// w->parent, so code that changes the parent has to unlink the window first, while this still
// finds the old list.
std::vector<Window*>& SiblingsOf(Window* w) { return w->parent ? w->parent->children : g_topLevel; }

void Unlink(Window* w) {
  auto& list = SiblingsOf(w);
  list.erase(std::remove(list.begin(), list.end(), w), list.end());
}

// Removes the window from its sibling list before putting it back, so it also serves to reorder
// one that is already linked. With siblings A, B, C, placing X after A gives A, X, B, C. A handle
// that is not among the siblings puts the window at the bottom. The topmost and not-topmost
// markers are both treated as plain top; no separate topmost band is kept.
void LinkAt(Window* w, HWND insertAfter) {
  auto& list = SiblingsOf(w);
  list.erase(std::remove(list.begin(), list.end(), w), list.end());
  if (insertAfter == HWND_TOP || insertAfter == HWND_TOPMOST || insertAfter == HWND_NOTOPMOST) {
    list.insert(list.begin(), w);
  } else if (insertAfter == HWND_BOTTOM) {
    list.push_back(w);
  } else {
    auto it = std::find_if(list.begin(), list.end(), [insertAfter](Window* s) { return s->handle == insertAfter; });
    list.insert(it == list.end() ? list.end() : it + 1, w);
  }
}

// A window counts as visible only if it and each of its ancestors have WS_VISIBLE, so hiding a
// parent hides the whole subtree without touching the children's own style bits.
bool IsVisibleChain(const Window* w) {
  for (; w; w = w->parent)
    if (!(w->style & WS_VISIBLE)) return false;
  return true;
}

// Walks up from the handle instead of down from the root, so the cost is the depth of the window.
// The root itself counts as inside, and a dead or null handle gives false.
bool InSubtree(const Window* root, HWND hwnd) {
  for (Window* w = Lookup(hwnd); w; w = w->parent)
    if (w == root) return true;
  return false;
}

// Keeps the rule that the other paint code relies on: w.update is either null or a region that is
// not empty. A window of zero width or height adds nothing to the region, so the region is freed
// again and no paint is asked for.
void InvalidateAll(Window& w, bool erase, bool children) {
  const cairo_rectangle_int_t r{0, 0, WindowWidth(w), WindowHeight(w)};
  if (!w.update) w.update = cairo_region_create();
  cairo_region_union_rectangle(w.update, &r);
  if (cairo_region_is_empty(w.update)) {
    cairo_region_destroy(w.update);
    w.update = nullptr;
  }
  if (erase) w.eraseNeeded = true;
  if (children)
    for (Window* c : w.children) InvalidateAll(*c, erase, true);
}

void ClearUpdate(Window& w) {
  if (w.update) cairo_region_destroy(w.update);
  w.update = nullptr;
  w.eraseNeeded = false;
}

// Releases what the record holds outside its own memory: the update region, both cairo surfaces
// and the control data. It leaves the record itself to its owner, and each pointer is cleared so
// that a second call would do nothing more.
void FreeWindow(Window* w) {
  ClearUpdate(*w);
  if (w->surface) cairo_surface_destroy(w->surface);
  w->surface = nullptr;
  if (w->layered) cairo_surface_destroy(w->layered);
  w->layered = nullptr;
  w->control.reset();
}

void DropWindowRecord(Window* w) {
  std::lock_guard<std::recursive_mutex> lock(g_tableMutex);
  auto it = g_windows.find(w->handle);
  if (it == g_windows.end()) return;
  // Taking the record out of the map first makes the handle dead at once. If a procedure of this
  // window is still on the stack, busy is above zero and CallProc will touch the record after the
  // procedure returns, so it goes to the graveyard instead of being freed here.
  std::unique_ptr<Window> record = std::move(it->second);
  g_windows.erase(it);
  if (record->busy > 0) {
    g_graveyard.push_back(std::move(record));
  } else {
    FreeWindow(record.get());
  }
}

// Frees the parked records that no running procedure uses any more and leaves the rest for a later
// call. CallProc calls it when the last call into a destroyed window ends, and PumpMessages and
// DestroyAllWindows call it as a final sweep.
void ReleaseGraveyard() {
  std::lock_guard<std::recursive_mutex> lock(g_tableMutex);
  for (auto it = g_graveyard.begin(); it != g_graveyard.end();) {
    if ((*it)->busy == 0) {
      FreeWindow(it->get());
      it = g_graveyard.erase(it);
    } else {
      ++it;
    }
  }
}

// Builds the MK_ flags from g_keys as they are now. MouseButton updates g_keys before it posts, so
// a button-down message carries its own button's flag and the matching button-up message does not.
WPARAM MouseKeyFlags() {
  WPARAM flags = 0;
  if (g_keys[VK_LBUTTON] & 0x8000) flags |= MK_LBUTTON;
  if (g_keys[VK_RBUTTON] & 0x8000) flags |= MK_RBUTTON;
  if (g_keys[VK_MBUTTON] & 0x8000) flags |= MK_MBUTTON;
  if (g_keys[VK_SHIFT] & 0x8000) flags |= MK_SHIFT;
  if (g_keys[VK_CONTROL] & 0x8000) flags |= MK_CONTROL;
  return flags;
}

// Each coordinate goes through short so that negative values survive the packing: x = -5 becomes
// the word 0xFFFB, which GET_X_LPARAM turns back into -5.
LPARAM PointParam(POINT p) { return MAKELPARAM(static_cast<WORD>(static_cast<short>(p.x)), static_cast<WORD>(static_cast<short>(p.y))); }

// Appends at the end of the queue with the current time and pointer position, which
// DispatchMessageW later publishes through GetMessageTime and GetMessagePos. It does not check the
// handle; a message whose window has died by then is dropped in Deliver.
void Post(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  std::lock_guard<std::recursive_mutex> lock(g_tableMutex);
  g_queue.push_back(MSG{hwnd, message, wParam, lParam, Now32(), g_cursor});
}

}  // namespace

// ---- shared with the other sources ----

Window* Lookup(HWND hwnd) {
  if (!hwnd) return nullptr;
  std::lock_guard<std::recursive_mutex> lock(g_tableMutex);
  return FindLocked(hwnd);
}

Window* TopLevelWindow(Window* w) {
  while (w && w->parent) w = w->parent;
  return w;
}

// Clamped at zero, so a rectangle whose right edge lies left of its left edge gives an empty
// window and not a negative size.
int WindowWidth(const Window& w) { return std::max<LONG>(0, w.rect.right - w.rect.left); }
int WindowHeight(const Window& w) { return std::max<LONG>(0, w.rect.bottom - w.rect.top); }

// Rectangles are stored relative to the parent, and for top-level windows relative to the screen,
// so the sum along the parent chain is the screen position. A child at (10, 20) in a window at
// (100, 50) starts at (110, 70). There is no frame, hence window and client origin are the same
// point.
POINT ClientOrigin(const Window& w) {
  POINT p{0, 0};
  for (const Window* c = &w; c; c = c->parent) {
    p.x += c->rect.left;
    p.y += c->rect.top;
  }
  return p;
}

// Returns the window's own picture, replacing it when the size no longer matches. The old content
// is not copied over, and a new ARGB32 surface starts fully transparent, so a resized window needs
// repainting. The minimum of 1 by 1 gives even an empty window a surface that can be drawn on.
cairo_surface_t* EnsureSurface(Window& w) {
  const int width = std::max(1, WindowWidth(w));
  const int height = std::max(1, WindowHeight(w));
  if (w.surface && cairo_image_surface_get_width(w.surface) == width &&
      cairo_image_surface_get_height(w.surface) == height)
    return w.surface;
  if (w.surface) cairo_surface_destroy(w.surface);
  w.surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
  return w.surface;
}

// Picks the picture that stands for the window: the one supplied through UpdateLayeredWindow if
// the window is layered and has one, otherwise the surface its own painting goes to.
cairo_surface_t* ShownSurface(Window& w) {
  if (w.layered && (w.exStyle & WS_EX_LAYERED)) return w.layered;
  return EnsureSurface(w);
}

// Every call into a window procedure from SendMessageW and CallWindowProcW for a live window
// passes here. The busy count keeps the record alive even if the handler destroys its own window,
// which is why w may still be read after the call. Exceptions end here: the error hook hears of
// them, if one is set, and the caller gets 0.
LRESULT CallProc(Window* w, WNDPROC proc, UINT message, WPARAM wParam, LPARAM lParam) {
  if (!w || !proc) return 0;
  const HWND hwnd = w->handle;
  ++w->busy;
  ++g_sendDepth;
  LRESULT result = 0;
  try {
    result = proc(hwnd, message, wParam, lParam);
  } catch (const std::exception& e) {
    if (g_errorHook) g_errorHook(hwnd, message, e.what());
  } catch (...) {
    if (g_errorHook) g_errorHook(hwnd, message, "unknown exception");
  }
  --g_sendDepth;
  --w->busy;
  // This may free the record w points to, so nothing after it may use w; the result was saved
  // before.
  if (w->busy == 0 && w->destroyed) ReleaseGraveyard();
  return result;
}

// A control asks its parent for the brush first, as Win32 controls do. If there is no parent, or
// the parent's procedure answers 0, the default procedure supplies the system brush and sets the
// text and background colours on the device context.
HBRUSH ControlColor(HWND control, HDC hdc, UINT message) {
  const HWND parent = GetParent(control);
  HBRUSH brush = nullptr;
  if (parent) brush = reinterpret_cast<HBRUSH>(SendMessageW(parent, message, reinterpret_cast<WPARAM>(hdc), reinterpret_cast<LPARAM>(control)));
  if (!brush) brush = reinterpret_cast<HBRUSH>(DefWindowProcW(control, message, reinterpret_cast<WPARAM>(hdc), reinterpret_cast<LPARAM>(control)));
  return brush;
}

void NotifyParent(HWND control, UINT code) {
  const HWND parent = GetParent(control);
  if (!parent) return;
  SendMessageW(parent, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(control), code), reinterpret_cast<LPARAM>(control));
}

// Paints a window before its children, so parent handlers run first. The window is looked up again
// after WM_PAINT because its handler may have destroyed it. A window that is hidden or has redraw
// switched off is skipped, but its children are still visited and each is tested on its own.
void PaintTree(HWND hwnd) {
  Window* w = Lookup(hwnd);
  if (!w) return;
  if (IsVisibleChain(w) && w->update && !w->redrawOff) {
    MSG msg{hwnd, WM_PAINT, 0, 0, Now32(), g_cursor};
    DispatchMessageW(&msg);
    w = Lookup(hwnd);
    if (!w) return;
    // A handler that did not validate is not asked again in this pass.
    ClearUpdate(*w);
  }
  // The handles are copied first, because painting a child can create, destroy or reorder siblings
  // and would break a loop over the live list. A handle that has died meanwhile is ignored by the
  // Lookup at the start of PaintTree.
  std::vector<HWND> children;
  for (Window* c : w->children) children.push_back(c->handle);
  for (HWND c : children) PaintTree(c);
}

// Unlike RegisterClassExW, this stores the class without asking whether the name is taken, so
// registering a name again replaces the entry. Windows made earlier keep the class object they
// were created with.
void RegisterSystemClass(const wchar_t* name, WNDPROC proc, UINT style, HBRUSH background, int wndExtraBytes) {
  auto cls = std::make_shared<WindowClass>();
  cls->name = name;
  cls->proc = proc;
  cls->style = style;
  cls->background = background;
  cls->wndExtraBytes = wndExtraBytes;
  cls->cursor = LoadCursorW(nullptr, Lower(name) == L"edit" ? IDC_IBEAM : IDC_ARROW);
  std::lock_guard<std::recursive_mutex> lock(g_tableMutex);
  g_classes[Lower(name)] = cls;
}

}  // namespace vorlane::win::detail

using namespace vorlane::win::detail;
using vorlane::win::HostClock;

// ---- classes ----

ATOM RegisterClassExW(const WNDCLASSEXW* wc) {
  // The null test has to come before IS_INTRESOURCE. Classes named by an integer atom are not
  // supported here, so such a name is refused in the same way as a missing name or procedure.
  if (!wc || !wc->lpszClassName || !wc->lpfnWndProc || IS_INTRESOURCE(wc->lpszClassName)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // Runs before the duplicate check, so that a name this call puts into g_classes counts as taken
  // and cannot be registered a second time by a program.
  EnsureSystemClasses();
  const std::wstring key = Lower(wc->lpszClassName);
  std::lock_guard<std::recursive_mutex> lock(g_tableMutex);
  if (g_classes.count(key)) {
    SetLastError(ERROR_CLASS_ALREADY_EXISTS);
    return 0;
  }
  auto cls = std::make_shared<WindowClass>();
  cls->name = wc->lpszClassName;
  cls->style = wc->style;
  cls->proc = wc->lpfnWndProc;
  cls->wndExtraBytes = std::max(0, wc->cbWndExtra);
  cls->instance = wc->hInstance;
  cls->background = wc->hbrBackground;
  cls->cursor = wc->hCursor;
  g_classes[key] = cls;
  return static_cast<ATOM>(0xC000 + (g_classes.size() & 0x3FFF));
}

// Repacks the older structure, which has no size field and no small icon, and leaves checking and
// registration to RegisterClassExW.
ATOM RegisterClassW(const WNDCLASSW* wc) {
  if (!wc) return 0;
  WNDCLASSEXW ex{sizeof(WNDCLASSEXW), wc->style,         wc->lpfnWndProc,  wc->cbClsExtra,
                 wc->cbWndExtra,       wc->hInstance,     wc->hIcon,        wc->hCursor,
                 wc->hbrBackground,    wc->lpszMenuName,  wc->lpszClassName, nullptr};
  return RegisterClassExW(&ex);
}

// Windows of the class may still exist: they hold the class through their shared pointer and go on
// working. Only new CreateWindowExW calls with this name fail.
BOOL UnregisterClassW(LPCWSTR className, HINSTANCE) {
  if (!className || IS_INTRESOURCE(className)) return FALSE;
  std::lock_guard<std::recursive_mutex> lock(g_tableMutex);
  return g_classes.erase(Lower(className)) ? TRUE : FALSE;
}

BOOL GetClassInfoExW(HINSTANCE, LPCWSTR className, LPWNDCLASSEXW wc) {
  if (!className || !wc || IS_INTRESOURCE(className)) return FALSE;
  EnsureSystemClasses();
  std::lock_guard<std::recursive_mutex> lock(g_tableMutex);
  auto it = g_classes.find(Lower(className));
  if (it == g_classes.end()) return FALSE;
  // Fields that the class record does not keep, such as the icons, the menu name and the class
  // extra bytes, come back as null or zero. The name in the result is the caller's own pointer, so
  // it lives only as long as the caller's string.
  const WindowClass& c = *it->second;
  *wc = WNDCLASSEXW{sizeof(WNDCLASSEXW), c.style,      c.proc,   0, c.wndExtraBytes, c.instance, nullptr,
                    c.cursor,            c.background, nullptr, className, nullptr};
  return TRUE;
}

int GetClassNameW(HWND hwnd, LPWSTR buffer, int size) {
  Window* w = Lookup(hwnd);
  if (!w || !buffer || size <= 0) return 0;
  const std::wstring& name = w->windowClass->name;
  // One place is kept for the terminator. The name Button read into a buffer of size 4 gives But
  // and returns 3.
  const int n = std::min<int>(static_cast<int>(name.size()), size - 1);
  std::wmemcpy(buffer, name.data(), static_cast<size_t>(n));
  buffer[n] = L'\0';
  return n;
}

// ---- windows ----

HWND CreateWindowExW(DWORD exStyle, LPCWSTR className, LPCWSTR windowName, DWORD style, int x, int y, int width,
                     int height, HWND parent, HMENU menu, HINSTANCE instance, LPVOID param) {
  EnsureSystemClasses();
  InstallTimerDispatcher();
  if (!className || IS_INTRESOURCE(className)) {
    SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
    return nullptr;
  }
  // Only the lookup is done under the lock. The local shared pointer keeps the class alive from
  // here on, even if a handler unregisters it during creation.
  std::shared_ptr<WindowClass> cls;
  {
    std::lock_guard<std::recursive_mutex> lock(g_tableMutex);
    auto it = g_classes.find(Lower(className));
    if (it != g_classes.end()) cls = it->second;
  }
  if (!cls) {
    SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
    return nullptr;
  }
  Window* parentWindow = nullptr;
  HWND owner = nullptr;
  // With WS_CHILD the parent must be a live window and becomes the real parent. Without it the
  // same argument names an owner, and it is replaced by its top-level window, since ownership
  // links top-level windows. A dead handle simply gives a window with no owner.
  if (style & WS_CHILD) {
    parentWindow = Lookup(parent);
    if (!parentWindow) {
      SetLastError(ERROR_TLW_WITH_WSCHILD);
      return nullptr;
    }
  } else if (parent && parent != HWND_MESSAGE) {
    owner = Lookup(parent) ? GetAncestor(parent, GA_ROOT) : nullptr;
  }
  // The default marker is tested on x and on width only, and each then settles its partner too: a
  // default x gives position (0, 0) and a default width gives size 0 by 0.
  if (x == CW_USEDEFAULT) x = y = 0;
  if (width == CW_USEDEFAULT) width = height = 0;

  auto record = std::make_unique<Window>();
  Window* w = record.get();
  {
    std::lock_guard<std::recursive_mutex> lock(g_tableMutex);
    w->handle = reinterpret_cast<HWND>(g_nextHandle);
    g_nextHandle += 0x10;
    g_windows.emplace(w->handle, std::move(record));
  }
  w->windowClass = cls;
  w->proc = cls->proc;
  w->parent = parentWindow;
  w->owner = owner;
  // The visible bit is held back so that the window is hidden while its create messages run.
  // ShowWindow sets it at the end, and it would return early without sending WM_SHOWWINDOW or
  // asking for a repaint if the bit were already there.
  w->style = style & ~WS_VISIBLE;
  w->exStyle = exStyle;
  // For a child the menu argument carries the control id that GetDlgItem and WM_COMMAND use.
  // Top-level windows get id 0.
  w->id = parentWindow ? reinterpret_cast<UINT_PTR>(menu) : 0;
  w->rect = RECT{x, y, x + std::max(0, width), y + std::max(0, height)};
  w->instance = instance;
  // Extra bytes are kept as slots of 8 bytes, rounded up: 12 bytes give (12 + 7) / 8 = 2 slots,
  // reached with the indexes 0 and 8 in GetWindowLongPtrW. All slots start at zero.
  w->extra.assign(static_cast<size_t>((cls->wndExtraBytes + 7) / 8), 0);
  // Child windows go to the bottom of their siblings, top-level windows to the top.
  LinkAt(w, parentWindow ? HWND_BOTTOM : HWND_TOP);
  const HWND hwnd = w->handle;

  if (g_createHook) g_createHook(hwnd);
  CREATESTRUCTW cs{param,  instance, menu,       parent,    height,   width,
                   y,      x,        static_cast<LONG>(style), windowName, className, exStyle};
  // A zero answer to WM_NCCREATE refuses the window. The default procedure answers TRUE and also
  // stores the title from the create structure, so a procedure that swallows this message creates
  // a window with no text.
  if (!Lookup(hwnd) || !SendMessageW(hwnd, WM_NCCREATE, 0, reinterpret_cast<LPARAM>(&cs))) {
    DestroyWindow(hwnd);
    // Set after DestroyWindow, because that call, and handlers it runs, can set an error code of
    // their own. If the window is already gone, DestroyWindow only reports an invalid handle,
    // which this replaces.
    SetLastError(ERROR_GEN_FAILURE);
    return nullptr;
  }
  if (!Lookup(hwnd) || SendMessageW(hwnd, WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs)) == -1) {
    DestroyWindow(hwnd);
    SetLastError(ERROR_GEN_FAILURE);
    return nullptr;
  }
  w = Lookup(hwnd);
  if (!w) return nullptr;
  SendMessageW(hwnd, WM_SIZE, SIZE_RESTORED, MAKELPARAM(WindowWidth(*w), WindowHeight(*w)));
  SendMessageW(hwnd, WM_MOVE, 0, MAKELPARAM(w->rect.left, w->rect.top));
  if (style & WS_VISIBLE) ShowWindow(hwnd, SW_SHOW);
  return Lookup(hwnd) ? hwnd : nullptr;
}

namespace {

// Sends WM_DESTROY from the top down, so a parent hears of it while its children still exist and
// can be read. The records stay in place; NcDestroyTree removes them in a second pass.
void SendDestroyTree(HWND hwnd) {
  if (!Lookup(hwnd)) return;
  SendMessageW(hwnd, WM_DESTROY, 0, 0);
  Window* w = Lookup(hwnd);
  if (!w) return;
  std::vector<HWND> children;
  for (Window* c : w->children) children.push_back(c->handle);
  for (HWND c : children) SendDestroyTree(c);
}

// Sends WM_NCDESTROY from the bottom up and then removes each record, so a window's children are
// gone before the window itself. Timers are dropped too, both the running ones and those already
// waiting in g_dueTimers, because a due timer would otherwise still be delivered for this handle.
void NcDestroyTree(HWND hwnd) {
  Window* w = Lookup(hwnd);
  if (!w) return;
  std::vector<HWND> children;
  for (Window* c : w->children) children.push_back(c->handle);
  for (HWND c : children) NcDestroyTree(c);
  if (!Lookup(hwnd)) return;
  SendMessageW(hwnd, WM_NCDESTROY, 0, 0);
  w = Lookup(hwnd);
  if (!w) return;
  vorlane::win::KillTimersOfWindow(hwnd);
  {
    std::lock_guard<std::recursive_mutex> lock(g_tableMutex);
    std::erase_if(g_dueTimers, [hwnd](const auto& t) { return t.first == hwnd; });
  }
  // Orphans (children created during the teardown) go with it.
  while (!w->children.empty()) {
    Window* c = w->children.front();
    NcDestroyTree(c->handle);
    // Normally the recursive call has unlinked the child. If it returned early, for example
    // because the record was already marked as gone, the entry is removed by hand; without this
    // the loop would see the same child for ever.
    if (!w->children.empty() && w->children.front() == c) w->children.erase(w->children.begin());
  }
  // The order matters: the links have to go while the parent pointer is still valid, and the
  // destroyed mark has to be set before the record is dropped, since CallProc tests it to decide
  // when a parked record can be freed.
  Unlink(w);
  w->destroyed = true;
  DropWindowRecord(w);
}

}  // namespace

BOOL DestroyWindow(HWND hwnd) {
  Window* w = Lookup(hwnd);
  // The destroying mark makes a second call fail, so a handler of WM_DESTROY that calls
  // DestroyWindow on its own window does not start the teardown again.
  if (!w || w->destroying) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  w->destroying = true;
  // Owned popups go first.
  std::vector<HWND> owned;
  {
    std::lock_guard<std::recursive_mutex> lock(g_tableMutex);
    for (Window* t : g_topLevel)
      if (t->owner == hwnd) owned.push_back(t->handle);
  }
  for (HWND o : owned) DestroyWindow(o);
  if (!Lookup(hwnd)) return TRUE;
  // Capture is cleared before the message goes out, so a handler that asks GetCapture during
  // WM_CAPTURECHANGED sees that it has ended. The focus is treated the same way below. Any window
  // in the doomed subtree counts, not just the root.
  if (g_capture && InSubtree(w, g_capture)) {
    const HWND old = g_capture;
    g_capture = nullptr;
    SendMessageW(old, WM_CAPTURECHANGED, 0, 0);
  }
  if (g_focus && InSubtree(w, g_focus)) {
    const HWND old = g_focus;
    g_focus = nullptr;
    SendMessageW(old, WM_KILLFOCUS, 0, 0);
  }
  if (g_tracking.window && InSubtree(w, g_tracking.window)) g_tracking = Tracking{};
  if (g_mouseWindow && InSubtree(w, g_mouseWindow)) g_mouseWindow = nullptr;
  if (g_active && InSubtree(w, g_active)) g_active = nullptr;
  // The bit is cleared directly and not through ShowWindow, so no WM_SHOWWINDOW is sent. HitTest
  // and the paint pass skip the window from here on, even while the destroy messages still run.
  if (Lookup(hwnd) && (Lookup(hwnd)->style & WS_VISIBLE)) {
    Lookup(hwnd)->style &= ~WS_VISIBLE;
  }
  SendDestroyTree(hwnd);
  NcDestroyTree(hwnd);
  return TRUE;
}

BOOL IsWindow(HWND hwnd) { return Lookup(hwnd) ? TRUE : FALSE; }

BOOL IsChild(HWND parent, HWND hwnd) {
  Window* p = Lookup(parent);
  Window* w = Lookup(hwnd);
  if (!p || !w) return FALSE;
  for (w = w->parent; w; w = w->parent)
    if (w == p) return TRUE;
  return FALSE;
}

BOOL IsWindowVisible(HWND hwnd) {
  Window* w = Lookup(hwnd);
  return w && IsVisibleChain(w) ? TRUE : FALSE;
}

// Looks at the window's own bit only; a child of a disabled parent still reports enabled. HitTest
// applies the parent's state by stopping at the disabled window.
BOOL IsWindowEnabled(HWND hwnd) {
  Window* w = Lookup(hwnd);
  return w && !(w->style & WS_DISABLED) ? TRUE : FALSE;
}

// Returns whether the window was disabled before the call, not whether the call worked. Asking for
// the state it already has sends nothing. The style changes before focus and capture are taken
// away, so the handlers of those messages already see the window as disabled.
BOOL EnableWindow(HWND hwnd, BOOL enable) {
  Window* w = Lookup(hwnd);
  if (!w) return FALSE;
  const BOOL wasDisabled = (w->style & WS_DISABLED) ? TRUE : FALSE;
  if (static_cast<bool>(enable) == !wasDisabled) return wasDisabled;
  if (enable) {
    w->style &= ~WS_DISABLED;
  } else {
    w->style |= WS_DISABLED;
    if (g_focus && InSubtree(w, g_focus)) SetFocus(nullptr);
    if (g_capture && InSubtree(w, g_capture)) ReleaseCapture();
  }
  SendMessageW(hwnd, WM_ENABLE, enable ? TRUE : FALSE, 0);
  if (Window* again = Lookup(hwnd)) InvalidateAll(*again, true, false);
  return wasDisabled;
}

BOOL ShowWindow(HWND hwnd, int command) {
  Window* w = Lookup(hwnd);
  if (!w) return FALSE;
  const bool wasVisible = (w->style & WS_VISIBLE) != 0;
  const bool show = command != SW_HIDE;
  // Any command but SW_HIDE means show; sizes and minimised states are not told apart. If nothing
  // changes, no message is sent. The return value is the earlier visibility, also when a
  // WM_SHOWWINDOW handler destroys the window.
  if (show == wasVisible) return wasVisible ? TRUE : FALSE;
  SendMessageW(hwnd, WM_SHOWWINDOW, show ? TRUE : FALSE, 0);
  w = Lookup(hwnd);
  if (!w) return wasVisible ? TRUE : FALSE;
  if (show) {
    w->style |= WS_VISIBLE;
    // Children are included because they could not be painted while this window was hidden:
    // PaintTree tests the whole chain of ancestors.
    InvalidateAll(*w, true, true);
    // Showing a top-level window makes it the active one unless the command or its style forbids
    // it. Only g_active is set; no activation message is sent and the focus stays where it is.
    if (!w->parent && command != SW_SHOWNA && command != SW_SHOWNOACTIVATE && !(w->exStyle & WS_EX_NOACTIVATE))
      g_active = hwnd;
  } else {
    w->style &= ~WS_VISIBLE;
    if (g_focus && InSubtree(w, g_focus)) SetFocus(nullptr);
    if (g_capture && InSubtree(w, g_capture)) ReleaseCapture();
  }
  return wasVisible ? TRUE : FALSE;
}

BOOL SetWindowPos(HWND hwnd, HWND insertAfter, int x, int y, int cx, int cy, UINT flags) {
  Window* w = Lookup(hwnd);
  if (!w) return FALSE;
  // The request is copied into a structure because a WM_WINDOWPOSCHANGING handler receives a
  // pointer to it and may change the position, the size, the order or the flags. After that
  // message the code works from pos and no longer from the arguments.
  WINDOWPOS pos{hwnd, insertAfter, x, y, cx, cy, flags};
  // Filling in the current values lets the later steps compute one full rectangle without asking
  // again which parts were meant to stay.
  if (flags & SWP_NOMOVE) {
    pos.x = w->rect.left;
    pos.y = w->rect.top;
  }
  if (flags & SWP_NOSIZE) {
    pos.cx = WindowWidth(*w);
    pos.cy = WindowHeight(*w);
  }
  if (!(flags & SWP_NOSENDCHANGING)) {
    SendMessageW(hwnd, WM_WINDOWPOSCHANGING, 0, reinterpret_cast<LPARAM>(&pos));
    w = Lookup(hwnd);
    if (!w) return FALSE;
  }
  pos.cx = std::max(0, pos.cx);
  pos.cy = std::max(0, pos.cy);
  const RECT old = w->rect;
  const RECT next{pos.x, pos.y, pos.x + pos.cx, pos.y + pos.cy};
  const bool moved = next.left != old.left || next.top != old.top;
  const bool sized = WindowWidth(*w) != pos.cx || WindowHeight(*w) != pos.cy;
  w->rect = next;
  if (!(pos.flags & SWP_NOZORDER)) LinkAt(w, pos.hwndInsertAfter);
  // A resize marks the whole window for painting. When the caller asked for no redraw, no paint
  // will follow to bring the surface to the new size, so EnsureSurface does it at once.
  if (sized && !(pos.flags & SWP_NOREDRAW)) InvalidateAll(*w, true, false);
  if (sized && (pos.flags & SWP_NOREDRAW)) EnsureSurface(*w);
  if (pos.flags & SWP_FRAMECHANGED) InvalidateAll(*w, true, false);
  if (pos.flags & SWP_SHOWWINDOW) ShowWindow(hwnd, SW_SHOWNA);
  if (pos.flags & SWP_HIDEWINDOW) ShowWindow(hwnd, SW_HIDE);
  if (!Lookup(hwnd)) return TRUE;
  // Reports only what really happened: a move to the same place is flagged as no move. WM_SIZE and
  // WM_MOVE come from the default handling of this message in DefWindowProcW, so a procedure that
  // handles it without passing it on gets neither.
  if (moved || sized || !(pos.flags & SWP_NOZORDER)) {
    WINDOWPOS done = pos;
    if (!moved) done.flags |= SWP_NOMOVE;
    if (!sized) done.flags |= SWP_NOSIZE;
    SendMessageW(hwnd, WM_WINDOWPOSCHANGED, 0, reinterpret_cast<LPARAM>(&done));
  }
  return TRUE;
}

BOOL MoveWindow(HWND hwnd, int x, int y, int width, int height, BOOL repaint) {
  return SetWindowPos(hwnd, nullptr, x, y, width, height, SWP_NOZORDER | SWP_NOACTIVATE | (repaint ? 0 : SWP_NOREDRAW));
}

BOOL GetClientRect(HWND hwnd, LPRECT rect) {
  Window* w = Lookup(hwnd);
  if (!w || !rect) return FALSE;
  *rect = RECT{0, 0, WindowWidth(*w), WindowHeight(*w)};
  return TRUE;
}

BOOL GetWindowRect(HWND hwnd, LPRECT rect) {
  Window* w = Lookup(hwnd);
  if (!w || !rect) return FALSE;
  const POINT origin = ClientOrigin(*w);
  *rect = RECT{origin.x, origin.y, origin.x + WindowWidth(*w), origin.y + WindowHeight(*w)};
  return TRUE;
}

BOOL ClientToScreen(HWND hwnd, LPPOINT point) {
  Window* w = Lookup(hwnd);
  if (!w || !point) return FALSE;
  const POINT origin = ClientOrigin(*w);
  point->x += origin.x;
  point->y += origin.y;
  return TRUE;
}

BOOL ScreenToClient(HWND hwnd, LPPOINT point) {
  Window* w = Lookup(hwnd);
  if (!w || !point) return FALSE;
  const POINT origin = ClientOrigin(*w);
  point->x -= origin.x;
  point->y -= origin.y;
  return TRUE;
}

// A null handle stands for the screen, whose origin is (0, 0). With the source at (100, 50) and
// the target at (30, 20) the shift is (70, 30), so the point (5, 5) becomes (75, 35). The shift is
// also returned, packed in two words; 0 can mean either a dead handle or equal origins.
int MapWindowPoints(HWND from, HWND to, LPPOINT points, UINT count) {
  POINT a{0, 0}, b{0, 0};
  if (from) {
    Window* w = Lookup(from);
    if (!w) return 0;
    a = ClientOrigin(*w);
  }
  if (to) {
    Window* w = Lookup(to);
    if (!w) return 0;
    b = ClientOrigin(*w);
  }
  const int dx = a.x - b.x, dy = a.y - b.y;
  for (UINT i = 0; points && i < count; ++i) {
    points[i].x += dx;
    points[i].y += dy;
  }
  return MAKELONG(static_cast<WORD>(static_cast<short>(dx)), static_cast<WORD>(static_cast<short>(dy)));
}

// A child answers with its parent, and a top-level window with its owner if that is still alive.
// Controls therefore reach their dialog with it, and popups reach the window they belong to.
HWND GetParent(HWND hwnd) {
  Window* w = Lookup(hwnd);
  if (!w) return nullptr;
  if (w->parent) return w->parent->handle;
  return Lookup(w->owner) ? w->owner : nullptr;
}

HWND SetParent(HWND hwnd, HWND newParent) {
  Window* w = Lookup(hwnd);
  Window* p = newParent ? Lookup(newParent) : nullptr;
  if (!w || (newParent && !p)) return nullptr;
  // Refuses a new parent that is the window itself or lies below it. Such a link would close a
  // ring, and loops that climb the parent chain, such as TopLevelWindow, would not end.
  for (Window* a = p; a; a = a->parent)
    if (a == w) return nullptr;
  const HWND old = w->parent ? w->parent->handle : GetDesktopWindow();
  // Unlink has to come before the parent changes and LinkAt after it, since both find the sibling
  // list through w->parent.
  Unlink(w);
  w->parent = p;
  if (p) {
    w->style |= WS_CHILD;
  }
  LinkAt(w, HWND_TOP);
  InvalidateAll(*w, true, true);
  return old;
}

HWND GetAncestor(HWND hwnd, UINT flags) {
  Window* w = Lookup(hwnd);
  if (!w) return nullptr;
  switch (flags) {
    case GA_PARENT:
      return w->parent ? w->parent->handle : GetDesktopWindow();
    case GA_ROOT:
      return TopLevelWindow(w)->handle;
    case GA_ROOTOWNER: {
      Window* root = TopLevelWindow(w);
      while (Window* o = Lookup(root->owner)) root = TopLevelWindow(o);
      return root->handle;
    }
    default:
      return nullptr;
  }
}

// The next window is the one below in the z-order and the previous one is above, because the lists
// run from topmost to bottom. At either end the answer is null.
HWND GetWindow(HWND hwnd, UINT command) {
  Window* w = Lookup(hwnd);
  if (!w) return nullptr;
  if (command == GW_CHILD) return w->children.empty() ? nullptr : w->children.front()->handle;
  if (command == GW_OWNER) return w->parent ? nullptr : (Lookup(w->owner) ? w->owner : nullptr);
  auto& list = SiblingsOf(w);
  auto it = std::find(list.begin(), list.end(), w);
  switch (command) {
    case GW_HWNDFIRST:
      return list.front()->handle;
    case GW_HWNDLAST:
      return list.back()->handle;
    case GW_HWNDNEXT:
      return it + 1 < list.end() ? (*(it + 1))->handle : nullptr;
    case GW_HWNDPREV:
      return it != list.begin() ? (*(it - 1))->handle : nullptr;
    default:
      return nullptr;
  }
}

HWND GetTopWindow(HWND hwnd) {
  if (!hwnd) {
    std::lock_guard<std::recursive_mutex> lock(g_tableMutex);
    return g_topLevel.empty() ? nullptr : g_topLevel.front()->handle;
  }
  return GetWindow(hwnd, GW_CHILD);
}

// A fixed value standing for the desktop. It lies below 0x100000, where window handles start, so
// Lookup finds no record for it and functions that need a real window treat it as unknown.
HWND GetDesktopWindow() { return reinterpret_cast<HWND>(static_cast<std::uintptr_t>(0x10010)); }

HWND GetDlgItem(HWND dialog, int id) {
  Window* w = Lookup(dialog);
  if (!w) return nullptr;
  for (Window* c : w->children)
    if (static_cast<int>(c->id) == id) return c->handle;
  return nullptr;
}

int GetDlgCtrlID(HWND hwnd) {
  Window* w = Lookup(hwnd);
  return w && w->parent ? static_cast<int>(w->id) : 0;
}

// Looks at direct children only, topmost first, and the point is in the parent's coordinates. Left
// and top edges belong to a child, right and bottom edges do not, so two children side by side do
// not both claim a shared edge. A point on no child gives the parent, and one outside the parent
// gives null.
HWND ChildWindowFromPoint(HWND parent, POINT point) {
  Window* w = Lookup(parent);
  if (!w) return nullptr;
  if (point.x < 0 || point.y < 0 || point.x >= WindowWidth(*w) || point.y >= WindowHeight(*w)) return nullptr;
  for (Window* c : w->children) {
    if (!(c->style & WS_VISIBLE)) continue;
    if (point.x >= c->rect.left && point.x < c->rect.right && point.y >= c->rect.top && point.y < c->rect.bottom)
      return c->handle;
  }
  return parent;
}

HWND ChildWindowFromPointEx(HWND parent, POINT point, UINT flags) {
  Window* w = Lookup(parent);
  if (!w) return nullptr;
  if (point.x < 0 || point.y < 0 || point.x >= WindowWidth(*w) || point.y >= WindowHeight(*w)) return nullptr;
  for (Window* c : w->children) {
    if ((flags & CWP_SKIPINVISIBLE) && !(c->style & WS_VISIBLE)) continue;
    if ((flags & CWP_SKIPDISABLED) && (c->style & WS_DISABLED)) continue;
    if ((flags & CWP_SKIPTRANSPARENT) && (c->exStyle & WS_EX_TRANSPARENT)) continue;
    if (point.x >= c->rect.left && point.x < c->rect.right && point.y >= c->rect.top && point.y < c->rect.bottom)
      return c->handle;
  }
  return parent;
}

namespace {

// Mouse input passes through a layered window that is WS_EX_TRANSPARENT or
// whose layered picture is fully transparent at the point (window coordinates).
bool LayeredSeeThrough(Window& w, POINT p) {
  if (!(w.exStyle & WS_EX_LAYERED)) return false;
  if (w.exStyle & WS_EX_TRANSPARENT) return true;
  // Set once SetLayeredWindowAttributes has been called, even with no flag, through its marker
  // bit. In this mode the window's own painted surface decides. Without it the test further down
  // uses the picture given to UpdateLayeredWindow.
  if (w.layeredFlags) {
    // What it painted decides, except where a visible child of it lies.
    if ((w.layeredFlags & LWA_ALPHA) && w.layeredAlpha == 0) return true;
    for (const Window* c : w.children)
      if ((c->style & WS_VISIBLE) && p.x >= c->rect.left && p.x < c->rect.right && p.y >= c->rect.top &&
          p.y < c->rect.bottom)
        return false;
    if (!w.surface) return false;
    cairo_surface_flush(w.surface);
    if (p.x < 0 || p.y < 0 || p.x >= cairo_image_surface_get_width(w.surface) ||
        p.y >= cairo_image_surface_get_height(w.surface))
      return true;
    std::uint32_t argb = 0;
    // Reads one pixel: whole rows are skipped by the stride, which cairo may make longer than
    // width times 4, and then 4 bytes per column. The copy avoids reading the bytes through a
    // pointer of another type.
    std::memcpy(&argb, cairo_image_surface_get_data(w.surface) +
                           static_cast<std::ptrdiff_t>(p.y) * cairo_image_surface_get_stride(w.surface) + p.x * 4, 4);
    const std::uint32_t key = (std::uint32_t{GetRValue(w.layeredKey)} << 16) |
                              (std::uint32_t{GetGValue(w.layeredKey)} << 8) | GetBValue(w.layeredKey);
    // A point lets the mouse through if nothing was painted there, or if colour keying is on and
    // the pixel is the opaque key colour. The key is converted first, because COLORREF keeps red
    // in the low byte while the pixel keeps it in bits 16 to 23.
    return (argb >> 24) == 0 || ((w.layeredFlags & LWA_COLORKEY) && argb == (0xFF000000u | key));
  }
  if (!w.layered) return false;
  cairo_surface_flush(w.layered);
  if (p.x < 0 || p.y < 0 || p.x >= cairo_image_surface_get_width(w.layered) ||
      p.y >= cairo_image_surface_get_height(w.layered))
    return true;
  std::uint32_t argb = 0;
  std::memcpy(&argb, cairo_image_surface_get_data(w.layered) +
                         static_cast<std::ptrdiff_t>(p.y) * cairo_image_surface_get_stride(w.layered) + p.x * 4, 4);
  return (argb >> 24) == 0;
}

// The window that mouse input at a screen point goes to: the deepest
// visible window there whose WM_NCHITTEST is not HTTRANSPARENT; a disabled
// child stops the search at its parent.
HWND HitTest(POINT screen) {
  // Both here and for the children below, the handles are copied first, since WM_NCHITTEST runs
  // window code that may change the lists while the search goes on.
  std::vector<HWND> tops;
  {
    std::lock_guard<std::recursive_mutex> lock(g_tableMutex);
    for (Window* t : g_topLevel)
      if (t->style & WS_VISIBLE) tops.push_back(t->handle);
  }
  for (HWND top : tops) {
    Window* t = Lookup(top);
    if (!t || screen.x < t->rect.left || screen.x >= t->rect.right || screen.y < t->rect.top ||
        screen.y >= t->rect.bottom)
      continue;
    if (LayeredSeeThrough(*t, POINT{screen.x - t->rect.left, screen.y - t->rect.top})) continue;
    if (SendMessageW(top, WM_NCHITTEST, 0, PointParam(screen)) == HTTRANSPARENT) continue;
    // A disabled top-level window swallows the point: the answer is null and the windows beneath
    // it are not tried. The same holds if its own hit test handler destroyed it.
    if (!Lookup(top) || (Lookup(top)->style & WS_DISABLED)) return nullptr;
    HWND current = top;
    // Goes down one level per round. A child that is hidden, elsewhere, see-through or answers
    // HTTRANSPARENT gives way to the next sibling below it; when none is left, the current window
    // is the answer.
    for (;;) {
      Window* w = Lookup(current);
      if (!w) return nullptr;
      const POINT origin = ClientOrigin(*w);
      const POINT local{screen.x - origin.x, screen.y - origin.y};
      std::vector<HWND> children;
      for (Window* c : w->children) children.push_back(c->handle);
      HWND next = nullptr;
      for (HWND ch : children) {
        Window* c = Lookup(ch);
        if (!c || !(c->style & WS_VISIBLE)) continue;
        if (local.x < c->rect.left || local.x >= c->rect.right || local.y < c->rect.top || local.y >= c->rect.bottom)
          continue;
        if (LayeredSeeThrough(*c, POINT{local.x - c->rect.left, local.y - c->rect.top})) continue;
        if (SendMessageW(ch, WM_NCHITTEST, 0, PointParam(screen)) == HTTRANSPARENT) continue;
        next = ch;
        break;
      }
      if (!next) return current;
      Window* n = Lookup(next);
      if (!n) return current;
      if (n->style & WS_DISABLED) return current;
      current = next;
    }
  }
  return nullptr;
}

}  // namespace

// Runs the same search that real mouse input uses, so it sends WM_NCHITTEST to windows on the way
// and can run their code.
HWND WindowFromPoint(POINT point) { return HitTest(point); }

BOOL EnumWindows(WNDENUMPROC proc, LPARAM lParam) {
  if (!proc) return FALSE;
  std::vector<HWND> tops;
  {
    std::lock_guard<std::recursive_mutex> lock(g_tableMutex);
    for (Window* t : g_topLevel) tops.push_back(t->handle);
  }
  // A window destroyed by an earlier callback is skipped. A callback that returns false ends the
  // walk and makes the whole call return FALSE.
  for (HWND t : tops)
    if (IsWindow(t) && !proc(t, lParam)) return FALSE;
  return TRUE;
}

namespace {

// Visits each child before that child's own children. A false from the callback is passed up
// through every level, so the walk ends at once; a parent that has died meanwhile counts as having
// nothing to visit.
bool EnumChildren(HWND parent, WNDENUMPROC proc, LPARAM lParam) {
  Window* w = Lookup(parent);
  if (!w) return true;
  std::vector<HWND> children;
  for (Window* c : w->children) children.push_back(c->handle);
  for (HWND c : children) {
    // A window destroyed by an earlier step is not visited.
    if (!IsWindow(c)) continue;
    if (!proc(c, lParam)) return false;
    if (!EnumChildren(c, proc, lParam)) return false;
  }
  return true;
}

}  // namespace

BOOL EnumChildWindows(HWND parent, WNDENUMPROC proc, LPARAM lParam) {
  if (!proc) return FALSE;
  if (!parent) return EnumWindows(proc, lParam);
  return EnumChildren(parent, proc, lParam) ? TRUE : FALSE;
}

DWORD GetCurrentProcessId() { return static_cast<DWORD>(::getpid()); }

DWORD GetCurrentThreadId() {
  // Each thread draws its number on its first call and keeps it, so the ids count 1, 2, 3 in the
  // order in which threads first ask. They are not the system's thread ids.
  static thread_local const DWORD id = [] {
    static std::atomic<DWORD> next{1};
    return next++;
  }();
  return id;
}

DWORD GetWindowThreadProcessId(HWND hwnd, LPDWORD processId) {
  if (!IsWindow(hwnd)) return 0;
  if (processId) *processId = GetCurrentProcessId();
  // The id is fixed by the first call that gets this far and then returned to every caller, so
  // that first call has to come from the UI thread.
  static const DWORD uiThread = GetCurrentThreadId();
  return uiThread;
}

int GetWindowTextW(HWND hwnd, LPWSTR buffer, int size) {
  if (!buffer || size <= 0) return 0;
  // The buffer is ended before anything can fail, so a dead window or a procedure that writes
  // nothing leaves the caller with an empty string.
  buffer[0] = L'\0';
  if (!IsWindow(hwnd)) return 0;
  return static_cast<int>(SendMessageW(hwnd, WM_GETTEXT, static_cast<WPARAM>(size), reinterpret_cast<LPARAM>(buffer)));
}

int GetWindowTextLengthW(HWND hwnd) { return static_cast<int>(SendMessageW(hwnd, WM_GETTEXTLENGTH, 0, 0)); }

BOOL SetWindowTextW(HWND hwnd, LPCWSTR text) {
  if (!IsWindow(hwnd)) return FALSE;
  return SendMessageW(hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text ? text : L"")) ? TRUE : FALSE;
}

UINT GetDlgItemTextW(HWND dialog, int id, LPWSTR buffer, int size) {
  return static_cast<UINT>(GetWindowTextW(GetDlgItem(dialog, id), buffer, size));
}

BOOL SetDlgItemTextW(HWND dialog, int id, LPCWSTR text) { return SetWindowTextW(GetDlgItem(dialog, id), text); }

UINT GetDlgItemInt(HWND dialog, int id, BOOL* translated, BOOL isSigned) {
  if (translated) *translated = FALSE;
  wchar_t buffer[64] = {};
  if (!GetDlgItemTextW(dialog, id, buffer, 64)) return 0;
  wchar_t* end = nullptr;
  const wchar_t* start = buffer;
  while (*start == L' ') ++start;
  const long long value = std::wcstoll(start, &end, 10);
  // The number may have spaces on both sides but nothing else: 12 with a trailing space gives 12,
  // while 12a gives 0. A minus sign is refused for an unsigned read. Since 0 is also a valid
  // number, only translated tells success from failure.
  if (end == start || (!isSigned && value < 0)) return 0;
  while (*end == L' ') ++end;
  if (*end) return 0;
  if (translated) *translated = TRUE;
  return static_cast<UINT>(value);
}

BOOL SetDlgItemInt(HWND dialog, int id, UINT value, BOOL isSigned) {
  // The same bits are written by the caller's choice of sign: 0xFFFFFFFF becomes -1 when signed
  // and 4294967295 otherwise.
  const std::wstring text = isSigned ? std::to_wstring(static_cast<int>(value)) : std::to_wstring(value);
  return SetDlgItemTextW(dialog, id, text.c_str());
}

LRESULT SendDlgItemMessageW(HWND dialog, int id, UINT message, WPARAM wParam, LPARAM lParam) {
  return SendMessageW(GetDlgItem(dialog, id), message, wParam, lParam);
}

LONG_PTR GetWindowLongPtrW(HWND hwnd, int index) {
  Window* w = Lookup(hwnd);
  if (!w) return 0;
  switch (index) {
    case GWLP_WNDPROC:
      return reinterpret_cast<LONG_PTR>(w->proc);
    case GWLP_HINSTANCE:
      return reinterpret_cast<LONG_PTR>(w->instance);
    case GWLP_HWNDPARENT:
      return reinterpret_cast<LONG_PTR>(w->parent ? w->parent->handle : w->owner);
    case GWL_STYLE:
      // Going through LONG extends the sign, so a style with the top bit set, such as WS_POPUP,
      // comes back as a negative 64-bit value. SetWindowLongPtrW cuts it back to 32 bits.
      return static_cast<LONG_PTR>(static_cast<LONG>(w->style));
    case GWL_EXSTYLE:
      return static_cast<LONG_PTR>(static_cast<LONG>(w->exStyle));
    case GWLP_USERDATA:
      return w->userData;
    case GWLP_ID:
      return static_cast<LONG_PTR>(w->id);
    default:
      // The remaining indexes address the extra slots, and only multiples of 8 inside the
      // allocated range are valid. Any other index sets the error and returns 0.
      if (index >= 0 && index % 8 == 0 && static_cast<size_t>(index / 8) < w->extra.size())
        return w->extra[static_cast<size_t>(index / 8)];
      SetLastError(ERROR_INVALID_PARAMETER);
      return 0;
  }
}

LONG_PTR SetWindowLongPtrW(HWND hwnd, int index, LONG_PTR value) {
  Window* w = Lookup(hwnd);
  if (!w) return 0;
  const LONG_PTR old = GetWindowLongPtrW(hwnd, index);
  switch (index) {
    case GWLP_WNDPROC:
      w->proc = reinterpret_cast<WNDPROC>(value);
      break;
    case GWLP_HINSTANCE:
      w->instance = reinterpret_cast<HINSTANCE>(value);
      break;
    case GWLP_HWNDPARENT:
      // Changes the owner of a top-level window only. For a child the value is ignored; moving it
      // to another parent is the job of SetParent, which also keeps the sibling lists right.
      if (!w->parent) w->owner = reinterpret_cast<HWND>(value);
      break;
    case GWL_STYLE:
    case GWL_EXSTYLE: {
      // A WM_STYLECHANGING handler gets a pointer to this structure and may change the new style,
      // so the code below takes change.styleNew and not the value passed in.
      STYLESTRUCT change{static_cast<DWORD>(old), static_cast<DWORD>(value)};
      const WPARAM which = static_cast<WPARAM>(index);
      SendMessageW(hwnd, WM_STYLECHANGING, which, reinterpret_cast<LPARAM>(&change));
      w = Lookup(hwnd);
      if (!w) return old;
      if (index == GWL_STYLE) {
        // Visibility changes only through ShowWindow's bookkeeping.
        w->style = (change.styleNew & ~WS_VISIBLE) | (w->style & WS_VISIBLE);
        if ((change.styleNew & WS_VISIBLE) && !(w->style & WS_VISIBLE)) ShowWindow(hwnd, SW_SHOWNA);
      } else {
        if ((w->exStyle & WS_EX_LAYERED) && !(change.styleNew & WS_EX_LAYERED)) {
          // No longer layered: both kinds of layered picture are forgotten.
          if (w->layered) cairo_surface_destroy(w->layered);
          w->layered = nullptr;
          // Clearing the flags also leaves the attribute mode. If the window is made layered again
          // later, UpdateLayeredWindow works on it, which it refuses while these flags are set.
          w->layeredFlags = 0;
          w->layeredKey = 0;
          w->layeredAlpha = 255;
        }
        w->exStyle = change.styleNew;
      }
      SendMessageW(hwnd, WM_STYLECHANGED, which, reinterpret_cast<LPARAM>(&change));
      break;
    }
    case GWLP_USERDATA:
      w->userData = value;
      break;
    case GWLP_ID:
      w->id = static_cast<UINT_PTR>(value);
      break;
    default:
      if (index >= 0 && index % 8 == 0 && static_cast<size_t>(index / 8) < w->extra.size()) {
        w->extra[static_cast<size_t>(index / 8)] = value;
        break;
      }
      SetLastError(ERROR_INVALID_PARAMETER);
      return 0;
  }
  return old;
}

LONG GetWindowLongW(HWND hwnd, int index) { return static_cast<LONG>(GetWindowLongPtrW(hwnd, index)); }
LONG SetWindowLongW(HWND hwnd, int index, LONG value) {
  return static_cast<LONG>(SetWindowLongPtrW(hwnd, index, static_cast<LONG_PTR>(value)));
}

BOOL SetPropW(HWND hwnd, LPCWSTR name, HANDLE value) {
  Window* w = Lookup(hwnd);
  if (!w || !name) return FALSE;
  // A name given as an integer is turned into text: 5 becomes #5, and so shares its entry with the
  // string name #5. GetPropW and RemovePropW have to build the key in the same way. An existing
  // value is replaced, and the handle itself is only stored, not owned.
  w->props[IS_INTRESOURCE(name) ? L"#" + std::to_wstring(reinterpret_cast<std::uintptr_t>(name)) : std::wstring(name)] = value;
  return TRUE;
}

HANDLE GetPropW(HWND hwnd, LPCWSTR name) {
  Window* w = Lookup(hwnd);
  if (!w || !name) return nullptr;
  auto it = w->props.find(IS_INTRESOURCE(name) ? L"#" + std::to_wstring(reinterpret_cast<std::uintptr_t>(name)) : std::wstring(name));
  return it == w->props.end() ? nullptr : it->second;
}

HANDLE RemovePropW(HWND hwnd, LPCWSTR name) {
  Window* w = Lookup(hwnd);
  if (!w || !name) return nullptr;
  const std::wstring key = IS_INTRESOURCE(name) ? L"#" + std::to_wstring(reinterpret_cast<std::uintptr_t>(name)) : std::wstring(name);
  auto it = w->props.find(key);
  if (it == w->props.end()) return nullptr;
  HANDLE value = it->second;
  w->props.erase(it);
  return value;
}

// ---- messages ----

LRESULT SendMessageW(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  Window* w = Lookup(hwnd);
  if (!w) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  return CallProc(w, w->proc, message, wParam, lParam);
}

BOOL PostMessageW(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (hwnd == HWND_BROADCAST) {
    std::lock_guard<std::recursive_mutex> lock(g_tableMutex);
    // A broadcast goes to top-level windows only. Post takes the same lock again while it is held
    // here, which works because the mutex is recursive.
    for (Window* t : g_topLevel) Post(t->handle, message, wParam, lParam);
    return TRUE;
  }
  if (hwnd && !IsWindow(hwnd)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  Post(hwnd, message, wParam, lParam);
  return TRUE;
}

// Posts with a null window. The thread id is ignored, as there is one queue, and the message ends
// up in the thread hook when DispatchMessageW sees it.
BOOL PostThreadMessageW(DWORD, UINT message, WPARAM wParam, LPARAM lParam) {
  Post(nullptr, message, wParam, lParam);
  return TRUE;
}

// WM_QUIT travels as an ordinary message without a window, behind what is already queued.
// PumpMessages does not stop for it; it is handed to the thread hook like any other message of
// this kind.
void PostQuitMessage(int exitCode) { Post(nullptr, WM_QUIT, static_cast<WPARAM>(exitCode), 0); }

LRESULT CallWindowProcW(WNDPROC proc, HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (!proc) return 0;
  Window* w = Lookup(hwnd);
  if (!w) return proc(hwnd, message, wParam, lParam);
  // A subclass procedure calls the old one through here, so that the nested call also raises busy
  // and has its exceptions caught. A window destroyed inside the inner procedure thus stays
  // allocated until the outer one has returned.
  return CallProc(w, proc, message, wParam, lParam);
}

namespace {

// Edit and list box fields get the window colour, and other controls get the dialog face. The
// device context is set to match, and the returned colour index lets the caller fetch the same
// brush, so text background and fill agree.
DWORD DefaultCtlColor(UINT message, HDC hdc) {
  const bool field = message == WM_CTLCOLOREDIT || message == WM_CTLCOLORLISTBOX;
  SetTextColor(hdc, GetSysColor(COLOR_WINDOWTEXT));
  SetBkColor(hdc, GetSysColor(field ? COLOR_WINDOW : COLOR_3DFACE));
  return field ? COLOR_WINDOW : COLOR_3DFACE;
}

}  // namespace

LRESULT DefWindowProcW(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  Window* w = Lookup(hwnd);
  if (!w) return 0;
  switch (message) {
    case WM_NCCREATE: {
      const auto* cs = reinterpret_cast<const CREATESTRUCTW*>(lParam);
      if (cs && cs->lpszName && !IS_INTRESOURCE(cs->lpszName)) w->text = cs->lpszName;
      return TRUE;
    }
    case WM_SETTEXT:
      w->text = lParam ? reinterpret_cast<LPCWSTR>(lParam) : L"";
      return TRUE;
    case WM_GETTEXT:
      if (!lParam || wParam == 0) return 0;
      // The text is cut to wParam - 1 characters beforehand, so that it fits the buffer together
      // with its terminator. A buffer of 4 for Hello takes Hel.
      return static_cast<LRESULT>(CopyOrRequired(w->text.substr(0, std::min<size_t>(w->text.size(), wParam - 1)),
                                                  reinterpret_cast<LPWSTR>(lParam), static_cast<DWORD>(wParam)));
    case WM_GETTEXTLENGTH:
      return static_cast<LRESULT>(w->text.size());
    // A window that does not handle painting still goes through BeginPaint, which erases the
    // background if needed and validates the window.
    case WM_PAINT: {
      PAINTSTRUCT ps;
      BeginPaint(hwnd, &ps);
      EndPaint(hwnd, &ps);
      return 0;
    }
    case WM_ERASEBKGND: {
      const HBRUSH brush = w->windowClass->background;
      // With no class brush the answer is 0, which tells BeginPaint that the background was not
      // erased.
      if (!brush) return 0;
      RECT r;
      GetClientRect(hwnd, &r);
      FillRect(reinterpret_cast<HDC>(wParam), &r, brush);
      return 1;
    }
    case WM_CLOSE:
      DestroyWindow(hwnd);
      return 0;
    case WM_SETICON:
    case WM_GETICON: {
      // Both messages return the icon held before the call. Any wParam other than ICON_BIG means
      // the small slot.
      HICON& slot = w->icons[wParam == ICON_BIG ? 1 : 0];
      const HICON previous = slot;
      if (message == WM_SETICON) slot = reinterpret_cast<HICON>(lParam);
      return reinterpret_cast<LRESULT>(previous);
    }
    case WM_WINDOWPOSCHANGED: {
      const auto* pos = reinterpret_cast<const WINDOWPOS*>(lParam);
      if (!pos) return 0;
      if (!(pos->flags & SWP_NOSIZE)) SendMessageW(hwnd, WM_SIZE, SIZE_RESTORED, MAKELPARAM(pos->cx, pos->cy));
      if (!(pos->flags & SWP_NOMOVE)) SendMessageW(hwnd, WM_MOVE, 0, MAKELPARAM(pos->x, pos->y));
      return 0;
    }
    case WM_NCHITTEST:
      return HTCLIENT;
    case WM_MOUSEWHEEL:
    case WM_CONTEXTMENU:
      // Unhandled, they go up to the parent.
      if (w->parent) return SendMessageW(w->parent->handle, message, wParam, lParam);
      return 0;
    case WM_RBUTTONUP: {
      POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
      // Mouse messages carry client coordinates but WM_CONTEXTMENU carries screen coordinates, so
      // the point is converted. If unhandled, that message climbs to the parents with wParam still
      // naming the window that was clicked.
      ClientToScreen(hwnd, &p);
      SendMessageW(hwnd, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(hwnd), PointParam(p));
      return 0;
    }
    case WM_CTLCOLORMSGBOX:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORSCROLLBAR:
    case WM_CTLCOLORSTATIC:
      return reinterpret_cast<LRESULT>(GetSysColorBrush(static_cast<int>(DefaultCtlColor(message, reinterpret_cast<HDC>(wParam)))));
    case WM_SETREDRAW:
      w->redrawOff = !wParam;
      return 0;
    case WM_MOUSEACTIVATE:
      return 1;  // MA_ACTIVATE
    case WM_SETCURSOR: {
      // The parent may choose for its children; else the class cursor in the client area.
      if (w->parent && (w->style & WS_CHILD) &&
          SendMessageW(w->parent->handle, WM_SETCURSOR, wParam, lParam))
        return TRUE;
      w = Lookup(hwnd);
      if (!w || static_cast<short>(LOWORD(lParam)) != HTCLIENT || !w->windowClass->cursor) return FALSE;
      SetCursor(w->windowClass->cursor);
      return TRUE;
    }
    case WM_GETMINMAXINFO: {
      auto* info = reinterpret_cast<MINMAXINFO*>(lParam);
      if (info) {
        info->ptMaxSize = POINT{kScreenWidth, kScreenHeight};
        info->ptMaxTrackSize = POINT{kScreenWidth, kScreenHeight};
      }
      return 0;
    }
    default:
      return 0;
  }
}

BOOL PeekMessageW(LPMSG msg, HWND hwnd, UINT filterMin, UINT filterMax, UINT remove) {
  std::lock_guard<std::recursive_mutex> lock(g_tableMutex);
  for (auto it = g_queue.begin(); it != g_queue.end(); ++it) {
    // With a window given, messages for it or for anything below it match. Messages without a
    // window do not, since a null handle is no one's child. Both filter values zero mean any
    // message.
    if (hwnd && it->hwnd != hwnd && !IsChild(hwnd, it->hwnd)) continue;
    if ((filterMin || filterMax) && (it->message < filterMin || it->message > filterMax)) continue;
    if (msg) *msg = *it;
    // The erase makes the iterator invalid, which does no harm only because the function returns
    // right after it. Without PM_REMOVE the message stays queued and the next call finds it again.
    if (remove & PM_REMOVE) g_queue.erase(it);
    return TRUE;
  }
  return FALSE;
}

// Makes the character message for a key press. For the C key it gives 3 with Ctrl, C with Shift
// and c otherwise, 67 + 32 being 99. Digits ignore Shift and give nothing with Ctrl, and keys
// outside the tested ranges give no character. The result is queued, so the key message is
// dispatched before it.
BOOL TranslateMessage(const MSG* msg) {
  if (!msg || (msg->message != WM_KEYDOWN && msg->message != WM_SYSKEYDOWN)) return FALSE;
  const int vk = static_cast<int>(msg->wParam);
  const bool shift = (g_keys[VK_SHIFT] & 0x8000) != 0;
  const bool control = (g_keys[VK_CONTROL] & 0x8000) != 0;
  wchar_t c = 0;
  if (vk >= 'A' && vk <= 'Z') {
    c = control ? static_cast<wchar_t>(vk - 'A' + 1) : static_cast<wchar_t>(shift ? vk : vk + 32);
  } else if (vk >= '0' && vk <= '9' && !control) {
    c = static_cast<wchar_t>(vk);
  } else if (vk == VK_SPACE || vk == VK_RETURN || vk == VK_BACK || vk == VK_ESCAPE || vk == VK_TAB) {
    c = vk == VK_RETURN ? L'\r' : static_cast<wchar_t>(vk);
  }
  if (!c) return FALSE;
  Post(msg->hwnd, msg->message == WM_SYSKEYDOWN ? WM_SYSCHAR : WM_CHAR, c, msg->lParam);
  return TRUE;
}

LRESULT DispatchMessageW(const MSG* msg) {
  if (!msg) return 0;
  g_lastMessageTime = msg->time;
  g_lastMessagePos = msg->pt;
  // A timer that has its own procedure carries it in lParam, and that is called directly, outside
  // CallProc. Timers without one have lParam 0 and reach the window as WM_TIMER.
  if (msg->message == WM_TIMER && msg->lParam) {
    reinterpret_cast<TIMERPROC>(msg->lParam)(msg->hwnd, WM_TIMER, msg->wParam, GetTickCount());
    return 0;
  }
  if (!msg->hwnd) {
    if (g_threadHook) g_threadHook(*msg);
    return 0;
  }
  return SendMessageW(msg->hwnd, msg->message, msg->wParam, msg->lParam);
}

DWORD GetMessageTime() { return g_lastMessageTime; }
DWORD GetMessagePos() {
  return MAKELONG(static_cast<WORD>(static_cast<short>(g_lastMessagePos.x)), static_cast<WORD>(static_cast<short>(g_lastMessagePos.y)));
}
BOOL InSendMessage() { return FALSE; }

// ---- painting ----

BOOL InvalidateRect(HWND hwnd, const RECT* rect, BOOL erase) {
  if (!hwnd) return TRUE;  // the whole screen: nothing of ours to do
  Window* w = Lookup(hwnd);
  if (!w) return FALSE;
  if (!rect) {
    InvalidateAll(*w, erase != FALSE, false);
    return TRUE;
  }
  cairo_rectangle_int_t r{rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top};
  const cairo_rectangle_int_t all{0, 0, WindowWidth(*w), WindowHeight(*w)};
  if (r.width <= 0 || r.height <= 0) return TRUE;
  cairo_region_t* add = cairo_region_create_rectangle(&r);
  // Clipping to the window before the union keeps the update region inside it and not empty. A
  // rectangle that lies wholly outside changes nothing and does not set the erase flag either.
  cairo_region_intersect_rectangle(add, &all);
  if (!cairo_region_is_empty(add)) {
    if (!w->update) w->update = cairo_region_create();
    cairo_region_union(w->update, add);
    if (erase) w->eraseNeeded = true;
  }
  cairo_region_destroy(add);
  return TRUE;
}

BOOL ValidateRect(HWND hwnd, const RECT* rect) {
  Window* w = Lookup(hwnd);
  if (!w) return FALSE;
  if (!rect || !w->update) {
    ClearUpdate(*w);
    return TRUE;
  }
  // Takes only this part out of the region. Once nothing is left, the region is freed and the
  // erase request dropped, so w->update is again either null or not empty.
  const cairo_rectangle_int_t r{rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top};
  cairo_region_subtract_rectangle(w->update, &r);
  if (cairo_region_is_empty(w->update)) ClearUpdate(*w);
  return TRUE;
}

BOOL GetUpdateRect(HWND hwnd, LPRECT rect, BOOL) {
  Window* w = Lookup(hwnd);
  if (!w) return FALSE;
  if (!w->update) {
    if (rect) SetRectEmpty(rect);
    return FALSE;
  }
  if (rect) {
    cairo_rectangle_int_t r;
    cairo_region_get_extents(w->update, &r);
    SetRect(rect, r.x, r.y, r.x + r.width, r.y + r.height);
  }
  return TRUE;
}

BOOL UpdateWindow(HWND hwnd) {
  Window* w = Lookup(hwnd);
  if (!w) return FALSE;
  // Paints now instead of waiting for the pump, but only this window and not its children.
  // Whatever is still marked when the handler returns is cleared, so a handler that did not call
  // BeginPaint is not asked again for the same area.
  if (w->update && IsVisibleChain(w) && !w->redrawOff) {
    MSG msg{hwnd, WM_PAINT, 0, 0, Now32(), g_cursor};
    DispatchMessageW(&msg);
    if (Window* again = Lookup(hwnd)) ClearUpdate(*again);
  }
  return TRUE;
}

BOOL RedrawWindow(HWND hwnd, const RECT* rect, HRGN, UINT flags) {
  Window* w = Lookup(hwnd);
  if (!w) return FALSE;
  if (flags & RDW_INVALIDATE) {
    InvalidateRect(hwnd, rect, (flags & RDW_ERASE) ? TRUE : FALSE);
    if (flags & RDW_ALLCHILDREN) {
      // The handles are collected first and marked afterwards. EnumChildWindows goes through all
      // levels, so grandchildren are included, and each is marked whole, whatever rectangle was
      // passed for the window itself.
      std::vector<HWND> all;
      EnumChildWindows(
          hwnd, [](HWND c, LPARAM p) -> BOOL {
            reinterpret_cast<std::vector<HWND>*>(p)->push_back(c);
            return TRUE;
          },
          reinterpret_cast<LPARAM>(&all));
      for (HWND c : all) InvalidateRect(c, nullptr, (flags & RDW_ERASE) ? TRUE : FALSE);
    }
  }
  if (flags & RDW_VALIDATE) ValidateRect(hwnd, rect);
  if (flags & RDW_UPDATENOW) {
    if (flags & RDW_ALLCHILDREN)
      PaintTree(hwnd);
    else
      UpdateWindow(hwnd);
  }
  return TRUE;
}

HDC BeginPaint(HWND hwnd, LPPAINTSTRUCT paint) {
  Window* w = Lookup(hwnd);
  if (!w || !paint) return nullptr;
  *paint = PAINTSTRUCT{};
  const cairo_rectangle_int_t all{0, 0, WindowWidth(*w), WindowHeight(*w)};
  // The region is copied, and the erase flag read, before ClearUpdate throws both away. The copy
  // limits drawing to what needed it and also gives rcPaint its bounding box. With nothing marked,
  // the region is empty and so is rcPaint.
  cairo_region_t* region = w->update ? cairo_region_copy(w->update) : cairo_region_create();
  cairo_region_intersect_rectangle(region, &all);
  const bool erase = w->eraseNeeded;
  // Done before the erase message is sent, so that by then the window counts as validated, and
  // before any drawing starts.
  ClearUpdate(*w);
  EnsureSurface(*w);
  HDC hdc = CreateWindowDCFor(*w, region);
  cairo_rectangle_int_t box;
  cairo_region_get_extents(region, &box);
  cairo_region_destroy(region);
  paint->hdc = hdc;
  paint->rcPaint = RECT{box.x, box.y, box.x + box.width, box.y + box.height};
  paint->fErase = TRUE;
  if (erase) paint->fErase = SendMessageW(hwnd, WM_ERASEBKGND, reinterpret_cast<WPARAM>(hdc), 0) ? FALSE : TRUE;
  return hdc;
}

BOOL EndPaint(HWND, const PAINTSTRUCT* paint) {
  if (!paint) return FALSE;
  FreeDC(paint->hdc);
  return TRUE;
}

HDC GetDC(HWND hwnd) {
  if (!hwnd) {  // the screen: nothing of it is kept, but text can be measured on it
    HDC screen = CreateCompatibleDC(nullptr);
    // The screen's device context is really a memory one. The mark lets ReleaseDC tell it apart,
    // since that function refuses other memory contexts.
    if (DeviceContext* dc = LookupDC(screen)) dc->screen = true;
    return screen;
  }
  Window* w = Lookup(hwnd);
  if (!w) return nullptr;
  EnsureSurface(*w);
  // A null region means no clipping to an update region, unlike in BeginPaint. The surface is
  // brought to the right size first, because the context is to draw on it.
  return CreateWindowDCFor(*w, nullptr);
}

HDC GetWindowDC(HWND hwnd) { return GetDC(hwnd); }

int ReleaseDC(HWND, HDC hdc) {
  DeviceContext* dc = LookupDC(hdc);
  // Memory contexts belong to DeleteDC and are turned away with 0. The exception is the screen
  // context from GetDC, which is a memory context underneath.
  if (!dc || (dc->memory && !dc->screen)) return 0;
  FreeDC(hdc);
  return 1;
}

HWND WindowFromDC(HDC hdc) {
  DeviceContext* dc = LookupDC(hdc);
  return dc ? dc->window : nullptr;
}

// ---- layered windows ----

BOOL UpdateLayeredWindow(HWND hwnd, HDC, POINT* pos, SIZE* size, HDC src, POINT* srcPos, COLORREF,
                         BLENDFUNCTION* blend, DWORD flags) {
  Window* w = Lookup(hwnd);
  // A window that has called SetLayeredWindowAttributes is refused until its WS_EX_LAYERED style
  // has been taken off and set again. The two ways of layering exclude each other.
  if (!w || !(w->exStyle & WS_EX_LAYERED) || w->layeredFlags) return FALSE;
  if (pos || size) {
    const int x = pos ? pos->x : w->rect.left, y = pos ? pos->y : w->rect.top;
    const int cx = size ? size->cx : WindowWidth(*w), cy = size ? size->cy : WindowHeight(*w);
    // Moving and resizing happen even if the picture turns out to be unusable below. No redraw is
    // asked for, as the picture given here replaces the window's own painting. The handlers that
    // run may destroy the window, hence the new lookup.
    SetWindowPos(hwnd, nullptr, x, y, cx, cy, SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOREDRAW);
    w = Lookup(hwnd);
    if (!w) return FALSE;
  }
  if (!src) return TRUE;  // a move only
  DeviceContext* dc = LookupDC(src);
  if (!dc || !dc->memory || !dc->state.bitmap || !dc->state.bitmap->surface) return FALSE;
  cairo_surface_t* from = dc->state.bitmap->surface;
  const int width = WindowWidth(*w), height = WindowHeight(*w);
  const POINT origin = srcPos ? *srcPos : POINT{0, 0};
  // The source has to cover the whole window from the given origin; there is no stretching or
  // padding. A failure here leaves the earlier picture in place.
  if (width <= 0 || height <= 0 || origin.x < 0 || origin.y < 0 ||
      origin.x + width > cairo_image_surface_get_width(from) || origin.y + height > cairo_image_surface_get_height(from))
    return FALSE;
  const bool perPixel = (flags & ULW_ALPHA) && blend && (blend->AlphaFormat & AC_SRC_ALPHA);
  // The constant alpha as a fraction: 255 leaves the picture as it is and 128 gives about 0.5.
  // Without ULW_ALPHA or a blend structure it is 1.
  const double constant = (flags & ULW_ALPHA) && blend ? blend->SourceConstantAlpha / 255.0 : 1.0;
  cairo_surface_t* picture = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
  cairo_t* cr = cairo_create(picture);
  if (!perPixel) {  // the source is taken as opaque
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_paint(cr);
  }
  cairo_set_operator(cr, perPixel ? CAIRO_OPERATOR_SOURCE : CAIRO_OPERATOR_OVER);
  cairo_surface_flush(from);
  cairo_set_source_surface(cr, from, -origin.x, -origin.y);
  if (!perPixel) {
    // Colour channels only: paint the source over black, then force alpha to the constant below.
    cairo_paint(cr);
    cairo_destroy(cr);
    cairo_surface_flush(picture);
    unsigned char* data = cairo_image_surface_get_data(picture);
    const int stride = cairo_image_surface_get_stride(picture);
    for (int row = 0; row < height; ++row) {
      auto* px = reinterpret_cast<std::uint32_t*>(data + static_cast<std::ptrdiff_t>(row) * stride);
      // Sets every pixel to full alpha while keeping its colour, so that the next step starts from
      // an opaque picture. The flush before and the mark after are needed because cairo must know
      // that the pixels were changed directly.
      for (int col = 0; col < width; ++col) px[col] |= 0xFF000000u;
    }
    cairo_surface_mark_dirty(picture);
    cr = cairo_create(picture);
    // DEST_IN multiplies what is already there by the source's alpha. As cairo keeps colours
    // premultiplied, colour and alpha shrink together and stay consistent.
    cairo_set_operator(cr, CAIRO_OPERATOR_DEST_IN);
    cairo_set_source_rgba(cr, 0, 0, 0, constant);
    cairo_paint(cr);
  } else {
    cairo_paint_with_alpha(cr, constant);
  }
  cairo_destroy(cr);
  cairo_surface_flush(picture);
  if (w->layered) cairo_surface_destroy(w->layered);
  // The window now owns the picture; the old one was freed just before. FreeWindow or a change of
  // the layered style frees this one in turn.
  w->layered = picture;
  return TRUE;
}

BOOL SetLayeredWindowAttributes(HWND hwnd, COLORREF key, BYTE alpha, DWORD flags) {
  Window* w = Lookup(hwnd);
  if (!w || !(w->exStyle & WS_EX_LAYERED)) return FALSE;
  if (w->layered) cairo_surface_destroy(w->layered);
  w->layered = nullptr;
  // A window that called it stays in this mode even with no flag set.
  w->layeredFlags = (flags & (LWA_COLORKEY | LWA_ALPHA)) | 0x80000000u;
  w->layeredKey = key & 0xFFFFFF;
  w->layeredAlpha = alpha;
  return TRUE;
}

BOOL GetLayeredWindowAttributes(HWND hwnd, COLORREF* key, BYTE* alpha, DWORD* flags) {
  Window* w = Lookup(hwnd);
  if (!w || !(w->exStyle & WS_EX_LAYERED) || !w->layeredFlags) return FALSE;
  if (key) *key = w->layeredKey;
  if (alpha) *alpha = w->layeredAlpha;
  // Hides the internal marker bit, so the caller sees only the two public flags it passed in.
  if (flags) *flags = w->layeredFlags & (LWA_COLORKEY | LWA_ALPHA);
  return TRUE;
}

// ---- focus, capture, keys ----

HWND SetFocus(HWND hwnd) {
  const HWND old = g_focus;
  if (hwnd && !IsWindow(hwnd)) return nullptr;
  if (hwnd == old) return old;
  g_focus = hwnd;
  if (old && IsWindow(old)) SendMessageW(old, WM_KILLFOCUS, reinterpret_cast<WPARAM>(hwnd), 0);
  // The WM_KILLFOCUS handler may have moved the focus elsewhere or destroyed the new window. In
  // that case WM_SETFOCUS is not sent, since this window no longer holds the focus.
  if (hwnd && g_focus == hwnd && IsWindow(hwnd)) SendMessageW(hwnd, WM_SETFOCUS, reinterpret_cast<WPARAM>(old), 0);
  if (hwnd && IsWindow(hwnd)) g_active = GetAncestor(hwnd, GA_ROOT);
  return IsWindow(old) ? old : nullptr;
}

HWND GetFocus() { return IsWindow(g_focus) ? g_focus : nullptr; }
HWND GetActiveWindow() { return IsWindow(g_active) ? g_active : nullptr; }
// Records the top-level window of the given one and sends no activation messages. Null or a dead
// handle leaves the active window as it was.
HWND SetActiveWindow(HWND hwnd) {
  const HWND old = GetActiveWindow();
  if (IsWindow(hwnd)) g_active = GetAncestor(hwnd, GA_ROOT);
  return old;
}
HWND GetForegroundWindow() { return GetActiveWindow(); }
BOOL SetForegroundWindow(HWND hwnd) { return SetActiveWindow(hwnd) || IsWindow(hwnd) ? TRUE : FALSE; }

HWND SetCapture(HWND hwnd) {
  const HWND old = g_capture;
  // Null does not end the capture, nor does a dead handle; ReleaseCapture is the way to do that.
  // The old holder is told after the change and finds the new window in lParam.
  if (!IsWindow(hwnd)) return IsWindow(old) ? old : nullptr;
  if (old == hwnd) return old;
  g_capture = hwnd;
  if (old && IsWindow(old)) SendMessageW(old, WM_CAPTURECHANGED, 0, reinterpret_cast<LPARAM>(hwnd));
  return IsWindow(old) ? old : nullptr;
}

BOOL ReleaseCapture() {
  const HWND old = g_capture;
  g_capture = nullptr;
  if (old && IsWindow(old)) SendMessageW(old, WM_CAPTURECHANGED, 0, 0);
  return TRUE;
}

HWND GetCapture() { return IsWindow(g_capture) ? g_capture : nullptr; }

BOOL TrackMouseEvent(LPTRACKMOUSEEVENT event) {
  if (!event || event->cbSize < sizeof(TRACKMOUSEEVENT)) return FALSE;
  // A query is answered by overwriting the caller's structure: the flags are rebuilt from zero, so
  // a result without flags means nothing is tracked.
  if (event->dwFlags & TME_QUERY) {
    event->dwFlags = 0;
    if (g_tracking.window) {
      event->hwndTrack = g_tracking.window;
      if (g_tracking.leave) event->dwFlags |= TME_LEAVE;
      if (g_tracking.hover) event->dwFlags |= TME_HOVER;
      event->dwHoverTime = g_tracking.hoverTime;
    }
    return TRUE;
  }
  if (!IsWindow(event->hwndTrack)) return FALSE;
  if (event->dwFlags & TME_CANCEL) {
    if (g_tracking.window == event->hwndTrack) {
      if (event->dwFlags & TME_LEAVE) g_tracking.leave = false;
      if (event->dwFlags & TME_HOVER) g_tracking.hover = false;
      // Cancelling one kind leaves the other running. Only when both are off is the whole record
      // reset, which keeps the rule that a null window means no tracking.
      if (!g_tracking.leave && !g_tracking.hover) g_tracking = Tracking{};
    }
    return TRUE;
  }
  // There is room for one window only, so a request for another drops the earlier one without a
  // message. A request for the same window adds to what is already tracked.
  if (g_tracking.window != event->hwndTrack) g_tracking = Tracking{};
  g_tracking.window = event->hwndTrack;
  // The pointer is not over the window: the leave notification comes at once.
  if ((event->dwFlags & TME_LEAVE) && g_mouseWindow != event->hwndTrack) {
    Post(event->hwndTrack, WM_MOUSELEAVE, 0, 0);
    g_tracking = Tracking{};
    return TRUE;
  }
  if (event->dwFlags & TME_LEAVE) g_tracking.leave = true;
  if (event->dwFlags & TME_HOVER) {
    g_tracking.hover = true;
    g_tracking.hoverTime = event->dwHoverTime == HOVER_DEFAULT ? kHoverTimeMs : event->dwHoverTime;
    // The wait starts now and at the present pointer position. MouseMoveTo starts it again when
    // the pointer strays, and PostDueHover posts the message once this time has passed.
    g_tracking.hoverDue = HostClock::Now() + g_tracking.hoverTime;
    g_tracking.hoverAnchor = g_cursor;
  }
  return TRUE;
}

SHORT GetKeyState(int virtualKey) {
  if (virtualKey < 0 || virtualKey > 255) return 0;
  // The general key is down if it was pressed as such or if its left or right variant is. The
  // states are joined with OR, so the toggle bits are merged as well.
  if (virtualKey == VK_SHIFT) return static_cast<SHORT>(g_keys[VK_SHIFT] | g_keys[VK_LSHIFT] | g_keys[VK_RSHIFT]);
  if (virtualKey == VK_CONTROL)
    return static_cast<SHORT>(g_keys[VK_CONTROL] | g_keys[VK_LCONTROL] | g_keys[VK_RCONTROL]);
  if (virtualKey == VK_MENU) return static_cast<SHORT>(g_keys[VK_MENU] | g_keys[VK_LMENU] | g_keys[VK_RMENU]);
  return g_keys[virtualKey];
}

// Keeps only the down bit, without the toggle.
SHORT GetAsyncKeyState(int virtualKey) { return static_cast<SHORT>(GetKeyState(virtualKey) & 0x8000); }

BOOL GetCursorPos(LPPOINT point) {
  if (!point) return FALSE;
  *point = g_cursor;
  return TRUE;
}

BOOL SetCursorPos(int x, int y) {
  // Does all that a mouse move does, including WM_MOUSEMOVE and a run of the pump unless one is
  // already active, so handlers can run before this returns.
  vorlane::win::MouseMoveTo(POINT{x, y});
  return TRUE;
}

UINT GetDoubleClickTime() { return kDoubleClickMs; }

HCURSOR SetCursor(HCURSOR cursor) {
  const HCURSOR old = g_cursorShape;
  g_cursorShape = cursor;
  return old;
}

HCURSOR GetCursor() { return g_cursorShape; }

HCURSOR LoadCursorW(HINSTANCE, LPCWSTR name) {
  // The handle of a system cursor is its id, so every load gives the same one.
  const std::uintptr_t id = reinterpret_cast<std::uintptr_t>(name);
  // Accepts only integer names within this range and turns the number itself into the handle. Any
  // other name gives null, and nothing needs to be freed.
  return IS_INTRESOURCE(name) && id >= 32512 && id <= 32651 ? reinterpret_cast<HCURSOR>(id) : nullptr;
}

// ---- metrics and colours ----

int GetSystemMetrics(int index) {
  switch (index) {
    case SM_CXSCREEN:
      return kScreenWidth;
    case SM_CYSCREEN:
      return kScreenHeight;
    case SM_CXVSCROLL:
    case SM_CYHSCROLL:
      return 17;
    case SM_CYCAPTION:
      return 23;
    case SM_CXBORDER:
    case SM_CYBORDER:
      return 1;
    case SM_CXEDGE:
    case SM_CYEDGE:
      return 2;
    case SM_CXICON:
    case SM_CYICON:
      return 32;
    case SM_CXSMICON:
    case SM_CYSMICON:
      return 16;
    case SM_CXDOUBLECLK:
    case SM_CYDOUBLECLK:
      return 4;
    case SM_CXDRAG:
    case SM_CYDRAG:
      return 4;
    default:
      return 0;
  }
}

DWORD GetSysColor(int index) {
  switch (index) {
    case COLOR_WINDOW:
    case COLOR_HIGHLIGHTTEXT:
    case COLOR_BTNHIGHLIGHT:
      return RGB(255, 255, 255);
    case COLOR_WINDOWTEXT:
    case COLOR_BTNTEXT:
    case COLOR_INFOTEXT:
    case COLOR_WINDOWFRAME:
      return RGB(0, 0, 0);
    case COLOR_3DFACE:
    case COLOR_SCROLLBAR:
      return RGB(240, 240, 240);
    case COLOR_HIGHLIGHT:
      return RGB(0, 120, 215);
    case COLOR_HOTLIGHT:
      return RGB(0, 102, 204);
    case COLOR_3DSHADOW:
      return RGB(160, 160, 160);
    case COLOR_GRAYTEXT:
      return RGB(109, 109, 109);
    case COLOR_3DDKSHADOW:
      return RGB(105, 105, 105);
    case COLOR_3DLIGHT:
      return RGB(227, 227, 227);
    case COLOR_INFOBK:
      return RGB(255, 255, 225);
    case COLOR_BACKGROUND:
      return RGB(0, 0, 0);
    default:
      return RGB(0, 0, 0);
  }
}

HBRUSH GetSysColorBrush(int index) {
  // One brush per index is made on first use and shared by all later callers, so a caller must not
  // delete it. The lock covers the map as well as the making of the brush.
  static std::map<int, HBRUSH> brushes;
  std::lock_guard<std::recursive_mutex> lock(g_tableMutex);
  auto it = brushes.find(index);
  if (it != brushes.end()) return it->second;
  // System brushes are never freed.
  const HBRUSH brush = CreateSolidBrush(GetSysColor(index));
  brushes.emplace(index, brush);
  return brush;
}

BOOL SystemParametersInfoW(UINT action, UINT, LPVOID value, UINT) {
  if (!value) return FALSE;
  switch (action) {
    case SPI_GETMOUSEHOVERTIME:
      *static_cast<UINT*>(value) = kHoverTimeMs;
      return TRUE;
    case SPI_GETWHEELSCROLLLINES:
      *static_cast<UINT*>(value) = 3;
      return TRUE;
    default:
      return FALSE;
  }
}

// ---- rectangles ----

BOOL SetRect(LPRECT rect, int left, int top, int right, int bottom) {
  if (!rect) return FALSE;
  *rect = RECT{left, top, right, bottom};
  return TRUE;
}
BOOL SetRectEmpty(LPRECT rect) { return SetRect(rect, 0, 0, 0, 0); }
BOOL CopyRect(LPRECT dst, const RECT* src) {
  if (!dst || !src) return FALSE;
  *dst = *src;
  return TRUE;
}
// Null counts as empty, and so does a rectangle with swapped edges. The functions below rely on
// this to need no test of their own.
BOOL IsRectEmpty(const RECT* r) { return !r || r->right <= r->left || r->bottom <= r->top; }
BOOL EqualRect(const RECT* a, const RECT* b) {
  return a && b && a->left == b->left && a->top == b->top && a->right == b->right && a->bottom == b->bottom;
}
// The right and bottom edges are outside: with left 0 and right 10, x = 9 is in and x = 10 is not.
BOOL PtInRect(const RECT* r, POINT p) {
  return r && p.x >= r->left && p.x < r->right && p.y >= r->top && p.y < r->bottom;
}
BOOL OffsetRect(LPRECT r, int dx, int dy) {
  if (!r) return FALSE;
  r->left += dx;
  r->right += dx;
  r->top += dy;
  r->bottom += dy;
  return TRUE;
}
BOOL InflateRect(LPRECT r, int dx, int dy) {
  if (!r) return FALSE;
  r->left -= dx;
  r->right += dx;
  r->top -= dy;
  r->bottom += dy;
  return TRUE;
}
BOOL IntersectRect(LPRECT dst, const RECT* a, const RECT* b) {
  if (!dst || !a || !b) return FALSE;
  // Worked out in a local first, so that dst may be the same rectangle as a or b. If the two do
  // not overlap, dst becomes all zeros.
  RECT r{std::max(a->left, b->left), std::max(a->top, b->top), std::min(a->right, b->right), std::min(a->bottom, b->bottom)};
  if (IsRectEmpty(&r)) {
    SetRectEmpty(dst);
    return FALSE;
  }
  *dst = r;
  return TRUE;
}
BOOL UnionRect(LPRECT dst, const RECT* a, const RECT* b) {
  if (!dst || !a || !b) return FALSE;
  // An empty rectangle adds nothing, so the other is taken unchanged. Otherwise its coordinates,
  // perhaps (0, 0), would stretch the result.
  if (IsRectEmpty(a)) {
    *dst = *b;
  } else if (IsRectEmpty(b)) {
    *dst = *a;
  } else {
    *dst = RECT{std::min(a->left, b->left), std::min(a->top, b->top), std::max(a->right, b->right), std::max(a->bottom, b->bottom)};
  }
  return !IsRectEmpty(dst);
}
// The result can only be a rectangle, so b is cut off only where it spans a fully in one direction
// and touches an edge. From (0, 0, 10, 10) a b of (0, 0, 4, 10) leaves (4, 0, 10, 10). A b that
// covers just a corner or lies in the middle leaves a as it is, and one that covers all of it
// leaves an empty rectangle.
BOOL SubtractRect(LPRECT dst, const RECT* a, const RECT* b) {
  if (!dst || !a || !b) return FALSE;
  RECT r = *a;
  RECT i;
  if (IntersectRect(&i, a, b)) {
    if (i.top == r.top && i.bottom == r.bottom) {
      if (i.left == r.left) r.left = i.right;
      else if (i.right == r.right) r.right = i.left;
    } else if (i.left == r.left && i.right == r.right) {
      if (i.top == r.top) r.top = i.bottom;
      else if (i.bottom == r.bottom) r.bottom = i.top;
    }
  }
  *dst = r;
  return !IsRectEmpty(dst);
}

int MulDiv(int number, int numerator, int denominator) {
  if (denominator == 0) return -1;
  // The product is formed in 64 bits, where two 32-bit factors fit. For 7 * 1 / 2 the quotient is
  // 3 with remainder 1; twice the remainder reaches the divisor, so the result is 4, and -7 gives
  // -4. A zero divisor or a result beyond 32 bits gives -1, which is also a possible true result.
  const long long product = static_cast<long long>(number) * numerator;
  long long q = product / denominator;
  const long long r = product % denominator;
  // Rounds half away from zero, as Win32 does.
  if (2 * std::llabs(r) >= std::llabs(static_cast<long long>(denominator))) q += ((product < 0) != (denominator < 0)) ? -1 : 1;
  if (q > INT32_MAX || q < INT32_MIN) return -1;
  return static_cast<int>(q);
}

// ---- the host's side ----

namespace {

// Copies the message out and removes it while the lock is held, and returns before it is handled.
// Handlers therefore run without this lock and are free to post more.
bool TakePosted(MSG& msg) {
  std::lock_guard<std::recursive_mutex> lock(g_tableMutex);
  if (g_queue.empty()) return false;
  msg = g_queue.front();
  g_queue.pop_front();
  return true;
}

// The path of each message the pump takes up. A message for a dead window is dropped, then the
// pre-translate hook may consume it, and only what is left is translated and dispatched. Messages
// without a window skip the hook.
void Deliver(MSG& msg) {
  if (msg.hwnd && !IsWindow(msg.hwnd)) return;  // its window is gone
  if (g_preTranslate && msg.hwnd && g_preTranslate(msg)) return;
  TranslateMessage(&msg);
  DispatchMessageW(&msg);
}

bool PostDueHover() {
  if (!g_tracking.hover || !g_tracking.window) return false;
  if (HostClock::Now() < g_tracking.hoverDue) return false;
  // Hover is reported once per request. The flag goes off before the other tests, so if the
  // pointer is no longer over the window the request simply lapses. A leave request for the same
  // window stays in force.
  g_tracking.hover = false;
  if (g_mouseWindow != g_tracking.window || !IsWindow(g_tracking.window)) return false;
  POINT p = g_cursor;
  ScreenToClient(g_tracking.window, &p);
  Post(g_tracking.window, WM_MOUSEHOVER, MouseKeyFlags(), PointParam(p));
  if (!g_tracking.leave) g_tracking = Tracking{};
  return true;
}

}  // namespace

namespace vorlane::win {

namespace {
// The host's idle pass reaches the pump through the core, which knows nothing of windows.
[[maybe_unused]] const bool g_pumpInstalled = (SetMessagePump([] { return PumpMessages(); }), true);
}  // namespace

// A modal loop runs inside a handler, where the outer pump still counts as active and PumpMessages
// would return 0 at once. Setting the depth to zero for the life of this object lets the inner
// loop pump; the destructor puts the outer depth back. Scopes must therefore end in the reverse
// order of their making.
detail::ModalMessageLoopScope::ModalMessageLoopScope() : m_outerDepth(g_pumpDepth) { g_pumpDepth = 0; }
detail::ModalMessageLoopScope::~ModalMessageLoopScope() { g_pumpDepth = m_outerDepth; }

// Runs until nothing is left or the limit of messages is reached, and returns how many were
// delivered. Each round takes posted messages first, then a due hover, then due timers, and paints
// only when the queue is empty, so several changes to a window are painted together.
int PumpMessages(int limit) {
  if (g_pumpDepth > 0) return 0;
  ++g_pumpDepth;
  int delivered = 0;
  for (;;) {
    MSG msg;
    bool any = false;
    while (delivered < limit && TakePosted(msg)) {
      Deliver(msg);
      ++delivered;
      any = true;
    }
    if (delivered >= limit) break;
    if (PostDueHover()) continue;
    std::vector<std::pair<HWND, UINT_PTR>> timers;
    {
      std::lock_guard<std::recursive_mutex> lock(g_tableMutex);
      // The list is swapped out, so timers that come due while these are handled wait for the next
      // round and the loop works on a list that no handler can change. The limit is not tested
      // here; a batch of timers is delivered whole.
      timers.swap(g_dueTimers);
    }
    for (const auto& [hwnd, id] : timers) {
      MSG t{hwnd, WM_TIMER, id, 0, Now32(), g_cursor};
      Deliver(t);
      ++delivered;
      any = true;
    }
    if (HasPendingMessages()) continue;
    std::vector<HWND> tops;
    {
      std::lock_guard<std::recursive_mutex> lock(g_tableMutex);
      for (Window* t : g_topLevel) tops.push_back(t->handle);
    }
    for (HWND t : tops) PaintTree(t);
    // Painting may have posted messages, and handlers may have invalidated more windows. The loop
    // ends only after a round that delivered nothing and left nothing waiting.
    if (!any && !HasPendingMessages()) break;
  }
  --g_pumpDepth;
  // Clean-up waits until the depth has gone back down, when the messages of this run are done. A
  // record still in use by an outer handler has busy above zero and stays parked.
  ReleaseGraveyard();
  if (g_idleCleanup) g_idleCleanup();
  return delivered;
}

bool HasPendingMessages() {
  std::lock_guard<std::recursive_mutex> lock(g_tableMutex);
  return !g_queue.empty() || !g_dueTimers.empty();
}

void ClearMessageQueue() {
  std::lock_guard<std::recursive_mutex> lock(g_tableMutex);
  g_queue.clear();
  g_dueTimers.clear();
}

void SetPreTranslateHook(std::function<bool(MSG&)> hook) { g_preTranslate = std::move(hook); }
void SetThreadMessageHook(std::function<void(const MSG&)> hook) { g_threadHook = std::move(hook); }
void SetCreateHook(std::function<void(HWND)> hook) { g_createHook = std::move(hook); }
void SetIdleCleanupHook(std::function<void()> hook) { g_idleCleanup = std::move(hook); }
void SetHandlerErrorHook(std::function<void(HWND, UINT, const char*)> hook) { g_errorHook = std::move(hook); }

// Takes the first top-level window not already being destroyed and starts over each time, because
// destroying one can remove or create others. Skipping those in teardown keeps the loop from
// choosing the same window for ever when this is called from a destroy handler. Children go with
// their top-level window.
void DestroyAllWindows() {
  for (;;) {
    HWND top = nullptr;
    {
      std::lock_guard<std::recursive_mutex> lock(g_tableMutex);
      for (Window* t : g_topLevel)
        if (!t->destroying) {
          top = t->handle;
          break;
        }
    }
    if (!top) break;
    DestroyWindow(top);
  }
  ClearMessageQueue();
  g_focus = g_capture = g_active = g_mouseWindow = nullptr;
  g_tracking = Tracking{};
  g_lastClick = LastClick{};
  ReleaseGraveyard();
}

int WindowCount() {
  std::lock_guard<std::recursive_mutex> lock(g_tableMutex);
  return static_cast<int>(g_windows.size());
}

// ---- input ----

namespace {

// Posts a mouse message to the window that takes mouse input now. An
// uncaptured move or press first lets the window under the pointer choose
// the cursor, after what is already queued has been delivered.
void PostMouse(UINT message, WPARAM extra = 0) {
  HWND target = GetCapture() ? GetCapture() : HitTest(g_cursor);
  if (!target) return;
  POINT p = g_cursor;
  if (message == WM_MOUSEWHEEL) {
    // Wheel messages go straight to the queue: no cursor question, no pump run first, and no
    // conversion to client coordinates. The held keys are already in the extra word.
    Post(target, message, extra, PointParam(p));  // wheel messages carry screen coordinates
    return;
  }
  if (!GetCapture()) {
    // Delivering the waiting messages, and the cursor question below, both run window code that
    // can move, destroy or capture. That is why the target is worked out again after each of them.
    PumpMessages();
    target = GetCapture() ? GetCapture() : HitTest(g_cursor);
    if (!target) return;
    if (!GetCapture()) {
      SendMessageW(target, WM_SETCURSOR, reinterpret_cast<WPARAM>(target), MAKELPARAM(HTCLIENT, message));
      target = GetCapture() ? GetCapture() : HitTest(g_cursor);
      if (!target) return;
    }
  }
  // Converted last, against the final target, so that the client coordinates fit the window that
  // receives the message.
  ScreenToClient(target, &p);
  Post(target, message, MouseKeyFlags() | extra, PointParam(p));
}

}  // namespace

// Sets the pointer first, then settles tracking, then posts the move and pumps. The leave message
// for the old window is queued before the move message for the new one, so handlers see them in
// that order.
void MouseMoveTo(POINT screenPoint) {
  g_cursor = screenPoint;
  const HWND under = HitTest(screenPoint);
  if (g_tracking.window && g_tracking.leave && under != g_tracking.window) {
    Post(g_tracking.window, WM_MOUSELEAVE, 0, 0);
    g_tracking = Tracking{};
  }
  // The pointer may tremble by up to 2 pixels on each axis from the anchor without restarting the
  // wait. At 3 pixels the anchor moves along and the full hover time starts again.
  if (g_tracking.hover && (std::abs(screenPoint.x - g_tracking.hoverAnchor.x) > 2 ||
                           std::abs(screenPoint.y - g_tracking.hoverAnchor.y) > 2)) {
    g_tracking.hoverAnchor = screenPoint;
    g_tracking.hoverDue = HostClock::Now() + g_tracking.hoverTime;
  }
  g_mouseWindow = under;
  PostMouse(WM_MOUSEMOVE);
  PumpMessages();
}

void detail::MenuTakesHeldButtonReleases() {
  const int buttons[3] = {VK_LBUTTON, VK_RBUTTON, VK_MBUTTON};
  // Marks the buttons that are down now. MouseButton then drops the next release of each, so the
  // window beneath does not get a button-up that belongs to the menu. A new press of the button
  // clears the mark.
  for (int i = 0; i < 3; ++i)
    if (g_keys[buttons[i]] & 0x8000) g_releaseTakenByMenu[i] = true;
}

void MouseButton(int virtualKey, bool down) {
  UINT downMessage = WM_LBUTTONDOWN, upMessage = WM_LBUTTONUP, dblMessage = WM_LBUTTONDBLCLK;
  if (virtualKey == VK_RBUTTON) {
    downMessage = WM_RBUTTONDOWN;
    upMessage = WM_RBUTTONUP;
    dblMessage = WM_RBUTTONDBLCLK;
  } else if (virtualKey == VK_MBUTTON) {
    downMessage = WM_MBUTTONDOWN;
    upMessage = WM_MBUTTONUP;
    dblMessage = WM_MBUTTONDBLCLK;
  } else {
    // Any key that is not the right or middle button is treated as the left one, so the state, the
    // slot and the messages all agree.
    virtualKey = VK_LBUTTON;
  }
  const int slot = virtualKey == VK_RBUTTON ? 1 : virtualKey == VK_MBUTTON ? 2 : 0;
  if (!down) {
    // The key state is cleared even when the release is swallowed for a menu; otherwise the button
    // would seem to be held for ever.
    g_keys[virtualKey] = 0;
    if (g_releaseTakenByMenu[slot]) {
      g_releaseTakenByMenu[slot] = false;
      return;
    }
    PostMouse(upMessage);
    PumpMessages();
    return;
  }
  g_keys[virtualKey] = static_cast<SHORT>(0x8000);
  g_releaseTakenByMenu[slot] = false;
  const HWND target = GetCapture() ? GetCapture() : HitTest(g_cursor);
  UINT message = downMessage;
  const std::int64_t now = HostClock::Now();
  Window* w = Lookup(target);
  // A press is a double click if it comes within 500 ms, both ends included, on the same window
  // with the same button, at most 4 / 2 = 2 pixels away on each axis, and the class asks for
  // double clicks. The record is then cleared, so a third quick press counts as a first one again.
  if (w && g_lastClick.window == target && g_lastClick.button == virtualKey &&
      now - g_lastClick.time <= static_cast<std::int64_t>(kDoubleClickMs) &&
      std::abs(g_cursor.x - g_lastClick.point.x) <= GetSystemMetrics(SM_CXDOUBLECLK) / 2 &&
      std::abs(g_cursor.y - g_lastClick.point.y) <= GetSystemMetrics(SM_CYDOUBLECLK) / 2 &&
      (w->windowClass->style & CS_DBLCLKS)) {
    message = dblMessage;
    g_lastClick = LastClick{};
  } else {
    g_lastClick = LastClick{target, virtualKey, now, g_cursor};
  }
  PostMouse(message);
  PumpMessages();
}

void MouseClick(POINT screenPoint, int virtualKey, bool doubleClick) {
  // A click of its own, however soon after the last one.
  g_lastClick = LastClick{};
  MouseMoveTo(screenPoint);
  MouseButton(virtualKey, true);
  MouseButton(virtualKey, false);
  if (doubleClick) {
    MouseButton(virtualKey, true);
    MouseButton(virtualKey, false);
  }
}

void MouseDrag(POINT from, POINT to, int virtualKey) {
  g_lastClick = LastClick{};
  MouseMoveTo(from);
  MouseButton(virtualKey, true);
  const long dx = long{to.x} - from.x, dy = long{to.y} - from.y;
  const long step = std::max(1, GetSystemMetrics(SM_CXDRAG));
  // The number of moves is the longer distance divided by the step, rounded up. Dragging 10 pixels
  // to the right with a step of 4 gives 3 moves, at 3, 6 and 10; the last always lands on the end
  // point. With no distance there are no moves, only a press and a release.
  const long steps = std::max(std::labs(dx), std::labs(dy)) / step + ((std::max(std::labs(dx), std::labs(dy)) % step) ? 1 : 0);
  for (long i = 1; i <= steps; ++i)
    MouseMoveTo(POINT{static_cast<LONG>(from.x + dx * i / steps), static_cast<LONG>(from.y + dy * i / steps)});
  MouseButton(virtualKey, false);
}

void MouseWheel(POINT screenPoint, int delta) {
  MouseMoveTo(screenPoint);
  // The keys and buttons go into the low word and the signed distance into the high word: a delta
  // of -120 is stored as 0xFF88. The pointer is moved there first, so the window under it, or the
  // one with capture, gets the wheel.
  PostMouse(WM_MOUSEWHEEL, MAKEWPARAM(static_cast<WORD>(MouseKeyFlags()), static_cast<WORD>(static_cast<short>(delta))));
  PumpMessages();
}

namespace {

// Alt without Ctrl makes system keys (Ctrl+Alt is AltGr, plain keys).
bool SystemKeys() { return (GetKeyState(VK_MENU) & 0x8000) && !(GetKeyState(VK_CONTROL) & 0x8000); }

constexpr LPARAM kContextBit = LPARAM{1} << 29;

}  // namespace

void KeyDown(int virtualKey, HWND target) {
  if (virtualKey <= 0 || virtualKey > 255) return;
  const bool repeat = (g_keys[virtualKey] & 0x8000) != 0;
  // A fresh press flips the toggle bit and an automatic repeat keeps it. From 0 the first press
  // gives 0x8001, the release leaves 1, and the next press gives 0x8000.
  g_keys[virtualKey] = static_cast<SHORT>(0x8000 | ((g_keys[virtualKey] & 1) ^ (repeat ? 0 : 1)));
  if (!target) target = GetFocus();
  // Asked after the state was updated, so pressing Alt already counts for its own message and
  // gives WM_SYSKEYDOWN. Without a target and without a focus window only the key state changes.
  const bool system = SystemKeys();
  if (target)
    Post(target, system ? WM_SYSKEYDOWN : WM_KEYDOWN, static_cast<WPARAM>(virtualKey),
         (repeat ? (1 | (1 << 30)) : 1) | (system ? kContextBit : 0));
  PumpMessages();
}

void KeyUp(int virtualKey, HWND target) {
  if (virtualKey <= 0 || virtualKey > 255) return;
  // Drops the down bit and keeps the toggle, so that GetKeyState can still report keys such as
  // Caps Lock as switched on.
  g_keys[virtualKey] = static_cast<SHORT>(g_keys[virtualKey] & 1);
  if (!target) target = GetFocus();
  const bool system = SystemKeys();
  if (target)
    Post(target, system ? WM_SYSKEYUP : WM_KEYUP, static_cast<WPARAM>(virtualKey),
         static_cast<LPARAM>(0xC0000001u) | (system ? kContextBit : 0));
  PumpMessages();
}

void KeyPress(int virtualKey, HWND target) {
  KeyDown(virtualKey, target);
  KeyUp(virtualKey, target);
}

// Remembers the three key states and marks the wanted ones as down without sending key messages.
// The destructor restores the saved values, so key changes made to these three keys in between are
// lost.
ScopedModifierKeys::ScopedModifierKeys(bool shift, bool control, bool alt)
    : m_saved{g_keys[VK_SHIFT], g_keys[VK_CONTROL], g_keys[VK_MENU]} {
  // The toggle bit of each key stays; only "down" is held.
  if (shift) g_keys[VK_SHIFT] = static_cast<SHORT>(g_keys[VK_SHIFT] | 0x8000);
  if (control) g_keys[VK_CONTROL] = static_cast<SHORT>(g_keys[VK_CONTROL] | 0x8000);
  if (alt) g_keys[VK_MENU] = static_cast<SHORT>(g_keys[VK_MENU] | 0x8000);
}

ScopedModifierKeys::~ScopedModifierKeys() {
  g_keys[VK_SHIFT] = m_saved[0];
  g_keys[VK_CONTROL] = m_saved[1];
  g_keys[VK_MENU] = m_saved[2];
}

void TypeText(const std::wstring& text) {
  // The focus is read once, so the whole text goes to the same window even if a handler moves the
  // focus on the way. Only WM_CHAR is posted; there are no key-down or key-up messages.
  const HWND target = GetFocus();
  if (!target) return;
  for (wchar_t c : text) Post(target, WM_CHAR, static_cast<WPARAM>(c), 1);
  PumpMessages();
}

// Returns keys, buttons, capture, tracking and click memory to their starting state. The pointer
// position, the focus and the active window stay as they are.
void ResetInputState() {
  for (SHORT& k : g_keys) k = 0;
  for (bool& taken : g_releaseTakenByMenu) taken = false;
  if (GetCapture()) ReleaseCapture();
  g_tracking = Tracking{};
  g_lastClick = LastClick{};
}

// ---- pictures ----

namespace {

void Compose(cairo_t* cr, Window& w, int x, int y);

// A window with layered attributes is composed with its children on a
// picture of its own, which then shows through its key colour and alpha.
void ComposeLayered(cairo_t* cr, Window& w, int x, int y) {
  const int width = std::max(1, WindowWidth(w)), height = std::max(1, WindowHeight(w));
  cairo_surface_t* picture = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
  cairo_t* own = cairo_create(picture);
  const DWORD flags = w.layeredFlags;
  // Compose sends a window with these flags here, so they are cleared while it draws the window;
  // with them still set the two functions would call each other without end. They are put back
  // right after, because hit testing and later pictures need them.
  w.layeredFlags = 0;  // composed plainly on its own picture
  Compose(own, w, 0, 0);
  w.layeredFlags = flags;
  cairo_destroy(own);
  cairo_surface_flush(picture);
  if (flags & LWA_COLORKEY) {
    const std::uint32_t key = 0xFF000000u | (std::uint32_t{GetRValue(w.layeredKey)} << 16) |
                              (std::uint32_t{GetGValue(w.layeredKey)} << 8) | GetBValue(w.layeredKey);
    unsigned char* data = cairo_image_surface_get_data(picture);
    const int stride = cairo_image_surface_get_stride(picture);
    for (int row = 0; row < height; ++row) {
      auto* px = reinterpret_cast<std::uint32_t*>(data + static_cast<std::ptrdiff_t>(row) * stride);
      for (int col = 0; col < width; ++col)
        if (px[col] == key) px[col] = 0;
    }
    cairo_surface_mark_dirty(picture);
  }
  cairo_save(cr);
  cairo_set_source_surface(cr, picture, x, y);
  cairo_paint_with_alpha(cr, (flags & LWA_ALPHA) ? w.layeredAlpha / 255.0 : 1.0);
  cairo_restore(cr);
  cairo_surface_destroy(picture);
}

// Draws the window at the given place and then its visible children on top, each clipped to its
// parent, because the clip stays in force until the restore at the end. It does not test whether
// the window itself is visible; that is left to the caller.
void Compose(cairo_t* cr, Window& w, int x, int y) {
  if (w.layeredFlags && (w.exStyle & WS_EX_LAYERED)) {
    ComposeLayered(cr, w, x, y);
    return;
  }
  cairo_surface_t* surface = ShownSurface(w);
  cairo_save(cr);
  cairo_rectangle(cr, x, y, WindowWidth(w), WindowHeight(w));
  cairo_clip(cr);
  cairo_set_source_surface(cr, surface, x, y);
  cairo_paint(cr);
  // Bottom sibling first, so the topmost ends up on top; transparent windows last.
  std::vector<Window*> order(w.children.rbegin(), w.children.rend());
  std::stable_partition(order.begin(), order.end(), [](Window* c) { return !(c->exStyle & WS_EX_TRANSPARENT); });
  for (Window* c : order)
    if (c->style & WS_VISIBLE) Compose(cr, *c, x + c->rect.left, y + c->rect.top);
  cairo_restore(cr);
}

cairo_surface_t* ComposeWindow(HWND hwnd) {
  // Pending paint is done first, so the picture shows the present state. The handlers it runs can
  // destroy the window, which is why the lookup comes after it. The caller owns the returned
  // surface and has to destroy it; null means the window is gone.
  PaintTree(hwnd);
  Window* w = Lookup(hwnd);
  if (!w) return nullptr;
  cairo_surface_t* image =
      cairo_image_surface_create(CAIRO_FORMAT_ARGB32, std::max(1, WindowWidth(*w)), std::max(1, WindowHeight(*w)));
  cairo_t* cr = cairo_create(image);
  Compose(cr, *w, 0, 0);
  cairo_destroy(cr);
  cairo_surface_flush(image);
  return image;
}

// Cairo calls this repeatedly with pieces of the encoded image, and closure is the string that
// collects them.
cairo_status_t AppendBytes(void* closure, const unsigned char* data, unsigned int length) {
  static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
  return CAIRO_STATUS_SUCCESS;
}

}  // namespace

bool SaveWindowImage(HWND hwnd, const std::wstring& path, std::wstring& error) {
  if (!IsWindow(hwnd)) {
    error = L"no such window";
    return false;
  }
  const std::string native = vorlane::win::detail::NativePath(path.c_str());
  if (native.empty()) {
    error = L"no file name";
    return false;
  }
  // Encoded in memory, then written as a whole: a failed snapshot leaves the file that was there.
  std::string png;
  cairo_surface_t* image = ComposeWindow(hwnd);
  const cairo_status_t status = image ? cairo_surface_write_to_png_stream(image, AppendBytes, &png) : CAIRO_STATUS_NULL_POINTER;
  if (image) cairo_surface_destroy(image);
  if (status != CAIRO_STATUS_SUCCESS) {
    error = FromUtf8(cairo_status_to_string(status));
    return false;
  }
  // ReplaceFileBytes returns 0 on success and otherwise an error number, which becomes the message
  // for the caller.
  if (const int writeError = ReplaceFileBytes(native, png.data(), png.size())) {
    error = FromUtf8(std::strerror(writeError));
    return false;
  }
  return true;
}

// Returns the composed window as rows without padding, one 32-bit value per pixel with alpha in
// the top byte. For a dead window the picture is returned as it was default constructed.
WindowPicture ComposeWindowPicture(HWND hwnd) {
  WindowPicture picture;
  cairo_surface_t* image = ComposeWindow(hwnd);
  if (!image) return picture;
  picture.width = cairo_image_surface_get_width(image);
  picture.height = cairo_image_surface_get_height(image);
  picture.argb.resize(static_cast<std::size_t>(picture.width) * static_cast<std::size_t>(picture.height));
  const unsigned char* data = cairo_image_surface_get_data(image);
  const int stride = cairo_image_surface_get_stride(image);
  for (int y = 0; y < picture.height; ++y) {
    std::uint32_t* row = picture.argb.data() + static_cast<std::ptrdiff_t>(y) * picture.width;
    // Copied row by row, because cairo's stride may be longer than the visible row while the
    // result has exactly width values per row.
    std::memcpy(row, data + static_cast<std::ptrdiff_t>(y) * stride, static_cast<std::size_t>(picture.width) * 4);
    // Cairo keeps colours premultiplied by alpha; a reader wants the colour as drawn.
    for (int x = 0; x < picture.width; ++x) {
      const std::uint32_t argb = row[x];
      const unsigned a = argb >> 24;
      if (a == 0 || a == 255) continue;
      // Divides by alpha with rounding: a stored 64 at alpha 128 gives (64 * 255 + 64) / 128 =
      // 128. The limit of 255 keeps a channel from spilling into its neighbour. Alpha 0 and 255
      // are skipped above, the first because it would divide by zero and the second because
      // nothing would change.
      auto un = [a](unsigned c) { return std::min(255u, (c * 255 + a / 2) / a); };
      row[x] = (a << 24) | (un((argb >> 16) & 0xFF) << 16) | (un((argb >> 8) & 0xFF) << 8) | un(argb & 0xFF);
    }
  }
  cairo_surface_destroy(image);
  return picture;
}

std::uint32_t WindowPicture::Pixel(POINT p) const {
  // A point outside the picture gives 0, the same value as a fully transparent pixel, so an empty
  // picture can be asked too.
  if (p.x < 0 || p.y < 0 || p.x >= width || p.y >= height) return 0;
  return argb[static_cast<std::size_t>(p.y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(p.x)];
}

// Paints and composes the whole window for a single pixel. For several pixels it is cheaper to
// keep one ComposeWindowPicture result and ask that.
std::uint32_t WindowPixel(HWND hwnd, POINT p) { return ComposeWindowPicture(hwnd).Pixel(p); }

}  // namespace vorlane::win
