#pragma once
// The owner-drawn image button of every panel: a PNG image from the plug-in's
// resources (optionally with its window text to the right), a hover image
// while the mouse is over it, a checked image while it is checked or
// pressed, theme colours for background and text, a tooltip through one
// tooltip window shared by all buttons, and right clicks reported to the
// parent. Its left click is the ordinary BN_CLICKED. UI thread only.
#include <memory>

#include "afxwin.h"

namespace Gdiplus {
class Bitmap;
}

// Sent (not posted) to the parent when the right button is released over an
// icon button: WPARAM the button's control id, LPARAM its window handle.
inline constexpr UINT kIconButtonRightClickMessage = WM_APP + 0xFC;

// Starts GDI+ once per process (thread-safe) and shuts it down at exit; true
// when it runs. Every image loader of the plug-in calls it first.
bool EnsureGdiplus();

class CAddKeyButton : public CButton {
 public:
  using BitmapPtr = std::shared_ptr<Gdiplus::Bitmap>;

  CAddKeyButton() = default;
  ~CAddKeyButton() override;

  // Loads the images from the plug-in's RT_RCDATA resources (id 0 = none).
  // False, changing nothing, when the normal image does not load; a hover or
  // checked image that does not load counts as absent.
  bool SetImages(UINT normalId, UINT hoverId, UINT checkedId);
  // Installs the images (any may be null). All three are brought to one
  // canvas, the largest width by the largest height, without resampling;
  // hover falls back to normal and checked to hover. With a normal image the
  // button becomes owner-drawn, loses its window text and is sized to the
  // image at 34 px height; without one it becomes a standard push button.
  void SetImageBitmaps(BitmapPtr normal, BitmapPtr hover, BitmapPtr checked);
  // BM_SETCHECK, and the checked image for BST_CHECKED and BST_INDETERMINATE.
  void SetCheck(int state);
  // The state SetCheck gave (push buttons keep no BM_GETCHECK state of their own).
  bool IsChecked() const { return m_checked; }
  // Null stores the empty text; an empty text shows no tooltip.
  void SetTooltipText(const wchar_t* text);
  const CString& GetTooltipText() const { return m_tooltipText; }
  // The size for a target height: the image's (or stored) aspect ratio at that
  // height, a text-only button's text width plus 28 (at least the height), or
  // height x height. A height of 0 or less returns the stored size.
  CSize GetIdealSize(int height) const;
  // The size of the installed normal image; 0 x 0 without one.
  CSize GetImageSize() const;

 protected:
  void DrawItem(LPDRAWITEMSTRUCT item) override;

  afx_msg void OnMouseMove(UINT flags, CPoint point);
  afx_msg void OnMouseHover(UINT flags, CPoint point);
  afx_msg void OnMouseLeave();
  afx_msg void OnLButtonDown(UINT flags, CPoint point);
  afx_msg void OnLButtonUp(UINT flags, CPoint point);
  afx_msg void OnRButtonDown(UINT flags, CPoint point);
  afx_msg void OnRButtonUp(UINT flags, CPoint point);
  afx_msg void OnCaptureChanged(CWnd* window);
  DECLARE_MESSAGE_MAP()

 private:
  void UpdateDisplayedImage(bool forced);
  void ResizeToIdealSize();
  void TrackMouse();
  void ShowTooltip(bool show);
  bool HasWindow() const { return ::IsWindow(m_hWnd) != FALSE; }

  BitmapPtr m_normalImage;
  BitmapPtr m_hoverImage;
  BitmapPtr m_checkedImage;
  // The image last chosen, only to notice a change; never owned.
  const Gdiplus::Bitmap* m_displayedImage = nullptr;
  bool m_trackingArmed = false;  // leave and hover notifications requested
  bool m_hover = false;
  bool m_pressed = false;  // a mouse button went down on the button and is still down
  bool m_checked = false;
  // Stored size in pixels; 0 = none.
  int m_explicitWidth = 0;
  int m_explicitHeight = 0;
  CString m_tooltipText;
};
