/*
 * Runs an owner-drawn button that switches between normal, hover and checked bitmaps and can show
 * text beside the image. The mouse handlers and SetCheck change the hover, pressed and checked
 * flags, then UpdateDisplayedImage decides whether a repaint is needed. DrawItem does not use that
 * choice: it picks the image again from the flags and the item state. Setting a normal image also
 * resets hover and press and resizes the window. The tooltip is shared state, so showing it for
 * one button can rebuild it under another parent.
 */
#include "widgets/IconButton.h"

#include <algorithm>
#include <cmath>

#include "widgets/ThemePalette.h"
#include "rh_ui.h"
#include "widgets/TimelineImages.h"

namespace {

// Height that image buttons are sized to, and the stand-in for a size that
// is not known.
constexpr int kImageButtonHeight = 34;
// Room a text-only button adds around its text.
constexpr int kTextPadding = 28;
// Gap left of the image and between image and text.
constexpr int kImageTextGap = 6;

// Ties GDI+ startup and shutdown to one object's lifetime. Copying is deleted because a copy would
// shut the same token down twice.
struct GdiplusRuntime {
  ULONG_PTR token = 0;
  bool started = false;

  GdiplusRuntime() {
    const Gdiplus::GdiplusStartupInput input;  // version 1, background thread on, external codecs allowed
    started = Gdiplus::GdiplusStartup(&token, &input, nullptr) == Gdiplus::Ok;
    // The destructor tests only the token, so a failed start must leave it zero.
    if (!started) token = 0;
  }
  ~GdiplusRuntime() {
    if (token != 0) Gdiplus::GdiplusShutdown(token);
  }
  GdiplusRuntime(const GdiplusRuntime&) = delete;
  GdiplusRuntime& operator=(const GdiplusRuntime&) = delete;
};

// One tooltip for all buttons, re-created when a button of another parent
// window shows it. Lives as long as the plug-in library.
CRhinoUiToolTip g_toolTip;
HWND g_toolTipParent = nullptr;

int ImageWidth(const Gdiplus::Bitmap* image) { return image ? static_cast<int>(image->GetWidth()) : 0; }
int ImageHeight(const Gdiplus::Bitmap* image) { return image ? static_cast<int>(image->GetHeight()) : 0; }

}  // namespace

bool EnsureGdiplus() {
  // The static is built on the first call, so GDI+ starts once, and a failed start is not tried
  // again: later calls keep returning false.
  static GdiplusRuntime runtime;
  return runtime.started;
}

// ---- images and state ----

CAddKeyButton::~CAddKeyButton() = default;

bool CAddKeyButton::SetImages(UINT normalId, UINT hoverId, UINT checkedId) {
  BitmapPtr normal = normalId != 0 ? LoadBitmapFromResource(normalId) : nullptr;
  // The normal image is required. Without it the button keeps the images it had; a missing hover
  // or checked image is accepted and replaced by a fallback in SetImageBitmaps.
  if (!normal) return false;
  BitmapPtr hover = hoverId != 0 ? LoadBitmapFromResource(hoverId) : nullptr;
  BitmapPtr checked = checkedId != 0 ? LoadBitmapFromResource(checkedId) : nullptr;
  SetImageBitmaps(std::move(normal), std::move(hover), std::move(checked));
  return true;
}

void CAddKeyButton::SetImageBitmaps(BitmapPtr normal, BitmapPtr hover, BitmapPtr checked) {
  int width = 0;
  int height = 0;
  // Width and height are maximised separately: images of 16 by 20 and 24 by 12 give a common
  // target of 24 by 20, so the button does not change size with its state.
  for (const BitmapPtr* image : {&normal, &hover, &checked}) {
    width = std::max(width, ImageWidth(image->get()));
    height = std::max(height, ImageHeight(image->get()));
  }
  if (width > 0 && height > 0) {
    normal = ScaleBitmap(normal, width, height);
    hover = ScaleBitmap(hover, width, height);
    checked = ScaleBitmap(checked, width, height);
  }
  m_normalImage = std::move(normal);
  // The order matters, since each fallback reads the member set just before it: hover falls back
  // to normal, and checked to hover.
  m_hoverImage = hover ? std::move(hover) : m_normalImage;
  m_checkedImage = checked ? std::move(checked) : m_hoverImage;
  // This bare pointer is compared with the current image, so it must not outlast the bitmaps just
  // replaced.
  m_displayedImage = nullptr;
  m_trackingArmed = false;
  m_hover = false;
  m_pressed = false;

  if (!m_normalImage) {
    if (HasWindow()) {
      ModifyStyle(BS_OWNERDRAW | BS_BITMAP, 0);
      Invalidate();
    }
    return;
  }
  m_explicitWidth = ImageWidth(m_normalImage.get());
  m_explicitHeight = ImageHeight(m_normalImage.get());
  if (HasWindow()) {
    ModifyStyle(0, BS_OWNERDRAW | BS_NOTIFY);
    SetWindowText(L"");
  }
  ResizeToIdealSize();
  if (HasWindow()) m_checked = GetCheck() == BST_CHECKED;
  UpdateDisplayedImage(true);
}

void CAddKeyButton::SetCheck(int state) {
  CButton::SetCheck(state);
  // Indeterminate is shown as checked. Image choice and painting read this copy of the state.
  m_checked = state == BST_CHECKED || state == BST_INDETERMINATE;
  UpdateDisplayedImage(true);
}

void CAddKeyButton::SetTooltipText(const wchar_t* text) { m_tooltipText = text ? text : L""; }

CSize CAddKeyButton::GetImageSize() const {
  return CSize(ImageWidth(m_normalImage.get()), ImageHeight(m_normalImage.get()));
}

CSize CAddKeyButton::GetIdealSize(int height) const {
  // A height of zero or less asks for the stored size unchanged, which may itself be zero.
  if (height <= 0) return CSize(m_explicitWidth, m_explicitHeight);
  if (!m_normalImage && m_explicitWidth <= 0 && m_explicitHeight <= 0 && HasWindow() && GetWindowTextLength() > 0) {
    CString text;
    GetWindowText(text);
    if (const HDC dc = ::GetDC(m_hWnd)) {
      const auto font = reinterpret_cast<HFONT>(SendMessage(WM_GETFONT));
      // A fresh window DC does not carry the control's font, so it is selected before measuring
      // and put back before the DC is released.
      const HGDIOBJ oldFont = font ? ::SelectObject(dc, font) : nullptr;
      SIZE extent{0, 0};
      ::GetTextExtentPoint32W(dc, text, text.GetLength(), &extent);
      if (oldFont) ::SelectObject(dc, oldFont);
      ::ReleaseDC(m_hWnd, dc);
      // The width never falls below the height, so short text still gives at least a square
      // button.
      return CSize(std::max(static_cast<int>(extent.cx) + kTextPadding, height), height);
    }
  }
  int w = std::max(m_explicitWidth, 0);
  int h = std::max(m_explicitHeight, 0);
  if (m_normalImage) {
    w = ImageWidth(m_normalImage.get());
    h = ImageHeight(m_normalImage.get());
  }
  if (w > 0 && h > 0) {
    // std::lround rounds halves away from zero.
    long width = std::lround(static_cast<double>(w) * height / h);
    // The width follows the image's proportions: 40 by 32 at height 34 is 42.5, rounded to 43. A
    // very narrow image can round to zero, as 1 by 100 does at 34, and then gets a square.
    if (width <= 0) width = height;
    return CSize(static_cast<int>(width), height);
  }
  return CSize(height, height);
}

// Pressed or checked wins over hover. An unchanged image causes no repaint unless forced; callers
// force it when the check state or the bitmaps change, which the pointer comparison alone could
// miss when states share one bitmap.
void CAddKeyButton::UpdateDisplayedImage(bool forced) {
  const Gdiplus::Bitmap* image = m_normalImage.get();
  if (m_checkedImage && (m_pressed || m_checked))
    image = m_checkedImage.get();
  else if (m_hoverImage && !m_pressed && m_hover)
    image = m_hoverImage.get();
  if (!forced && image == m_displayedImage) return;
  m_displayedImage = image;
  if (HasWindow()) Invalidate();
}

void CAddKeyButton::ResizeToIdealSize() {
  if (!HasWindow()) return;
  CSize size = GetIdealSize(kImageButtonHeight);
  if (size.cx <= 0) size.cx = kImageButtonHeight;
  if (size.cy <= 0) size.cy = kImageButtonHeight;
  SetWindowPos(nullptr, 0, 0, size.cx, size.cy, SWP_NOMOVE | SWP_NOACTIVATE | SWP_NOZORDER);
}

// ---- painting ----

void CAddKeyButton::DrawItem(LPDRAWITEMSTRUCT item) {
  if (!item || !item->hDC) return;
  const ThemeControlPalette& palette = GetThemeControlPalette();
  const HDC dc = item->hDC;
  const RECT rc = item->rcItem;
  const int itemWidth = rc.right - rc.left;
  const int itemHeight = rc.bottom - rc.top;
  CDC::FromHandle(dc)->FillSolidRect(&rc, palette[kThemeButtonFace]);

  const bool enabled = !(item->itemState & ODS_DISABLED) && (!HasWindow() || IsWindowEnabled());
  const bool checkedForDrawing = m_checked || (item->itemState & ODS_CHECKED) != 0;
  const bool hot = m_hover || (item->itemState & ODS_HOTLIGHT) != 0;
  CString text;
  if (HasWindow()) GetWindowText(text);

  Gdiplus::Bitmap* image = m_normalImage.get();
  // A disabled button keeps the normal image even when it is checked or hot.
  if (enabled && !m_pressed) {
    if (checkedForDrawing && m_checkedImage)
      image = m_checkedImage.get();
    else if (hot && m_hoverImage)
      image = m_hoverImage.get();
  } else if (enabled && m_pressed && m_checkedImage) {
    image = m_checkedImage.get();
  }
  const int w = m_explicitWidth > 0 ? m_explicitWidth : ImageWidth(image);
  const int h = m_explicitHeight > 0 ? m_explicitHeight : ImageHeight(image);
  const COLORREF textColor = palette[enabled ? kThemeText : kThemeDisabledText];

  // The DC belongs to the caller, so the background mode and text colour are put back after
  // drawing.
  const auto drawText = [&](RECT box, UINT format) {
    const int oldMode = ::SetBkMode(dc, TRANSPARENT);
    const COLORREF oldColor = ::SetTextColor(dc, textColor);
    ::DrawTextW(dc, text, text.GetLength(), &box, format | DT_SINGLELINE | DT_VCENTER);
    ::SetTextColor(dc, oldColor);
    ::SetBkMode(dc, oldMode);
  };

  if (image && !text.IsEmpty()) {
    float drawnWidth = 0.0f;
    if (w > 0 && h > 0) {
      float scale = static_cast<float>(itemHeight - kImageTextGap) / static_cast<float>(h);
      // Beside text the image may shrink but not grow. A button 34 high leaves 28, so an image 56
      // high is halved and one 20 high keeps its size.
      scale = std::min(scale, 1.0f);
      // A button no taller than the gap gives a scale of zero or less; the image is then drawn at
      // full size.
      if (scale <= 0.0f) scale = 1.0f;
      drawnWidth = static_cast<float>(w) * scale;
      const float drawnHeight = static_cast<float>(h) * scale;
      Gdiplus::Graphics graphics(dc);
      graphics.SetCompositingMode(Gdiplus::CompositingModeSourceOver);
      graphics.SetInterpolationMode(Gdiplus::InterpolationModeHighQualityBicubic);
      graphics.SetSmoothingMode(Gdiplus::SmoothingModeHighQuality);
      graphics.DrawImage(image, static_cast<float>(rc.left + kImageTextGap),
                         static_cast<float>(rc.top) + static_cast<float>(itemHeight - drawnHeight) * 0.5f, drawnWidth,
                         drawnHeight);
    }
    RECT textBox = rc;
    // With the button's left edge at 0 and an image drawn 24 wide, the text starts at 6 + 24 + 6 =
    // 36. If that leaves no room, the text is skipped.
    textBox.left = static_cast<LONG>(static_cast<float>(rc.left + kImageTextGap) + drawnWidth + kImageTextGap);
    if (textBox.left < textBox.right) drawText(textBox, DT_LEFT | DT_END_ELLIPSIS);
  } else if (image) {
    if (w > 0 && h > 0) {
      // The smaller ratio keeps the proportions and fits the whole image in. Without text there is
      // no cap at 1, so a small image is enlarged.
      const float scale = std::min(static_cast<float>(itemWidth) / static_cast<float>(w),
                                   static_cast<float>(itemHeight) / static_cast<float>(h));
      const float drawnWidth = static_cast<float>(w) * scale;
      const float drawnHeight = static_cast<float>(h) * scale;
      Gdiplus::Graphics graphics(dc);
      graphics.SetCompositingMode(Gdiplus::CompositingModeSourceOver);
      graphics.SetInterpolationMode(Gdiplus::InterpolationModeHighQualityBicubic);
      graphics.SetSmoothingMode(Gdiplus::SmoothingModeHighQuality);
      graphics.DrawImage(image, static_cast<float>(rc.left) + (static_cast<float>(itemWidth) - drawnWidth) * 0.5f,
                         static_cast<float>(rc.top) + (static_cast<float>(itemHeight) - drawnHeight) * 0.5f, drawnWidth,
                         drawnHeight);
    }
  } else {
    drawText(rc, DT_CENTER);
  }

  if (item->itemState & ODS_FOCUS) {
    RECT focus = rc;
    ::InflateRect(&focus, -1, -1);
    ::DrawFocusRect(dc, &focus);
  }
}

// ---- mouse ----

BEGIN_MESSAGE_MAP(CAddKeyButton, CButton)
ON_WM_MOUSEMOVE()
ON_WM_MOUSEHOVER()
ON_WM_MOUSELEAVE()
ON_WM_LBUTTONDOWN()
ON_WM_LBUTTONUP()
ON_WM_RBUTTONDOWN()
ON_WM_RBUTTONUP()
ON_WM_CAPTURECHANGED()
END_MESSAGE_MAP()

void CAddKeyButton::OnMouseMove(UINT flags, CPoint point) {
  if (!m_hover) {
    m_hover = true;
    UpdateDisplayedImage(false);
  }
  TrackMouse();
  CButton::OnMouseMove(flags, point);
}

void CAddKeyButton::OnMouseHover(UINT flags, CPoint point) {
  m_hover = true;
  UpdateDisplayedImage(false);
  TrackMouse();
  ShowTooltip(true);
  CButton::OnMouseHover(flags, point);
}

void CAddKeyButton::OnMouseLeave() {
  m_trackingArmed = false;
  m_hover = false;
  ShowTooltip(false);
  // While pressed, the image choice ignores hover, so leaving cannot change it.
  if (!m_pressed) UpdateDisplayedImage(false);
  CButton::OnMouseLeave();
}

void CAddKeyButton::OnLButtonDown(UINT flags, CPoint point) {
  ShowTooltip(false);
  m_pressed = true;
  UpdateDisplayedImage(false);
  CButton::OnLButtonDown(flags, point);
}

void CAddKeyButton::OnLButtonUp(UINT flags, CPoint point) {
  // The click notification goes out first; its handler may change the check state.
  CButton::OnLButtonUp(flags, point);
  // The click handler may also have destroyed the window.
  if (!HasWindow()) return;
  m_pressed = false;
  UpdateDisplayedImage(false);
}

void CAddKeyButton::OnRButtonDown(UINT flags, CPoint point) {
  if (IsWindowEnabled()) {
    ShowTooltip(false);
    m_pressed = true;
    UpdateDisplayedImage(false);
    // Capture lets the release reach this button even if the pointer has moved off it.
    if (::GetCapture() != m_hWnd) SetCapture();
  }
  CButton::OnRButtonDown(flags, point);
}

void CAddKeyButton::OnRButtonUp(UINT flags, CPoint point) {
  CButton::OnRButtonUp(flags, point);
  if (!HasWindow()) return;
  // Releasing capture sends WM_CAPTURECHANGED at once, so OnCaptureChanged runs before the next
  // line.
  if (::GetCapture() == m_hWnd) ::ReleaseCapture();
  m_pressed = false;
  UpdateDisplayedImage(false);
  // Sent last: the parent's handler may destroy this button.
  if (const HWND parent = ::GetParent(m_hWnd))
    ::SendMessageW(parent, kIconButtonRightClickMessage, static_cast<WPARAM>(GetDlgCtrlID()),
                   reinterpret_cast<LPARAM>(m_hWnd));
}

// Ends a press whose button-up may never arrive because another window took the mouse.
void CAddKeyButton::OnCaptureChanged(CWnd* window) {
  CButton::OnCaptureChanged(window);
  ShowTooltip(false);
  m_pressed = false;
  UpdateDisplayedImage(false);
}

void CAddKeyButton::TrackMouse() {
  // While armed, later calls return at once. OnMouseLeave and SetImageBitmaps clear the flag, so
  // the next move can arm tracking again.
  if (m_trackingArmed || !HasWindow()) return;
  TRACKMOUSEEVENT request{};
  request.cbSize = sizeof request;
  request.dwFlags = TME_LEAVE | TME_HOVER;
  request.hwndTrack = m_hWnd;
  request.dwHoverTime = HOVER_DEFAULT;
  if (::TrackMouseEvent(&request)) m_trackingArmed = true;
}

// ---- tooltip ----

void CAddKeyButton::ShowTooltip(bool show) {
  // Hiding comes before the text and enabled checks, so a tooltip already showing can be removed
  // after the button is disabled or its text cleared.
  if (!show) {
    if (!g_toolTip.IsCreated()) return;
    RECT rect{0, 0, 0, 0};
    if (HasWindow()) GetWindowRect(&rect);
    g_toolTip.Hide(rect);
    return;
  }
  if (m_tooltipText.IsEmpty() || !HasWindow() || !IsWindowEnabled()) return;
  const HWND parent = ::GetParent(m_hWnd);
  if (!parent) return;
  if (!g_toolTip.IsCreated() || g_toolTipParent != parent) {
    g_toolTip.Destroy();
    // Cleared before Create, so a failed attempt leaves no old parent behind and the next show
    // tries again.
    g_toolTipParent = nullptr;
    if (!g_toolTip.Create(CWnd::FromHandle(parent))) return;
    g_toolTip.SetHideOnMouseOver(false);
    g_toolTipParent = parent;
  }
  g_toolTip.SetText(m_tooltipText);
  RECT rect;
  GetWindowRect(&rect);
  g_toolTip.Show(rect);
}
