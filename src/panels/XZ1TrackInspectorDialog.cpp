/*
 * Shows a rotation clip's signed angle in an edit, a cycles edit, a Reverse box and a trackbar,
 * and writes user changes back to the track. An edit in any of these views first becomes text in
 * the angle edit; OnAngleKillFocus then brings the other views into line and CommitEdits reads the
 * controls and passes them to the page editor. After a successful commit, RefreshFromTrack reloads
 * the controls from the track. m_updating marks the program's own writes, and the edit handlers
 * return while it is set. Layout starts from recorded child rectangles, so resizing and scrolling
 * both go through LayoutControls.
 */
#include "panels/XZ1TrackInspectorDialog.h"

#include <algorithm>
#include <cmath>
#include <cwctype>

#include "common/Localization.h"
#include "panels/InspectorFieldRules.h"
#include "rh_app.h"
#include "rh_doc.h"
#include "widgets/InspectorPageHost.h"
#include "widgets/ThemePalette.h"
#include "win_trackbar.h"

using namespace inspectors;

namespace {

const PageThemeStyle kXZ1PageStyle{
    true, &kInspectorControlColours, false, false, false, CXZ1TrackInspectorDialog::kThemeTimerMs};

// Asked for at each use and not kept, so a switch of the active document cannot leave this page
// working with an old pointer.
CRhinoDoc* CurrentDocument() { return RhinoApp().ActiveDoc(); }

// Windows identifies a subclass by its procedure and this id together, so installing and removing
// it must use the same pair.
constexpr UINT_PTR kHoverSubclassId = 1;

// Follows the mouse over the angle trackbar so that its thumb lights up
// while hovered or dragged.
LRESULT CALLBACK TrackbarHoverSubclassProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                                           DWORD_PTR refData) {
  auto* page = reinterpret_cast<CXZ1TrackInspectorDialog*>(refData);
  const int id = ::IsWindow(hwnd) ? ::GetDlgCtrlID(hwnd) : 0;
  if (page && id != 0) {
    switch (message) {
      case WM_MOUSEMOVE: {
        // A leave request is used up once WM_MOUSELEAVE arrives, so each move asks again. Without
        // it the thumb would stay lit after the mouse has gone.
        TRACKMOUSEEVENT leave{sizeof(TRACKMOUSEEVENT), TME_LEAVE, hwnd, 0};
        ::TrackMouseEvent(&leave);
        page->SetHotControl(id);
        break;
      }
      case WM_LBUTTONDOWN: page->SetHotControl(id); break;
      case WM_LBUTTONUP: {
        // The trackbar handles the release first, ending its drag, and only then is the cursor
        // tested. A drag that ends outside the bar clears the highlight here. The stored result is
        // returned directly so that the message is not passed down a second time.
        const LRESULT result = DefSubclassProc(hwnd, message, wParam, lParam);
        POINT cursor;
        RECT window;
        if (::GetCursorPos(&cursor) && ::GetWindowRect(hwnd, &window) && !::PtInRect(&window, cursor))
          page->SetHotControl(0);
        return result;
      }
      case WM_MOUSELEAVE: page->SetHotControl(0); break;
      default: break;
    }
  }
  return DefSubclassProc(hwnd, message, wParam, lParam);
}

}  // namespace

IMPLEMENT_DYNAMIC(CXZ1TrackInspectorDialog, CRhinoUiDialog)

BEGIN_MESSAGE_MAP(CXZ1TrackInspectorDialog, CInspectorPageStandIn)
ON_BN_CLICKED(kXZ1ApplyButton, &CXZ1TrackInspectorDialog::OnApplyClicked)
ON_BN_CLICKED(kXZ1CustomAxisButton, &CXZ1TrackInspectorDialog::OnCustomZAxis)
ON_BN_CLICKED(kXZ1ReverseCheck, &CXZ1TrackInspectorDialog::OnReverseClicked)
ON_EN_KILLFOCUS(kXZ1CyclesEdit, &CXZ1TrackInspectorDialog::OnCyclesKillFocus)
ON_EN_KILLFOCUS(kXZ1AngleEdit, &CXZ1TrackInspectorDialog::OnAngleKillFocus)
ON_NOTIFY(NM_CUSTOMDRAW, kXZ1AngleTrackbar, &CXZ1TrackInspectorDialog::OnTrackbarCustomDraw)
ON_WM_HSCROLL()
ON_WM_VSCROLL()
ON_WM_MOUSEWHEEL()
ON_WM_SIZE()
ON_WM_DRAWITEM()
ON_WM_DESTROY()
END_MESSAGE_MAP()

CXZ1TrackInspectorDialog::CXZ1TrackInspectorDialog(CWnd* parent) : CInspectorPageStandIn(IDD, parent, kXZ1PageStyle) {}

CXZ1TrackInspectorDialog::~CXZ1TrackInspectorDialog() = default;

// ---- binding ----

void CXZ1TrackInspectorDialog::SetTarget(AnimationManager* manager, const ON_UUID& clipId) {
  // The base call comes first because the refresh reads Manager() and TargetId(). If the window
  // does not exist yet the refresh does nothing, and OnInitDialog does it later.
  CInspectorPageStandIn::SetTarget(manager, clipId);
  RefreshFromTrack();
}

void CXZ1TrackInspectorDialog::ClearTarget() {
  CInspectorPageStandIn::ClearTarget();
  RefreshFromTrack();
}

void CXZ1TrackInspectorDialog::ApplyLanguage() {
  CInspectorPageStandIn::ApplyLanguage();
  if (!m_hWnd) return;
  struct Unnamed {
    HWND hwnd;
    POINT topLeft;
  };
  // The two captions share the control id -1 and cannot be addressed by id, so they are told apart
  // by place. Sorted from top to bottom, then left to right, the first becomes "Object" and the
  // second "Angle (deg)". Moving them in the dialog template so that their order changes would
  // swap their texts.
  std::vector<Unnamed> labels;
  for (HWND c = ::GetWindow(m_hWnd, GW_CHILD); c; c = ::GetWindow(c, GW_HWNDNEXT)) {
    wchar_t cls[32] = {};
    ::GetClassNameW(c, cls, 32);
    if (::GetDlgCtrlID(c) != -1 || ON_wString(cls).CompareNoCase(L"Static") != 0) continue;
    RECT r;
    ::GetWindowRect(c, &r);
    POINT p{r.left, r.top};
    ::ScreenToClient(m_hWnd, &p);
    labels.push_back({c, p});
  }
  std::stable_sort(labels.begin(), labels.end(), [](const Unnamed& a, const Unnamed& b) {
    return a.topLeft.y != b.topLeft.y ? a.topLeft.y < b.topLeft.y : a.topLeft.x < b.topLeft.x;
  });
  if (labels.size() > 0) ::SetWindowTextW(labels[0].hwnd, Tr("ui.xz1.object", L"Object").Array());
  if (labels.size() > 1) ::SetWindowTextW(labels[1].hwnd, Tr("ui.xz1.angle_deg", L"Angle (deg)").Array());
  ::SetDlgItemTextW(m_hWnd, kXZ1CyclesLabel, Tr("ui.xz1.cycles", L"Cycles").Array());
  ::SetDlgItemTextW(m_hWnd, kXZ1DegreesLabel, Tr("ui.xz1.degrees", L"Degrees").Array());
  ::SetDlgItemTextW(m_hWnd, kXZ1CustomAxisButton, Tr("ui.xz1.custom_z_axis", L"Custom Z axis").Array());
  ::SetDlgItemTextW(m_hWnd, kXZ1ReverseCheck, Tr("ui.xz1.reverse", L"Reverse").Array());
  ::RedrawWindow(m_hWnd, nullptr, nullptr, RDW_ALLCHILDREN | RDW_ERASE | RDW_INVALIDATE);
}

// ---- the three views of the angle ----

void CXZ1TrackInspectorDialog::SetText(int id, const ON_wString& text) { ::SetDlgItemTextW(m_hWnd, id, text.Array()); }

bool CXZ1TrackInspectorDialog::ReadDoubleField(int id, double& value) const {
  // Room for 256 characters and the terminator; longer text is cut before it is parsed.
  wchar_t buffer[257] = {};
  ::GetDlgItemTextW(m_hWnd, id, buffer, 257);
  return ParseDoubleField(ON_wString(buffer), value);
}

// Writes the angle into its views with the updating flag set: the edit,
// and with withFields the Reverse box, the cycles text and the trackbar.
void CXZ1TrackInspectorDialog::ShowAngle(double angle, bool withFields) {
  // The earlier value is put back at the end, so a call made during a larger update does not
  // switch the guard off too soon.
  const bool wasUpdating = m_updating;
  m_updating = true;
  SetText(kXZ1AngleEdit, FormatTenDigits(angle));
  if (withFields) {
    ::CheckDlgButton(m_hWnd, kXZ1ReverseCheck, angle < 0 ? BST_CHECKED : BST_UNCHECKED);
    SetText(kXZ1CyclesEdit, FormatCycles(angle / 360.0));
    HWND bar = ::GetDlgItem(m_hWnd, kXZ1AngleTrackbar);
    // The trackbar holds whole turns without a sign; the sign shows only in the texts and the
    // Reverse box. For -720 degrees the cycles text is made from -2, the bar uses 2 turns, and
    // Reverse is checked.
    const double turns = std::fabs(angle / 360.0);
    const int maximum = TrackbarMaximumForTurns(turns);
    // The range is set before the position, since a trackbar limits its position to the current
    // range: with a maximum of 10, position 15 would end up at 10. Limits that already match are
    // left alone, which saves a repaint.
    if (::SendMessageW(bar, TBM_GETRANGEMIN, 0, 0) != 0) ::SendMessageW(bar, TBM_SETRANGEMIN, TRUE, 0);
    if (::SendMessageW(bar, TBM_GETRANGEMAX, 0, 0) != maximum) ::SendMessageW(bar, TBM_SETRANGEMAX, TRUE, maximum);
    ::SendMessageW(bar, TBM_SETPOS, TRUE, TrackbarPositionForTurns(turns, maximum));
  }
  m_updating = wasUpdating;
}

// Loads every control from the track and enables or disables the editing controls by whether a
// valid target was found. Unlike ShowAngle it ends by clearing m_updating outright, so a caller
// that had set the flag finds it off afterwards.
void CXZ1TrackInspectorDialog::RefreshFromTrack() {
  if (!m_hWnd) return;
  m_updating = true;
  const XZ1PageTexts texts = ReadXZ1PageTexts(Manager(), TargetId(), CurrentDocument());
  SetText(kXZ1ObjectLabel, texts.name);
  SetText(kXZ1CyclesEdit, texts.cycles);
  SetText(kXZ1AngleEdit, texts.angle);
  ::CheckDlgButton(m_hWnd, kXZ1ReverseCheck, texts.reverse ? BST_CHECKED : BST_UNCHECKED);
  HWND bar = ::GetDlgItem(m_hWnd, kXZ1AngleTrackbar);
  if (::SendMessageW(bar, TBM_GETRANGEMIN, 0, 0) != 0) ::SendMessageW(bar, TBM_SETRANGEMIN, TRUE, 0);
  if (::SendMessageW(bar, TBM_GETRANGEMAX, 0, 0) != texts.trackbarMaximum)
    ::SendMessageW(bar, TBM_SETRANGEMAX, TRUE, texts.trackbarMaximum);
  ::SendMessageW(bar, TBM_SETPOS, TRUE, texts.trackbarPosition);
  for (int id : {kXZ1CyclesLabel, kXZ1CyclesEdit, kXZ1DegreesLabel, kXZ1AngleEdit, kXZ1AngleTrackbar,
                 kXZ1CustomAxisButton, kXZ1ReverseCheck, kXZ1ApplyButton})
    ::EnableWindow(::GetDlgItem(m_hWnd, id), texts.valid);
  m_updating = false;
}

// ---- edits ----

bool CXZ1TrackInspectorDialog::CommitEdits() {
  // The refresh after a commit writes to the same controls this method reads; the guard keeps such
  // writes from being committed as edits. When the editor refuses, the controls keep what the user
  // entered, because the refresh is skipped.
  if (m_updating || !m_hWnd) return false;
  double value = 0.0;
  const bool read = ReadDoubleField(kXZ1AngleEdit, value);
  const bool reverse = ::IsDlgButtonChecked(m_hWnd, kXZ1ReverseCheck) == BST_CHECKED;
  if (!m_editor.Commit(Manager(), TargetId(), CurrentDocument(), read, value, reverse)) return false;
  RefreshFromTrack();
  return true;
}

void CXZ1TrackInspectorDialog::OnApplyClicked() { CommitEdits(); }

// The last step of every angle edit. ShowAngle writes the resulting angle to all views, then
// CommitEdits reads the edit and the Reverse box again, so what is stored is the formatted text
// and not the unrounded number. Text that does not parse skips the rewrite, and a successful
// commit then replaces it with the stored angle.
void CXZ1TrackInspectorDialog::OnAngleKillFocus() {
  if (m_updating) return;
  double value = 0.0;
  if (!ReadDoubleField(kXZ1AngleEdit, value)) {
    CommitEdits();
    return;
  }
  const bool reverse = ::IsDlgButtonChecked(m_hWnd, kXZ1ReverseCheck) == BST_CHECKED;
  ShowAngle(AngleFromEntry(value, reverse), true);
  CommitEdits();
}

void CXZ1TrackInspectorDialog::OnCyclesKillFocus() {
  if (m_updating) return;
  double turns = 0.0;
  if (!ReadDoubleField(kXZ1CyclesEdit, turns)) {
    CommitEdits();
    return;
  }
  // Only the angle edit is written here. OnAngleKillFocus reads it straight back and updates the
  // cycles text, Reverse box and trackbar from it, so the order of these two calls matters.
  ShowAngle(AngleFromCycles(turns), false);
  OnAngleKillFocus();
}

void CXZ1TrackInspectorDialog::OnReverseClicked() {
  if (m_updating) return;
  double angle = 0.0;
  // An unreadable or infinite angle counts as one full turn. The box then decides the sign alone:
  // 90 with Reverse checked gives -90, -90 with it unchecked gives 90, and unreadable text with it
  // checked gives -360.
  if (!ReadDoubleField(kXZ1AngleEdit, angle) || !std::isfinite(angle)) angle = 360.0;
  const bool reverse = ::IsDlgButtonChecked(m_hWnd, kXZ1ReverseCheck) == BST_CHECKED;
  ShowAngle(reverse ? -std::fabs(angle) : std::fabs(angle), false);
  OnAngleKillFocus();
}

void CXZ1TrackInspectorDialog::OnHScroll(UINT code, UINT position, CScrollBar* bar) {
  CRhinoUiDialog::OnHScroll(code, position, bar);
  if (m_updating || !bar || !bar->m_hWnd) return;
  if (::GetDlgCtrlID(bar->m_hWnd) != kXZ1AngleTrackbar) return;
  // The position is asked of the control, because the message's own position argument is
  // meaningful only for the thumb codes.
  const int p = std::max(0, (int)::SendMessageW(bar->m_hWnd, TBM_GETPOS, 0, 0));
  const bool reverse = ::IsDlgButtonChecked(m_hWnd, kXZ1ReverseCheck) == BST_CHECKED;
  ShowAngle(AngleFromTrackbar(p, reverse), false);
  // Dragging only shows the angle; the release (or a key) commits it.
  if (code <= TB_THUMBPOSITION || code == TB_ENDTRACK) OnAngleKillFocus();
}

void CXZ1TrackInspectorDialog::OnCustomZAxis() {
  if (m_updating) return;
  m_editor.CustomZAxis(Manager(), TargetId(), CurrentDocument());
}

void CXZ1TrackInspectorDialog::OnOK() {
  // Enter leaves the focus where it is, so no kill-focus message arrives for the field being typed
  // in. Its handler is called directly, otherwise a new cycles value would be ignored and the old
  // angle committed. The base OnOK is not called, as it would end the dialog.
  const HWND focus = ::GetFocus();
  if (focus && focus == ::GetDlgItem(m_hWnd, kXZ1CyclesEdit))
    OnCyclesKillFocus();
  else if (focus && focus == ::GetDlgItem(m_hWnd, kXZ1AngleEdit))
    OnAngleKillFocus();
  else
    CommitEdits();
}

void CXZ1TrackInspectorDialog::OnCancel() { PageHost().CloseInspector(); }

// ---- life cycle ----

BOOL CXZ1TrackInspectorDialog::OnInitDialog() {
  CRhinoUiDialog::OnInitDialog();
  ModifyStyle(0, WS_VSCROLL);
  ::ShowScrollBar(m_hWnd, SB_VERT, FALSE);
  // A template created as a popup is turned into a captionless child window so that it can sit
  // inside its host.
  if (GetStyle() & WS_POPUP) {
    ModifyStyle(WS_POPUP | WS_BORDER | WS_DLGFRAME | WS_SYSMENU | WS_THICKFRAME, WS_CHILD, SWP_FRAMECHANGED);
    ::SetWindowTextW(m_hWnd, L"");
  }
  ::ShowWindow(::GetDlgItem(m_hWnd, kXZ1ApplyButton), SW_HIDE);
  ::ShowWindow(::GetDlgItem(m_hWnd, IDCANCEL), SW_HIDE);
  HWND bar = ::GetDlgItem(m_hWnd, kXZ1AngleTrackbar);
  ::SendMessageW(bar, TBM_SETRANGEMIN, TRUE, 0);
  ::SendMessageW(bar, TBM_SETRANGEMAX, TRUE, 10);
  ::SendMessageW(bar, TBM_SETPAGESIZE, 0, 1);
  // The rectangles must be recorded before LayoutControls below moves the children. The texts are
  // also set before that layout, because it measures the unit labels.
  RecordBaseLayout();
  if (bar) SetWindowSubclass(bar, TrackbarHoverSubclassProc, kHoverSubclassId, reinterpret_cast<DWORD_PTR>(this));
  ApplyLanguage();
  ApplyTheme(true);
  StartThemePoll();
  RefreshFromTrack();
  RECT client;
  ::GetClientRect(m_hWnd, &client);
  LayoutControls(client.right, client.bottom);
  ::RedrawWindow(m_hWnd, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN | RDW_ERASE | RDW_INVALIDATE);
  return TRUE;
}

void CXZ1TrackInspectorDialog::OnDestroy() {
  // The subclass holds a raw pointer to this page, so it is removed while both windows still
  // exist.
  if (HWND bar = ::GetDlgItem(m_hWnd, kXZ1AngleTrackbar))
    RemoveWindowSubclass(bar, TrackbarHoverSubclassProc, kHoverSubclassId);
  CInspectorPageStandIn::OnDestroy();
}

// ---- layout and scrolling ----

void CXZ1TrackInspectorDialog::RecordBaseLayout() {
  m_baseLayout.clear();
  for (HWND c = ::GetWindow(m_hWnd, GW_CHILD); c; c = ::GetWindow(c, GW_HWNDNEXT)) {
    if (!::IsWindow(c)) continue;
    RECT r;
    ::GetWindowRect(c, &r);
    ::MapWindowPoints(nullptr, m_hWnd, reinterpret_cast<POINT*>(&r), 2);
    // Every layout starts from these rectangles and not from the last result, so repeated resizing
    // and scrolling do not add up.
    m_baseLayout.emplace_back(c, r);
  }
}

void CXZ1TrackInspectorDialog::LayoutControls(int cx, int cy) {
  if (!m_hWnd) return;
  if (m_baseLayout.empty()) RecordBaseLayout();
  // Both lists are filled in step and skip the same dead windows, so layout.children[i] belongs to
  // handles[i]. Filtering one list alone would move the wrong controls.
  std::vector<XZ1Child> recorded;
  std::vector<HWND> handles;
  for (const auto& [hwnd, rect] : m_baseLayout) {
    if (!::IsWindow(hwnd)) continue;
    recorded.push_back({::GetDlgCtrlID(hwnd), rect, ::IsWindowVisible(hwnd) != FALSE});
    handles.push_back(hwnd);
  }
  // The unit labels take the width of their texts in their own font.
  int unitLabelTextWidth = 0;
  for (const int id : {kXZ1CyclesLabel, kXZ1DegreesLabel})
    unitLabelTextWidth = std::max(unitLabelTextWidth, inspectors::LabelTextWidth(m_hWnd, id));
  const XZ1Layout layout = LayoutXZ1Page(recorded, cx, cy, m_scrollPosition, unitLabelTextWidth);
  m_maximumScroll = layout.maximumScroll;
  // The layout returns the scroll position it settled on, which replaces the requested one before
  // the scroll bar is updated.
  m_scrollPosition = layout.scrollPosition;
  ShowVerticalScroll(m_maximumScroll, layout.contentHeight, cy, m_scrollPosition);
  for (size_t i = 0; i < handles.size(); ++i) {
    const RECT& r = layout.children[i].rect;
    ::MoveWindow(handles[i], r.left, r.top, r.right - r.left, r.bottom - r.top, TRUE);
  }
}

void CXZ1TrackInspectorDialog::ScrollTo(int position) {
  // Stored first because LayoutControls reads it to place the children.
  m_scrollPosition = position;
  ::SetScrollPos(m_hWnd, SB_VERT, position, TRUE);
  RECT client;
  ::GetClientRect(m_hWnd, &client);
  LayoutControls(client.right, client.bottom);
  ::RedrawWindow(m_hWnd, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN | RDW_ERASE | RDW_INVALIDATE);
}

void CXZ1TrackInspectorDialog::OnVScroll(UINT code, UINT position, CScrollBar* bar) {
  if (m_maximumScroll <= 0) {
    CRhinoUiDialog::OnVScroll(code, position, bar);
    return;
  }
  // The thumb position comes from the scroll info, which holds 32 bits, whereas the message
  // argument carries only 16.
  const SCROLLINFO info = VerticalScrollInfo();
  const int next = ScrollRequestPosition((int)code, m_scrollPosition, (int)info.nPage, info.nTrackPos, m_maximumScroll);
  if (next != m_scrollPosition) ScrollTo(next);
}

BOOL CXZ1TrackInspectorDialog::OnMouseWheel(UINT flags, short delta, CPoint point) {
  // Integer division drops movements smaller than one notch: a delta of 60 gives 0 and goes to the
  // base class, -120 gives -1 and scrolls. A wheel turn that cannot move the page further is also
  // passed on.
  if (m_maximumScroll > 0 && delta / WHEEL_DELTA != 0) {
    const int next = WheelScrollPosition(delta, m_scrollPosition, m_maximumScroll);
    if (next != m_scrollPosition) {
      ScrollTo(next);
      return TRUE;
    }
  }
  return CRhinoUiDialog::OnMouseWheel(flags, delta, point);
}

void CXZ1TrackInspectorDialog::OnSize(UINT type, int cx, int cy) {
  CRhinoUiDialog::OnSize(type, cx, cy);
  if (m_hWnd) LayoutControls(cx, cy);
}

// ---- theme and drawing ----

COLORREF CXZ1TrackInspectorDialog::ControlTextColour(CWnd*) const { return GetThemeControlPalette()[kThemeRowText]; }

void CXZ1TrackInspectorDialog::SetHotControl(int id) {
  if (id == m_hotControl) return;
  const int previous = m_hotControl;
  m_hotControl = id;
  // Both the control losing the highlight and the one gaining it are repainted; id 0 stands for no
  // control.
  for (int changed : {previous, id})
    if (changed != 0)
      if (HWND h = ::GetDlgItem(m_hWnd, changed)) ::InvalidateRect(h, nullptr, TRUE);
}

void CXZ1TrackInspectorDialog::OnTrackbarCustomDraw(NMHDR* header, LRESULT* result) {
  auto* draw = reinterpret_cast<NMCUSTOMDRAW*>(header);
  *result = 0;
  if (!draw) return;
  const ThemeControlPalette& palette = GetThemeControlPalette();
  const COLORREF accent = GetThemeAccentPalette()[kThemeAccentBlue];
  // Asking for item drawing here is what makes the control send the later channel and thumb
  // stages. Without that result only the background would be drawn by this page.
  if (draw->dwDrawStage == CDDS_PREPAINT) {
    HBRUSH background = ::CreateSolidBrush(Theme().Background());
    ::FillRect(draw->hdc, &draw->rc, background);
    ::DeleteObject(background);
    *result = CDRF_NOTIFYITEMDRAW;
    return;
  }
  if (draw->dwDrawStage != CDDS_ITEMPREPAINT) {
    *result = CDRF_DODEFAULT;
    return;
  }
  HWND bar = header->hwndFrom;
  const bool enabled = ::IsWindowEnabled(bar) != FALSE;
  // During a drag the bar holds the mouse capture, which keeps the thumb lit even when the cursor
  // strays outside.
  const bool hot = (m_hotControl != 0 && m_hotControl == (int)header->idFrom) || ::GetCapture() == bar;
  const COLORREF thumb = !enabled ? palette[kThemeRowOddDisabled] : (hot ? accent : palette[kThemeRowTextDisabled]);
  if (draw->dwItemSpec == TBCD_CHANNEL) {
    // The channel is a line two pixels high: a rectangle from 0 to 5 has its middle at 2 and is
    // filled from 1 to 3.
    const int middle = (draw->rc.top + draw->rc.bottom) / 2;
    RECT line{draw->rc.left, middle - 1, draw->rc.right, middle + 1};
    HBRUSH channel = ::CreateSolidBrush(palette[kThemeBorder]);
    ::FillRect(draw->hdc, &line, channel);
    ::DeleteObject(channel);
    RECT thumbRect{0, 0, 0, 0};
    if (enabled && hot && ::SendMessageW(bar, TBM_GETTHUMBRECT, 0, reinterpret_cast<LPARAM>(&thumbRect))) {
      const int centre = (thumbRect.left + thumbRect.right) / 2;
      if (centre > line.left) {
        RECT filled{line.left, line.top, std::min<LONG>(line.right, centre), line.bottom};
        HBRUSH fill = ::CreateSolidBrush(accent);
        ::FillRect(draw->hdc, &filled, fill);
        ::DeleteObject(fill);
      }
    }
    *result = CDRF_SKIPDEFAULT;
  } else if (draw->dwItemSpec == TBCD_THUMB) {
    const RECT& r = draw->rc;
    const int mx = (r.left + r.right) / 2, my = (r.top + r.bottom) / 2;
    // The shorter side sets the circle, with a radius of at least 2. A thumb of 11 by 21 gives 11
    // / 2 - 1 = 4. Ellipse leaves out its right and bottom edges, hence the + 1 below, which makes
    // the circle 9 pixels wide.
    const int radius = std::max(2, (int)std::min(r.right - r.left, r.bottom - r.top) / 2 - 1);
    HPEN pen = ::CreatePen(PS_SOLID, 1, thumb);
    HBRUSH brush = ::CreateSolidBrush(thumb);
    // The old pen and brush go back into the device context before the new ones are deleted, since
    // GDI objects must not be deleted while selected.
    HGDIOBJ oldPen = ::SelectObject(draw->hdc, pen);
    HGDIOBJ oldBrush = ::SelectObject(draw->hdc, brush);
    ::Ellipse(draw->hdc, mx - radius, my - radius, mx + radius + 1, my + radius + 1);
    ::SelectObject(draw->hdc, oldPen);
    ::SelectObject(draw->hdc, oldBrush);
    ::DeleteObject(pen);
    ::DeleteObject(brush);
    *result = CDRF_SKIPDEFAULT;
  } else {
    *result = CDRF_DODEFAULT;
  }
}

void CXZ1TrackInspectorDialog::OnDrawItem(int id, LPDRAWITEMSTRUCT item) {
  if (!item || !item->hwndItem || !item->hDC || id != kXZ1CustomAxisButton) {
    CRhinoUiDialog::OnDrawItem(id, item);
    return;
  }
  const ThemeControlPalette& palette = GetThemeControlPalette();
  const COLORREF accent = GetThemeAccentPalette()[kThemeAccentBlue];
  const bool disabled = (item->itemState & ODS_DISABLED) != 0;
  const bool pressed = (item->itemState & ODS_SELECTED) != 0;
  const bool focused = (item->itemState & ODS_FOCUS) != 0;
  const bool hot = (::SendMessageW(item->hwndItem, BM_GETSTATE, 0, 0) & BST_HOT) != 0;
  // Disabled wins over every other state, and pressed wins over hot.
  COLORREF fill = disabled ? palette[kThemeRowOddDisabled] : accent;
  if (!disabled) {
    if (pressed)
      fill = ShiftColor(fill, -25);
    else if (hot)
      fill = ShiftColor(fill, 18);
  }
  HDC dc = item->hDC;
  const RECT r = item->rcItem;
  HBRUSH fillBrush = ::CreateSolidBrush(fill);
  ::FillRect(dc, &r, fillBrush);
  ::DeleteObject(fillBrush);
  HPEN border = ::CreatePen(PS_SOLID, 1, disabled ? palette[kThemeBorder] : ShiftColor(accent, -40));
  HGDIOBJ oldPen = ::SelectObject(dc, border);
  // Rectangle also fills its inside with the current brush; the hollow one keeps the fill drawn
  // above.
  HGDIOBJ oldBrush = ::SelectObject(dc, ::GetStockObject(HOLLOW_BRUSH));
  ::Rectangle(dc, r.left, r.top, r.right, r.bottom);
  ::SelectObject(dc, oldBrush);
  ::SelectObject(dc, oldPen);
  ::DeleteObject(border);
  wchar_t text[128] = {};
  ::GetWindowTextW(item->hwndItem, text, 128);
  ::SetBkMode(dc, TRANSPARENT);
  ::SetTextColor(dc, disabled ? palette[kThemeDisabledText] : RGB(255, 255, 255));
  // Stays null when the button reports no font of its own, and then there is nothing to restore
  // after the text.
  HGDIOBJ oldFont = nullptr;
  if (HFONT font = reinterpret_cast<HFONT>(::SendMessageW(item->hwndItem, WM_GETFONT, 0, 0)))
    oldFont = ::SelectObject(dc, font);
  RECT textRect{r.left + 6, r.top + 1, r.right - 6, r.bottom - 1};
  ::DrawTextW(dc, text, -1, &textRect, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS);
  if (oldFont) ::SelectObject(dc, oldFont);
  if (focused) ::DrawFocusRect(dc, &r);
}
