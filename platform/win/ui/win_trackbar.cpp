// The trackbar and the up-down control.
#include "win_trackbar.h"

#include <algorithm>
#include <cwchar>
#include <cwctype>
#include <string>

#include "win_controls.h"
#include "win_gdi.h"
#include "win_window_internal.h"

namespace vorlane::win::detail {
namespace {

// Implements the trackbar and the up-down control as window procedures over per-window data. Input
// changes the position, invalidates the window and then informs the parent by scroll messages, or
// by WM_NOTIFY for custom draw and for steps of the up-down. The trackbar converts between
// positions and pixels through one shared channel span, so painting and dragging agree. A parent
// may destroy the control while it handles such a message, so code that goes on afterwards checks
// the window or fetches its data again.
constexpr int kThumbLength = 10;  // along the channel
// Half a thumb plus 2 px, so the thumb stays inside the client area at both ends of the range.
constexpr int kChannelMargin = kThumbLength / 2 + 2;

// Creates the data on first use and gives null once the window is gone, which is why callers
// repeat it after sending messages. The cast is unchecked: T must be the type belonging to that
// window's procedure.
template <class T>
T* TrackbarDataOf(HWND hwnd) {
  Window* w = Lookup(hwnd);
  if (!w) return nullptr;
  if (!w->control) w->control = std::make_unique<T>();
  return static_cast<T*>(w->control.get());
}

DWORD TrackbarStyle(HWND hwnd) { return static_cast<DWORD>(GetWindowLongPtrW(hwnd, GWL_STYLE)); }

void FillTrackbarRect(HDC hdc, const RECT& r, COLORREF colour) {
  const HBRUSH brush = CreateSolidBrush(colour);
  FillRect(hdc, &r, brush);
  DeleteObject(brush);
}

// ---- trackbar ----

struct TrackbarData : ControlData {
  // The range includes both ends. TBM_SETRANGE and its variants can leave `max` below `min`;
  // PixelOf and PosOf then treat the range as empty.
  int min = 0;
  int max = 100;
  int pos = 0;
  int line = 1;
  int page = 20;
  int ticFrequency = 1;
  int thumbAcross = 0;  // TBM_SETTHUMBLENGTH; 0 = the client height less 4
  bool dragging = false;
  int dragOffset = 0;  // press position minus the thumb centre, along the channel
};

bool Vertical(HWND hwnd) { return (TrackbarStyle(hwnd) & TBS_VERT) != 0; }

// The channel's extent along the bar, in client coordinates.
void ChannelSpan(HWND hwnd, int& from, int& to) {
  RECT client;
  GetClientRect(hwnd, &client);
  const int length = Vertical(hwnd) ? client.bottom : client.right;
  from = kChannelMargin;
  // The span is at least one pixel even in a tiny window, so PosOf can divide by it. A bar 200 px
  // long has its channel from 7 to 193.
  to = std::max(from + 1, static_cast<int>(length) - kChannelMargin);
}

// Thumb centre for a position. With range 0 to 100 and a channel from 7 to 193, position 50 gives
// 7 + 50 * 186 / 100 = 100. The product is taken in 64 bits, since a large range times the pixels
// could overflow an int.
int PixelOf(HWND hwnd, const TrackbarData& d, int pos) {
  int from = 0, to = 0;
  ChannelSpan(hwnd, from, to);
  if (d.max <= d.min) return from;
  return from + static_cast<int>(static_cast<long long>(pos - d.min) * (to - from) / (d.max - d.min));
}

// The inverse of PixelOf, rounded to the nearest position by adding half the span before dividing.
// With the same channel, pixel 101 gives (94 * 100 + 93) / 186 = 51. Pixels beyond the channel,
// common while dragging, are clamped to the ends.
int PosOf(HWND hwnd, const TrackbarData& d, int pixel) {
  int from = 0, to = 0;
  ChannelSpan(hwnd, from, to);
  if (d.max <= d.min) return d.min;
  const long long p = d.min + (static_cast<long long>(pixel - from) * (d.max - d.min) + (to - from) / 2) / (to - from);
  return static_cast<int>(std::clamp<long long>(p, d.min, d.max));
}

RECT ThumbRect(HWND hwnd, const TrackbarData& d) {
  RECT client;
  GetClientRect(hwnd, &client);
  const int at = PixelOf(hwnd, d, d.pos);
  // Across the channel: the whole client less 2 px each side, or the fixed
  // length centred in it.
  const int across = Vertical(hwnd) ? client.right : client.bottom;
  int lo = 2, hi = across - 2;
  // The fixed length counts only if it is smaller than the room there is. In a client 30 px high,
  // a length of 16 gives a thumb from 7 to 23.
  if (d.thumbAcross > 0 && d.thumbAcross < hi - lo) {
    lo = (across - d.thumbAcross) / 2;
    hi = lo + d.thumbAcross;
  }
  return Vertical(hwnd) ? RECT{lo, at - kThumbLength / 2, hi, at + kThumbLength / 2}
                        : RECT{at - kThumbLength / 2, lo, at + kThumbLength / 2, hi};
}

void TellParent(HWND hwnd, int code, int pos) {
  const HWND parent = GetParent(hwnd);
  if (!parent) return;
  // Only the two thumb codes carry the position, and only its low 16 bits fit; for the others the
  // parent has to ask with TBM_GETPOS.
  const WPARAM wParam = MAKEWPARAM(code, (code == TB_THUMBTRACK || code == TB_THUMBPOSITION) ? pos : 0);
  SendMessageW(parent, Vertical(hwnd) ? WM_VSCROLL : WM_HSCROLL, wParam, reinterpret_cast<LPARAM>(hwnd));
}

// Moves to `pos` (clamped) and tells the parent with `code`; nothing about
// the trackbar is touched after the parent heard it.
void MoveBy(HWND hwnd, TrackbarData& d, int pos, int code) {
  // The new position is stored before the parent is told, so a TBM_GETPOS from its handler already
  // sees it.
  d.pos = std::clamp(pos, d.min, d.max);
  InvalidateRect(hwnd, nullptr, TRUE);
  TellParent(hwnd, code, d.pos);
}

// ---- drawing, with custom draw ----

enum TrackbarPart : DWORD { kTrackbarTics = TBCD_TICS, kTrackbarThumb = TBCD_THUMB, kTrackbarChannel = TBCD_CHANNEL };

// One custom-draw question to the parent; CDRF_DODEFAULT when there is none.
LRESULT AskParentToDraw(HWND hwnd, HDC hdc, DWORD stage, DWORD_PTR part, const RECT& rect, UINT state) {
  const HWND parent = GetParent(hwnd);
  // Without a parent the default answer makes PaintTrackbar draw everything itself.
  if (!parent) return CDRF_DODEFAULT;
  NMCUSTOMDRAW nm{};
  nm.hdr.hwndFrom = hwnd;
  nm.hdr.idFrom = static_cast<UINT_PTR>(GetDlgCtrlID(hwnd));
  nm.hdr.code = NM_CUSTOMDRAW;
  nm.dwDrawStage = stage;
  nm.hdc = hdc;
  nm.rc = rect;
  nm.dwItemSpec = part;
  nm.uItemState = state;
  // SendMessageW returns only after the parent has handled the message, so the structure may live
  // on the stack.
  return SendMessageW(parent, WM_NOTIFY, nm.hdr.idFrom, reinterpret_cast<LPARAM>(&nm));
}

// Where the tic marks go: beside the channel, on the side(s) the style names.
RECT TicsRect(HWND hwnd) {
  RECT client;
  GetClientRect(hwnd, &client);
  const DWORD style = TrackbarStyle(hwnd);
  // TBS_BOTH wins over TBS_TOP; with neither, the half below or to the right of the middle is
  // taken.
  const bool both = (style & TBS_BOTH) != 0, before = (style & TBS_TOP) != 0;
  if (Vertical(hwnd)) {
    const LONG mid = client.right / 2;
    return both ? client : before ? RECT{0, client.top, mid, client.bottom} : RECT{mid, client.top, client.right, client.bottom};
  }
  const LONG mid = client.bottom / 2;
  return both ? client : before ? RECT{client.left, 0, client.right, mid} : RECT{client.left, mid, client.right, client.bottom};
}

void DrawTics(HWND hwnd, HDC hdc, const TrackbarData& d, const RECT& area) {
  const COLORREF colour = GetSysColor(COLOR_BTNTEXT);
  const int step = std::max(1, d.ticFrequency);
  // A tic per step, at most one per pixel of the channel, so a huge range stays cheap.
  int from = 0, to = 0;
  ChannelSpan(hwnd, from, to);
  const long long span = static_cast<long long>(d.max) - d.min;
  // The stride is the larger of the tic frequency and the range divided by the channel pixels,
  // rounded up. A range of 10000 on 186 px gives 54.
  const long long stride = std::max<long long>(step, span > 0 ? (span + (to - from) - 1) / std::max(1, to - from) : 1);
  // A 64-bit counter, because the last addition can pass the largest int when `max` is close to
  // it.
  for (long long pos = d.min; pos <= d.max; pos += stride) {
    const int at = PixelOf(hwnd, d, static_cast<int>(pos));
    const RECT tic = Vertical(hwnd) ? RECT{area.left, at, area.left + 3, at + 1} : RECT{at, area.bottom - 3, at + 1, area.bottom};
    FillTrackbarRect(hdc, tic, colour);
  }
}

// Paints the background, then the tics, the channel and the thumb, asking the
// parent before and after each as a real trackbar does (NM_CUSTOMDRAW).
void PaintTrackbar(HWND hwnd, HDC hdc) {
  RECT client;
  GetClientRect(hwnd, &client);
  const HBRUSH back = ControlColor(hwnd, hdc, WM_CTLCOLORSTATIC);
  if (back) FillRect(hdc, &client, back);
  // This answer governs the whole paint: it can suppress the default drawing, ask for a question
  // per part, or ask for a notice at the end.
  const LRESULT whole = AskParentToDraw(hwnd, hdc, CDDS_PREPAINT, 0, client, 0);
  // The parent may have destroyed the window while answering.
  if (!IsWindow(hwnd) || (whole & CDRF_SKIPDEFAULT)) return;
  const DWORD style = TrackbarStyle(hwnd);
  const bool enabled = IsWindowEnabled(hwnd) != FALSE;
  const UINT common = (enabled ? 0U : CDIS_DISABLED) | (GetFocus() == hwnd ? CDIS_FOCUS : 0U);
  struct Part {
    TrackbarPart part;
    bool shown;
  };
  // The order is the stacking order: the thumb comes last so that the channel does not cover it.
  const Part parts[] = {{kTrackbarTics, (style & TBS_AUTOTICKS) != 0 && (style & TBS_NOTICKS) == 0},
                        {kTrackbarChannel, true},
                        {kTrackbarThumb, (style & TBS_NOTHUMB) == 0}};
  for (const Part& p : parts) {
    if (!p.shown) continue;
    // Fetched anew for each part, as the questions asked for the previous one may have ended the
    // window.
    TrackbarData* d = TrackbarDataOf<TrackbarData>(hwnd);
    if (!d) return;
    RECT rect{};
    UINT state = common;
    // Uses the control's own message, so the channel painted is the same one a caller gets by
    // asking.
    if (p.part == kTrackbarChannel) SendMessageW(hwnd, TBM_GETCHANNELRECT, 0, reinterpret_cast<LPARAM>(&rect));
    if (p.part == kTrackbarThumb) {
      rect = ThumbRect(hwnd, *d);
      // Only the thumb is reported as selected, and only while it is held.
      if (d->dragging) state |= CDIS_SELECTED;
    }
    if (p.part == kTrackbarTics) rect = TicsRect(hwnd);
    LRESULT answer = CDRF_DODEFAULT;
    if (whole & CDRF_NOTIFYITEMDRAW) {
      answer = AskParentToDraw(hwnd, hdc, CDDS_ITEMPREPAINT, p.part, rect, state);
      if (!IsWindow(hwnd)) return;
      // The pointer from before the question may be stale, so the drawing below needs a new one.
      d = TrackbarDataOf<TrackbarData>(hwnd);
      if (!d) return;
    }
    if (!(answer & CDRF_SKIPDEFAULT)) {
      if (p.part == kTrackbarTics) DrawTics(hwnd, hdc, *d, rect);
      if (p.part == kTrackbarChannel) FillTrackbarRect(hdc, rect, GetSysColor(COLOR_3DSHADOW));
      if (p.part == kTrackbarThumb)
        FillTrackbarRect(hdc, rect, enabled ? GetSysColor(COLOR_HIGHLIGHT) : GetSysColor(COLOR_GRAYTEXT));
    }
    if (answer & CDRF_NOTIFYPOSTPAINT) {
      AskParentToDraw(hwnd, hdc, CDDS_ITEMPOSTPAINT, p.part, rect, state);
      if (!IsWindow(hwnd)) return;
    }
  }
  if (whole & CDRF_NOTIFYPOSTPAINT) AskParentToDraw(hwnd, hdc, CDDS_POSTPAINT, 0, client, 0);
}

// Answers TBM_ messages from the data and turns mouse and keys into moves. Setters change the
// state without informing the parent; only user input does that.
LRESULT CALLBACK TrackbarProcImpl(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  TrackbarData* d = TrackbarDataOf<TrackbarData>(hwnd);
  if (!d) return 0;
  const bool vertical = Vertical(hwnd);
  switch (message) {
    case TBM_GETPOS:
      return d->pos;
    case TBM_GETRANGEMIN:
      return d->min;
    case TBM_GETRANGEMAX:
      return d->max;
    case TBM_SETPOS:
      d->pos = std::clamp(static_cast<int>(lParam), d->min, d->max);
      // In the range and position messages wParam says whether to redraw; the new value is stored
      // either way.
      if (wParam) InvalidateRect(hwnd, nullptr, TRUE);
      return 0;
    case TBM_SETRANGE:
      // The halves are read as signed 16-bit numbers, so a minimum of -50 survives the packing.
      d->min = static_cast<short>(LOWORD(lParam));
      d->max = static_cast<short>(HIWORD(lParam));
      // With `max` below `min` both bounds become `min`, so std::clamp gets ordered bounds and the
      // position rests at `min`.
      d->pos = std::clamp(d->pos, d->min, std::max(d->min, d->max));
      if (wParam) InvalidateRect(hwnd, nullptr, TRUE);
      return 0;
    case TBM_SETRANGEMIN:
    case TBM_SETRANGEMAX:
      (message == TBM_SETRANGEMIN ? d->min : d->max) = static_cast<int>(lParam);
      d->pos = std::clamp(d->pos, d->min, std::max(d->min, d->max));
      if (wParam) InvalidateRect(hwnd, nullptr, TRUE);
      return 0;
    case TBM_SETTICFREQ:
      // At least 1, so that a frequency of 0 cannot stand for "no step".
      d->ticFrequency = std::max(1, static_cast<int>(wParam));
      if (TrackbarStyle(hwnd) & TBS_AUTOTICKS) InvalidateRect(hwnd, nullptr, TRUE);
      return 0;
    case TBM_SETPAGESIZE: {
      // The old size is saved first because it is the message's result.
      const int old = d->page;
      d->page = static_cast<int>(lParam);
      return old;
    }
    case TBM_GETPAGESIZE:
      return d->page;
    case TBM_SETLINESIZE: {
      const int old = d->line;
      d->line = static_cast<int>(lParam);
      return old;
    }
    case TBM_GETLINESIZE:
      return d->line;
    case TBM_SETTHUMBLENGTH:
      // Without TBS_FIXEDLENGTH the request is ignored and the thumb keeps filling the client's
      // height or width.
      if (TrackbarStyle(hwnd) & TBS_FIXEDLENGTH) {
        d->thumbAcross = std::max(0, static_cast<int>(wParam));
        InvalidateRect(hwnd, nullptr, TRUE);
      }
      return 0;
    case TBM_GETTHUMBLENGTH: {
      const RECT thumb = ThumbRect(hwnd, *d);
      // Measured across the channel, the direction TBM_SETTHUMBLENGTH sets, not along it.
      return Vertical(hwnd) ? thumb.right - thumb.left : thumb.bottom - thumb.top;
    }
    case TBM_GETTHUMBRECT:
      if (lParam) *reinterpret_cast<RECT*>(lParam) = ThumbRect(hwnd, *d);
      return 0;
    case TBM_GETCHANNELRECT: {
      if (!lParam) return 0;
      RECT client;
      GetClientRect(hwnd, &client);
      int from = 0, to = 0;
      ChannelSpan(hwnd, from, to);
      // The channel is 4 px thick around the middle: from 13 to 17 in a client 30 px high.
      const int mid = (vertical ? client.right : client.bottom) / 2;
      *reinterpret_cast<RECT*>(lParam) = vertical ? RECT{mid - 2, from, mid + 2, to} : RECT{from, mid - 2, to, mid + 2};
      return 0;
    }
    case WM_GETDLGCODE:
      return DLGC_WANTARROWS;
    case WM_LBUTTONDOWN: {
      SetFocus(hwnd);
      // Moving the focus runs other handlers, which may destroy this window, so the data is looked
      // up again.
      d = TrackbarDataOf<TrackbarData>(hwnd);
      if (!d) return 0;
      const POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
      const RECT thumb = ThumbRect(hwnd, *d);
      const int along = vertical ? p.y : p.x;
      if (PtInRect(&thumb, p)) {
        d->dragging = true;
        // Remembers where in the thumb the press landed, so it does not jump to the pointer. A
        // press at 103 on a thumb centred at 100 gives 3; a move to 113 then counts as pixel 110.
        d->dragOffset = along - PixelOf(hwnd, *d, d->pos);
        // With the capture, moves and the release arrive even when the pointer leaves the window.
        SetCapture(hwnd);
        InvalidateRect(hwnd, nullptr, TRUE);  // the thumb shows it is held
        return 0;
      }
      // Beside the thumb: a page towards the press.
      const bool before = along < PixelOf(hwnd, *d, d->pos);
      MoveBy(hwnd, *d, d->pos + (before ? -d->page : d->page), before ? TB_PAGEUP : TB_PAGEDOWN);
      // Ends the action at once, because the release does nothing when no drag is running.
      if (IsWindow(hwnd)) TellParent(hwnd, TB_ENDTRACK, 0);
      return 0;
    }
    case WM_MOUSEMOVE: {
      if (!d->dragging) return 0;
      const int along = vertical ? GET_Y_LPARAM(lParam) : GET_X_LPARAM(lParam);
      const int pos = PosOf(hwnd, *d, along - d->dragOffset);
      // The parent hears only of real changes; several pixels can map to the same position.
      if (pos != d->pos) MoveBy(hwnd, *d, pos, TB_THUMBTRACK);
      return 0;
    }
    case WM_LBUTTONUP: {
      if (!d->dragging) return 0;
      // Cleared before the capture is released, since ReleaseCapture sends WM_CAPTURECHANGED back
      // to this procedure.
      d->dragging = false;
      InvalidateRect(hwnd, nullptr, TRUE);
      if (GetCapture() == hwnd) ReleaseCapture();
      d = TrackbarDataOf<TrackbarData>(hwnd);
      if (!d) return 0;
      // Copied first, as the data may be gone once the parent has been told.
      const int pos = d->pos;
      TellParent(hwnd, TB_THUMBPOSITION, pos);
      // The final position goes out before the end of tracking, and the second message only if the
      // window survived the first.
      if (IsWindow(hwnd)) TellParent(hwnd, TB_ENDTRACK, 0);
      return 0;
    }
    case WM_CAPTURECHANGED:
      // Losing the capture to another window ends the drag where it is, without a message to the
      // parent.
      d->dragging = false;
      return 0;
    case WM_KEYDOWN: {
      switch (wParam) {
        // Left and up lower the position whatever the bar's direction. MoveBy clamps the result,
        // so a key at the end of the range changes nothing but still informs the parent.
        case VK_LEFT:
        case VK_UP:
          MoveBy(hwnd, *d, d->pos - d->line, TB_LINEUP);
          break;
        case VK_RIGHT:
        case VK_DOWN:
          MoveBy(hwnd, *d, d->pos + d->line, TB_LINEDOWN);
          break;
        case VK_PRIOR:
          MoveBy(hwnd, *d, d->pos - d->page, TB_PAGEUP);
          break;
        case VK_NEXT:
          MoveBy(hwnd, *d, d->pos + d->page, TB_PAGEDOWN);
          break;
        case VK_HOME:
          MoveBy(hwnd, *d, d->min, TB_TOP);
          break;
        case VK_END:
          MoveBy(hwnd, *d, d->max, TB_BOTTOM);
          break;
        default:
          return 0;
      }
      return 0;
    }
    case WM_KEYUP:
      // The same keys that move the thumb close the action on release; a key held down sends many
      // moves but one end.
      if (wParam == VK_LEFT || wParam == VK_UP || wParam == VK_RIGHT || wParam == VK_DOWN || wParam == VK_PRIOR ||
          wParam == VK_NEXT || wParam == VK_HOME || wParam == VK_END)
        TellParent(hwnd, TB_ENDTRACK, 0);
      return 0;
    case WM_ENABLE:
      InvalidateRect(hwnd, nullptr, TRUE);
      return 0;
    case WM_ERASEBKGND:
      // PaintTrackbar fills the background, so the separate erase is skipped.
      return 1;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC hdc = BeginPaint(hwnd, &ps);
      if (!hdc) return 0;
      PaintTrackbar(hwnd, hdc);
      EndPaint(hwnd, &ps);
      return 0;
    }
    default:
      return DefWindowProcW(hwnd, message, wParam, lParam);
  }
}

// ---- up-down ----

struct UpDownData : ControlData {
  // `min` above `max` is a valid, reversed range; Low and High give its ordered ends and Step its
  // direction.
  int min = 100;  // Win32's initial range
  int max = 0;
  int pos = 0;
  // Not owned, and it may be destroyed at any time, so users test it with IsWindow.
  HWND buddy = nullptr;
  int pressed = 0;  // +1 upper arrow, -1 lower arrow, 0 none
};

bool Horizontal(HWND hwnd) { return (TrackbarStyle(hwnd) & UDS_HORZ) != 0; }

// The buddy's number when the control shows it there; false when it cannot be read.
bool ReadBuddy(HWND buddy, int& value) {
  if (!IsWindow(buddy)) return false;
  wchar_t text[64] = {};
  GetWindowTextW(buddy, text, 64);
  // Thousands separators and blanks are left out before parsing, so "1,234" reads as 1234.
  std::wstring digits;
  for (const wchar_t* c = text; *c; ++c)
    if (*c != L',' && *c != L' ') digits.push_back(*c);
  if (digits.empty()) return false;
  wchar_t* end = nullptr;
  const long v = std::wcstol(digits.c_str(), &end, 10);
  // The whole text has to be a number: "12px" is refused, and `value` then keeps what the caller
  // put in.
  if (!end || *end) return false;
  // A long can be wider than an int, so it is limited before the conversion.
  value = static_cast<int>(std::clamp<long>(v, INT32_MIN, INT32_MAX));
  return true;
}

void ShowInBuddy(HWND hwnd, const UpDownData& d) {
  // Does nothing without UDS_SETBUDDYINT or a live buddy, so callers need not check.
  if (!(TrackbarStyle(hwnd) & UDS_SETBUDDYINT) || !IsWindow(d.buddy)) return;
  const std::wstring text = std::to_wstring(d.pos);
  SetWindowTextW(d.buddy, text.c_str());
}

int Low(const UpDownData& d) { return std::min(d.min, d.max); }
int High(const UpDownData& d) { return std::max(d.min, d.max); }

// Takes over a number the user typed into the buddy, limited to the range. An unreadable text
// leaves the position alone.
void SyncFromBuddy(HWND hwnd, UpDownData& d) {
  int value = 0;
  if ((TrackbarStyle(hwnd) & UDS_SETBUDDYINT) && ReadBuddy(d.buddy, value)) d.pos = std::clamp(value, Low(d), High(d));
}

// One step of an arrow: `upper` steps towards the maximum.
void Step(HWND hwnd, bool upper) {
  UpDownData* d = TrackbarDataOf<UpDownData>(hwnd);
  if (!d) return;
  // A step counts from what the buddy shows, not from the last position stored.
  SyncFromBuddy(hwnd, *d);
  // In a range from 0 to 10 the upper arrow gives +1. In one from 100 down to 0 the comparison is
  // false, so upper gives -1 and lower +1.
  const int direction = (d->max >= d->min) == upper ? 1 : -1;
  NMUPDOWN nm{};
  nm.hdr.hwndFrom = hwnd;
  nm.hdr.idFrom = static_cast<UINT_PTR>(GetDlgCtrlID(hwnd));
  nm.hdr.code = UDN_DELTAPOS;
  nm.iPos = d->pos;
  nm.iDelta = direction;
  const HWND parent = GetParent(hwnd);
  // The parent is asked before anything changes, and a nonzero answer cancels the step.
  if (parent && SendMessageW(parent, WM_NOTIFY, nm.hdr.idFrom, reinterpret_cast<LPARAM>(&nm))) return;
  d = TrackbarDataOf<UpDownData>(hwnd);
  if (!d) return;
  // The parent may have altered iDelta in its handler, so the step can be larger than one or go
  // the other way.
  int next = d->pos + nm.iDelta;
  if (next < Low(*d) || next > High(*d)) {
    // With UDS_WRAP a step past one end lands on the other: in 0 to 10, going up from 10 gives 0.
    // Without it the position stops at the end.
    if (!(TrackbarStyle(hwnd) & UDS_WRAP)) next = std::clamp(next, Low(*d), High(*d));
    else next = next < Low(*d) ? High(*d) : Low(*d);
  }
  d->pos = next;
  ShowInBuddy(hwnd, *d);
  InvalidateRect(hwnd, nullptr, TRUE);
  if (!parent) return;
  const UINT scroll = Horizontal(hwnd) ? WM_HSCROLL : WM_VSCROLL;
  // The position travels in 16 bits; UDM_GETPOS32 gives the full value.
  SendMessageW(parent, scroll, MAKEWPARAM(SB_THUMBPOSITION, static_cast<WORD>(next)), reinterpret_cast<LPARAM>(hwnd));
  if (IsWindow(hwnd)) SendMessageW(parent, scroll, MAKEWPARAM(SB_ENDSCROLL, 0), reinterpret_cast<LPARAM>(hwnd));
}

// Puts the control beside its buddy (UDS_ALIGNRIGHT / UDS_ALIGNLEFT), the buddy's height.
void Align(HWND hwnd, HWND buddy) {
  const DWORD style = TrackbarStyle(hwnd);
  // The corner is computed for the common parent, so a buddy with another parent is left alone.
  if (!(style & (UDS_ALIGNRIGHT | UDS_ALIGNLEFT)) || !IsWindow(buddy) || GetParent(buddy) != GetParent(hwnd)) return;
  RECT b, self;
  GetWindowRect(buddy, &b);
  GetWindowRect(hwnd, &self);
  const HWND parent = GetParent(hwnd);
  // On the right the control starts at the buddy's right edge; on the left it ends at the buddy's
  // left edge, hence the subtraction of its own width.
  POINT corner{(style & UDS_ALIGNRIGHT) ? b.right : b.left - (self.right - self.left), b.top};
  // Window rectangles are in screen coordinates, but a child is placed in its parent's client
  // coordinates.
  if (parent) ScreenToClient(parent, &corner);
  SetWindowPos(hwnd, nullptr, corner.x, corner.y, self.right - self.left, b.bottom - b.top,
               SWP_NOZORDER | SWP_NOACTIVATE);
}

LRESULT CALLBACK UpDownProcImpl(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  UpDownData* d = TrackbarDataOf<UpDownData>(hwnd);
  if (!d) return 0;
  switch (message) {
    case WM_CREATE:
      if (TrackbarStyle(hwnd) & UDS_AUTOBUDDY) {
        // The sibling created just before it: the next one in z-order, since a new child goes to the bottom.
        const HWND previous = GetWindow(hwnd, GW_HWNDPREV);
        // Goes through the message so that alignment and the first number are handled as for a
        // buddy set by the program.
        if (previous) SendMessageW(hwnd, UDM_SETBUDDY, reinterpret_cast<WPARAM>(previous), 0);
      }
      return 0;
    case UDM_SETRANGE:
      // The maximum is in the low word and the minimum in the high one, the reverse of
      // TBM_SETRANGE. Both are signed 16-bit numbers.
      d->max = static_cast<short>(LOWORD(lParam));
      d->min = static_cast<short>(HIWORD(lParam));
      return 0;
    case UDM_SETRANGE32:
      d->min = static_cast<int>(wParam);
      d->max = static_cast<int>(lParam);
      return 0;
    case UDM_GETRANGE:
      return MAKELONG(static_cast<WORD>(d->max), static_cast<WORD>(d->min));
    case UDM_GETRANGE32:
      if (wParam) *reinterpret_cast<int*>(wParam) = d->min;
      if (lParam) *reinterpret_cast<int*>(lParam) = d->max;
      return 0;
    case UDM_SETPOS:
    case UDM_SETPOS32: {
      const int old = d->pos;
      // The short form carries a signed 16-bit position in the low word, the other a full int.
      const int value = message == UDM_SETPOS ? static_cast<short>(LOWORD(lParam)) : static_cast<int>(lParam);
      d->pos = std::clamp(value, Low(*d), High(*d));
      ShowInBuddy(hwnd, *d);
      return message == UDM_SETPOS ? MAKELONG(static_cast<WORD>(old), 0) : old;
    }
    case UDM_GETPOS:
    case UDM_GETPOS32: {
      int value = d->pos;
      bool failed = false;
      if (TrackbarStyle(hwnd) & UDS_SETBUDDYINT) {
        // The buddy's text is the current value when it can be read, and it is stored back after
        // clamping. Otherwise the last known position is returned along with the error mark.
        failed = !ReadBuddy(d->buddy, value);
        if (!failed) d->pos = value = std::clamp(value, Low(*d), High(*d));
        else value = d->pos;
      }
      if (message == UDM_GETPOS32) {
        // The 32-bit form reports the failure through the pointer, the short form in the high word
        // of its result.
        if (lParam) *reinterpret_cast<BOOL*>(lParam) = failed ? TRUE : FALSE;
        return value;
      }
      return MAKELONG(static_cast<WORD>(value), failed ? 1 : 0);
    }
    case UDM_SETBUDDY: {
      const HWND old = d->buddy;
      d->buddy = reinterpret_cast<HWND>(wParam);
      Align(hwnd, d->buddy);
      // Aligning moves the window and can run other handlers, so the data is fetched again before
      // its use.
      if (UpDownData* now = TrackbarDataOf<UpDownData>(hwnd)) ShowInBuddy(hwnd, *now);
      return reinterpret_cast<LRESULT>(old);
    }
    case UDM_GETBUDDY:
      return reinterpret_cast<LRESULT>(IsWindow(d->buddy) ? d->buddy : nullptr);
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
      RECT client;
      GetClientRect(hwnd, &client);
      // The upper arrow is the right half of a horizontal control and the top half of a vertical
      // one.
      const bool upper = Horizontal(hwnd) ? GET_X_LPARAM(lParam) >= client.right / 2 : GET_Y_LPARAM(lParam) < client.bottom / 2;
      d->pressed = upper ? 1 : -1;
      // Done before the step, whose messages may end the window; nothing is touched after it.
      InvalidateRect(hwnd, nullptr, TRUE);
      Step(hwnd, upper);
      return 0;
    }
    case WM_LBUTTONUP:
      d->pressed = 0;
      InvalidateRect(hwnd, nullptr, TRUE);
      return 0;
    case WM_GETDLGCODE:
      return (TrackbarStyle(hwnd) & UDS_ARROWKEYS) ? DLGC_WANTARROWS : 0;
    case WM_KEYDOWN:
      // Keys work only with UDS_ARROWKEYS, the same condition under which WM_GETDLGCODE asks for
      // them.
      if (!(TrackbarStyle(hwnd) & UDS_ARROWKEYS)) return 0;
      if (wParam == (Horizontal(hwnd) ? VK_RIGHT : VK_UP)) Step(hwnd, true);
      else if (wParam == (Horizontal(hwnd) ? VK_LEFT : VK_DOWN)) Step(hwnd, false);
      return 0;
    case WM_ERASEBKGND:
      return 1;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC hdc = BeginPaint(hwnd, &ps);
      if (!hdc) return 0;
      RECT client;
      GetClientRect(hwnd, &client);
      const bool horizontal = Horizontal(hwnd);
      RECT first = client, second = client;
      if (horizontal) first.right = second.left = client.right / 2;
      else first.bottom = second.top = client.bottom / 2;
      // `first` is the top arrow (towards the maximum) or the left one (away from it).
      const int firstPressed = horizontal ? -1 : 1;
      FillTrackbarRect(hdc, first, d->pressed == firstPressed ? GetSysColor(COLOR_3DLIGHT) : GetSysColor(COLOR_3DFACE));
      FillTrackbarRect(hdc, second, d->pressed == -firstPressed ? GetSysColor(COLOR_3DLIGHT) : GetSysColor(COLOR_3DFACE));
      // A system brush belongs to the system, so it is not deleted, unlike those made in
      // FillTrackbarRect.
      const HBRUSH frame = GetSysColorBrush(COLOR_3DSHADOW);
      FrameRect(hdc, &first, frame);
      FrameRect(hdc, &second, frame);
      EndPaint(hwnd, &ps);
      return 0;
    }
    default:
      return DefWindowProcW(hwnd, message, wParam, lParam);
  }
}

}  // namespace

LRESULT CALLBACK TrackbarProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  return TrackbarProcImpl(hwnd, message, wParam, lParam);
}

LRESULT CALLBACK UpDownProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  return UpDownProcImpl(hwnd, message, wParam, lParam);
}

}  // namespace vorlane::win::detail
