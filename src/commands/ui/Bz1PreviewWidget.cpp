/*
 * Shows a button over the active view that switches the BZ1 preview between editing and a fast
 * mode. UpdateBz1PreviewWidget compares the manager, its tracks and the view with the single
 * widget in g_widget, then creates, places, hides or destroys it. A click goes from the widget's
 * window procedure to ToggleBz1PreviewMode, which changes the mode in the manager and then runs
 * the update again. The manager holds the authoritative mode; the widget keeps a copy for its text
 * and colour.
 */
#include "commands/ui/Bz1PreviewWidget.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "afxwin.h"
#include "animation/AnimationManager.h"
#include "animation/AnimationTrack.h"
#include "animation/IdleQueues.h"
#include "commands/CommandShell.h"
#include "common/Localization.h"
#include "win_gdiplus.h"

namespace {

constexpr int kMinWidth = 112, kMinHeight = 32, kMargin = 8;
// The view must leave the minimum size plus this much each way.
constexpr int kViewSlack = 16;

// The button's face, drawn whole at every paint.
class CBz1PreviewViewportWidget : public CWnd {
 public:
  bool CreateOnView(CRhinoView& view) {
    const SIZE size = MeasureSize();
    m_view = &view;
    const LPCWSTR className = AfxRegisterWndClass(CS_HREDRAW | CS_VREDRAW);
    // This is a popup owned by the main window, not a child of the view, so the view does not clip
    // it. WS_EX_NOACTIVATE keeps a click from taking the activation away from Rhino. The position
    // stays 0, 0 until PlaceInView runs.
    return CreateEx(WS_EX_NOACTIVATE | WS_EX_LAYERED | WS_EX_TOOLWINDOW, className, L"", WS_POPUP | WS_VISIBLE, 0, 0, size.cx, size.cy,
                    RhinoApp().MainWnd(), 0) != FALSE;
  }
  CRhinoView* View() const { return m_view; }

  void SetMode(int mode) {
    if (mode == m_mode) return;
    m_mode = mode;
    Invalidate();
  }
  int Mode() const { return m_mode; }

  // Top-right of the view's port, kMargin from its edges.
  void PlaceInView(const RECT& viewClient) {
    const SIZE size = MeasureSize();
    // With a port of 0..800 and a width of 112, x is 680. If the button is too wide for the port,
    // the left margin wins and the button runs over on the right.
    const int x = std::max<int>(viewClient.right - size.cx - kMargin, viewClient.left + kMargin);
    const int y = viewClient.top + kMargin;
    SetWindowPos(nullptr, x, y, size.cx, size.cy, SWP_NOACTIVATE | SWP_NOZORDER);
    Invalidate();
  }

  ON_wString Text() const {
    // Modes 1 and 2 share label and colour; only the tooltip tells them apart.
    return (m_mode == 1 || m_mode == 2) ? Tr("ui.bz1_preview.mode.fast", L"Fast Mode") : Tr("ui.bz1_preview.mode.edit", L"Edit Mode");
  }
  ON_wString TooltipText() const {
    if (m_mode == 1) return Tr("ui.bz1_preview.tooltip.object", L"Object (Quick Preview) mode: not editable.");
    if (m_mode == 2) return Tr("ui.bz1_preview.tooltip.bbox", L"BZ1 Bounding Box preview (bounding boxes only).");
    return Tr("ui.bz1_preview.tooltip.document", L"Document (Precise Edit) mode: editable.");
  }

  // The text measured at 19.2 px: at least the minimum width, 32 high.
  SIZE MeasureSize() const {
    SIZE size{kMinWidth, kMinHeight};
    HDC screen = ::GetDC(nullptr);
    if (!screen) return size;
    {
      // The inner block ends the life of the Graphics before the DC it draws on is released.
      Gdiplus::Graphics g(screen);
      Gdiplus::Font font(L"Arial", 19.2f, Gdiplus::FontStyleRegular, Gdiplus::UnitPixel);
      Gdiplus::RectF bounds;
      const ON_wString text = Text();
      // 12.8 is the side inset of DrawContent at 32 high (0.4 * 32), plus 2 spare. A text 100 wide
      // gives 114.8, rounded up to 115; one 90 wide gives 105 and is raised to 112.
      if (g.MeasureString(text.Array(), text.Length(), &font, Gdiplus::PointF(0, 0), &bounds) == Gdiplus::Ok)
        size.cx = std::max<LONG>(kMinWidth, (LONG)std::ceil(bounds.Width + 12.8f + 2.0f));
    }
    ::ReleaseDC(nullptr, screen);
    return size;
  }

 protected:
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    switch (message) {
      case WM_PAINT: {
        PAINTSTRUCT paint;
        HDC dc = BeginPaint(m_hWnd, &paint);
        RECT client;
        GetClientRect(&client);
        DrawContent(dc, client);
        EndPaint(m_hWnd, &paint);
        return 0;
      }
      // Reported as erased because DrawContent fills the whole client area; a separate erase would
      // only add flicker.
      case WM_ERASEBKGND: return TRUE;
      case WM_LBUTTONDOWN:
        m_pressed = m_armed = Inside(lParam);
        return 0;
      case WM_LBUTTONUP: {
        // A click counts only if both the press and the release fall inside; a release without a
        // press before it does nothing.
        const bool toggle = m_armed && Inside(lParam);
        m_pressed = m_armed = false;
        if (toggle) ToggleBz1PreviewMode();
        return 0;
      }
      case 0xBA10:  // the language changed
        Invalidate();
        return 0;
      default: break;
    }
    return CWnd::WindowProc(message, wParam, lParam);
  }

 private:
  bool Inside(LPARAM lParam) const {
    RECT client;
    ::GetClientRect(m_hWnd, &client);
    // The casts to short keep the sign: -5 would otherwise read as 65531.
    const POINT p{(short)LOWORD(lParam), (short)HIWORD(lParam)};
    return PtInRect(&client, p) != FALSE;
  }

  void DrawContent(HDC dc, const RECT& client) const {
    Gdiplus::Graphics g(dc);
    const float w = float(client.right - client.left), h = float(client.bottom - client.top);
    const bool fast = m_mode == 1 || m_mode == 2;
    Gdiplus::SolidBrush background(fast ? Gdiplus::Color(255, 65, 225, 65) : Gdiplus::Color(255, 0, 161, 246));
    g.FillRectangle(&background, 0.0f, 0.0f, w, h);
    // Sizes follow the height: at 32 the font is 19.2 and the text box starts at 6.4. MeasureSize
    // relies on the same proportions, so change both together.
    Gdiplus::Font font(L"Arial", 0.6f * h, Gdiplus::FontStyleRegular, Gdiplus::UnitPixel);
    Gdiplus::StringFormat format;
    format.SetAlignment(Gdiplus::StringAlignmentCenter);
    format.SetLineAlignment(Gdiplus::StringAlignmentCenter);
    Gdiplus::SolidBrush text(Gdiplus::Color(255, 0, 0, 0));
    const ON_wString label = Text();
    g.DrawString(label.Array(), label.Length(), &font, Gdiplus::RectF(0.2f * h, 0.0f, w - 0.4f * h, h), &format, &text);
  }

  CRhinoView* m_view = nullptr;
  int m_mode = 0;
  bool m_pressed = false, m_armed = false;
};

std::unique_ptr<CBz1PreviewViewportWidget> g_widget;

bool WidgetDebug() { return IsBZ1WidgetDebugEnabled() && IsDebugPrintEnabled(); }

// Why the idle step shows or hides the button; printed only when it changes.
void LogBz1WidgetState(int reason, int mode, const void* view) {
  // No caller passes reason 0, so the first call with debugging on always prints. Nothing is
  // remembered while debugging is off.
  static int lastReason = 0, lastMode = -2;
  static const void* lastView = nullptr;
  if (!WidgetDebug() || (reason == lastReason && mode == lastMode && view == lastView)) return;
  lastReason = reason;
  lastMode = mode;
  lastView = view;
  switch (reason) {
    case 1: RhinoApp().Print(L"[BZ1Widget] hide: no manager\n"); break;
    case 3: RhinoApp().Print(L"[BZ1Widget] hide: no active BZ1 tracks\n"); break;
    case 4: RhinoApp().Print(L"[BZ1Widget] hide: no active view\n"); break;
    case 6: RhinoApp().Print(L"[BZ1Widget] hide: view too small\n"); break;
    case 7: RhinoApp().Print(L"[BZ1Widget] show: mode=%d\n", mode); break;
    default: break;
  }
}

}  // namespace

bool HasEnabledBZ1Track(const AnimationManager& manager) {
  for (const AnimationManager::TrackListEntry& entry : manager.GetTrackList())
    if (entry.kind == TrackType::BZ1Position && entry.track && entry.track->IsEnabled()) return true;
  return false;
}

void DestroyBz1PreviewWidget() {
  // The window is destroyed while the object is still whole, so its last messages still reach the
  // widget's WindowProc.
  if (g_widget && g_widget->GetSafeHwnd()) g_widget->DestroyWindow();
  g_widget.reset();
}

HWND Bz1PreviewWidgetWindow() { return g_widget ? g_widget->GetSafeHwnd() : nullptr; }

void UpdateBz1PreviewWidget() {
  AnimationManager* manager = vorlane::commands::CommandAnimationManager();
  if (!manager) {
    LogBz1WidgetState(1, -1, nullptr);
    DestroyBz1PreviewWidget();
    return;
  }
  if (!HasEnabledBZ1Track(*manager)) {
    // Without this reset, the fast mode would outlast the button that switches it off.
    if (manager->GetBZ1PreviewMode() != 0) manager->SetBZ1PreviewMode(0);
    LogBz1WidgetState(3, -1, nullptr);
    DestroyBz1PreviewWidget();
    return;
  }
  CRhinoView* view = RhinoApp().ActiveView();
  if (!view) {
    LogBz1WidgetState(4, -1, nullptr);
    DestroyBz1PreviewWidget();
    return;
  }
  // A widget belongs to one view, so a change of the active view rebuilds it. The IsWindow test
  // covers a window that was destroyed from elsewhere.
  if (!g_widget || !::IsWindow(g_widget->GetSafeHwnd()) || g_widget->View() != view) {
    DestroyBz1PreviewWidget();
    auto widget = std::make_unique<CBz1PreviewViewportWidget>();
    // On failure g_widget stays empty, and the next update tries again.
    if (!widget->CreateOnView(*view)) return;
    g_widget = std::move(widget);
  }
  const ON_Viewport& vp = view->ActiveViewport().VP();
  int left = 0, right = 0, bottom = 0, top = 0;
  vp.GetScreenPort(&left, &right, &bottom, &top);
  // Sorting each pair gives a valid RECT whichever way the port's axes run.
  const RECT client{std::min(left, right), std::min(top, bottom), std::max(left, right), std::max(top, bottom)};
  // The port must be at least 128 by 48. Below that the window is hidden but kept, so it can
  // return without being created again.
  if (client.right - client.left >= kMinWidth + kViewSlack && client.bottom - client.top >= kMinHeight + kViewSlack) {
    if (!g_widget->IsWindowVisible()) g_widget->ShowWindow(SW_SHOW);
    LogBz1WidgetState(7, manager->GetBZ1PreviewMode(), view);
    // The mode must be set before placing, because PlaceInView measures the text of the current
    // mode.
    g_widget->SetMode(manager->GetBZ1PreviewMode());
    g_widget->PlaceInView(client);
  } else {
    LogBz1WidgetState(6, -1, view);
    if (g_widget->IsWindowVisible()) g_widget->ShowWindow(SW_HIDE);
  }
}

void ToggleBz1PreviewMode() {
  AnimationManager* manager = vorlane::commands::CommandAnimationManager();
  if (!manager) {
    if (WidgetDebug()) RhinoApp().Print(L"[BZ1Toggle] manager missing\n");
    return;
  }
  if (!HasEnabledBZ1Track(*manager)) {
    if (WidgetDebug()) RhinoApp().Print(L"[BZ1Toggle] no BZ1 track, ignore toggle\n");
    return;
  }
  const int current = manager->GetBZ1PreviewMode();
  // Mode 2 also goes back to 0; the button itself only ever sets 0 or 1.
  const int next = current == 0 ? 1 : 0;
  if (WidgetDebug()) RhinoApp().Print(L"[BZ1Toggle] click: current=%d next=%d\n", current, next);
  if (next != current) {
    manager->SetBZ1PreviewMode(next);
    // The transforms must follow the new mode before the document is redrawn below.
    manager->ApplyTransforms();
    if (WidgetDebug()) RhinoApp().Print(L"[BZ1Toggle] set mode=%d\n", next);
  }
  if (CRhinoDoc* doc = RhinoApp().ActiveDoc()) doc->Redraw();
  vorlane::commands::RefreshTimelineFromCommand();
  if (g_widget) g_widget->SetMode(next);
  // Places the button again, since the new label can need another width.
  UpdateBz1PreviewWidget();
}
