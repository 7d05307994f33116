/*
 * Decides on each update whether the history hint shows and keeps one layered window over the
 * active view to show it. UpdateHistoryRecordingHint reads the host's command depth and history
 * flags, runs them through g_state and hands the answer, kept in g_wanted, to
 * ShowHistoryRecordingHint. That function creates, places, hides or destroys the single widget in
 * g_hint. The widget redraws through DrawHistoryHintContent only while its picture is marked
 * dirty, which a change of size does and a plain move does not.
 */
#include "keyframe_ui/HistoryHintWidget.h"

#include <algorithm>
#include <cwchar>
#include <memory>

#include "common/Localization.h"
#include "common/PluginSettings.h"
#include "afxwin.h"
#include "keyframe_ui/HistoryHint.h"
#include "keyframe_ui/LayeredPopup.h"
#include "rhinoSdk.h"

namespace vorlane::commands {

namespace {
const Gdiplus::Color kPurple(255, 166, 0, 255);
// Same red, green and blue as kPurple with alpha 0, so the gradients fade in opacity without
// shifting in hue.
const Gdiplus::Color kPurpleClear(0, 166, 0, 255);
const Gdiplus::Color kWhite(255, 255, 255, 255);
constexpr float kTextInset = 8.0f;

HistoryHintState g_state;
bool g_wanted = false;
}  // namespace

// Keeps the hint up after the armed flag has dropped. Idle with armed true sets
// m_armedBeforeCommand; the first update at depth 1 moves it to m_armedForCommand, so the result
// stays true with armed now false, also at depth 2. Back at depth 0 it is cleared.
bool HistoryHintState::Update(int depth, bool recording, bool armed, bool hintSetting) {
  const bool inCommand = depth > 0;
  if (!inCommand) {
    m_armedBeforeCommand = armed;
    m_armedForCommand = false;
  } else {
    if (m_lastDepth < 1) {  // a command has just started: it consumes the armed flag
      m_armedForCommand = m_armedBeforeCommand;
      m_armedBeforeCommand = false;
    }
    // A flag raised in the middle of a command also holds the hint until the depth returns to 0.
    if (armed) m_armedForCommand = true;
  }
  // Stored last, because the test for a starting command above needs the depth of the previous
  // update.
  m_lastDepth = depth;
  return hintSetting && (recording || armed || m_armedForCommand);
}

bool HistoryHintFitsView(int width, int height) {
  return width >= kHistoryHintMinViewSize && height >= kHistoryHintMinViewSize;
}

Gdiplus::RectF HistoryHintBadgeRect(const Gdiplus::RectF& r, float textWidth, float textHeight) {
  // For r of 200 x 100 at the origin the text area is 179 x 79 at (8, 8), ending at (187, 87). A
  // 100 x 16 text gives a 112 x 20 badge at (75, 67), flush with that corner.
  const Gdiplus::RectF area(r.X + kTextInset, r.Y + kTextInset, r.Width - kHistoryHintGlowDepth - 2 * kTextInset,
                            r.Height - kHistoryHintGlowDepth - 2 * kTextInset);
  const float right = area.X + area.Width, bottom = area.Y + area.Height;
  Gdiplus::RectF b(right - textWidth - 12.0f, bottom - textHeight - 4.0f, textWidth + 12.0f, textHeight + 4.0f);
  b.X = std::max(b.X, area.X);
  b.Y = std::max(b.Y, area.Y);
  // A badge larger than the area keeps its size: it starts at the area's left or top edge and runs
  // over the opposite one, so the beginning of the text stays in view.
  if (b.X + b.Width > right) b.X = std::max(area.X, right - b.Width);
  if (b.Y + b.Height > bottom) b.Y = std::max(area.Y, bottom - b.Height);
  return b;
}

void DrawHistoryHintContent(Gdiplus::Graphics& g, const Gdiplus::RectF& r, const wchar_t* text) {
  g.SetSmoothingMode(Gdiplus::SmoothingModeNone);
  // With this offset, whole-number rectangle edges fall between pixels, so the 5-pixel glow strips
  // fill whole pixels.
  g.SetPixelOffsetMode(Gdiplus::PixelOffsetModeHalf);
  g.SetTextRenderingHint(Gdiplus::TextRenderingHintClearTypeGridFit);
  const float d = kHistoryHintGlowDepth;
  // Bottom glow: opaque at the right end, fading to nothing at the left.
  Gdiplus::LinearGradientBrush bottom(Gdiplus::PointF(r.X + r.Width, r.Y), Gdiplus::PointF(r.X, r.Y), kPurple,
                                      kPurpleClear);
  g.FillRectangle(&bottom, r.X, r.Y + r.Height - d, r.Width, d);
  // Right glow: opaque at the bottom, fading upwards.
  Gdiplus::LinearGradientBrush side(Gdiplus::PointF(r.X, r.Y + r.Height), Gdiplus::PointF(r.X, r.Y), kPurple,
                                    kPurpleClear);
  g.FillRectangle(&side, r.X + r.Width - d, r.Y, d, r.Height);

  const wchar_t* shown = text ? text : L"";
  const INT length = static_cast<INT>(std::wcslen(shown));
  Gdiplus::Font font(L"Microsoft YaHei UI", 14.0f, Gdiplus::FontStyleRegular, Gdiplus::UnitPixel);
  Gdiplus::StringFormat measureFormat;
  measureFormat.SetAlignment(Gdiplus::StringAlignmentNear);
  measureFormat.SetLineAlignment(Gdiplus::StringAlignmentNear);
  measureFormat.SetTrimming(Gdiplus::StringTrimmingNone);
  measureFormat.SetFormatFlags(Gdiplus::StringFormatFlagsNoWrap);
  Gdiplus::RectF measured;
  // The zero-size layout rectangle sets no limit, so the text is measured at its full single-line
  // size.
  g.MeasureString(shown, length, &font, Gdiplus::RectF(0, 0, 0, 0), &measureFormat, &measured);

  const Gdiplus::RectF badge = HistoryHintBadgeRect(r, measured.Width, measured.Height);
  Gdiplus::SolidBrush fill(kPurple);
  g.FillRectangle(&fill, badge);
  Gdiplus::StringFormat drawFormat;
  drawFormat.SetAlignment(Gdiplus::StringAlignmentNear);
  drawFormat.SetLineAlignment(Gdiplus::StringAlignmentCenter);
  drawFormat.SetTrimming(Gdiplus::StringTrimmingNone);
  drawFormat.SetFormatFlags(Gdiplus::StringFormatFlagsNoWrap);
  Gdiplus::SolidBrush ink(kWhite);
  // The offsets of 6 and 2 are half of the 12 and 4 that HistoryHintBadgeRect adds to the text
  // size; change them together.
  const Gdiplus::RectF textBox(badge.X + 6.0f, badge.Y + 2.0f, std::max(0.0f, badge.Width - 12.0f),
                               std::max(0.0f, badge.Height - 4.0f));
  g.DrawString(shown, length, &font, textBox, &drawFormat, &ink);
}

bool IsHistoryRecordingHintWanted() { return g_wanted; }

}  // namespace vorlane::commands

namespace {

// The click-through overlay over the active view's whole client area: the
// glow and the badge, rendered into a layered window when its size changes.
class CHistoryRecordingHintWidget : public CWnd {
 public:
  bool CreateOnView(HWND view) {
    if (!view || !::IsWindow(view)) return false;
    const LPCWSTR className = AfxRegisterWndClass(CS_HREDRAW | CS_VREDRAW, LoadCursorW(nullptr, IDC_ARROW),
                                                  static_cast<HBRUSH>(GetStockObject(NULL_BRUSH)));
    m_view = view;
    m_ownerIsView = true;
    // Layered plus transparent lets mouse input fall through to the view, and no-activate keeps
    // the focus where it is. The 1 x 1 size is provisional until PlaceInView. PopupOwner supplies
    // the owner, so the popup stays above that window.
    if (!CreateEx(WS_EX_NOACTIVATE | WS_EX_LAYERED | WS_EX_TRANSPARENT | WS_EX_TOOLWINDOW, className, L"",
                  WS_POPUP | WS_VISIBLE, 0, 0, 1, 1, vorlane::commands::ui::PopupOwner(view), nullptr))
      return false;
    m_layeredStyleSet = true;
    m_dirty = true;
    RenderLayered();
    return true;
  }

  // Covers r (the view's client rectangle, in its coordinates) exactly.
  void PlaceInView(const RECT& r) {
    if (!m_hWnd || r.right - r.left <= 0 || r.bottom - r.top <= 0) return;
    POINT at{r.left, r.top};
    // A popup is positioned in screen coordinates, while r is in the view's own.
    if (m_ownerIsView && m_view) ::ClientToScreen(m_view, &at);
    const LONG w = r.right - r.left, h = r.bottom - r.top;
    if (!m_placed || m_placedRect.right - m_placedRect.left != w || m_placedRect.bottom - m_placedRect.top != h)
      m_dirty = true;
    m_placedRect = RECT{at.x, at.y, at.x + w, at.y + h};
    m_placed = true;
    // Must come before RenderLayered, which takes both the canvas size and the screen position
    // from the window itself.
    SetWindowPos(nullptr, at.x, at.y, w, h, SWP_NOACTIVATE | SWP_NOZORDER);
    RenderLayered();
  }

  // Returns true when there is nothing to redraw, and false without a window or GDI+ or when
  // drawing fails. A failure leaves m_dirty set, so the next call tries again.
  bool RenderLayered() {
    if (!m_hWnd || !vorlane::commands::ui::EnsureGdiplus()) return false;
    if (!m_layeredStyleSet) {
      const LONG ex = GetWindowLongW(m_hWnd, GWL_EXSTYLE);
      if (!(ex & WS_EX_LAYERED)) SetWindowLongW(m_hWnd, GWL_EXSTYLE, ex | WS_EX_LAYERED);
      m_layeredStyleSet = true;
    }
    // m_rendering stops a nested call, such as one from WM_PAINT, from starting a second drawing
    // inside the first.
    if (m_rendering || !m_dirty) return true;
    m_rendering = true;
    const ON_wString text = Tr("ui.history_recording_on", L"History recording enabled");
    const bool ok = vorlane::commands::ui::RenderLayeredPicture(
        m_hWnd, Gdiplus::CompositingModeSourceOver, [&text](Gdiplus::Graphics& g, const Gdiplus::RectF& r) {
          vorlane::commands::DrawHistoryHintContent(g, r, text.Array());
        });
    if (ok) m_dirty = false;
    m_rendering = false;
    return ok;
  }

 protected:
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    if (message == WM_PAINT) {
      PAINTSTRUCT paint;
      // The empty BeginPaint/EndPaint pair validates the window; without it Windows would keep
      // sending WM_PAINT. The picture itself goes through UpdateLayeredWindow.
      BeginPaint(m_hWnd, &paint);
      EndPaint(m_hWnd, &paint);
      RenderLayered();
      return 0;
    }
    if (message == WM_ERASEBKGND) return TRUE;
    return CWnd::WindowProc(message, wParam, lParam);
  }

 private:
  bool m_layeredStyleSet = false;
  bool m_dirty = true;
  bool m_rendering = false;
  bool m_placed = false;
  RECT m_placedRect{};
  HWND m_view = nullptr;
  bool m_ownerIsView = false;
};

std::unique_ptr<CHistoryRecordingHintWidget> g_hint;
// The view g_hint was created for; set and cleared together with g_hint.
HWND g_hintView = nullptr;

}  // namespace

void UpdateHistoryRecordingHint() {
  const int depth = RhinoApp().InCommand(false);
  CRhinoDoc* doc = RhinoApp().ActiveDoc();
  // Without a document both flags read false, but Update still runs so that the command depth
  // stays tracked.
  const CRhinoHistoryManager* history = doc ? RhinoHistoryManager(*doc) : nullptr;
  const bool recording = history && history->HistoryRecordingEnabled();
  const bool armed = history && history->RecordNextCommand();
  vorlane::commands::g_wanted =
      vorlane::commands::g_state.Update(depth, recording, armed, PluginSettings::Instance().IsHistoryHintEnabled());
  ShowHistoryRecordingHint(vorlane::commands::g_wanted);
}

void ShowHistoryRecordingHint(bool show) {
  CRhinoView* view = show ? RhinoApp().ActiveView() : nullptr;
  const HWND viewWindow = view ? view->GetSafeHwnd() : nullptr;
  if (!viewWindow || !::IsWindow(viewWindow)) {
    DestroyHistoryRecordingHintWidget();
    return;
  }
  // The owner and m_view are fixed at creation, so a change of active view needs a new widget. So
  // does a window that has gone, for example destroyed along with its owner.
  if (!g_hint || !::IsWindow(g_hint->GetSafeHwnd()) || g_hintView != viewWindow) {
    DestroyHistoryRecordingHintWidget();
    auto hint = std::make_unique<CHistoryRecordingHintWidget>();
    // g_hint stays null on failure, and the next update tries again.
    if (!hint->CreateOnView(viewWindow)) return;
    g_hint = std::move(hint);
    g_hintView = viewWindow;
  }
  const RECT rect = vorlane::commands::ui::ViewClientRect(viewWindow);
  // A view of 45 x 300 only hides the widget, which is kept for when the view grows; 46 x 46 is
  // enough to show it.
  if (vorlane::commands::HistoryHintFitsView(rect.right - rect.left, rect.bottom - rect.top)) {
    if (!g_hint->IsWindowVisible()) g_hint->ShowWindow(SW_SHOW);
    g_hint->PlaceInView(rect);
  } else if (g_hint->IsWindowVisible()) {
    g_hint->ShowWindow(SW_HIDE);
  }
}

void DestroyHistoryRecordingHintWidget() {
  // The window is destroyed while its CWnd object is still alive; the unique_ptr then frees the
  // object.
  if (g_hint && g_hint->GetSafeHwnd()) g_hint->DestroyWindow();
  g_hint.reset();
  g_hintView = nullptr;
}

HWND HistoryRecordingHintWindow() { return g_hint ? g_hint->GetSafeHwnd() : nullptr; }
