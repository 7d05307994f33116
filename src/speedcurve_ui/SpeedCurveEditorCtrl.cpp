// The graph editor's window, view and mouse editing. Every key change is the
// owner page's: the control computes positions and limits and calls it.
#include "speedcurve_ui/SpeedCurveEditorCtrl.h"

#include <algorithm>
#include <cmath>

#include "common/Localization.h"
#include "speedcurve/SpeedCurveKeyList.h"
#include "speedcurve_ui/SpeedCurveInspectorDialog.h"

namespace {

// Turns mouse messages into calls on the owner page and keeps the view that maps curve time and
// value to pixels. A press is hit-tested and stored as a drag, moves hand the owner new positions
// or handle values, and a release or lost capture ends the drag. The view is fitted lazily from
// the owner's value range, so code that maps points calls EnsureView first. Pan, audio drag and
// key drag have separate flags but share one mouse capture, and losing it resets all three.
enum EditorMenuCommand : UINT {
  kMenuDeleteKey = 1,
  kMenuCopyCurve = 2,
  kMenuPasteCurve = 3,
  kMenuDeleteAudio = 4,
  kMenuSaveToLibrary = 5,
};

double FiniteOrZero(double v) { return std::isfinite(v) ? v : 0.0; }

// The finite test comes before the clamp because std::clamp would pass NaN through. An infinite
// peak becomes 0, not 1, while 1.4 becomes 1 and -0.2 becomes 0.
void SanitizePeaks(std::vector<float>& peaks) {
  for (float& p : peaks) p = std::isfinite(p) ? std::clamp(p, 0.0f, 1.0f) : 0.0f;
}

}  // namespace

BEGIN_MESSAGE_MAP(CSpeedCurveEditorCtrl, CWnd)
ON_WM_PAINT()
ON_WM_ERASEBKGND()
ON_WM_LBUTTONDOWN()
ON_WM_LBUTTONUP()
ON_WM_LBUTTONDBLCLK()
ON_WM_RBUTTONDOWN()
ON_WM_MBUTTONDOWN()
ON_WM_MBUTTONUP()
ON_WM_MOUSEMOVE()
ON_WM_MOUSEWHEEL()
ON_WM_CAPTURECHANGED()
ON_WM_SETCURSOR()
END_MESSAGE_MAP()

CSpeedCurveEditorCtrl::~CSpeedCurveEditorCtrl() {
  // Destroying the window while this class's part of the object still exists lets the teardown
  // messages run through its own handlers.
  if (::IsWindow(m_hWnd)) DestroyWindow();
}

BOOL CSpeedCurveEditorCtrl::Create(const RECT& rect, CWnd* parent, UINT id) {
  // Without CS_DBLCLKS the window would get no double-click messages, and double-clicking could
  // not add a key. The redraw styles repaint the whole client on a resize, which is needed because
  // the plot is derived from the client size.
  const LPCWSTR windowClass =
      AfxRegisterWndClass(CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW, ::LoadCursorW(nullptr, IDC_ARROW), nullptr, nullptr);
  return CWnd::CreateEx(0, windowClass, L"SpeedCurveEditor", WS_CHILD | WS_VISIBLE | WS_TABSTOP, rect, parent, id);
}

void CSpeedCurveEditorCtrl::SetShowControlPoints(bool show) {
  if (show == m_showControlPoints) return;
  m_showControlPoints = show;
  // The window test lets the page set state before Create; the first paint then picks it up.
  if (::IsWindow(m_hWnd)) Invalidate(FALSE);
}

void CSpeedCurveEditorCtrl::SetAudioMode(bool audio) {
  m_audioMode = audio;
  if (::IsWindow(m_hWnd)) Invalidate(FALSE);
}

void CSpeedCurveEditorCtrl::SetAudioSegment(double start, double length, double sourceIn, double sourceOut) {
  m_audioStart = FiniteOrZero(start);
  m_audioLength = std::max(0.0, FiniteOrZero(length));
  m_sourceIn = std::max(0.0, FiniteOrZero(sourceIn));
  // The out point never lies before the in point: in 5 and out 3 are stored as 5 and 5, an empty
  // source range.
  m_sourceOut = std::max(m_sourceIn, FiniteOrZero(sourceOut));
  if (::IsWindow(m_hWnd)) Invalidate(FALSE);
}

void CSpeedCurveEditorCtrl::SetAudioSourceDuration(double seconds) {
  m_sourceDuration = std::max(0.0, FiniteOrZero(seconds));
  if (::IsWindow(m_hWnd)) Invalidate(FALSE);
}

void CSpeedCurveEditorCtrl::SetSourceWaveform(std::vector<float> peaks) {
  SanitizePeaks(peaks);
  m_sourceWaveform = std::move(peaks);
  if (::IsWindow(m_hWnd)) Invalidate(FALSE);
}

void CSpeedCurveEditorCtrl::SetSegmentWaveform(std::vector<float> peaks) {
  SanitizePeaks(peaks);
  m_segmentWaveform = std::move(peaks);
  if (::IsWindow(m_hWnd)) Invalidate(FALSE);
}

// ---- view ----

SpeedCurvePlotRect CSpeedCurveEditorCtrl::GetPlotRect() const {
  // The plot is worked out from the client area on every call, so a resize leaves no stale
  // rectangle behind. Before Create there is no client area to ask for.
  if (!::IsWindow(m_hWnd)) return SpeedCurvePlotRect();
  CRect client;
  GetClientRect(&client);
  return SpeedCurvePlotFromClient(client.Width(), client.Height());
}

void CSpeedCurveEditorCtrl::ResetView() {
  if (!m_owner) return;
  double low = 0.0, high = 1.0;
  m_owner->GetValueViewRange(low, high);
  SetView(0.0, 1.0, low, high);
  m_viewValid = true;
  if (::IsWindow(m_hWnd)) Invalidate(FALSE);
}

// Fits the view once and then leaves it alone, so zoom and pan survive later calls. It does not
// invalidate, since painting calls it too and would queue another paint.
void CSpeedCurveEditorCtrl::EnsureView() {
  if (m_viewValid || !m_owner) return;
  double low = 0.0, high = 1.0;
  m_owner->GetValueViewRange(low, high);
  SetView(0.0, 1.0, low, high);
  m_viewValid = true;
}

bool CSpeedCurveEditorCtrl::ZoomByWheel(short delta, CPoint screenPoint) {
  if (delta == 0) return false;
  CPoint client = screenPoint;
  ScreenToClient(&client);
  // WHEEL_DELTA is 120, so a delta of 240 gives 2 notches and -120 gives -1.
  return ZoomAt(client, delta / WHEEL_DELTA);
}

bool CSpeedCurveEditorCtrl::ZoomAt(CPoint clientPoint, int notches) {
  if (!m_owner || notches == 0) return false;
  const SpeedCurvePlotRect plot = GetPlotRect();
  // Returning false outside the plot lets OnMouseWheel pass the message to the base class, whose
  // default handling offers it to the parent.
  if (!plot.Contains(clientPoint.x, clientPoint.y)) return false;
  EnsureView();
  m_view.ZoomAt(plot, clientPoint.x, clientPoint.y, notches);
  m_viewValid = true;
  Invalidate(FALSE);
  return true;
}

// ---- hit test and key drags ----

EditorHit CSpeedCurveEditorCtrl::HitTest(CPoint point) {
  if (!m_owner) return EditorHit();
  EnsureView();
  if (m_audioMode && m_owner->HasBoundAudio()) {
    // The strip's zones: the edges' tolerance reaches past the plot.
    const SpeedCurvePlotRect plot = GetPlotRect();
    constexpr int grow = 12;
    if (plot.IsEmpty() || point.x < plot.left - grow || point.x >= plot.right + grow || point.y < plot.top - grow ||
        point.y >= plot.bottom + grow)
      return EditorHit();
    // Audio zones belong to no key, hence the index -1.
    return EditorHit{AudioZoneAt(plot, point, kAudioEdgeHitPixels, true), -1};
  }
  // Hidden points cannot be hit, so presses, the menu's selection and the cursor ignore them as
  // well.
  if (!m_showControlPoints) return EditorHit();
  return HitTestKeys(m_owner->KeyList(), m_view, GetPlotRect(), point.x, point.y);
}

void CSpeedCurveEditorCtrl::BeginKeyDrag(const EditorHit& hit, CPoint point) {
  m_dragHit = hit;
  m_keyDragActive = true;
  m_grabOffset = CPoint(0, 0);
  SpeedCurveKey key;
  if (hit.kind == HitKey && m_owner && m_owner->KeyList().GetKey(hit.index, key)) {
    EnsureView();
    const SpeedCurvePlotRect plot = GetPlotRect();
    // Keeps the distance from the press to the key's centre so the key does not jump under the
    // cursor. A key at x 100 pressed at 104 gives -4, and a move to 154 then places it at 150.
    // Handles keep a zero offset.
    m_grabOffset = CPoint(m_view.MapTToX(plot, key.t) - point.x, m_view.MapValueToY(plot, key.value) - point.y);
  }
  SetCapture();
}

void CSpeedCurveEditorCtrl::DragKeyTo(CPoint point) {
  if (!m_owner || !m_keyDragActive) return;
  const SpeedCurvePlotRect plot = GetPlotRect();
  if (plot.IsEmpty()) return;
  EnsureView();
  // The index was fixed at the press, so the drag relies on the owner keeping this key at the same
  // index until it ends.
  const int i = m_dragHit.index;
  if (m_dragHit.kind == HitKey) {
    double t = 0.0, v = 0.0;
    m_view.MapClientToCurve(plot, point.x + m_grabOffset.x, point.y + m_grabOffset.y, t, v);
    if (m_owner->SetKeyPosition(i, t, v)) {
      m_owner->SelectKey(i);
      Invalidate(FALSE);
    }
    return;
  }
  const bool inHandle = m_dragHit.kind == HitInHandle;
  double hx = 0.0, hy = 0.0, weight = 0.0, slope = 0.0;
  m_view.MapClientToCurve(plot, point.x, point.y, hx, hy);
  // When no weight and slope can be computed for this position, the handle keeps its last values.
  if (!ComputeHandleDrag(m_owner->KeyList(), i, inHandle, hx, hy, weight, slope)) return;
  if (inHandle) {
    m_owner->SetKeyInWeight(i, weight);
    m_owner->SetKeyInSlope(i, slope);
  } else {
    m_owner->SetKeyOutWeight(i, weight);
    m_owner->SetKeyOutSlope(i, slope);
  }
  m_owner->ScheduleAudioCurveRebuild();
  Invalidate(FALSE);
}

void CSpeedCurveEditorCtrl::EndKeyDrag() {
  if (!m_keyDragActive) return;
  // ReleaseCapture sends WM_CAPTURECHANGED at once, and OnCaptureChanged calls back into this
  // method. Clearing the flag first makes that nested call return, so OnCurveEdited runs once per
  // drag.
  m_keyDragActive = false;
  m_dragHit = EditorHit();
  if (GetCapture() == this) ReleaseCapture();
  if (m_owner) m_owner->OnCurveEdited();
}

// ---- mouse messages ----

void CSpeedCurveEditorCtrl::OnLButtonDown(UINT, CPoint point) {
  // A click does not focus a child window by itself, and wheel messages go to the window with the
  // focus.
  SetFocus();
  if (!m_owner) return;
  // With bound audio the strip takes every left press, even one that starts no drag, so keys
  // cannot be picked through it.
  if (m_audioMode && m_owner->HasBoundAudio()) {
    BeginAudioDrag(point);
    return;
  }
  const EditorHit hit = HitTest(point);
  if (hit.kind != HitKey && hit.kind != HitInHandle && hit.kind != HitOutHandle) return;
  m_owner->SelectKey(hit.index);
  Invalidate(FALSE);
  BeginKeyDrag(hit, point);
}

void CSpeedCurveEditorCtrl::OnMouseMove(UINT, CPoint point) {
  if (m_panning) {
    const SpeedCurvePlotRect plot = GetPlotRect();
    if (plot.IsEmpty()) return;
    // Pans from the view saved at the press by the whole distance moved, not step by step, so
    // pixel rounding does not build up.
    m_view.PanFrom(m_panStartView, plot, point.x - m_panAnchor.x, point.y - m_panAnchor.y);
    m_viewValid = true;
    Invalidate(FALSE);
    return;
  }
  if (m_audioDragActive) {
    DragAudioTo(point);
    return;
  }
  if (m_keyDragActive) {
    DragKeyTo(point);
    if (m_owner) m_owner->OnKeyDragging();
  }
}

void CSpeedCurveEditorCtrl::OnLButtonUp(UINT, CPoint) {
  if (m_audioDragActive) EndAudioDrag();
  if (m_keyDragActive) EndKeyDrag();
}

void CSpeedCurveEditorCtrl::OnLButtonDblClk(UINT, CPoint point) {
  if (!m_owner || !m_showControlPoints) return;
  const SpeedCurvePlotRect plot = GetPlotRect();
  if (!plot.Contains(point.x, point.y)) return;
  EnsureView();
  double t = 0.0, v = 0.0;
  m_view.MapClientToCurve(plot, point.x, point.y, t, v);
  const double start = m_owner->GetRangeStart(), end = m_owner->GetRangeEnd();
  // Maps the clicked t into the owner's range in seconds: for 10 to 20, t 0.25 gives 12.5 and t
  // 1.2 is held at 20. The clicked height v is not used; the owner gets only a time.
  const double seconds = start + std::clamp(t, 0.0, 1.0) * (end - start);
  int index = -1;
  if (!m_owner->AddKeyAtTime(seconds, index)) return;
  m_owner->SelectKey(index);
  Invalidate(FALSE);
  m_owner->OnCurveEdited();
}

void CSpeedCurveEditorCtrl::OnRButtonDown(UINT, CPoint point) {
  SetFocus();
  if (m_owner) ShowContextMenu(point);
}

// Needs a non-null owner, which OnRButtonDown checks. A key or handle under the cursor is selected
// first, so that the delete command acts on it.
void CSpeedCurveEditorCtrl::ShowContextMenu(CPoint point) {
  const EditorHit hit = HitTest(point);
  const bool audioHit = hit.kind == HitAudioBody || hit.kind == HitAudioLeftEdge || hit.kind == HitAudioRightEdge;
  const bool audioMenu = m_audioMode && m_owner->HasBoundAudio();
  if (!audioHit && (hit.kind == HitKey || hit.kind == HitInHandle || hit.kind == HitOutHandle)) {
    m_owner->SelectKey(hit.index);
    Invalidate(FALSE);
  }
  const int selected = m_owner->GetSelectedKeyIndex(), count = m_owner->GetKeyCount();
  // The first and last keys cannot be deleted. With 4 keys only indices 1 and 2 qualify, with 2
  // keys none does, and neither does a negative index for no selection.
  const bool deletable = selected >= 1 && selected < count - 1;
  CMenu menu;
  if (!menu.CreatePopupMenu()) return;
  const auto text = [](const wchar_t* key, const wchar_t* english) {
    return Localization::Instance().Lookup(key, english);
  };
  const ON_wString saveText = text(L"ui.speedcurve.menu.save_to_template_library", L"Save to Template Library");
  if (audioMenu) {
    const ON_wString deleteAudio = text(L"ui.speedcurve.menu.delete_audio", L"Delete Audio");
    menu.AppendMenu(MF_STRING, kMenuDeleteAudio, deleteAudio.Array());
    menu.AppendMenu(MF_SEPARATOR);
    menu.AppendMenu(MF_STRING, kMenuSaveToLibrary, saveText.Array());
  } else {
    const ON_wString deleteKey = text(L"ui.speedcurve.menu.delete_curve", L"Delete Curve");
    const ON_wString copy = text(L"ui.speedcurve.menu.copy_curve", L"Copy Curve");
    const ON_wString paste = text(L"ui.speedcurve.menu.paste_curve", L"Paste Curve");
    menu.AppendMenu(MF_STRING | (deletable ? 0u : static_cast<UINT>(MF_GRAYED)), kMenuDeleteKey, deleteKey.Array());
    menu.AppendMenu(MF_SEPARATOR);
    menu.AppendMenu(MF_STRING, kMenuCopyCurve, copy.Array());
    menu.AppendMenu(MF_STRING, kMenuPasteCurve, paste.Array());
    menu.AppendMenu(MF_SEPARATOR);
    menu.AppendMenu(MF_STRING, kMenuSaveToLibrary, saveText.Array());
  }
  CPoint screen = point;
  ClientToScreen(&screen);
  // TPM_RETURNCMD makes the call return the chosen id instead of posting WM_COMMAND. A dismissed
  // menu returns 0, which is why the command ids start at 1.
  const UINT command =
      static_cast<UINT>(menu.TrackPopupMenu(TPM_RETURNCMD | TPM_RIGHTBUTTON, screen.x, screen.y, this));
  menu.DestroyMenu();
  switch (command) {
    case kMenuDeleteKey:
      if (deletable) m_owner->DeleteSelectedKey();
      break;
    case kMenuCopyCurve: m_owner->CopyCurveToClipboard(); break;
    case kMenuPasteCurve:
      if (m_owner->PasteCurveFromClipboard()) Invalidate(FALSE);
      break;
    case kMenuDeleteAudio:
      m_owner->RemoveAudio();
      Invalidate(FALSE);
      break;
    case kMenuSaveToLibrary: m_owner->SaveCurveToLibrary(); break;
    default: break;
  }
}

void CSpeedCurveEditorCtrl::OnMButtonDown(UINT flags, CPoint point) {
  SetFocus();
  // The view must be fitted before it is copied as the pan's starting point.
  EnsureView();
  if (!GetPlotRect().Contains(point.x, point.y)) {
    CWnd::OnMButtonDown(flags, point);
    return;
  }
  m_panning = true;
  m_panAnchor = point;
  m_panStartView = m_view;
  SetCapture();
}

void CSpeedCurveEditorCtrl::OnMButtonUp(UINT, CPoint) {
  if (!m_panning) return;
  m_panning = false;
  if (GetCapture() == this) ReleaseCapture();
}

BOOL CSpeedCurveEditorCtrl::OnMouseWheel(UINT flags, short delta, CPoint point) {
  if (ZoomByWheel(delta, point)) return TRUE;
  return CWnd::OnMouseWheel(flags, delta, point);
}

// Runs when another window takes the capture and also after this control releases it. A key drag
// cut short is finished like a normal release, so the owner still hears of the edit.
void CSpeedCurveEditorCtrl::OnCaptureChanged(CWnd* window) {
  m_panning = false;
  // A lost capture keeps the last placement the owner holds, without a rebuild.
  if (m_audioDragActive) {
    m_audioDragActive = false;
    m_audioDragKind = HitNone;
  }
  if (m_keyDragActive) EndKeyDrag();
  CWnd::OnCaptureChanged(window);
}

BOOL CSpeedCurveEditorCtrl::OnSetCursor(CWnd* window, UINT hitTest, UINT message) {
  if (window == this) {
    const DWORD pos = ::GetMessagePos();
    // WM_SETCURSOR carries no position, so it is read from the message queue. The casts to short
    // keep coordinates negative on monitors left of or above the primary one: 0xFFF6 is -10.
    CPoint point(static_cast<short>(LOWORD(pos)), static_cast<short>(HIWORD(pos)));
    ScreenToClient(&point);
    const EditorHit hit = HitTest(point);
    LPCWSTR cursorName = nullptr;
    if (hit.kind == HitAudioLeftEdge || hit.kind == HitAudioRightEdge)
      cursorName = IDC_SIZEWE;
    else if (hit.kind == HitAudioBody)
      cursorName = IDC_SIZEALL;
    else if (hit.kind == HitKey || hit.kind == HitInHandle || hit.kind == HitOutHandle)
      cursorName = IDC_HAND;
    if (cursorName) {
      if (HCURSOR cursor = ::LoadCursorW(nullptr, cursorName)) {
        ::SetCursor(cursor);
        // TRUE stops further handling, which would otherwise put the class's arrow cursor back.
        return TRUE;
      }
    }
  }
  return CWnd::OnSetCursor(window, hitTest, message);
}

// Reports the background as erased so that nothing is cleared on screen before OnPaint copies its
// finished bitmap; clearing would flicker.
BOOL CSpeedCurveEditorCtrl::OnEraseBkgnd(CDC*) { return TRUE; }
