/*
 * Draws a small mode button as a layered popup over the active view and lets a click switch the
 * animation manager's BZ1 preview mode. UpdateBz1PreviewWidget is the driver: it destroys,
 * creates, hides or shows the one global widget, then hands it the manager's mode and the view's
 * client rectangle. The widget measures its own text, places itself in screen coordinates and
 * repaints through RenderLayered, which works only while m_dirty is set. A click runs the other
 * way: WindowProc calls ToggleBz1PreviewMode, which changes the manager's mode and ends in
 * UpdateBz1PreviewWidget again.
 */
#include "keyframe_ui/Bz1PreviewWidget.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>

#include "afxwin.h"
#include "animation/AnimationManager.h"
#include "animation/AnimationTrack.h"
#include "evaluation/UserChangesGiveBack.h"
#include "animation/IdleQueues.h"
#include "keyframe_ui/LayeredPopup.h"
#include "common/Localization.h"
#include "win_gdiplus.h"
#include "common/TimelinePanelService.h"

namespace {

using vorlane::commands::ui::EnsureGdiplus;
using vorlane::commands::ui::PopupFont;

// Pixels. With kViewSlack these give the smallest view that shows the button: 112 + 16 = 128 wide
// and 32 + 16 = 48 high.
constexpr int kMinWidth = 112, kMinHeight = 32, kMargin = 8;
// The view must leave the minimum size plus this much each way.
constexpr int kViewSlack = 16;
// The plug-in's language-change broadcast.
constexpr UINT kLanguageChanged = 0xBA10;

// Both switches must be on: the widget's own and the general debug print.
bool WidgetDebug() { return DiagOn(Diag::BZ1Widget) && DiagOn(Diag::DebugPrint); }

// The button: a layered, non-activating popup over the view's top-right
// corner. Its picture is rendered only when marked dirty.
class CBz1PreviewViewportWidget : public CWnd {
 public:
  // Creates the popup at 0,0 in its measured size; the caller must follow with PlaceInView to
  // bring it over the view. False means there is no usable window and the object should be
  // dropped.
  bool CreateOnView(HWND view) {
    if (!view || !::IsWindow(view)) return false;
    const LPCWSTR className = AfxRegisterWndClass(CS_HREDRAW | CS_VREDRAW, LoadCursorW(nullptr, IDC_HAND),
                                                  static_cast<HBRUSH>(GetStockObject(NULL_BRUSH)));
    const SIZE size = MeasureSize();
    m_view = view;
    m_ownerIsView = true;
    if (!CreateEx(WS_EX_NOACTIVATE | WS_EX_LAYERED | WS_EX_TOOLWINDOW, className, L"", WS_POPUP | WS_VISIBLE, 0, 0,
                  size.cx, size.cy, vorlane::commands::ui::PopupOwner(view), nullptr))
      return false;
    // CreateEx already set WS_EX_LAYERED, so EnsureLayeredStyle has nothing left to do.
    m_layeredStyleSet = true;
    // A tooltip that cannot be created does not fail the button; the later tooltip calls test its
    // handle first. The tool starts with an empty text that UpdateTooltip fills in.
    if (m_tooltip.Create(this, TTS_ALWAYSTIP)) {
      m_tooltip.SetMaxTipWidth(320);
      m_tooltip.AddTool(this, L"");
      UpdateTooltip();
    }
    return true;
  }
  HWND ViewWindow() const { return m_view; }
  int Mode() const { return m_mode; }
  bool Hover() const { return m_hover; }
  bool Pressed() const { return m_pressed; }
  HWND TooltipWindow() const { return m_tooltip.GetSafeHwnd(); }

  void SetMode(int mode) {
    const int previous = m_mode;
    m_mode = mode;
    // Any mode but 1 is drawn again on each call, even when unchanged; mode 1 is drawn again only
    // when it was just entered or the picture was already dirty.
    if (mode != 1) {
      m_dirty = true;
      Invalidate();
      RenderLayered();
    }
    UpdateTooltip();
    if (mode != previous) {
      m_dirty = true;
      Invalidate();
    }
    RenderLayered();
  }

  // Top-right of the view's client area (r, view coordinates), kMargin from its edges.
  void PlaceInView(const RECT& r) {
    if (!m_hWnd) return;
    // Kept so that a language change can place the button again without waiting for the next
    // update.
    m_target = r;
    m_hasTarget = true;
    const SIZE size = MeasureSize();
    // With a view 800 wide and a button 112 wide, x is 800 - 112 - 8 = 680 and y is 8. In a view
    // too narrow for that, the left margin wins and the button may run past the right edge.
    POINT at{std::max<LONG>(r.right - size.cx - kMargin, r.left + kMargin), r.top + kMargin};
    // A popup is positioned in screen coordinates, while r is relative to the view.
    if (m_ownerIsView && m_view) ::ClientToScreen(m_view, &at);
    // Only the first placement or a new size needs a new picture; a plain move keeps the one the
    // layered window already has.
    const bool resized = !m_placed || m_placedRect.right - m_placedRect.left != size.cx ||
                         m_placedRect.bottom - m_placedRect.top != size.cy;
    m_placedRect = RECT{at.x, at.y, at.x + size.cx, at.y + size.cy};
    m_placed = true;
    if (resized) m_dirty = true;
    SetWindowPos(nullptr, at.x, at.y, size.cx, size.cy, SWP_NOACTIVATE | SWP_NOZORDER);
    RenderLayered();
  }

  ON_wString Text() const {
    return (m_mode == 1 || m_mode == 2) ? Tr("ui.bz1_preview.mode.fast", L"Fast Mode")
                                        : Tr("ui.bz1_preview.mode.edit", L"Edit Mode");
  }
  ON_wString TooltipText() const {
    if (m_mode == 1) return Tr("ui.bz1_preview.tooltip.object", L"Object (Quick Preview) mode: not editable.");
    if (m_mode == 2) return Tr("ui.bz1_preview.tooltip.bbox", L"BZ1 Bounding Box preview (bounding boxes only).");
    return Tr("ui.bz1_preview.tooltip.document", L"Document (Precise Edit) mode: editable.");
  }

  // The text measured at 19.2 px on the screen: at least the minimum width, 32 high.
  SIZE MeasureSize() const {
    // Every failure below falls back to this minimum size, so callers get a usable size even
    // without GDI+.
    SIZE size{kMinWidth, kMinHeight};
    if (!EnsureGdiplus()) return size;
    HDC screen = ::GetDC(nullptr);
    if (!screen) return size;
    {
      // The Graphics lives in its own scope so that it is destroyed before ReleaseDC gives its
      // device context back.
      Gdiplus::Graphics g(screen);
      g.SetTextRenderingHint(Gdiplus::TextRenderingHintSingleBitPerPixelGridFit);
      Gdiplus::StringFormat format;
      format.SetAlignment(Gdiplus::StringAlignmentNear);
      format.SetLineAlignment(Gdiplus::StringAlignmentNear);
      format.SetTrimming(Gdiplus::StringTrimmingNone);
      format.SetFormatFlags(Gdiplus::StringFormatFlagsNoWrap);
      Gdiplus::RectF bounds;
      const ON_wString text = Text();
      const std::unique_ptr<Gdiplus::Font> font = PopupFont(19.2f);
      // 12.8 is the two side insets DrawContent takes off, 0.2 * 32 on each side, and 2 is spare.
      // A text 100 wide gives ceil(114.8) = 115; one 90 wide gives 105, which is raised to 112.
      if (font && g.MeasureString(text.Array(), text.Length(), font.get(), Gdiplus::RectF(0, 0, 0, 0), &format,
                                  &bounds) == Gdiplus::Ok)
        size.cx = std::max<LONG>(kMinWidth, static_cast<LONG>(std::ceil(bounds.Width + 12.8f + 2.0f)));
    }
    ::ReleaseDC(nullptr, screen);
    return size;
  }

  // True also when there was nothing to draw. After a failed picture m_dirty stays set, so the
  // next call tries again.
  bool RenderLayered() {
    if (!m_hWnd || !EnsureGdiplus()) return false;
    EnsureLayeredStyle();
    // m_rendering stops a nested call from starting a second picture while one is being made.
    if (m_rendering || !m_dirty) return true;
    m_rendering = true;
    const bool ok = vorlane::commands::ui::RenderLayeredPicture(
        m_hWnd, Gdiplus::CompositingModeSourceCopy,
        [this](Gdiplus::Graphics& g, const Gdiplus::RectF& r) { DrawContent(g, r); });
    if (ok) m_dirty = false;
    m_rendering = false;
    return ok;
  }

  void UpdateTooltip() {
    if (!m_tooltip.GetSafeHwnd()) return;
    const ON_wString text = TooltipText();
    m_tooltip.UpdateTipText(text.Array(), this);
    m_tooltip.Activate(TRUE);
  }

  BOOL PreTranslateMessage(MSG* msg) override {
    // The tooltip learns of mouse moves over the button only through this relay.
    if (m_tooltip.GetSafeHwnd()) m_tooltip.RelayEvent(msg);
    return CWnd::PreTranslateMessage(msg);
  }

 protected:
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    switch (message) {
      case WM_PAINT: {
        // BeginPaint and EndPaint must run even when the layered picture is current, as they
        // validate the window and end the stream of WM_PAINT. The direct drawing is the fallback
        // for a failed layered picture.
        PAINTSTRUCT paint;
        HDC dc = BeginPaint(m_hWnd, &paint);
        if (!RenderLayered() && EnsureGdiplus()) {
          RECT client;
          GetClientRect(&client);
          Gdiplus::Graphics g(dc);
          DrawContent(g, Gdiplus::RectF(0, 0, static_cast<float>(client.right), static_cast<float>(client.bottom)));
        }
        EndPaint(m_hWnd, &paint);
        return 0;
      }
      case WM_ERASEBKGND: return TRUE;
      case WM_LBUTTONDOWN:
        if (Inside(lParam)) {
          m_pressed = m_armed = true;
          Invalidate();
          if (WidgetDebug()) RhinoApp().Print(L"[BZ1Widget] LButtonDown enable=%d\n", 1);
        }
        return 0;
      case WM_LBUTTONUP: {
        const bool inside = Inside(lParam);
        // A click counts only if the press began on the button and the release is inside it too.
        const bool toggle = m_armed && inside;
        m_pressed = m_armed = false;
        Invalidate();
        if (WidgetDebug())
          RhinoApp().Print(L"[BZ1Widget] LButtonUp toggle=%d enable=%d inside=%d\n", toggle ? 1 : 0, 1, inside ? 1 : 0);
        // Must stay the last step: the toggle runs UpdateBz1PreviewWidget, which can destroy this
        // very object, so no member may be touched afterwards.
        if (toggle) ToggleBz1PreviewMode();
        return 0;
      }
      case WM_MOUSEMOVE:
        if (!m_hover) {
          m_hover = true;
          Invalidate();
        }
        // Windows drops the leave request once WM_MOUSELEAVE is sent, so it is made again on the
        // first move after each leave.
        if (!m_leaveTracking) {
          TRACKMOUSEEVENT track{static_cast<DWORD>(sizeof(TRACKMOUSEEVENT)), TME_LEAVE, m_hWnd, 0};
          if (TrackMouseEvent(&track)) m_leaveTracking = true;
        }
        return 0;
      case WM_MOUSELEAVE:
        m_leaveTracking = false;
        if (m_hover) {
          m_hover = false;
          Invalidate();
        }
        return 0;
      case WM_CAPTURECHANGED: {
        const LRESULT result = CWnd::WindowProc(message, wParam, lParam);
        if (m_pressed) {
          m_pressed = false;
          Invalidate();
          if (WidgetDebug()) RhinoApp().Print(L"[BZ1Widget] capture lost\n");
        }
        return result;
      }
      case WM_SETCURSOR: ::SetCursor(LoadCursorW(nullptr, IDC_HAND)); return TRUE;
      case kLanguageChanged:
        UpdateTooltip();
        // Set even if the new text has the same width, since PlaceInView marks the picture dirty
        // only for a new size.
        m_dirty = true;
        Invalidate();
        if (m_hasTarget) PlaceInView(m_target);
        RenderLayered();
        return 0;
      default: break;
    }
    return CWnd::WindowProc(message, wParam, lParam);
  }

 private:
  void EnsureLayeredStyle() {
    if (m_layeredStyleSet) return;
    const LONG ex = GetWindowLongW(m_hWnd, GWL_EXSTYLE);
    if (!(ex & WS_EX_LAYERED)) SetWindowLongW(m_hWnd, GWL_EXSTYLE, ex | WS_EX_LAYERED);
    m_layeredStyleSet = true;
  }

  bool Inside(LPARAM lParam) const {
    RECT client;
    ::GetClientRect(m_hWnd, &client);
    // The GET_ macros keep the sign, so a point left of or above the window stays negative.
    // PtInRect leaves out the right and bottom edges: in a 112 by 32 button x = 111 is inside, x =
    // 112 is not.
    const POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    return PtInRect(&client, p) != FALSE;
  }

  void DrawContent(Gdiplus::Graphics& g, const Gdiplus::RectF& r) const {
    g.SetSmoothingMode(Gdiplus::SmoothingModeNone);
    g.SetPixelOffsetMode(Gdiplus::PixelOffsetModeNone);
    g.SetTextRenderingHint(Gdiplus::TextRenderingHintSingleBitPerPixelGridFit);
    const bool fast = m_mode == 1 || m_mode == 2;
    Gdiplus::SolidBrush background(fast ? Gdiplus::Color(255, 65, 225, 65) : Gdiplus::Color(255, 0, 161, 246));
    g.FillRectangle(&background, r);
    // The layered picture starts in source-copy mode, where the background replaces the old
    // pixels; the text must be blended over it instead.
    g.SetCompositingMode(Gdiplus::CompositingModeSourceOver);
    // At the usual height of 32 this is 19.2, the size MeasureSize measures with. Change the two
    // together, or the text no longer fits its button.
    const std::unique_ptr<Gdiplus::Font> font = PopupFont(0.6f * r.Height);
    if (!font) return;
    Gdiplus::StringFormat format;
    format.SetAlignment(Gdiplus::StringAlignmentCenter);
    format.SetLineAlignment(Gdiplus::StringAlignmentCenter);
    format.SetTrimming(Gdiplus::StringTrimmingNone);
    format.SetFormatFlags(Gdiplus::StringFormatFlagsNoWrap);
    Gdiplus::SolidBrush text(Gdiplus::Color(255, 0, 0, 0));
    const ON_wString label = Text();
    g.DrawString(label.Array(), label.Length(), font.get(),
                 Gdiplus::RectF(r.X + 0.2f * r.Height, r.Y, r.Width - 0.4f * r.Height, r.Height), &format, &text);
  }

  CToolTipCtrl m_tooltip;
  bool m_leaveTracking = false;
  bool m_hover = false;
  // m_pressed follows the visible press and ends when capture is lost; m_armed remembers where the
  // press began and decides the click.
  bool m_pressed = false, m_armed = false;
  bool m_layeredStyleSet = false;
  bool m_dirty = true;
  bool m_rendering = false;
  bool m_placed = false;
  RECT m_placedRect{};
  bool m_hasTarget = false;
  RECT m_target{};
  HWND m_view = nullptr;
  bool m_ownerIsView = false;
  int m_mode = 0;
};

std::unique_ptr<CBz1PreviewViewportWidget> g_widget;
HWND g_widgetView = nullptr;  // the view window the widget was made for

// Why the idle step shows or hides the button; printed only when it changes.
void LogBz1WidgetState(int reason, int mode, const void* view) {
  // No caller passes reason 0, so the first state is printed. Nothing is remembered while debug is
  // off, so switching it on can print the current state.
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
    case 5: RhinoApp().Print(L"[BZ1Widget] hide: invalid view hwnd\n"); break;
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
  // The window goes before its C++ object. Calling this with no widget does nothing harmful, and
  // each early exit of the update relies on that.
  if (g_widget && g_widget->GetSafeHwnd()) g_widget->DestroyWindow();
  g_widget.reset();
  g_widgetView = nullptr;
}

HWND Bz1PreviewWidgetWindow() { return g_widget ? g_widget->GetSafeHwnd() : nullptr; }

void UpdateBz1PreviewWidget() {
  AnimationManager* manager = GetTrackAnimationManager();
  if (!manager) {
    LogBz1WidgetState(1, -1, nullptr);
    DestroyBz1PreviewWidget();
    return;
  }
  if (!HasEnabledBZ1Track(*manager)) {
    // Without an enabled track there is no button to leave the preview with, so the mode goes back
    // to 0 here.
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
  const HWND viewWindow = view->GetSafeHwnd();
  if (!viewWindow || !::IsWindow(viewWindow)) {
    LogBz1WidgetState(5, -1, nullptr);
    DestroyBz1PreviewWidget();
    return;
  }
  // The popup is tied to the view it was created for, so another active view needs a new widget,
  // as does a window that has died.
  if (!g_widget || !::IsWindow(g_widget->GetSafeHwnd()) || g_widgetView != viewWindow) {
    DestroyBz1PreviewWidget();
    auto widget = std::make_unique<CBz1PreviewViewportWidget>();
    // The new widget stays local until its window exists; a failure leaves g_widget null and the
    // next update tries again.
    if (!widget->CreateOnView(viewWindow)) return;
    g_widget = std::move(widget);
    g_widgetView = viewWindow;
  }
  const RECT client = vorlane::commands::ui::ViewClientRect(viewWindow);
  if (client.right - client.left >= kMinWidth + kViewSlack && client.bottom - client.top >= kMinHeight + kViewSlack) {
    if (!g_widget->IsWindowVisible()) g_widget->ShowWindow(SW_SHOW);
    LogBz1WidgetState(7, manager->GetBZ1PreviewMode(), viewWindow);
    // The mode comes first because it selects the text, and PlaceInView takes the button's width
    // from that text.
    g_widget->SetMode(manager->GetBZ1PreviewMode());
    g_widget->PlaceInView(client);
  } else {
    LogBz1WidgetState(6, -1, viewWindow);
    // Too small a view only hides the button; the widget is kept and shown again once the view has
    // grown.
    if (g_widget->IsWindowVisible()) g_widget->ShowWindow(SW_HIDE);
  }
}

void ToggleBz1PreviewMode() {
  AnimationManager* manager = GetTrackAnimationManager();
  if (!manager) {
    if (WidgetDebug()) RhinoApp().Print(L"[BZ1Toggle] manager missing\n");
    return;
  }
  if (!HasEnabledBZ1Track(*manager)) {
    if (WidgetDebug()) RhinoApp().Print(L"[BZ1Toggle] no BZ1 track, ignore toggle\n");
    return;
  }
  const int current = manager->GetBZ1PreviewMode();
  // 0 becomes 1; both 1 and 2 become 0, so a click never leads to mode 2.
  const int next = current == 0 ? 1 : 0;
  if (WidgetDebug()) RhinoApp().Print(L"[BZ1Toggle] click: current=%d next=%d\n", current, next);
  if (next != current) {
    // The mode is set before the transforms are applied, so that pass already runs in the new
    // mode.
    manager->SetBZ1PreviewMode(next);
    ApplyTransformsKeepingOthersChanges(*manager, RhinoApp().ActiveDoc());
    if (WidgetDebug()) RhinoApp().Print(L"[BZ1Toggle] set mode=%d\n", next);
  }
  if (CRhinoDoc* doc = RhinoApp().ActiveDoc()) doc->Redraw();
  TimelinePanel().RefreshTimeline();
  if (g_widget) g_widget->SetMode(next);
  // Places the button for its new text width, or removes it if the conditions for showing it no
  // longer hold.
  UpdateBz1PreviewWidget();
}
