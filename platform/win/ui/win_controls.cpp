// The system control classes.
#include "win_controls.h"

#include <algorithm>
#include <cwctype>
#include <map>
#include <mutex>

#include "win_dialog.h"
#include "win_richedit.h"
#include "win_trackbar.h"
#include "win_menu.h"
#include "win_gdi_internal.h"
#include "win_internal.h"
#include "win_window_internal.h"

namespace vorlane::win::detail {
namespace {

// ---- shared by all controls ----

struct CommonData : ControlData {
  // The font WM_SETFONT gave, or null to draw with the device context's own. It is not deleted
  // here, so the sender keeps it alive while the control uses it.
  HFONT font = nullptr;
};

template <class T>
T& DataOf(HWND hwnd) {
  // The window must exist, as the lookup is used unchecked. The data is made on first use and
  // belongs to the Window, so a reference from here dies with it: after a call that can run
  // foreign code, such as SetFocus or NotifyParent, test IsWindow and fetch the data again. One
  // window must be asked for one T alone, because the cast is not checked.
  Window* w = Lookup(hwnd);
  if (!w->control) w->control = std::make_unique<T>();
  return static_cast<T&>(*w->control);
}

DWORD StyleOf(HWND hwnd) { return static_cast<DWORD>(GetWindowLongPtrW(hwnd, GWL_STYLE)); }

std::wstring TextOf(HWND hwnd) {
  Window* w = Lookup(hwnd);
  return w ? w->text : std::wstring();
}

// Font messages common to every control; true when handled.
bool HandleFont(CommonData& data, HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) {
  if (message == WM_SETFONT) {
    data.font = reinterpret_cast<HFONT>(wParam);
    // WM_SETFONT carries the redraw request in lParam; with 0 the new font shows at the next
    // repaint.
    if (lParam) InvalidateRect(hwnd, nullptr, TRUE);
    result = 0;
    return true;
  }
  if (message == WM_GETFONT) {
    result = reinterpret_cast<LRESULT>(data.font);
    return true;
  }
  return false;
}

// Paints through `draw` with the control's font selected.
template <class F>
void Paint(HWND hwnd, HFONT font, F&& draw) {
  PAINTSTRUCT ps;
  HDC hdc = BeginPaint(hwnd, &ps);
  if (!hdc) return;
  if (font) SelectObject(hdc, font);
  RECT client;
  GetClientRect(hwnd, &client);
  // A drawing function may return early, since EndPaint is called here and not by the function
  // itself. It gets the client rectangle by value and may alter its copy.
  draw(hdc, client);
  EndPaint(hwnd, &ps);
}

void FillSolid(HDC hdc, const RECT& r, COLORREF color) {
  const HBRUSH brush = CreateSolidBrush(color);
  FillRect(hdc, &r, brush);
  DeleteObject(brush);
}

void FrameSolid(HDC hdc, const RECT& r, COLORREF color) {
  const HBRUSH brush = CreateSolidBrush(color);
  FrameRect(hdc, &r, brush);
  DeleteObject(brush);
}

int LineHeight(HWND hwnd, HFONT font) {
  HDC hdc = GetDC(hwnd);
  // 13 stands in when there is no device context. With the lower bound of 1 below, the result is
  // never 0, which matters because the list box divides a mouse position by its row height.
  if (!hdc) return 13;
  if (font) SelectObject(hdc, font);
  TEXTMETRICW tm{};
  GetTextMetricsW(hdc, &tm);
  ReleaseDC(hwnd, hdc);
  return std::max<LONG>(1, tm.tmHeight);
}

// Width in pixels of the whole string on one line. The edit, tab and selection code calls it with
// prefixes of a text to turn a character index into an x position.
int MeasureText(HWND hwnd, HFONT font, const std::wstring& text) {
  HDC hdc = GetDC(hwnd);
  if (!hdc) return 0;
  if (font) SelectObject(hdc, font);
  SIZE size{};
  GetTextExtentPoint32W(hdc, text.c_str(), static_cast<int>(text.size()), &size);
  ReleaseDC(hwnd, hdc);
  return size.cx;
}

void SendDrawItem(HWND hwnd, HDC hdc, UINT type, UINT item, UINT state, const RECT& rect, ULONG_PTR data) {
  // The structure lives on the stack, which works because SendMessageW returns only after the
  // parent has handled it. The action is ODA_DRAWENTIRE in every case, so the parent draws the
  // whole item from its state and gets no separate focus or selection step.
  DRAWITEMSTRUCT dis{type, static_cast<UINT>(GetDlgCtrlID(hwnd)), item, ODA_DRAWENTIRE, state, hwnd, hdc, rect, data};
  const HWND parent = GetParent(hwnd);
  if (parent) SendMessageW(parent, WM_DRAWITEM, static_cast<WPARAM>(dis.CtlID), reinterpret_cast<LPARAM>(&dis));
}

// Copies a string into a caller's buffer of unknown size, as the list
// messages do; returns its length.
LRESULT CopyOut(const std::wstring& text, LPARAM buffer) {
  if (!buffer) return LB_ERR;
  auto* out = reinterpret_cast<LPWSTR>(buffer);
  // The terminator is copied as well: for "abc" four characters are written and 3 is returned. The
  // caller sizes the buffer from the text-length message plus one. Combo boxes use this too,
  // LB_ERR and CB_ERR both being -1.
  std::wmemcpy(out, text.c_str(), text.size() + 1);
  return static_cast<LRESULT>(text.size());
}

// With prefix set, a is the beginning looked for and b the full text: "ab" matches "ABc". Without
// it the lengths must agree, so the same pair fails. An empty a is a prefix of every text.
bool EqualNoCase(const std::wstring& a, const std::wstring& b, bool prefix) {
  if (prefix ? b.size() < a.size() : a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::towlower(a[i]) != std::towlower(b[i])) return false;
  return true;
}

// ---- Button ----

struct ButtonData : CommonData {
  UINT check = BST_UNCHECKED;
  // Drawn as pressed. During a mouse press it follows the pointer and turns false while the
  // pointer is outside the button.
  bool pushed = false;
  // A mouse press is in progress and its release has not come yet; it stays true while the pointer
  // wanders outside, unlike pushed.
  bool tracking = false;
  bool focused = false;
  bool hot = false;  // the mouse is over the button (BST_HOT)
};

UINT ButtonType(HWND hwnd) { return StyleOf(hwnd) & BS_TYPEMASK; }

// Types outside this list ignore BM_SETCHECK and report BST_UNCHECKED, so a push button or group
// box cannot pick up a check mark.
bool HasCheckState(UINT type) {
  return type == BS_CHECKBOX || type == BS_AUTOCHECKBOX || type == BS_RADIOBUTTON || type == BS_3STATE ||
         type == BS_AUTO3STATE || type == BS_AUTORADIOBUTTON;
}

// Clears the other automatic radio buttons of the group. A group runs from the nearest sibling
// with WS_GROUP at or before this button up to the next one with WS_GROUP. With siblings A
// (WS_GROUP), B, C and D (WS_GROUP), a click on C walks back to A, clears A and B, and stops at D.
void UncheckGroupRadios(HWND hwnd) {
  const HWND parent = GetParent(hwnd);
  if (!parent) return;
  std::vector<HWND> siblings;
  for (HWND c = GetWindow(parent, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) siblings.push_back(c);
  const auto self = std::find(siblings.begin(), siblings.end(), hwnd);
  if (self == siblings.end()) return;
  auto first = self;
  while (first != siblings.begin() && !(StyleOf(*first) & WS_GROUP)) --first;
  for (auto it = first; it != siblings.end(); ++it) {
    // The first member usually carries WS_GROUP itself, so it is exempt; otherwise the loop would
    // end before it did anything.
    if (it != first && (StyleOf(*it) & WS_GROUP)) break;
    if (*it != hwnd && (StyleOf(*it) & BS_TYPEMASK) == BS_AUTORADIOBUTTON) SendMessageW(*it, BM_SETCHECK, BST_UNCHECKED, 0);
  }
}

// The common end of a click by mouse, space bar or BM_CLICK. The automatic types change their
// check before BN_CLICKED goes out, so the parent's handler reads the new state; the other types
// leave the check to the parent. The notification comes last because the handler may destroy the
// button.
void ButtonClicked(HWND hwnd) {
  auto& d = DataOf<ButtonData>(hwnd);
  switch (ButtonType(hwnd)) {
    case BS_AUTOCHECKBOX:
      d.check = d.check == BST_CHECKED ? BST_UNCHECKED : BST_CHECKED;
      break;
    case BS_AUTO3STATE:
      // Cycles 0, 1, 2 and back to 0: unchecked, checked, indeterminate.
      d.check = (d.check + 1) % 3;
      break;
    case BS_AUTORADIOBUTTON:
      d.check = BST_CHECKED;
      UncheckGroupRadios(hwnd);
      break;
    default:
      break;
  }
  InvalidateRect(hwnd, nullptr, TRUE);
  NotifyParent(hwnd, BN_CLICKED);
}

// Draws from the state in d and the style bits. An owner-drawn button is handed to the parent
// before any background or text is drawn. Of the rest, group boxes have their own branch, buttons
// that look like push buttons share one, and check boxes and radio buttons share another.
void PaintButton(HWND hwnd, ButtonData& d) {
  const UINT type = ButtonType(hwnd);
  const DWORD style = StyleOf(hwnd);
  const bool enabled = IsWindowEnabled(hwnd);
  Paint(hwnd, d.font, [&](HDC hdc, RECT client) {
    if (type == BS_OWNERDRAW) {
      UINT state = 0;
      if (d.pushed) state |= ODS_SELECTED;
      if (d.focused) state |= ODS_FOCUS;
      if (!enabled) state |= ODS_DISABLED;
      SendDrawItem(hwnd, hdc, ODT_BUTTON, 0, state, client, 0);
      return;
    }
    // BS_PUSHLIKE gives a check box or radio button the look of a push button; its checked state
    // is then shown by the pressed look instead of a mark.
    const bool pushLike = type == BS_PUSHBUTTON || type == BS_DEFPUSHBUTTON || (style & BS_PUSHLIKE);
    const HBRUSH brush = ControlColor(hwnd, hdc, pushLike ? WM_CTLCOLORBTN : WM_CTLCOLORSTATIC);
    if (brush) FillRect(hdc, &client, brush);
    SetBkMode(hdc, TRANSPARENT);
    const std::wstring text = TextOf(hwnd);
    // The device context's text colour is read after ControlColor, so a colour set on it during
    // that call is kept for labels. Push-like buttons take the system's button text colour, and a
    // disabled button is grey in either case.
    const COLORREF textColor = enabled ? (pushLike ? GetSysColor(COLOR_BTNTEXT) : GetTextColor(hdc)) : GetSysColor(COLOR_GRAYTEXT);
    if (type == BS_GROUPBOX) {
      const int h = LineHeight(hwnd, d.font);
      // The frame starts half a line down, so its top edge runs through the middle of the caption:
      // with a line height of 16 it begins 8 pixels below the client's top.
      RECT frame{client.left, client.top + h / 2, client.right, client.bottom};
      FrameSolid(hdc, frame, GetSysColor(COLOR_3DSHADOW));
      RECT label{client.left + 8, client.top, client.right - 8, client.top + h};
      // DT_CALCRECT only shrinks the label to the size of the caption. The fill that follows then
      // wipes just that stretch of the frame line, so it has to come after the frame and before
      // the text.
      DrawTextW(hdc, text.c_str(), -1, &label, DT_LEFT | DT_SINGLELINE | DT_CALCRECT);
      FillRect(hdc, &label, brush ? brush : GetSysColorBrush(COLOR_3DFACE));
      SetTextColor(hdc, textColor);
      DrawTextW(hdc, text.c_str(), -1, &label, DT_LEFT | DT_SINGLELINE);
      return;
    }
    if (pushLike) {
      const bool down = d.pushed || ((style & BS_PUSHLIKE) && d.check == BST_CHECKED);
      FillSolid(hdc, client, down ? GetSysColor(COLOR_3DLIGHT) : GetSysColor(COLOR_3DFACE));
      FrameSolid(hdc, client, type == BS_DEFPUSHBUTTON ? GetSysColor(COLOR_HIGHLIGHT) : GetSysColor(COLOR_3DSHADOW));
      RECT r = client;
      if (down) OffsetRect(&r, 1, 1);
      SetTextColor(hdc, textColor);
      DrawTextW(hdc, text.c_str(), -1, &r, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    } else {
      const int box = 13;
      // The 13-pixel box is centred vertically: in a client area 21 pixels high it starts 4 pixels
      // down. The mark inside is inset by 3 on each side and so is 7 pixels square.
      RECT mark{client.left, client.top + (client.bottom - client.top - box) / 2, 0, 0};
      mark.right = mark.left + box;
      mark.bottom = mark.top + box;
      FillSolid(hdc, mark, GetSysColor(COLOR_WINDOW));
      FrameSolid(hdc, mark, GetSysColor(COLOR_3DDKSHADOW));
      if (d.check != BST_UNCHECKED) {
        RECT inner = mark;
        InflateRect(&inner, -3, -3);
        FillSolid(hdc, inner, d.check == BST_INDETERMINATE ? GetSysColor(COLOR_3DSHADOW) : GetSysColor(COLOR_WINDOWTEXT));
      }
      RECT r{mark.right + 4, client.top, client.right, client.bottom};
      SetTextColor(hdc, textColor);
      DrawTextW(hdc, text.c_str(), -1, &r, DT_LEFT | DT_VCENTER | DT_SINGLELINE);
    }
    if (d.focused) {
      RECT f = client;
      InflateRect(&f, -3, -3);
      DrawFocusRect(hdc, &f);
    }
  });
}

LRESULT CALLBACK ButtonProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  auto& d = DataOf<ButtonData>(hwnd);
  LRESULT result = 0;
  if (HandleFont(d, hwnd, message, wParam, lParam, result)) return result;
  const UINT type = ButtonType(hwnd);
  switch (message) {
    case WM_GETDLGCODE:
      // These codes tell the dialog code what kind of button has the focus, for example which one
      // can take over the default button's look. A group box answers as a static.
      if (type == BS_GROUPBOX) return DLGC_STATIC;
      if (type == BS_RADIOBUTTON || type == BS_AUTORADIOBUTTON) return DLGC_BUTTON | DLGC_RADIOBUTTON;
      if (type == BS_DEFPUSHBUTTON) return DLGC_BUTTON | DLGC_DEFPUSHBUTTON;
      if (type == BS_PUSHBUTTON || type == BS_OWNERDRAW) return DLGC_BUTTON | DLGC_UNDEFPUSHBUTTON;
      return DLGC_BUTTON;
    case WM_NCHITTEST:
      // A group box lets the mouse through, so that controls lying inside its frame get their
      // clicks.
      return type == BS_GROUPBOX ? HTTRANSPARENT : HTCLIENT;
    case WM_LBUTTONDBLCLK:
      // These buttons report the double click and do not start a new press. For the others the
      // second press falls through and acts as an ordinary one, so quick clicking on a check box
      // toggles it each time.
      if (type == BS_OWNERDRAW || type == BS_RADIOBUTTON || type == BS_AUTORADIOBUTTON || (StyleOf(hwnd) & BS_NOTIFY)) {
        NotifyParent(hwnd, BN_DOUBLECLICKED);
        return 0;
      }
      [[fallthrough]];
    case WM_LBUTTONDOWN:
      if (type == BS_GROUPBOX) return 0;
      SetFocus(hwnd);
      // SetFocus runs focus handlers, the parent's among them, and one of these may have destroyed
      // the button. That is also why the data is fetched again below instead of going through d.
      if (!IsWindow(hwnd)) return 0;
      SetCapture(hwnd);
      DataOf<ButtonData>(hwnd).pushed = true;
      DataOf<ButtonData>(hwnd).tracking = true;
      InvalidateRect(hwnd, nullptr, TRUE);
      return 0;
    case WM_MOUSEMOVE:
      if (!d.hot) {
        d.hot = true;
        // Asks for one WM_MOUSELEAVE, which clears hot. The request is spent once delivered, so it
        // is made again each time the pointer enters, and not on every move.
        TRACKMOUSEEVENT leave{sizeof(TRACKMOUSEEVENT), TME_LEAVE, hwnd, 0};
        TrackMouseEvent(&leave);
        InvalidateRect(hwnd, nullptr, TRUE);
      }
      if (d.tracking) {
        RECT client;
        GetClientRect(hwnd, &client);
        const bool inside = PtInRect(&client, POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
        // While the button is held, the pressed look follows the pointer: leaving the button
        // releases it and coming back presses it again. The repaint is asked for only when that
        // changes.
        if (inside != d.pushed) {
          d.pushed = inside;
          InvalidateRect(hwnd, nullptr, TRUE);
        }
      }
      return 0;
    case WM_LBUTTONUP: {
      if (!d.tracking) return 0;
      // The click is decided before the flags are cleared: releasing outside the button leaves
      // pushed false and nothing is sent. The flags are cleared ahead of ReleaseCapture so that
      // WM_CAPTURECHANGED finds no press left to cancel. ButtonClicked comes last, as it can end
      // the window.
      const bool click = d.pushed;
      d.tracking = false;
      d.pushed = false;
      InvalidateRect(hwnd, nullptr, TRUE);
      if (GetCapture() == hwnd) ReleaseCapture();
      if (click && IsWindow(hwnd)) ButtonClicked(hwnd);
      return 0;
    }
    case WM_MOUSELEAVE:
      if (d.hot) {
        d.hot = false;
        InvalidateRect(hwnd, nullptr, TRUE);
      }
      return 0;
    case WM_CAPTURECHANGED:
      // Losing the capture to another window cancels the press without a click.
      if (d.tracking || d.pushed) {
        d.tracking = false;
        d.pushed = false;
        InvalidateRect(hwnd, nullptr, TRUE);
      }
      return 0;
    case WM_KEYDOWN:
      if (wParam == VK_SPACE) {
        d.pushed = true;
        InvalidateRect(hwnd, nullptr, TRUE);
      }
      return 0;
    case WM_KEYUP:
      // The click comes on release of the space bar, and only if the press is still pending; a
      // loss of focus in between has dropped it.
      if (wParam == VK_SPACE && d.pushed) {
        d.pushed = false;
        ButtonClicked(hwnd);
      }
      return 0;
    case WM_SETFOCUS:
      d.focused = true;
      InvalidateRect(hwnd, nullptr, TRUE);
      if (StyleOf(hwnd) & BS_NOTIFY) NotifyParent(hwnd, BN_SETFOCUS);
      return 0;
    case WM_KILLFOCUS:
      d.focused = false;
      // Drops a press made with the space bar, whose key-up would now go to another window, but
      // keeps a mouse press that still holds the capture.
      d.pushed = d.tracking && d.pushed;
      InvalidateRect(hwnd, nullptr, TRUE);
      if (StyleOf(hwnd) & BS_NOTIFY) NotifyParent(hwnd, BN_KILLFOCUS);
      return 0;
    case BM_GETCHECK:
      return HasCheckState(type) ? d.check : BST_UNCHECKED;
    case BM_SETCHECK:
      if (HasCheckState(type)) {
        // Keeps the two bits of the check state, so no pushed, focus or hot bit can slip into it.
        d.check = static_cast<UINT>(wParam) & 3;
        InvalidateRect(hwnd, nullptr, TRUE);
      }
      return 0;
    case BM_GETSTATE:
      return (HasCheckState(type) ? d.check : 0) | (d.pushed ? BST_PUSHED : 0) | (d.focused ? BST_FOCUS : 0) |
             (d.hot ? BST_HOT : 0);
    case BM_SETSTATE:
      d.pushed = wParam != 0;
      InvalidateRect(hwnd, nullptr, TRUE);
      return 0;
    case BM_SETSTYLE:
      // Replaces the low 16 bits, which hold the button's own styles, and keeps the high 16 with
      // WS_CHILD, WS_VISIBLE and the like.
      SetWindowLongPtrW(hwnd, GWL_STYLE, static_cast<LONG_PTR>((StyleOf(hwnd) & ~0xFFFFu) | (wParam & 0xFFFF)));
      if (lParam) InvalidateRect(hwnd, nullptr, TRUE);
      return 0;
    case BM_CLICK:
      // A click sent by code does nothing on a disabled button. On an enabled one it goes through
      // ButtonClicked, so the check changes and the parent is notified as for a real click.
      if (IsWindowEnabled(hwnd)) ButtonClicked(hwnd);
      return 0;
    case WM_SETTEXT:
    case WM_ENABLE:
    case WM_STYLECHANGED: {
      // The default processing runs first so that the repaint shows the new text or state.
      const LRESULT r = DefWindowProcW(hwnd, message, wParam, lParam);
      InvalidateRect(hwnd, nullptr, TRUE);
      return message == WM_SETTEXT ? r : 0;
    }
    case WM_ERASEBKGND:
      return 1;
    case WM_PAINT:
      PaintButton(hwnd, d);
      return 0;
    default:
      return DefWindowProcW(hwnd, message, wParam, lParam);
  }
}

// ---- Static ----

LRESULT CALLBACK StaticProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  auto& d = DataOf<CommonData>(hwnd);
  LRESULT result = 0;
  if (HandleFont(d, hwnd, message, wParam, lParam, result)) return result;
  const DWORD style = StyleOf(hwnd);
  switch (message) {
    case WM_NCHITTEST:
      // Without SS_NOTIFY the control is transparent to the mouse, so a click on a label reaches
      // the window beneath it.
      return (style & SS_NOTIFY) ? HTCLIENT : HTTRANSPARENT;
    case WM_GETDLGCODE:
      return DLGC_STATIC;
    case WM_LBUTTONDOWN:
      if (style & SS_NOTIFY) NotifyParent(hwnd, STN_CLICKED);
      return 0;
    case WM_LBUTTONDBLCLK:
      if (style & SS_NOTIFY) NotifyParent(hwnd, STN_DBLCLK);
      return 0;
    case WM_ENABLE:
      // The notification codes go out only with SS_NOTIFY, but the repaint is needed in both cases
      // because a disabled text is drawn grey.
      if (style & SS_NOTIFY) NotifyParent(hwnd, wParam ? STN_ENABLE : STN_DISABLE);
      InvalidateRect(hwnd, nullptr, TRUE);
      return 0;
    case WM_SETTEXT: {
      const LRESULT r = DefWindowProcW(hwnd, message, wParam, lParam);
      InvalidateRect(hwnd, nullptr, TRUE);
      return r;
    }
    case WM_ERASEBKGND:
      return 1;
    case WM_PAINT: {
      const bool enabled = IsWindowEnabled(hwnd);
      Paint(hwnd, d.font, [&](HDC hdc, RECT client) {
        const UINT type = style & SS_TYPEMASK;
        if (type == SS_OWNERDRAW) {
          SendDrawItem(hwnd, hdc, ODT_STATIC, 0, enabled ? 0 : ODS_DISABLED, client, 0);
          return;
        }
        const HBRUSH brush = ControlColor(hwnd, hdc, WM_CTLCOLORSTATIC);
        if (type == SS_BLACKRECT || type == SS_WHITERECT) {
          FillSolid(hdc, client, type == SS_BLACKRECT ? RGB(0, 0, 0) : RGB(255, 255, 255));
          return;
        }
        if (type == SS_ETCHEDFRAME) {
          // Only the etched edge: a shadow line with a highlight inside it;
          // what lies within shows through.
          const RECT& r = client;
          const COLORREF shadow = GetSysColor(COLOR_3DSHADOW), light = GetSysColor(COLOR_3DHIGHLIGHT);
          // Two one-pixel frames shifted by one pixel make the etched look. In a 10 by 10 client
          // the shadow frame covers columns and rows 0 to 8 and the highlight frame 1 to 9. The
          // upper and left highlight lines stop one pixel short, so they do not overwrite the
          // shadow's right and bottom lines.
          FillSolid(hdc, RECT{r.left, r.top, r.right - 1, r.top + 1}, shadow);
          FillSolid(hdc, RECT{r.left, r.top, r.left + 1, r.bottom - 1}, shadow);
          FillSolid(hdc, RECT{r.left, r.bottom - 2, r.right - 1, r.bottom - 1}, shadow);
          FillSolid(hdc, RECT{r.right - 2, r.top, r.right - 1, r.bottom - 1}, shadow);
          FillSolid(hdc, RECT{r.left + 1, r.top + 1, r.right - 2, r.top + 2}, light);
          FillSolid(hdc, RECT{r.left + 1, r.top + 1, r.left + 2, r.bottom - 2}, light);
          FillSolid(hdc, RECT{r.left, r.bottom - 1, r.right, r.bottom}, light);
          FillSolid(hdc, RECT{r.right - 1, r.top, r.right, r.bottom}, light);
          return;
        }
        if (brush) FillRect(hdc, &client, brush);
        if (type == SS_ETCHEDHORZ || type == SS_ETCHEDVERT) {
          RECT line = client;
          // The etched lines are one pixel thick and lie at the top or left edge, however large
          // the control is.
          if (type == SS_ETCHEDHORZ) line.bottom = line.top + 1;
          else line.right = line.left + 1;
          FillSolid(hdc, line, GetSysColor(COLOR_3DSHADOW));
          return;
        }
        UINT format = DT_LEFT | DT_WORDBREAK;
        if (type == SS_CENTER) format = DT_CENTER | DT_WORDBREAK;
        if (type == SS_RIGHT) format = DT_RIGHT | DT_WORDBREAK;
        if (type == SS_LEFTNOWORDWRAP || type == SS_SIMPLE) format = DT_LEFT | DT_SINGLELINE;
        // DT_VCENTER works only together with DT_SINGLELINE, so vertical centring takes word
        // breaking away from the left, centred and right-aligned types.
        if (style & SS_CENTERIMAGE) format = (format & ~DT_WORDBREAK) | DT_SINGLELINE | DT_VCENTER;
        if (style & SS_NOPREFIX) format |= DT_NOPREFIX;
        if (style & SS_ENDELLIPSIS) format |= DT_END_ELLIPSIS;
        SetBkMode(hdc, TRANSPARENT);
        if (!enabled) SetTextColor(hdc, GetSysColor(COLOR_GRAYTEXT));
        const std::wstring text = TextOf(hwnd);
        DrawTextW(hdc, text.c_str(), -1, &client, format);
      });
      return 0;
    }
    default:
      return DefWindowProcW(hwnd, message, wParam, lParam);
  }
}

// ---- Edit ----

struct EditData : CommonData {
  // The fixed end of the selection. It may lie after selEnd, which is the moving end and the
  // caret, so code that needs a range takes the smaller and the larger of the two. Equal values
  // mean a caret without a selection.
  int selStart = 0;
  int selEnd = 0;
  // The most characters that typing and EM_REPLACESEL may bring the text to. WM_SETTEXT does not
  // look at it.
  int limit = 30000;
  bool modified = false;
  bool focused = false;
  wchar_t passwordChar = L'*';  // shown in place of each character while masked
};

// To be called after the text has been altered. EN_UPDATE goes before EN_CHANGE, and the window is
// tested in between because the first handler may destroy it.
void EditChanged(HWND hwnd) {
  DataOf<EditData>(hwnd).modified = true;
  InvalidateRect(hwnd, nullptr, TRUE);
  NotifyParent(hwnd, EN_UPDATE);
  if (IsWindow(hwnd)) NotifyParent(hwnd, EN_CHANGE);
}

// Replaces the selection with the text, cut to the room the limit leaves, and puts the caret after
// it. With "abcdef", selection 2 to 4, limit 6 and "XYZ" inserted, room is 6 - (6 - 2) = 2, so the
// text becomes "abXYef" and the caret 4. An empty insert deletes the selection. Callers test
// IsWindow afterwards and then call EditChanged.
void EditReplace(HWND hwnd, const std::wstring& insert) {
  Window* w = Lookup(hwnd);
  auto& d = DataOf<EditData>(hwnd);
  const int length = static_cast<int>(w->text.size());
  const int a = std::clamp(std::min(d.selStart, d.selEnd), 0, length);
  const int b = std::clamp(std::max(d.selStart, d.selEnd), 0, length);
  std::wstring piece = insert;
  const int room = d.limit - (length - (b - a));
  if (static_cast<int>(piece.size()) > room) {
    // Room is negative when the text already exceeds the limit, for instance after the limit was
    // lowered; then nothing is inserted.
    piece.resize(static_cast<size_t>(std::max(0, room)));
    NotifyParent(hwnd, EN_MAXTEXT);
    if (!IsWindow(hwnd)) return;
  }
  w->text.replace(static_cast<size_t>(a), static_cast<size_t>(b - a), piece);
  d.selStart = d.selEnd = a + static_cast<int>(piece.size());
}

// Turns a client x into a caret position: the first character boundary at or right of x, or the
// end of the text. The 2 is the left inset used in painting. With characters 6 pixels wide and x =
// 9, the boundaries lie at 2, 8 and 14, so the result is 2.
int EditIndexAt(HWND hwnd, HFONT font, int x) {
  const std::wstring text = TextOf(hwnd);
  int best = static_cast<int>(text.size());
  for (size_t i = 0; i <= text.size(); ++i) {
    const int w = MeasureText(hwnd, font, text.substr(0, i));
    if (w + 2 >= x) {
      best = static_cast<int>(i);
      break;
    }
  }
  return best;
}

LRESULT CALLBACK EditProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  auto& d = DataOf<EditData>(hwnd);
  LRESULT result = 0;
  if (HandleFont(d, hwnd, message, wParam, lParam, result)) return result;
  const DWORD style = StyleOf(hwnd);
  const int length = static_cast<int>(TextOf(hwnd).size());
  switch (message) {
    case WM_GETDLGCODE:
      // Asks the dialog code to leave characters and arrow keys to the edit. A multi-line edit, or
      // one with ES_WANTRETURN, claims all keys, so that Enter is not taken for the default
      // button.
      return DLGC_WANTCHARS | DLGC_HASSETSEL | DLGC_WANTARROWS |
             ((style & (ES_MULTILINE | ES_WANTRETURN)) ? DLGC_WANTALLKEYS : 0);
    case WM_SETTEXT: {
      DefWindowProcW(hwnd, message, wParam, lParam);
      // A text set by code counts as unmodified, so EditChanged, which sets the flag, is not used;
      // the two notifications are sent here in the same order.
      d.selStart = d.selEnd = 0;
      d.modified = false;
      InvalidateRect(hwnd, nullptr, TRUE);
      NotifyParent(hwnd, EN_UPDATE);
      if (IsWindow(hwnd)) NotifyParent(hwnd, EN_CHANGE);
      return TRUE;
    }
    case WM_CHAR: {
      if (style & ES_READONLY) return 0;
      const wchar_t c = static_cast<wchar_t>(wParam);
      if (c == L'\b') {
        if (d.selStart == d.selEnd) {
          if (d.selStart == 0) return 0;
          // With no selection, Backspace first selects the character before the caret and then
          // deletes it like any selection: in "abcd" with the caret at 3, it selects 2 to 3 and
          // leaves "abd" with the caret at 2.
          d.selStart = std::max(0, d.selStart - 1);
        }
        EditReplace(hwnd, L"");
        if (IsWindow(hwnd)) EditChanged(hwnd);
        return 0;
      }
      if (c == 1) {  // Ctrl+A
        d.selStart = 0;
        d.selEnd = length;
        InvalidateRect(hwnd, nullptr, TRUE);
        return 0;
      }
      // Control characters are dropped, apart from a carriage return in a multi-line edit. The
      // digit and letter-case styles below act on typed characters alone; EM_REPLACESEL and
      // WM_SETTEXT bring in their text as it is.
      if (c < 0x20 && !(c == L'\r' && (style & ES_MULTILINE))) return 0;
      if ((style & ES_NUMBER) && !(c >= L'0' && c <= L'9')) return 0;
      std::wstring insert(1, (style & ES_UPPERCASE) ? static_cast<wchar_t>(std::towupper(c))
                                 : (style & ES_LOWERCASE) ? static_cast<wchar_t>(std::towlower(c)) : c);
      EditReplace(hwnd, insert);
      if (IsWindow(hwnd)) EditChanged(hwnd);
      return 0;
    }
    case WM_KEYDOWN: {
      const bool shift = (GetKeyState(VK_SHIFT) & 0x8000) != 0;
      // The keys move selEnd. With Shift held selStart stays, so from a caret at 2 Shift+Right
      // twice selects 2 to 4; without Shift selStart follows and the selection collapses.
      int caret = d.selEnd;
      switch (wParam) {
        case VK_LEFT:
          caret = std::max(0, caret - 1);
          break;
        case VK_RIGHT:
          caret = std::min(length, caret + 1);
          break;
        case VK_HOME:
          caret = 0;
          break;
        case VK_END:
          caret = length;
          break;
        case VK_DELETE:
          if (style & ES_READONLY) return 0;
          if (d.selStart == d.selEnd) d.selEnd = std::min(length, d.selEnd + 1);
          EditReplace(hwnd, L"");
          if (IsWindow(hwnd)) EditChanged(hwnd);
          return 0;
        default:
          return 0;
      }
      d.selEnd = caret;
      if (!shift) d.selStart = caret;
      InvalidateRect(hwnd, nullptr, TRUE);
      return 0;
    }
    case WM_CONTEXTMENU: {
      // The standard edit menu. There is no clipboard in this stand-in, so
      // only the items that need none act.
      enum : UINT { kDelete = 1, kSelectAll = 2 };
      HMENU menu = CreatePopupMenu();
      AppendMenuW(menu, MF_STRING | MF_GRAYED, 0, L"Cut");
      AppendMenuW(menu, MF_STRING | MF_GRAYED, 0, L"Copy");
      AppendMenuW(menu, MF_STRING | MF_GRAYED, 0, L"Paste");
      AppendMenuW(menu, MF_STRING | ((style & ES_READONLY) ? MF_GRAYED : 0), kDelete, L"Delete");
      AppendMenuW(menu, MF_STRING, kSelectAll, L"Select All");
      // TPM_RETURNCMD makes the call return the chosen item's id, or 0 when the menu is dismissed;
      // 0 matches neither branch below.
      const UINT chosen = static_cast<UINT>(TrackPopupMenu(menu, TPM_RETURNCMD, GET_X_LPARAM(lParam),
                                                           GET_Y_LPARAM(lParam), 0, hwnd, nullptr));
      // The menu is destroyed before the window is tested, so it is released even if the edit went
      // away while the menu was open.
      DestroyMenu(menu);
      if (!IsWindow(hwnd)) return 0;
      if (chosen == kSelectAll) {
        DataOf<EditData>(hwnd).selStart = 0;
        DataOf<EditData>(hwnd).selEnd = length;
        InvalidateRect(hwnd, nullptr, TRUE);
      } else if (chosen == kDelete && DataOf<EditData>(hwnd).selStart != DataOf<EditData>(hwnd).selEnd) {
        EditReplace(hwnd, L"");
        if (IsWindow(hwnd)) EditChanged(hwnd);
      }
      return 0;
    }
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
      SetFocus(hwnd);
      if (!IsWindow(hwnd)) return 0;
      // A double click selects the whole text. A single click places the caret and drops the
      // selection.
      if (message == WM_LBUTTONDBLCLK) {
        DataOf<EditData>(hwnd).selStart = 0;
        DataOf<EditData>(hwnd).selEnd = length;
      } else {
        const int at = EditIndexAt(hwnd, d.font, GET_X_LPARAM(lParam));
        DataOf<EditData>(hwnd).selStart = DataOf<EditData>(hwnd).selEnd = at;
      }
      InvalidateRect(hwnd, nullptr, TRUE);
      return 0;
    case WM_SETFOCUS:
      d.focused = true;
      InvalidateRect(hwnd, nullptr, TRUE);
      NotifyParent(hwnd, EN_SETFOCUS);
      return 0;
    case WM_KILLFOCUS:
      d.focused = false;
      InvalidateRect(hwnd, nullptr, TRUE);
      NotifyParent(hwnd, EN_KILLFOCUS);
      return 0;
    case EM_GETSEL: {
      // Reports the range in ascending order whichever way it was selected. The packed result has
      // 16 bits for each end; longer texts need the two DWORD pointers, either of which may be
      // null.
      const int a = std::min(d.selStart, d.selEnd), b = std::max(d.selStart, d.selEnd);
      if (wParam) *reinterpret_cast<DWORD*>(wParam) = static_cast<DWORD>(a);
      if (lParam) *reinterpret_cast<DWORD*>(lParam) = static_cast<DWORD>(b);
      return MAKELONG(a, b);
    }
    case EM_SETSEL: {
      int a = static_cast<int>(static_cast<LONG>(wParam)), b = static_cast<int>(static_cast<LONG>(lParam));
      // A start of -1 drops the selection and leaves the caret where it was. An end of -1 means
      // the end of the text, so 0 and -1 select everything. Other values are clamped to the text.
      if (a == -1) {
        d.selStart = d.selEnd = std::clamp(d.selEnd, 0, length);
      } else {
        if (b == -1 || b > length) b = length;
        d.selStart = std::clamp(a, 0, length);
        d.selEnd = std::clamp(b, 0, length);
      }
      InvalidateRect(hwnd, nullptr, TRUE);
      return 0;
    }
    case EM_REPLACESEL:
      // A null text deletes the selection. ES_READONLY is not looked at, so code can still change
      // an edit that is closed to typing.
      EditReplace(hwnd, lParam ? reinterpret_cast<LPCWSTR>(lParam) : L"");
      if (IsWindow(hwnd)) EditChanged(hwnd);
      return 0;
    case EM_LIMITTEXT:
      // 0 asks for the largest limit, and larger values are capped to it so that the conversion to
      // int does not overflow. A text already longer is not cut.
      d.limit = wParam == 0 ? 0x7FFFFFFE : static_cast<int>(std::min<WPARAM>(wParam, 0x7FFFFFFE));
      return 0;
    case EM_GETLIMITTEXT:
      return d.limit;
    case EM_SETPASSWORDCHAR:
      // A character masks the text (ES_PASSWORD), 0 shows it again.
      if (wParam) d.passwordChar = static_cast<wchar_t>(wParam);
      SetWindowLongPtrW(hwnd, GWL_STYLE, static_cast<LONG_PTR>(wParam ? (style | ES_PASSWORD) : (style & ~ES_PASSWORD)));
      InvalidateRect(hwnd, nullptr, TRUE);
      return 0;
    case EM_GETPASSWORDCHAR:
      return (style & ES_PASSWORD) ? d.passwordChar : 0;
    case EM_SETREADONLY:
      SetWindowLongPtrW(hwnd, GWL_STYLE, static_cast<LONG_PTR>(wParam ? (style | ES_READONLY) : (style & ~ES_READONLY)));
      InvalidateRect(hwnd, nullptr, TRUE);
      return TRUE;
    case EM_GETMODIFY:
      return d.modified ? TRUE : FALSE;
    case EM_SETMODIFY:
      d.modified = wParam != 0;
      return 0;
    case WM_ENABLE:
      InvalidateRect(hwnd, nullptr, TRUE);
      return 0;
    case WM_ERASEBKGND:
      return 1;
    case WM_PAINT: {
      const bool enabled = IsWindowEnabled(hwnd);
      Paint(hwnd, d.font, [&](HDC hdc, RECT client) {
        // A disabled or read-only edit asks for its colours as a static does, so the parent can
        // tell it from one open to input.
        const bool plain = !enabled || (style & ES_READONLY);
        const HBRUSH brush = ControlColor(hwnd, hdc, plain ? WM_CTLCOLORSTATIC : WM_CTLCOLOREDIT);
        if (brush) FillRect(hdc, &client, brush);
        std::wstring text = TextOf(hwnd);
        // The mask has the same length as the text, so the selection indexes stay right, and the
        // measuring below uses the characters that are drawn.
        if (style & ES_PASSWORD) text.assign(text.size(), d.passwordChar);
        RECT r = client;
        InflateRect(&r, -2, 0);
        UINT format = DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX;
        if (style & ES_CENTER) format |= DT_CENTER;
        if (style & ES_RIGHT) format |= DT_RIGHT;
        SetBkMode(hdc, TRANSPARENT);
        if (!enabled) SetTextColor(hdc, GetSysColor(COLOR_GRAYTEXT));
        const int a = std::clamp(std::min(d.selStart, d.selEnd), 0, static_cast<int>(text.size()));
        const int b = std::clamp(std::max(d.selStart, d.selEnd), 0, static_cast<int>(text.size()));
        // The highlight is drawn before the text so the letters stay on top. Both it and the caret
        // are measured from the left edge, which holds only for left-aligned text, so the other
        // alignments show neither.
        if (d.focused && a != b && !(format & (DT_CENTER | DT_RIGHT))) {
          const int x0 = r.left + MeasureText(hwnd, d.font, text.substr(0, static_cast<size_t>(a)));
          const int x1 = r.left + MeasureText(hwnd, d.font, text.substr(0, static_cast<size_t>(b)));
          FillSolid(hdc, RECT{x0, client.top + 2, x1, client.bottom - 2}, GetSysColor(COLOR_HIGHLIGHT));
        }
        DrawTextW(hdc, text.c_str(), -1, &r, format);
        // The caret is a line one pixel wide, drawn in the text colour, and appears only with the
        // focus and no selection.
        if (d.focused && a == b && !(format & (DT_CENTER | DT_RIGHT))) {
          const int x = r.left + MeasureText(hwnd, d.font, text.substr(0, static_cast<size_t>(a)));
          FillSolid(hdc, RECT{x, client.top + 2, x + 1, client.bottom - 2}, GetTextColor(hdc));
        }
      });
      return 0;
    }
    default:
      return DefWindowProcW(hwnd, message, wParam, lParam);
  }
}

// ---- items shared by list and combo boxes ----

struct Item {
  std::wstring text;
  // The caller's own value for the item, stored and returned unread.
  ULONG_PTR data = 0;
  // Used by list boxes. A combo box tracks its choice through its current index alone.
  bool selected = false;
};

// Inserts an item and returns its index. In a sorted list the index passed in is ignored, and the
// text goes after equal ones, case disregarded: "apple" into "Apple", "pear" lands at 1. The
// search relies on the items already being in that order. Otherwise an index out of range, such as
// the -1 of the add messages, appends.
int InsertItem(std::vector<Item>& items, int index, const std::wstring& text, bool sorted) {
  if (sorted) {
    auto it = std::upper_bound(items.begin(), items.end(), text, [](const std::wstring& t, const Item& item) {
      return std::lexicographical_compare(t.begin(), t.end(), item.text.begin(), item.text.end(),
                                          [](wchar_t a, wchar_t b) { return std::towlower(a) < std::towlower(b); });
    });
    index = static_cast<int>(it - items.begin());
  } else if (index < 0 || index > static_cast<int>(items.size())) {
    index = static_cast<int>(items.size());
  }
  items.insert(items.begin() + index, Item{text, 0, false});
  return index;
}

int FindItem(const std::vector<Item>& items, int start, const std::wstring& text, bool prefix) {
  const int count = static_cast<int>(items.size());
  for (int n = 0; n < count; ++n) {
    // The search starts after start, wraps around and ends with start itself: of three items with
    // start 1 it visits 2, 0 and 1. A negative start begins at 0. An empty list skips the loop, so
    // there is no remainder by zero.
    const int i = ((start < 0 ? -1 : start) + 1 + n) % count;
    if (EqualNoCase(text, items[static_cast<size_t>(i)].text, prefix)) return i;
  }
  return -1;
}

// ---- ListBox ----

struct ListData : CommonData {
  std::vector<Item> items;
  // The item with the focus, or -1 for none. LB_SETSEL changes the items' selected flags without
  // moving it.
  int current = -1;
  int top = 0;
  // Row height in pixels; 0 means not known yet, and ListItemHeight then takes it from the font.
  int itemHeight = 0;
  bool focused = false;
};

int ListItemHeight(HWND hwnd, ListData& d) {
  if (d.itemHeight <= 0) d.itemHeight = LineHeight(hwnd, d.font);
  return d.itemHeight;
}

// Makes one item the selection and clears the rest; -1 clears them all. A repeated index does
// nothing. Messages from code pass notify as false, while mouse and keyboard pass true, and
// LBN_SELCHANGE then goes out if the style has LBS_NOTIFY. The handler may destroy the window, so
// the caller tests it before going on.
void ListSelect(HWND hwnd, ListData& d, int index, bool notify) {
  if (index == d.current) return;
  d.current = index;
  for (size_t i = 0; i < d.items.size(); ++i) d.items[i].selected = static_cast<int>(i) == index;
  InvalidateRect(hwnd, nullptr, TRUE);
  if (notify && (StyleOf(hwnd) & LBS_NOTIFY)) NotifyParent(hwnd, LBN_SELCHANGE);
}

LRESULT CALLBACK ListBoxProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  auto& d = DataOf<ListData>(hwnd);
  LRESULT result = 0;
  if (HandleFont(d, hwnd, message, wParam, lParam, result)) {
    // A new font makes the row height be worked out again, except in an owner-drawn list, whose
    // height the parent gave.
    if (message == WM_SETFONT && !(StyleOf(hwnd) & (LBS_OWNERDRAWFIXED | LBS_OWNERDRAWVARIABLE))) d.itemHeight = 0;
    return result;
  }
  const DWORD style = StyleOf(hwnd);
  const int count = static_cast<int>(d.items.size());
  // The cast turns a WPARAM of -1 into the int -1, which fails the test. The count is the one at
  // entry, so it no longer fits once an item has been inserted or erased.
  auto valid = [count](WPARAM i) { return static_cast<int>(i) >= 0 && static_cast<int>(i) < count; };
  switch (message) {
    case WM_CREATE:
      if (style & (LBS_OWNERDRAWFIXED | LBS_OWNERDRAWVARIABLE)) {
        // The parent is asked once, for item 0, and its answer serves for the rows of both
        // owner-draw styles. If it leaves the height at 0, the font decides as in an ordinary
        // list.
        MEASUREITEMSTRUCT mis{ODT_LISTBOX, static_cast<UINT>(GetDlgCtrlID(hwnd)), 0, 0, 0, 0};
        if (const HWND parent = GetParent(hwnd))
          SendMessageW(parent, WM_MEASUREITEM, static_cast<WPARAM>(mis.CtlID), reinterpret_cast<LPARAM>(&mis));
        if (IsWindow(hwnd) && mis.itemHeight > 0) DataOf<ListData>(hwnd).itemHeight = static_cast<int>(mis.itemHeight);
      }
      return 0;
    case WM_GETDLGCODE:
      return DLGC_WANTARROWS | DLGC_WANTCHARS;
    case LB_ADDSTRING:
    case LB_INSERTSTRING: {
      const std::wstring text = lParam ? reinterpret_cast<LPCWSTR>(lParam) : L"";
      const int at = InsertItem(d.items, message == LB_ADDSTRING ? -1 : static_cast<int>(wParam), text,
                                message == LB_ADDSTRING && (style & LBS_SORT));
      // Keeps the current index on the same item when one is inserted at or before it. With no
      // current item nothing changes, since -1 is less than any position.
      if (d.current >= at) ++d.current;
      InvalidateRect(hwnd, nullptr, TRUE);
      return at;
    }
    case LB_DELETESTRING:
      if (!valid(wParam)) return LB_ERR;
      d.items.erase(d.items.begin() + static_cast<std::ptrdiff_t>(wParam));
      // Removing the current item leaves none current; removing an earlier one moves the index
      // down, so with 3 current, deleting item 1 makes it 2.
      if (d.current == static_cast<int>(wParam)) d.current = -1;
      else if (d.current > static_cast<int>(wParam)) --d.current;
      InvalidateRect(hwnd, nullptr, TRUE);
      return static_cast<LRESULT>(d.items.size());
    case LB_RESETCONTENT:
      d.items.clear();
      d.current = -1;
      d.top = 0;
      InvalidateRect(hwnd, nullptr, TRUE);
      return 0;
    case LB_GETCOUNT:
      return count;
    case LB_GETCURSEL:
      return d.current;
    case LB_SETCURSEL:
      // -1 is the regular way to clear the selection. Any other invalid index clears it too and
      // reports the error.
      if (wParam != static_cast<WPARAM>(-1) && !valid(wParam)) {
        ListSelect(hwnd, d, -1, false);
        return LB_ERR;
      }
      ListSelect(hwnd, d, static_cast<int>(wParam), false);
      return d.current;
    case LB_SETSEL: {
      const int index = static_cast<int>(static_cast<LONG>(lParam));
      // -1 addresses all items at once. No notification is sent, and the current item stays.
      if (index == -1) {
        for (Item& item : d.items) item.selected = wParam != 0;
      } else if (valid(static_cast<WPARAM>(index))) {
        d.items[static_cast<size_t>(index)].selected = wParam != 0;
      } else {
        return LB_ERR;
      }
      InvalidateRect(hwnd, nullptr, TRUE);
      return 0;
    }
    case LB_GETSEL:
      return valid(wParam) ? (d.items[wParam].selected ? 1 : 0) : LB_ERR;
    case LB_GETSELCOUNT:
      return std::count_if(d.items.begin(), d.items.end(), [](const Item& i) { return i.selected; });
    case LB_GETTEXT:
      return valid(wParam) ? CopyOut(d.items[wParam].text, lParam) : LB_ERR;
    case LB_GETTEXTLEN:
      return valid(wParam) ? static_cast<LRESULT>(d.items[wParam].text.size()) : LB_ERR;
    case LB_GETITEMDATA:
      return valid(wParam) ? static_cast<LRESULT>(d.items[wParam].data) : LB_ERR;
    case LB_SETITEMDATA:
      if (!valid(wParam)) return LB_ERR;
      d.items[wParam].data = static_cast<ULONG_PTR>(lParam);
      return 0;
    case LB_FINDSTRING:
    case LB_FINDSTRINGEXACT:
    case LB_SELECTSTRING: {
      if (!lParam || count == 0) return LB_ERR;
      // wParam is the item before the first one searched, -1 to begin at the top.
      // LB_FINDSTRINGEXACT compares the whole text, the other two a beginning. LB_SELECTSTRING
      // also selects what it found, without a notification.
      const int found = FindItem(d.items, static_cast<int>(static_cast<LONG>(wParam)), reinterpret_cast<LPCWSTR>(lParam),
                                 message != LB_FINDSTRINGEXACT);
      if (found >= 0 && message == LB_SELECTSTRING) ListSelect(hwnd, d, found, false);
      return found;
    }
    case LB_GETTOPINDEX:
      return d.top;
    case LB_SETTOPINDEX:
      if (!valid(wParam)) return LB_ERR;
      d.top = static_cast<int>(wParam);
      InvalidateRect(hwnd, nullptr, TRUE);
      return 0;
    case LB_GETITEMHEIGHT:
      return ListItemHeight(hwnd, d);
    case LB_SETITEMHEIGHT:
      // One height serves all rows; the item index in wParam is not used. The lower bound of 1
      // keeps later divisions by the height valid.
      d.itemHeight = std::clamp(static_cast<int>(LOWORD(lParam)), 1, 255);
      InvalidateRect(hwnd, nullptr, TRUE);
      return 0;
    case LB_GETITEMRECT: {
      if (!valid(wParam) || !lParam) return LB_ERR;
      RECT client;
      GetClientRect(hwnd, &client);
      const int h = ListItemHeight(hwnd, d);
      // Measured from the first visible row: with top 2 and a height of 16, item 5 starts at 48. A
      // row scrolled out above gets a negative y.
      const int y = (static_cast<int>(wParam) - d.top) * h;
      *reinterpret_cast<RECT*>(lParam) = RECT{client.left, y, client.right, y + h};
      return 0;
    }
    case LB_ITEMFROMPOINT: {
      const int y = GET_Y_LPARAM(lParam);
      // With top 4 and a height of 16, y = 35 gives 4 + 2 = 6. A negative y is handled apart
      // because integer division would round a small one to 0 and so hit the top row.
      const int index = d.top + (y < 0 ? -1 : y / ListItemHeight(hwnd, d));
      const bool outside = index < 0 || index >= count;
      // The low word is the nearest existing item and the high word says whether the point missed
      // the items.
      return MAKELONG(static_cast<WORD>(std::clamp(index, 0, std::max(0, count - 1))), outside ? 1 : 0);
    }
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
      SetFocus(hwnd);
      if (!IsWindow(hwnd)) return 0;
      auto& data = DataOf<ListData>(hwnd);
      const int y = GET_Y_LPARAM(lParam);
      const int index = data.top + y / ListItemHeight(hwnd, data);
      if (index >= 0 && index < static_cast<int>(data.items.size())) {
        ListSelect(hwnd, data, index, true);
        // LBN_SELCHANGE, if the item changed, goes out before LBN_DBLCLK. Its handler may have
        // destroyed the list, hence the test in between.
        if (message == WM_LBUTTONDBLCLK && IsWindow(hwnd) && (StyleOf(hwnd) & LBS_NOTIFY)) NotifyParent(hwnd, LBN_DBLCLK);
      }
      return 0;
    }
    case WM_KEYDOWN:
      if ((wParam == VK_DOWN || wParam == VK_UP) && count > 0) {
        // With nothing current both arrows go to item 0. At either end the index stays the same
        // and ListSelect then sends nothing.
        const int next = std::clamp(d.current + (wParam == VK_DOWN ? 1 : -1), 0, count - 1);
        ListSelect(hwnd, d, next, true);
      }
      return 0;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
      d.focused = message == WM_SETFOCUS;
      InvalidateRect(hwnd, nullptr, TRUE);
      if (style & LBS_NOTIFY) NotifyParent(hwnd, message == WM_SETFOCUS ? LBN_SETFOCUS : LBN_KILLFOCUS);
      return 0;
    case WM_ERASEBKGND:
      return 1;
    case WM_PAINT: {
      const bool enabled = IsWindowEnabled(hwnd);
      const int h = ListItemHeight(hwnd, d);
      Paint(hwnd, d.font, [&](HDC hdc, RECT client) {
        const HBRUSH brush = ControlColor(hwnd, hdc, WM_CTLCOLORLISTBOX);
        if (brush) FillRect(hdc, &client, brush);
        // The colour ControlColor left on the device context is saved first, because SetTextColor
        // replaces it in the loop row by row.
        const COLORREF text = GetTextColor(hdc);
        SetBkMode(hdc, TRANSPARENT);
        for (int i = d.top; i < count; ++i) {
          const RECT row{client.left, (i - d.top) * h, client.right, (i - d.top + 1) * h};
          // Rows below the client area are not drawn; one cut by the bottom edge still is.
          if (row.top >= client.bottom) break;
          const Item& item = d.items[static_cast<size_t>(i)];
          if (style & (LBS_OWNERDRAWFIXED | LBS_OWNERDRAWVARIABLE)) {
            UINT state = item.selected ? ODS_SELECTED : 0;
            if (d.focused && i == d.current) state |= ODS_FOCUS;
            if (!enabled) state |= ODS_DISABLED;
            SendDrawItem(hwnd, hdc, ODT_LISTBOX, static_cast<UINT>(i), state, row, item.data);
            continue;
          }
          if (item.selected) FillSolid(hdc, row, GetSysColor(COLOR_HIGHLIGHT));
          SetTextColor(hdc, !enabled ? GetSysColor(COLOR_GRAYTEXT) : item.selected ? GetSysColor(COLOR_HIGHLIGHTTEXT) : text);
          RECT r = row;
          r.left += 2;
          DrawTextW(hdc, item.text.c_str(), -1, &r, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
        }
      });
      return 0;
    }
    default:
      return DefWindowProcW(hwnd, message, wParam, lParam);
  }
}

// ---- ComboBox ----

struct ComboData : CommonData {
  std::vector<Item> items;
  // The chosen item, or -1. Typing in a combo with an edit field sets it back to -1.
  int current = -1;
  int droppedWidth = 0;  // 0: as wide as the combo
  int fieldHeight = 0;   // an owner-drawn combo's selection field, as its parent measured it
  // The most characters typing may reach; item texts and texts set by code are not measured
  // against it.
  int limit = 0x7FFFFFFE;
  bool dropped = false;
  bool focused = false;
};

// The low two style bits hold the kind of combo. The remaining kind, the drop-down list, shows an
// item's text and takes no typing.
bool HasEdit(DWORD style) { return (style & 3) == CBS_DROPDOWN || (style & 3) == CBS_SIMPLE; }

// The drop button: the right end of the client area, a scroll bar wide.
RECT ComboButtonRect(const RECT& client) {
  // With a 17-pixel scroll bar and a client area of 100 by 22, the button spans x 83 to 99 and y 1
  // to 21, which leaves the one-pixel frame free. Painting and GetComboBoxInfo share this.
  const int arrow = GetSystemMetrics(SM_CXVSCROLL);
  return RECT{client.right - arrow, client.top + 1, client.right - 1, client.bottom - 1};
}

// Chooses an item and copies its text into the window text; -1 empties it. The index must be -1 or
// valid. The text is written directly because WM_SETTEXT on a drop-down list looks up an item and
// calls this function, which would recurse. The same index is not filtered out, so callers that
// notify compare first.
void ComboSelect(HWND hwnd, ComboData& d, int index, bool notify) {
  d.current = index;
  if (Window* w = Lookup(hwnd)) w->text = index >= 0 ? d.items[static_cast<size_t>(index)].text : std::wstring();
  InvalidateRect(hwnd, nullptr, TRUE);
  if (notify) NotifyParent(hwnd, CBN_SELCHANGE);
}

LRESULT CALLBACK ComboBoxProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  auto& d = DataOf<ComboData>(hwnd);
  LRESULT result = 0;
  if (HandleFont(d, hwnd, message, wParam, lParam, result)) return result;
  const DWORD style = StyleOf(hwnd);
  const int count = static_cast<int>(d.items.size());
  auto valid = [count](WPARAM i) { return static_cast<int>(i) >= 0 && static_cast<int>(i) < count; };
  switch (message) {
    case WM_CREATE:
      // An owner-drawn combo asks its parent for the height of its selection
      // field (item -1) as it is created.
      if (style & (CBS_OWNERDRAWFIXED | CBS_OWNERDRAWVARIABLE)) {
        MEASUREITEMSTRUCT mis{ODT_COMBOBOX, static_cast<UINT>(GetDlgCtrlID(hwnd)), static_cast<UINT>(-1), 0, 0, 0};
        if (const HWND parent = GetParent(hwnd))
          SendMessageW(parent, WM_MEASUREITEM, static_cast<WPARAM>(mis.CtlID), reinterpret_cast<LPARAM>(&mis));
        if (!IsWindow(hwnd)) return 0;
        // The height has to be stored before SetWindowPos: that call, though it asks for the
        // present size, sends WM_WINDOWPOSCHANGING, where the stored height replaces the one
        // given.
        DataOf<ComboData>(hwnd).fieldHeight = static_cast<int>(mis.itemHeight);
        RECT window;
        GetWindowRect(hwnd, &window);
        SetWindowPos(hwnd, nullptr, 0, 0, window.right - window.left, window.bottom - window.top,
                     SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
      }
      return 0;
    case WM_WINDOWPOSCHANGING:
      // As on Windows, the height given to a drop-down combo includes its
      // list; closed, an owner-drawn one is its field plus the border.
      if (lParam && d.fieldHeight > 0 && !HasEdit(style) && (style & 3) != CBS_SIMPLE) {
        auto* pos = reinterpret_cast<WINDOWPOS*>(lParam);
        // A field of 16 pixels gives a closed combo 22 pixels high, whatever height was asked for.
        // Moves without a size change are left alone.
        if (!(pos->flags & SWP_NOSIZE)) pos->cy = d.fieldHeight + 6;
      }
      return 0;
    case WM_GETDLGCODE:
      return DLGC_WANTARROWS | DLGC_WANTCHARS;
    case WM_SETTEXT: {
      const std::wstring text = lParam ? reinterpret_cast<LPCWSTR>(lParam) : L"";
      if (HasEdit(style)) {
        DefWindowProcW(hwnd, message, wParam, lParam);
        InvalidateRect(hwnd, nullptr, TRUE);
        return TRUE;
      }
      // A combo without an edit field can show only the text of an item, so the text must match
      // one in full, letter case aside. Otherwise the selection stays as it was.
      const int found = FindItem(d.items, -1, text, false);
      if (found < 0) return CB_ERR;
      ComboSelect(hwnd, d, found, false);
      return TRUE;
    }
    case WM_CHAR:
      if (!HasEdit(style)) return 0;
      // Typing works at the end of the text: a character is appended and Backspace takes the last
      // one away. There is no caret position within it.
      if (Window* w = Lookup(hwnd)) {
        if (wParam == L'\b') {
          if (!w->text.empty()) w->text.pop_back();
        } else if (wParam >= 0x20 && static_cast<int>(w->text.size()) < d.limit) {
          w->text += static_cast<wchar_t>(wParam);
        } else {
          return 0;
        }
        // The text no longer stands for the chosen item, so the choice is dropped before the
        // parent hears of the change.
        d.current = -1;
        InvalidateRect(hwnd, nullptr, TRUE);
        NotifyParent(hwnd, CBN_EDITUPDATE);
        if (IsWindow(hwnd)) NotifyParent(hwnd, CBN_EDITCHANGE);
      }
      return 0;
    case CB_ADDSTRING:
    case CB_INSERTSTRING: {
      const std::wstring text = lParam ? reinterpret_cast<LPCWSTR>(lParam) : L"";
      const int at = InsertItem(d.items, message == CB_ADDSTRING ? -1 : static_cast<int>(wParam), text,
                                message == CB_ADDSTRING && (style & CBS_SORT));
      // Keeps the choice on the same item. No repaint is needed, since the field shows that item
      // and not the list.
      if (d.current >= at) ++d.current;
      return at;
    }
    case CB_DELETESTRING:
      if (!valid(wParam)) return CB_ERR;
      d.items.erase(d.items.begin() + static_cast<std::ptrdiff_t>(wParam));
      // Deleting the chosen item also empties the field; deleting an earlier one only shifts the
      // index.
      if (d.current == static_cast<int>(wParam)) ComboSelect(hwnd, d, -1, false);
      else if (d.current > static_cast<int>(wParam)) --d.current;
      return static_cast<LRESULT>(d.items.size());
    case CB_RESETCONTENT:
      d.items.clear();
      ComboSelect(hwnd, d, -1, false);
      return CB_OKAY;
    case CB_GETCOUNT:
      return count;
    case CB_GETCURSEL:
      return d.current;
    case CB_SETCURSEL:
      // An invalid index, -1 included, clears the choice and returns CB_ERR.
      if (!valid(wParam)) {
        ComboSelect(hwnd, d, -1, false);
        return CB_ERR;
      }
      ComboSelect(hwnd, d, static_cast<int>(wParam), false);
      return d.current;
    case CB_GETLBTEXT:
      return valid(wParam) ? CopyOut(d.items[wParam].text, lParam) : CB_ERR;
    case CB_GETLBTEXTLEN:
      return valid(wParam) ? static_cast<LRESULT>(d.items[wParam].text.size()) : CB_ERR;
    case CB_GETITEMDATA:
      return valid(wParam) ? static_cast<LRESULT>(d.items[wParam].data) : CB_ERR;
    case CB_SETITEMDATA:
      if (!valid(wParam)) return CB_ERR;
      d.items[wParam].data = static_cast<ULONG_PTR>(lParam);
      return CB_OKAY;
    case CB_FINDSTRING:
    case CB_FINDSTRINGEXACT:
    case CB_SELECTSTRING: {
      if (!lParam || count == 0) return CB_ERR;
      const int found = FindItem(d.items, static_cast<int>(static_cast<LONG>(wParam)), reinterpret_cast<LPCWSTR>(lParam),
                                 message != CB_FINDSTRINGEXACT);
      if (found >= 0 && message == CB_SELECTSTRING) ComboSelect(hwnd, d, found, false);
      return found;
    }
    case CB_LIMITTEXT:
      d.limit = wParam == 0 ? 0x7FFFFFFE : static_cast<int>(std::min<WPARAM>(wParam, 0x7FFFFFFE));
      return TRUE;
    case CB_SETEDITSEL:
    case CB_GETEDITSEL:
      return HasEdit(style) ? 0 : CB_ERR;
    case CB_SHOWDROPDOWN:
      // Dropping down is just a flag here. The parent is notified only when the flag really
      // changes, so opening an open combo sends nothing.
      if ((wParam != 0) != d.dropped) {
        d.dropped = wParam != 0;
        NotifyParent(hwnd, d.dropped ? CBN_DROPDOWN : CBN_CLOSEUP);
      }
      return TRUE;
    case CB_GETDROPPEDSTATE:
      return d.dropped ? TRUE : FALSE;
    case CB_SETDROPPEDWIDTH:
      if (static_cast<int>(wParam) < 0) return CB_ERR;
      d.droppedWidth = static_cast<int>(wParam);
      return d.droppedWidth;
    case CB_GETDROPPEDWIDTH: {
      RECT client;
      GetClientRect(hwnd, &client);
      // The list is at least as wide as the combo itself, so a smaller width set earlier has no
      // effect.
      return std::max<LRESULT>(d.droppedWidth, client.right - client.left);
    }
    case WM_LBUTTONDOWN:
      SetFocus(hwnd);
      // A click opens or closes the list through the same message that code uses, so the
      // notifications are the same. The flag is read after SetFocus, whose handlers may have
      // changed it.
      if (IsWindow(hwnd)) SendMessageW(hwnd, CB_SHOWDROPDOWN, !DataOf<ComboData>(hwnd).dropped, 0);
      return 0;
    case WM_KEYDOWN:
      if ((wParam == VK_DOWN || wParam == VK_UP) && count > 0) {
        const int next = std::clamp(d.current + (wParam == VK_DOWN ? 1 : -1), 0, count - 1);
        // ComboSelect would notify even for the same item, so an arrow key at the end of the list
        // is stopped here.
        if (next != d.current) ComboSelect(hwnd, d, next, true);
      }
      return 0;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
      d.focused = message == WM_SETFOCUS;
      // An open list closes when the focus leaves, so CBN_CLOSEUP reaches the parent before
      // CBN_KILLFOCUS.
      if (message == WM_KILLFOCUS && d.dropped) SendMessageW(hwnd, CB_SHOWDROPDOWN, FALSE, 0);
      InvalidateRect(hwnd, nullptr, TRUE);
      NotifyParent(hwnd, message == WM_SETFOCUS ? CBN_SETFOCUS : CBN_KILLFOCUS);
      return 0;
    case WM_ERASEBKGND:
      return 1;
    case WM_PAINT: {
      const bool enabled = IsWindowEnabled(hwnd);
      Paint(hwnd, d.font, [&](HDC hdc, RECT client) {
        const HBRUSH brush = ControlColor(hwnd, hdc, HasEdit(style) ? WM_CTLCOLOREDIT : WM_CTLCOLORSTATIC);
        if (brush) FillRect(hdc, &client, brush);
        FrameSolid(hdc, client, GetSysColor(COLOR_3DSHADOW));
        const RECT button = ComboButtonRect(client);
        FillSolid(hdc, button, GetSysColor(COLOR_3DFACE));
        // A small triangle pointing down, centred in the button: for a button from 83 to 99 and 1
        // to 21 the corners are (87, 9), (95, 9) and (91, 13).
        const POINT tip[3] = {{button.left + 4, (button.top + button.bottom) / 2 - 2},
                              {button.right - 4, (button.top + button.bottom) / 2 - 2},
                              {(button.left + button.right) / 2, (button.top + button.bottom) / 2 + 2}};
        // Polygon draws its outline with the current pen, so the null pen leaves just the filled
        // shape.
        SelectObject(hdc, GetStockObject(NULL_PEN));
        SelectObject(hdc, GetStockObject(BLACK_BRUSH));
        Polygon(hdc, tip, 3);
        if (style & (CBS_OWNERDRAWFIXED | CBS_OWNERDRAWVARIABLE)) {
          // The parent draws the selection field (the current item, -1 for none).
          const RECT field{client.left + 1, client.top + 1, button.left, client.bottom - 1};
          UINT state = ODS_COMBOBOXEDIT | (enabled ? 0U : ODS_DISABLED) | (d.focused ? ODS_FOCUS | ODS_SELECTED : 0U);
          const ULONG_PTR data = d.current >= 0 ? d.items[static_cast<size_t>(d.current)].data : 0;
          SendDrawItem(hwnd, hdc, ODT_COMBOBOX, static_cast<UINT>(d.current), state, field, data);
          return;
        }
        RECT r{client.left + 3, client.top, button.left - 2, client.bottom};
        SetBkMode(hdc, TRANSPARENT);
        if (!enabled) SetTextColor(hdc, GetSysColor(COLOR_GRAYTEXT));
        const std::wstring text = TextOf(hwnd);
        DrawTextW(hdc, text.c_str(), -1, &r, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS);
      });
      return 0;
    }
    default:
      return DefWindowProcW(hwnd, message, wParam, lParam);
  }
}

// ---- ScrollBar, and the scroll values of any window ----

struct ScrollValues {
  int minPos = 0;
  int maxPos = 100;
  // How many positions are visible at once; 0 means the bar has no page, and the thumb then has
  // its smallest size.
  UINT page = 0;
  int pos = 0;
  // Where a drag has brought the thumb, kept apart from pos until the parent sets the position
  // itself.
  int trackPos = 0;
};

struct ScrollData : CommonData {
  ScrollValues values;
  bool dragging = false;
  // The distance from the thumb's leading edge to the point where it was grabbed, so that the
  // thumb does not jump under the pointer.
  int dragOffset = 0;
};

std::map<std::pair<HWND, int>, ScrollValues>& WindowScrollValues() {
  static std::map<std::pair<HWND, int>, ScrollValues> values;
  return values;
}

// The last position is the one that shows the final page: with 0 to 100 and a page of 10 it is 91,
// which shows 91 to 100. A page larger than the range would put the upper bound below the lower
// one, which std::clamp does not allow, so the bound is raised to minPos.
int ClampPos(const ScrollValues& v, int pos) {
  const int maxPos = v.page > 0 ? v.maxPos - static_cast<int>(v.page) + 1 : v.maxPos;
  return std::clamp(pos, v.minPos, std::max(v.minPos, maxPos));
}

// Tells by the class name whether the window's data is a ScrollData; DataOf would otherwise cast
// another control's data to the wrong type.
bool IsScrollBarClass(HWND hwnd) {
  Window* w = Lookup(hwnd);
  return w && EqualNoCase(w->windowClass->name, WC_SCROLLBARW, false);
}

ScrollValues* ValuesOf(HWND hwnd, int bar) {
  if (!IsWindow(hwnd)) return nullptr;
  if (bar == SB_CTL) return IsScrollBarClass(hwnd) ? &DataOf<ScrollData>(hwnd).values : nullptr;
  if (bar != SB_HORZ && bar != SB_VERT) return nullptr;
  // The first access to a window's bar creates its entry with the default range of 0 to 100, so
  // reading works before anything was set. The pointer stays good when entries for other bars are
  // added, as a std::map does not move its elements.
  return &WindowScrollValues()[std::make_pair(hwnd, bar)];
}

// Thumb rectangle of a scroll bar control in client coordinates.
RECT ThumbRect(HWND hwnd, const ScrollValues& v) {
  RECT client;
  GetClientRect(hwnd, &client);
  const bool vertical = (StyleOf(hwnd) & SBS_VERT) != 0;
  // The arrows are square, but take at most half of the length each, so a very short bar keeps a
  // track of 0 and not a negative one.
  const int arrow = vertical ? std::min<int>(client.right, (client.bottom) / 2) : std::min<int>(client.bottom, client.right / 2);
  const int track = (vertical ? client.bottom : client.right) - 2 * arrow;
  const int range = std::max(1, v.maxPos - v.minPos + 1);
  // The thumb takes the page's share of the track, with at least 8 pixels. On a bar 200 by 20 with
  // range 0 to 100, page 10 and position 50, the arrows are 20, the track 160 and the thumb 160 *
  // 10 / 101 = 15. The product is computed in 64 bits to avoid overflow.
  const int thumb = std::clamp(v.page > 0 ? static_cast<int>(static_cast<long long>(track) * static_cast<int>(v.page) / range) : 8, 8, std::max(8, track));
  const int travel = std::max(0, track - thumb);
  // The number of steps from the first to the last position: 101 - 10 = 91 with that page, 100
  // without one. In the same bar the travel is 145, so position 50 puts the thumb at 20 + 145 * 50
  // / 91 = 99, and position 91 at 165, where it ends at 180 against the far arrow.
  const int span = std::max(1, range - static_cast<int>(v.page) - (v.page > 0 ? 0 : 1));
  const int offset = arrow + static_cast<int>(static_cast<long long>(travel) * (v.pos - v.minPos) / span);
  return vertical ? RECT{0, offset, client.right, offset + thumb} : RECT{offset, 0, offset + thumb, client.bottom};
}

// Only reports what the user did; the bar does not move its own position, so the parent has to set
// it in answer. The position is cut to 16 bits in the message, so for larger ranges the parent
// asks for SIF_TRACKPOS or SIF_POS.
void ScrollNotify(HWND hwnd, WORD code, int pos) {
  const HWND parent = GetParent(hwnd);
  if (!parent) return;
  const UINT message = (StyleOf(hwnd) & SBS_VERT) ? WM_VSCROLL : WM_HSCROLL;
  SendMessageW(parent, message, MAKEWPARAM(code, static_cast<WORD>(pos)), reinterpret_cast<LPARAM>(hwnd));
}

LRESULT CALLBACK ScrollBarProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  auto& d = DataOf<ScrollData>(hwnd);
  LRESULT result = 0;
  if (HandleFont(d, hwnd, message, wParam, lParam, result)) return result;
  ScrollValues& v = d.values;
  const bool vertical = (StyleOf(hwnd) & SBS_VERT) != 0;
  switch (message) {
    case SBM_SETPOS: {
      const int old = v.pos;
      v.pos = ClampPos(v, static_cast<int>(wParam));
      if (lParam) InvalidateRect(hwnd, nullptr, TRUE);
      return old;
    }
    case SBM_GETPOS:
      return v.pos;
    case SBM_SETRANGE:
      v.minPos = static_cast<int>(wParam);
      v.maxPos = static_cast<int>(lParam);
      v.pos = ClampPos(v, v.pos);
      return v.pos;
    case SBM_GETRANGE:
      if (wParam) *reinterpret_cast<LPINT>(wParam) = v.minPos;
      if (lParam) *reinterpret_cast<LPINT>(lParam) = v.maxPos;
      return 0;
    case SBM_SETSCROLLINFO: {
      const auto* info = reinterpret_cast<const SCROLLINFO*>(lParam);
      if (!info) return v.pos;
      // The order matters: the page is limited by the new range, and the position by both. A
      // maximum below the minimum is raised to it. With 0 to 9 and a page of 20, the page becomes
      // 10 and the position 0.
      if (info->fMask & SIF_RANGE) {
        v.minPos = info->nMin;
        v.maxPos = std::max(info->nMin, info->nMax);
      }
      if (info->fMask & SIF_PAGE) v.page = std::min<UINT>(info->nPage, static_cast<UINT>(v.maxPos - v.minPos + 1));
      if (info->fMask & SIF_POS) v.pos = info->nPos;
      // Clamped even when no position was given, because a smaller range or larger page may have
      // left the old one outside.
      v.pos = ClampPos(v, v.pos);
      if (wParam) InvalidateRect(hwnd, nullptr, TRUE);
      return v.pos;
    }
    case SBM_GETSCROLLINFO: {
      auto* info = reinterpret_cast<SCROLLINFO*>(lParam);
      if (!info) return FALSE;
      if (info->fMask & SIF_RANGE) {
        info->nMin = v.minPos;
        info->nMax = v.maxPos;
      }
      if (info->fMask & SIF_PAGE) info->nPage = v.page;
      if (info->fMask & SIF_POS) info->nPos = v.pos;
      // Outside a drag the tracking position is simply the current one.
      if (info->fMask & SIF_TRACKPOS) info->nTrackPos = d.dragging ? v.trackPos : v.pos;
      return TRUE;
    }
    case WM_LBUTTONDOWN: {
      const POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
      RECT client;
      GetClientRect(hwnd, &client);
      const int at = vertical ? p.y : p.x;
      const int length = vertical ? client.bottom : client.right;
      const int arrow = vertical ? std::min<int>(client.right, length / 2) : std::min<int>(client.bottom, length / 2);
      const RECT thumb = ThumbRect(hwnd, v);
      SetCapture(hwnd);
      // The thumb is tested first, then the two arrows; what remains is the track, where the side
      // of the thumb decides between page up and page down. The line and page codes are the same
      // numbers for horizontal bars.
      if (PtInRect(&thumb, p)) {
        d.dragging = true;
        d.dragOffset = at - (vertical ? thumb.top : thumb.left);
        v.trackPos = v.pos;
      } else if (at < arrow) {
        ScrollNotify(hwnd, SB_LINEUP, v.pos);
      } else if (at >= length - arrow) {
        ScrollNotify(hwnd, SB_LINEDOWN, v.pos);
      } else {
        ScrollNotify(hwnd, at < (vertical ? thumb.top : thumb.left) ? SB_PAGEUP : SB_PAGEDOWN, v.pos);
      }
      return 0;
    }
    case WM_MOUSEMOVE:
      if (d.dragging) {
        RECT client;
        GetClientRect(hwnd, &client);
        const RECT thumb = ThumbRect(hwnd, v);
        const int thumbLength = vertical ? thumb.bottom - thumb.top : thumb.right - thumb.left;
        const int length = vertical ? client.bottom : client.right;
        const int arrow = vertical ? std::min<int>(client.right, length / 2) : std::min<int>(client.bottom, length / 2);
        const int travel = std::max(1, length - 2 * arrow - thumbLength);
        const int at = (vertical ? GET_Y_LPARAM(lParam) : GET_X_LPARAM(lParam)) - d.dragOffset - arrow;
        const int range = std::max(1, v.maxPos - v.minPos + 1 - static_cast<int>(v.page) - (v.page > 0 ? 0 : 1));
        // The reverse of ThumbRect: pixels of travel become positions. In the bar 200 long with
        // range 0 to 100, page 10 and a 15-pixel thumb, moving the thumb's edge 145 pixels past
        // the arrow gives 145 * 91 / 145 = 91, the last position. Dragging beyond either end is
        // clamped.
        v.trackPos = ClampPos(v, v.minPos + static_cast<int>(static_cast<long long>(at) * range / travel));
        ScrollNotify(hwnd, SB_THUMBTRACK, v.trackPos);
      }
      return 0;
    case WM_LBUTTONUP:
      if (GetCapture() == hwnd) ReleaseCapture();
      if (d.dragging) {
        d.dragging = false;
        ScrollNotify(hwnd, SB_THUMBPOSITION, v.trackPos);
      }
      if (IsWindow(hwnd)) ScrollNotify(hwnd, SB_ENDSCROLL, 0);
      return 0;
    case WM_CAPTURECHANGED:
      d.dragging = false;
      return 0;
    case WM_ERASEBKGND:
      return 1;
    case WM_PAINT:
      Paint(hwnd, d.font, [&](HDC hdc, RECT client) {
        const HBRUSH brush = ControlColor(hwnd, hdc, WM_CTLCOLORSCROLLBAR);
        if (brush) FillRect(hdc, &client, brush);
        const RECT thumb = ThumbRect(hwnd, v);
        FillSolid(hdc, thumb, GetSysColor(COLOR_3DSHADOW));
      });
      return 0;
    default:
      return DefWindowProcW(hwnd, message, wParam, lParam);
  }
}

// ---- SysTabControl32 ----

struct TabItem {
  std::wstring text;
  // Image, param and state are kept for the caller and returned on request; painting uses the text
  // alone.
  int image = -1;
  LPARAM param = 0;
  DWORD state = 0;
};

struct TabData : CommonData {
  std::vector<TabItem> items;
  int current = -1;
};

// Free space in pixels on the left and on the right of a tab's text.
constexpr int kTabPadding = 12;

int TabRowHeight(HWND hwnd, HFONT font) { return LineHeight(hwnd, font) + 8; }

// Lays the tabs out in one row from x = 2, each as wide as its text plus padding but at least 40.
// A text 50 pixels wide gives 50 + 24 = 74, so the tab spans 2 to 76 and the next starts at 76.
// Painting, hit tests and clicks compute it afresh, so a changed text or font needs no
// bookkeeping.
std::vector<RECT> TabRects(HWND hwnd, TabData& d) {
  std::vector<RECT> rects;
  const int h = TabRowHeight(hwnd, d.font);
  int x = 2;
  for (const TabItem& item : d.items) {
    const int w = std::max(40, MeasureText(hwnd, d.font, item.text) + 2 * kTabPadding);
    rects.push_back(RECT{x, 2, x + w, h});
    x += w;
  }
  return rects;
}

// A change made with the mouse, as against TCM_SETCURSEL, which notifies no one. The parent may
// refuse by answering TCN_SELCHANGING with a nonzero value. The index is stored before
// TCN_SELCHANGE, so the handler reads the new tab.
bool TabSelectByUser(HWND hwnd, int index) {
  auto& d = DataOf<TabData>(hwnd);
  if (index == d.current) return false;
  NMHDR nm{hwnd, static_cast<UINT_PTR>(GetDlgCtrlID(hwnd)), TCN_SELCHANGING};
  const HWND parent = GetParent(hwnd);
  if (parent && SendMessageW(parent, WM_NOTIFY, nm.idFrom, reinterpret_cast<LPARAM>(&nm))) return false;
  if (!IsWindow(hwnd)) return false;
  DataOf<TabData>(hwnd).current = index;
  InvalidateRect(hwnd, nullptr, TRUE);
  nm.code = TCN_SELCHANGE;
  if (parent) SendMessageW(parent, WM_NOTIFY, nm.idFrom, reinterpret_cast<LPARAM>(&nm));
  return true;
}

LRESULT CALLBACK TabControlProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  auto& d = DataOf<TabData>(hwnd);
  LRESULT result = 0;
  if (HandleFont(d, hwnd, message, wParam, lParam, result)) return result;
  const int count = static_cast<int>(d.items.size());
  auto valid = [count](WPARAM i) { return static_cast<int>(i) >= 0 && static_cast<int>(i) < count; };
  switch (message) {
    case TCM_GETITEMCOUNT:
      return count;
    case TCM_INSERTITEMW: {
      const auto* item = reinterpret_cast<const TCITEMW*>(lParam);
      if (!item) return -1;
      TabItem t;
      if ((item->mask & TCIF_TEXT) && item->pszText) t.text = item->pszText;
      if (item->mask & TCIF_IMAGE) t.image = item->iImage;
      if (item->mask & TCIF_PARAM) t.param = item->lParam;
      // A position beyond the end appends, and a negative one inserts at the front.
      const int at = std::clamp(static_cast<int>(wParam), 0, count);
      d.items.insert(d.items.begin() + at, t);
      // The first tab becomes the current one by itself; later the index moves along when a tab is
      // inserted at or before it. No notification is sent.
      if (d.current < 0) d.current = 0;
      else if (d.current >= at) ++d.current;
      InvalidateRect(hwnd, nullptr, TRUE);
      return at;
    }
    case TCM_GETITEMW: {
      auto* item = reinterpret_cast<TCITEMW*>(lParam);
      if (!item || !valid(wParam)) return FALSE;
      const TabItem& t = d.items[wParam];
      if (item->mask & TCIF_TEXT) {
        if (!item->pszText || item->cchTextMax <= 0) return FALSE;
        // Leaves room for the terminator: with cchTextMax 4, "General" is returned as "Gen".
        const size_t n = std::min<size_t>(t.text.size(), static_cast<size_t>(item->cchTextMax - 1));
        std::wmemcpy(item->pszText, t.text.data(), n);
        item->pszText[n] = L'\0';
      }
      if (item->mask & TCIF_IMAGE) item->iImage = t.image;
      if (item->mask & TCIF_PARAM) item->lParam = t.param;
      if (item->mask & TCIF_STATE) item->dwState = t.state & item->dwStateMask;
      return TRUE;
    }
    case TCM_SETITEMW: {
      const auto* item = reinterpret_cast<const TCITEMW*>(lParam);
      if (!item || !valid(wParam)) return FALSE;
      TabItem& t = d.items[wParam];
      if (item->mask & TCIF_TEXT) t.text = item->pszText ? item->pszText : L"";
      if (item->mask & TCIF_IMAGE) t.image = item->iImage;
      if (item->mask & TCIF_PARAM) t.param = item->lParam;
      // Changes just the bits named in the mask and keeps the others: state 1 with mask 2 and new
      // state 2 becomes 3.
      if (item->mask & TCIF_STATE) t.state = (t.state & ~item->dwStateMask) | (item->dwState & item->dwStateMask);
      InvalidateRect(hwnd, nullptr, TRUE);
      return TRUE;
    }
    case TCM_DELETEITEM:
      if (!valid(wParam)) return FALSE;
      d.items.erase(d.items.begin() + static_cast<std::ptrdiff_t>(wParam));
      // When the current tab goes, the one after it takes its index; if it was the last, the one
      // before it becomes current, and with no tabs left the index is -1.
      if (d.current == static_cast<int>(wParam)) d.current = d.items.empty() ? -1 : std::min<int>(d.current, static_cast<int>(d.items.size()) - 1);
      else if (d.current > static_cast<int>(wParam)) --d.current;
      InvalidateRect(hwnd, nullptr, TRUE);
      return TRUE;
    case TCM_DELETEALLITEMS:
      d.items.clear();
      d.current = -1;
      InvalidateRect(hwnd, nullptr, TRUE);
      return TRUE;
    case TCM_GETCURSEL:
      return d.current;
    case TCM_SETCURSEL: {
      if (!valid(wParam)) return -1;
      const int old = d.current;
      d.current = static_cast<int>(wParam);
      InvalidateRect(hwnd, nullptr, TRUE);
      return old;
    }
    case TCM_GETITEMRECT: {
      if (!valid(wParam) || !lParam) return FALSE;
      *reinterpret_cast<RECT*>(lParam) = TabRects(hwnd, d)[wParam];
      return TRUE;
    }
    case TCM_HITTEST: {
      auto* info = reinterpret_cast<TCHITTESTINFO*>(lParam);
      if (!info) return -1;
      const std::vector<RECT> rects = TabRects(hwnd, d);
      for (size_t i = 0; i < rects.size(); ++i)
        if (PtInRect(&rects[i], info->pt)) {
          info->flags = TCHT_ONITEM;
          return static_cast<LRESULT>(i);
        }
      info->flags = TCHT_NOWHERE;
      return -1;
    }
    case TCM_ADJUSTRECT: {
      auto* r = reinterpret_cast<RECT*>(lParam);
      if (!r) return 0;
      const int h = TabRowHeight(hwnd, d.font);
      // A nonzero wParam turns a display area into the control's rectangle, 0 the reverse, and the
      // two undo each other. With a tab row of 24, the rectangle 0, 0, 200, 100 gives the display
      // area 2, 26, 198, 98, and back again.
      if (wParam) {
        r->top -= h;
        InflateRect(r, 2, 2);
      } else {
        r->top += h;
        InflateRect(r, -2, -2);
      }
      return 0;
    }
    case WM_LBUTTONDOWN: {
      const POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
      const std::vector<RECT> rects = TabRects(hwnd, d);
      for (size_t i = 0; i < rects.size(); ++i)
        if (PtInRect(&rects[i], p)) {
          // The handlers may destroy the control or change its tabs, so the loop ends right after
          // the call.
          TabSelectByUser(hwnd, static_cast<int>(i));
          break;
        }
      return 0;
    }
    case WM_ERASEBKGND:
      return 1;
    case WM_PAINT:
      Paint(hwnd, d.font, [&](HDC hdc, RECT client) {
        FillRect(hdc, &client, GetSysColorBrush(COLOR_3DFACE));
        const std::vector<RECT> rects = TabRects(hwnd, d);
        RECT body = client;
        body.top = TabRowHeight(hwnd, d.font);
        FrameSolid(hdc, body, GetSysColor(COLOR_3DSHADOW));
        SetBkMode(hdc, TRANSPARENT);
        SetTextColor(hdc, GetSysColor(COLOR_BTNTEXT));
        for (size_t i = 0; i < rects.size(); ++i) {
          RECT r = rects[i];
          const bool selected = static_cast<int>(i) == d.current;
          if (selected) {
            // The current tab stands 2 pixels higher than the rest and reaches 1 pixel lower, so
            // that its bottom edge lies on the top line of the body.
            r.top -= 2;
            r.bottom += 1;
            FillSolid(hdc, r, GetSysColor(COLOR_WINDOW));
          }
          FrameSolid(hdc, r, GetSysColor(COLOR_3DSHADOW));
          DrawTextW(hdc, d.items[i].text.c_str(), -1, &r, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
        }
      });
      return 0;
    default:
      return DefWindowProcW(hwnd, message, wParam, lParam);
  }
}

// ---- tooltips_class32 ----

struct Tool {
  UINT flags = 0;
  // Together with id this identifies a tool. With TTF_IDISHWND the id is itself a window handle
  // and the tool covers that whole window; otherwise rect, in this window's client coordinates, is
  // the area.
  HWND window = nullptr;
  UINT_PTR id = 0;
  RECT rect{};
  std::wstring text;
};

struct TooltipData : CommonData {
  std::vector<Tool> tools;
  // Tip colours; CLR_DEFAULT: the system's info colours.
  COLORREF background = CLR_DEFAULT;
  COLORREF textColor = CLR_DEFAULT;
  // While false, no tip is shown; the tools and their texts are kept.
  bool active = true;
  bool visible = false;
  std::wstring shownText;
  POINT trackPosition{0, 0};
  // The width at which a tip's text is wrapped; 0 or less means no wrapping.
  int maxWidth = -1;
};

// The pointer leads into the tools vector, so it is not to be kept once a tool is added or
// removed. A null info finds nothing, which lets callers read info after a hit.
Tool* FindTool(TooltipData& d, const TOOLINFOW* info) {
  if (!info) return nullptr;
  for (Tool& t : d.tools)
    if (t.window == info->hwnd && t.id == info->uId) return &t;
  return nullptr;
}

std::wstring ToolText(const TOOLINFOW* info) {
  // A text pointer of -1 asks for the text by callback, and a small number is a string resource
  // id. Both give an empty text, and TooltipShow shows no tip for that.
  if (!info || !info->lpszText || reinterpret_cast<std::intptr_t>(info->lpszText) == -1) return {};
  if (IS_INTRESOURCE(info->lpszText)) return {};
  return info->lpszText;
}

void TooltipShow(HWND hwnd, TooltipData& d, const std::wstring& text, POINT at, const Tool* tool) {
  if (!d.active || text.empty()) return;
  // The tool's window hears that its tip shows, and may recolour it.
  if (tool && tool->window && IsWindow(tool->window)) {
    NMHDR nm{hwnd, tool->id, TTN_SHOW};
    SendMessageW(tool->window, WM_NOTIFY, static_cast<WPARAM>(tool->id), reinterpret_cast<LPARAM>(&nm));
    if (!IsWindow(hwnd)) return;
  }
  // Set after the notification, since the tool's window may send colour messages to the tip or
  // destroy it while handling that.
  d.shownText = text;
  d.visible = true;
  Window* w = Lookup(hwnd);
  if (w) w->text = text;
  HDC hdc = GetDC(hwnd);
  if (d.font) SelectObject(hdc, d.font);
  // DT_CALCRECT shrinks this rectangle to the text, so 4000 is just ample room for unwrapped
  // lines. The 8 and 6 added below are the insets of 4 and 3 on both sides used in painting: a
  // text of 50 by 16 gets a window of 58 by 22.
  RECT r{0, 0, d.maxWidth > 0 ? d.maxWidth : 4000, 0};
  DrawTextW(hdc, text.c_str(), -1, &r, DT_CALCRECT | DT_NOPREFIX | (d.maxWidth > 0 ? DT_WORDBREAK : 0));
  ReleaseDC(hwnd, hdc);
  SetWindowPos(hwnd, HWND_TOPMOST, at.x, at.y, r.right + 8, r.bottom + 6, SWP_NOACTIVATE | SWP_SHOWWINDOW);
}

void TooltipHide(HWND hwnd, TooltipData& d) {
  d.visible = false;
  ShowWindow(hwnd, SW_HIDE);
}

LRESULT CALLBACK TooltipProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  auto& d = DataOf<TooltipData>(hwnd);
  LRESULT result = 0;
  if (HandleFont(d, hwnd, message, wParam, lParam, result)) return result;
  // Holds a tool only for the messages that carry one in lParam. Taking the pointer reads nothing,
  // so it does no harm in the others, where it must not be followed.
  const auto* info = reinterpret_cast<const TOOLINFOW*>(lParam);
  switch (message) {
    case WM_NCHITTEST:
      // The tip does not catch the mouse, so the window under it goes on receiving the moves and
      // clicks.
      return HTTRANSPARENT;
    case TTM_ADDTOOLW: {
      if (!info) return FALSE;
      Tool t{info->uFlags, info->hwnd, info->uId, info->rect, ToolText(info)};
      // Adding a tool with the same window and id replaces the old one, so there are no
      // duplicates.
      if (Tool* existing = FindTool(d, info)) {
        *existing = t;
      } else {
        d.tools.push_back(t);
      }
      return TRUE;
    }
    case TTM_DELTOOLW:
      if (info)
        std::erase_if(d.tools, [info](const Tool& t) { return t.window == info->hwnd && t.id == info->uId; });
      return 0;
    case TTM_UPDATETIPTEXTW:
      if (Tool* t = FindTool(d, info)) {
        t->text = ToolText(info);
        if (d.visible) {
          d.shownText = t->text;
          if (Window* w = Lookup(hwnd)) w->text = t->text;
          InvalidateRect(hwnd, nullptr, TRUE);
        }
      }
      return 0;
    case TTM_NEWTOOLRECTW:
      if (Tool* t = FindTool(d, info)) t->rect = info->rect;
      return 0;
    case TTM_GETTEXTW:
      if (Tool* t = FindTool(d, info)) {
        auto* out = reinterpret_cast<TOOLINFOW*>(lParam);
        if (out->lpszText && wParam > 0) {
          // wParam is the buffer's size in characters, terminator included; with 0 nothing is
          // written.
          const size_t n = std::min<size_t>(t->text.size(), wParam - 1);
          std::wmemcpy(out->lpszText, t->text.data(), n);
          out->lpszText[n] = L'\0';
        }
      }
      return 0;
    case TTM_GETTOOLCOUNT:
      return static_cast<LRESULT>(d.tools.size());
    case TTM_ACTIVATE:
      d.active = wParam != 0;
      // Switching tips off hides the one on screen as well.
      if (!d.active && d.visible) TooltipHide(hwnd, d);
      return 0;
    case TTM_TRACKPOSITION:
      // Screen coordinates, signed 16 bits each. A visible tip moves at once; otherwise the
      // position waits for TTM_TRACKACTIVATE, so it has to be sent first.
      d.trackPosition = POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
      if (d.visible) SetWindowPos(hwnd, nullptr, d.trackPosition.x, d.trackPosition.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
      return 0;
    case TTM_TRACKACTIVATE:
      if (!wParam) {
        TooltipHide(hwnd, d);
      } else if (Tool* t = FindTool(d, info)) {
        TooltipShow(hwnd, d, t->text, d.trackPosition, t);
      }
      return 0;
    case TTM_POPUP: {
      POINT cursor;
      GetCursorPos(&cursor);
      for (Tool& t : d.tools) {
        // Finds the tool's area on the screen: the rectangle of the window named by the id, or the
        // stored one mapped from client to screen coordinates, two points at a time.
        HWND tw = (t.flags & TTF_IDISHWND) ? reinterpret_cast<HWND>(t.id) : t.window;
        RECT r{};
        if (t.flags & TTF_IDISHWND) {
          GetWindowRect(tw, &r);
        } else {
          r = t.rect;
          MapWindowPoints(t.window, nullptr, reinterpret_cast<LPPOINT>(&r), 2);
        }
        // The first tool under the pointer wins. A sole tool is shown wherever the pointer is. The
        // tip appears 20 pixels below the pointer, and the loop ends there because the
        // notification may have changed the tools.
        if (PtInRect(&r, cursor) || d.tools.size() == 1) {
          TooltipShow(hwnd, d, t.text, POINT{cursor.x, cursor.y + 20}, &t);
          break;
        }
      }
      return 0;
    }
    case TTM_POP:
      TooltipHide(hwnd, d);
      return 0;
    case TTM_SETMAXTIPWIDTH: {
      const int old = d.maxWidth;
      d.maxWidth = static_cast<int>(static_cast<LONG>(lParam));
      return old;
    }
    case TTM_SETTIPBKCOLOR:
      d.background = static_cast<COLORREF>(wParam);
      if (d.visible) InvalidateRect(hwnd, nullptr, TRUE);
      return 0;
    case TTM_SETTIPTEXTCOLOR:
      d.textColor = static_cast<COLORREF>(wParam);
      if (d.visible) InvalidateRect(hwnd, nullptr, TRUE);
      return 0;
    case TTM_GETTIPBKCOLOR:
      return d.background == CLR_DEFAULT ? GetSysColor(COLOR_INFOBK) : d.background;
    case TTM_GETTIPTEXTCOLOR:
      return d.textColor == CLR_DEFAULT ? GetSysColor(COLOR_INFOTEXT) : d.textColor;
    // Accepted without effect: no timer or relayed mouse move opens a tip, only TTM_POPUP and
    // TTM_TRACKACTIVATE do.
    case TTM_SETDELAYTIME:
    case TTM_RELAYEVENT:
      return 0;
    case WM_ERASEBKGND:
      return 1;
    case WM_PAINT:
      Paint(hwnd, d.font, [&](HDC hdc, RECT client) {
        const COLORREF back = d.background == CLR_DEFAULT ? GetSysColor(COLOR_INFOBK) : d.background;
        const COLORREF ink = d.textColor == CLR_DEFAULT ? GetSysColor(COLOR_INFOTEXT) : d.textColor;
        FillSolid(hdc, client, back);
        FrameSolid(hdc, client, ink);
        RECT r = client;
        InflateRect(&r, -4, -3);
        SetBkMode(hdc, TRANSPARENT);
        SetTextColor(hdc, ink);
        DrawTextW(hdc, d.shownText.c_str(), -1, &r, DT_NOPREFIX | (d.maxWidth > 0 ? DT_WORDBREAK : 0));
      });
      return 0;
    default:
      return DefWindowProcW(hwnd, message, wParam, lParam);
  }
}

}  // namespace

// Registers the control classes once for the process, even when several threads ask. CS_DBLCLKS is
// what makes windows receive WM_LBUTTONDBLCLK, which the button, static, edit and list procedures
// handle.
void EnsureSystemClasses() {
  static std::once_flag once;
  std::call_once(once, [] {
    // A window class may name a system colour in place of a brush, as the colour's index plus 1,
    // so that index 0 is not mistaken for a null brush.
    const auto face = reinterpret_cast<HBRUSH>(static_cast<std::uintptr_t>(COLOR_3DFACE + 1));
    RegisterSystemClass(WC_BUTTONW, ButtonProc, CS_DBLCLKS | CS_PARENTDC, nullptr);
    RegisterSystemClass(WC_STATICW, StaticProc, CS_DBLCLKS | CS_PARENTDC, nullptr);
    RegisterSystemClass(WC_EDITW, EditProc, CS_DBLCLKS | CS_PARENTDC, nullptr);
    RegisterSystemClass(WC_COMBOBOXW, ComboBoxProc, CS_DBLCLKS | CS_PARENTDC, nullptr);
    RegisterSystemClass(WC_LISTBOXW, ListBoxProc, CS_DBLCLKS | CS_PARENTDC, nullptr);
    RegisterSystemClass(WC_SCROLLBARW, ScrollBarProc, CS_DBLCLKS | CS_PARENTDC, nullptr);
    RegisterSystemClass(WC_TABCONTROLW, TabControlProc, CS_DBLCLKS | CS_PARENTDC, face);
    RegisterSystemClass(WC_LISTVIEWW, ListViewProc, CS_DBLCLKS | CS_PARENTDC, nullptr);
    RegisterSystemClass(TRACKBAR_CLASSW, TrackbarProc, CS_DBLCLKS | CS_PARENTDC, nullptr);
    RegisterSystemClass(UPDOWN_CLASSW, UpDownProc, CS_DBLCLKS | CS_PARENTDC, nullptr);
    RegisterSystemClass(RICHEDIT_CLASSW, RichEditProc, CS_DBLCLKS | CS_PARENTDC, nullptr);
    RegisterSystemClass(PROGRESS_CLASSW, ProgressProc, CS_PARENTDC, nullptr);
    RegisterSystemClass(TOOLTIPS_CLASSW, TooltipProc, CS_SAVEBITS, nullptr);
    // DLGWINDOWEXTRA reserves the extra window bytes in which a dialog keeps its own values.
    RegisterSystemClass(WC_DIALOG, DialogWindowProc, CS_DBLCLKS | CS_SAVEBITS, face, DLGWINDOWEXTRA);
  });
}

}  // namespace vorlane::win::detail

using namespace vorlane::win::detail;

BOOL GetComboBoxInfo(HWND hwnd, PCOMBOBOXINFO info) {
  Window* w = Lookup(hwnd);
  // The class name is compared without case, and a window of another class is refused.
  if (!info || !w || !EqualNoCase(w->windowClass->name, WC_COMBOBOXW, false)) return FALSE;
  RECT client;
  GetClientRect(hwnd, &client);
  info->rcButton = ComboButtonRect(client);
  // The same area that WM_PAINT hands to the parent of an owner-drawn combo. Edit field and list
  // are not windows of their own, so their handles are null.
  info->rcItem = RECT{client.left + 1, client.top + 1, info->rcButton.left, client.bottom - 1};
  info->stateButton = 0;
  info->hwndCombo = hwnd;
  info->hwndItem = nullptr;
  info->hwndList = nullptr;
  return TRUE;
}

int SetScrollInfo(HWND hwnd, int bar, LPCSCROLLINFO info, BOOL redraw) {
  if (!info) return 0;
  // A scroll bar control keeps its values in its own data, so the request goes to it as a message.
  // The bars of an ordinary window are kept in the map, and there redraw is not used.
  if (bar == SB_CTL) return static_cast<int>(SendMessageW(hwnd, SBM_SETSCROLLINFO, redraw, reinterpret_cast<LPARAM>(info)));
  ScrollValues* v = ValuesOf(hwnd, bar);
  if (!v) return 0;
  if (info->fMask & SIF_RANGE) {
    v->minPos = info->nMin;
    v->maxPos = std::max(info->nMin, info->nMax);
  }
  if (info->fMask & SIF_PAGE) v->page = info->nPage;
  if (info->fMask & SIF_POS) v->pos = info->nPos;
  // The range and page may have changed without a position, so the old one is clamped as well. The
  // page is stored as given; if it exceeds the range, ClampPos holds the position at the minimum.
  v->pos = ClampPos(*v, v->pos);
  return v->pos;
}

BOOL GetScrollInfo(HWND hwnd, int bar, LPSCROLLINFO info) {
  if (!info) return FALSE;
  if (bar == SB_CTL) return static_cast<BOOL>(SendMessageW(hwnd, SBM_GETSCROLLINFO, 0, reinterpret_cast<LPARAM>(info)));
  ScrollValues* v = ValuesOf(hwnd, bar);
  if (!v) return FALSE;
  if (info->fMask & SIF_RANGE) {
    info->nMin = v->minPos;
    info->nMax = v->maxPos;
  }
  if (info->fMask & SIF_PAGE) info->nPage = v->page;
  if (info->fMask & SIF_POS) info->nPos = v->pos;
  // A window's own bars are not dragged here, so the tracking position equals the current one.
  if (info->fMask & SIF_TRACKPOS) info->nTrackPos = v->pos;
  return TRUE;
}

int SetScrollPos(HWND hwnd, int bar, int pos, BOOL redraw) {
  SCROLLINFO old{sizeof(SCROLLINFO), SIF_POS, 0, 0, 0, 0, 0};
  // Read before the change, because the previous position is the result. 0 can mean either that
  // position or a failure.
  if (!GetScrollInfo(hwnd, bar, &old)) return 0;
  SCROLLINFO info{sizeof(SCROLLINFO), SIF_POS, 0, 0, 0, pos, 0};
  SetScrollInfo(hwnd, bar, &info, redraw);
  return old.nPos;
}

int GetScrollPos(HWND hwnd, int bar) {
  SCROLLINFO info{sizeof(SCROLLINFO), SIF_POS, 0, 0, 0, 0, 0};
  return GetScrollInfo(hwnd, bar, &info) ? info.nPos : 0;
}

BOOL SetScrollRange(HWND hwnd, int bar, int minPos, int maxPos, BOOL redraw) {
  SCROLLINFO info{sizeof(SCROLLINFO), SIF_RANGE, minPos, maxPos, 0, 0, 0};
  // Tested apart because SetScrollInfo returns a position, from which a failure could not be told.
  // The current position is moved into the new range.
  if (!ValuesOf(hwnd, bar)) return FALSE;
  SetScrollInfo(hwnd, bar, &info, redraw);
  return TRUE;
}

BOOL GetScrollRange(HWND hwnd, int bar, LPINT minPos, LPINT maxPos) {
  SCROLLINFO info{sizeof(SCROLLINFO), SIF_RANGE, 0, 0, 0, 0, 0};
  // On failure the caller's variables stay untouched. Either pointer may be null when one bound is
  // of no interest.
  if (!GetScrollInfo(hwnd, bar, &info)) return FALSE;
  if (minPos) *minPos = info.nMin;
  if (maxPos) *maxPos = info.nMax;
  return TRUE;
}

BOOL ShowScrollBar(HWND hwnd, int bar, BOOL show) {
  // The comma drops the result of ShowWindow, which tells whether the control was visible before
  // and not whether the call worked.
  if (bar == SB_CTL) return ShowWindow(hwnd, show ? SW_SHOW : SW_HIDE), TRUE;
  return IsWindow(hwnd);
}

BOOL InitCommonControlsEx(const INITCOMMONCONTROLSEX*) {
  // The argument is not read: whatever classes are named, the whole set is registered.
  EnsureSystemClasses();
  return TRUE;
}

namespace vorlane::win {

bool TooltipState(HWND tooltip, bool& visible, std::wstring& text, RECT& rect) {
  Window* w = Lookup(tooltip);
  // The class is checked before DataOf, which would otherwise cast another control's data. On
  // false the three outputs are not written.
  if (!w || !EqualNoCase(w->windowClass->name, TOOLTIPS_CLASSW, false)) return false;
  auto& d = DataOf<TooltipData>(tooltip);
  // Both the tip's own flag and the window's visibility have to agree, so a tip hidden from
  // outside counts as hidden. Text and rectangle are then empty.
  visible = d.visible && IsWindowVisible(tooltip);
  text = visible ? d.shownText : std::wstring();
  if (visible)
    GetWindowRect(tooltip, &rect);
  else
    rect = RECT{};
  return true;
}

}  // namespace vorlane::win

// ---- check boxes of a dialog ----

BOOL CheckDlgButton(HWND dialog, int id, UINT check) {
  const HWND button = GetDlgItem(dialog, id);
  if (!button) return FALSE;
  // Sets this one button and sends no click, so the other radio buttons of its group keep their
  // checks.
  SendMessageW(button, BM_SETCHECK, check, 0);
  return TRUE;
}

UINT IsDlgButtonChecked(HWND dialog, int id) {
  const HWND button = GetDlgItem(dialog, id);
  // A missing control gives 0, the same as an unchecked button.
  return button ? static_cast<UINT>(SendMessageW(button, BM_GETCHECK, 0, 0)) : 0;
}
