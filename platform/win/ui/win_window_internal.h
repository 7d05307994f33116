#pragma once
// The window records behind HWND, shared by the sources of platform_win that
// implement windows, controls, dialogs and drawing; not part of its API.
#include <cairo.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "win_user.h"

namespace vorlane::win::detail {

struct WindowClass {
  std::wstring name;
  UINT style = 0;
  WNDPROC proc = nullptr;
  int wndExtraBytes = 0;
  HINSTANCE instance = nullptr;
  HBRUSH background = nullptr;  // a brush or a COLOR_* index + 1
  HCURSOR cursor = nullptr;
};

// State a built-in control keeps beside its window record.
struct ControlData {
  virtual ~ControlData() = default;
};

struct Window {
  HWND handle = nullptr;
  std::shared_ptr<WindowClass> windowClass;
  WNDPROC proc = nullptr;
  Window* parent = nullptr;  // child windows only
  HWND owner = nullptr;      // popups only
  std::vector<Window*> children;  // topmost first
  DWORD style = 0;
  DWORD exStyle = 0;
  UINT_PTR id = 0;
  RECT rect{};  // screen coordinates for top-level windows, else parent client coordinates
  std::wstring text;
  HINSTANCE instance = nullptr;
  LONG_PTR userData = 0;
  std::vector<LONG_PTR> extra;  // cbWndExtra, in pointer-sized slots
  std::map<std::wstring, HANDLE> props;
  std::unique_ptr<ControlData> control;
  HICON icons[2] = {};  // WM_SETICON: ICON_SMALL, ICON_BIG (not owned)

  // Painting: the window's own picture and what of it must be repainted.
  cairo_surface_t* surface = nullptr;
  cairo_region_t* update = nullptr;  // null when nothing is invalid
  bool eraseNeeded = false;
  bool redrawOff = false;  // WM_SETREDRAW FALSE
  // The picture UpdateLayeredWindow gave a WS_EX_LAYERED window (premultiplied
  // ARGB, constant alpha applied); shown instead of what the window paints.
  cairo_surface_t* layered = nullptr;
  // SetLayeredWindowAttributes: LWA_COLORKEY pixels of the key colour are
  // clear, LWA_ALPHA scales the window; applied to the window with its
  // children when it is composed. 0 when not called.
  DWORD layeredFlags = 0;
  COLORREF layeredKey = 0;
  BYTE layeredAlpha = 255;

  bool destroying = false;
  bool destroyed = false;
  int busy = 0;  // handlers of this window on the stack
};

// The live window behind a handle, or null (destroyed, or never a window).
Window* Lookup(HWND hwnd);
Window* TopLevelWindow(Window* w);
// Width and height of the window's rectangle.
int WindowWidth(const Window& w);
int WindowHeight(const Window& w);
// Screen position of the window's client origin.
POINT ClientOrigin(const Window& w);
// The window's picture, created or re-created at the window's size (cleared
// to transparent) when missing or of another size.
cairo_surface_t* EnsureSurface(Window& w);
// Calls the window procedure with the handler accounting that makes
// destruction inside a handler safe, and reports exceptions.
LRESULT CallProc(Window* w, WNDPROC proc, UINT message, WPARAM wParam, LPARAM lParam);
// Sends WM_CTLCOLOR<kind> to the control's parent and returns the brush to
// paint with (the default one for the kind when the parent gives none).
HBRUSH ControlColor(HWND control, HDC hdc, UINT message);
// WM_COMMAND to the parent with the control's id and a notification code.
void NotifyParent(HWND control, UINT code);
// What the window shows: its layered picture while it is layered and has
// one, else its own painted picture.
cairo_surface_t* ShownSurface(Window& w);
// Paints what is pending in the window and its descendants, parents first.
void PaintTree(HWND hwnd);

// Registers the system window classes (Button, Static, Edit, ...) once.
void EnsureSystemClasses();
void RegisterSystemClass(const wchar_t* name, WNDPROC proc, UINT style, HBRUSH background, int wndExtraBytes = 0);


// Window procedure of the list-view class "SysListView32".
LRESULT CALLBACK ListViewProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
// Window procedures of the trackbar and the up-down control.
LRESULT CALLBACK TrackbarProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT CALLBACK UpDownProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
// Window procedures of the rich edit and the progress bar.
LRESULT CALLBACK RichEditProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT CALLBACK ProgressProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

// ---- the dialog manager ----
// Dialog window procedure (the class "#32770").
LRESULT CALLBACK DialogWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
// Reports the chosen answer of a menu, message box or dialog to the echo sink.
void EchoUi(const std::wstring& line);
// Takes the oldest queued answer; false when none is queued.
bool TakeUiAnswer(std::wstring& answer);
// A popup menu tracked while mouse buttons are held takes their release, as
// the menu's own loop does: the window that was pressed never sees it.
void MenuTakesHeldButtonReleases();

}  // namespace vorlane::win::detail
