/*
 * Lays out the controls of a page for a given client width. Each function reads the control's
 * present rectangle, converts it from screen to client coordinates and moves the control from
 * there. No layout state is stored, so a repeated call with the same width and text changes
 * nothing.
 */
#include "widgets/SliderRowLayout.h"

#include <algorithm>

CWnd* ControlPlace(CWnd& page, int id, CRect& rect) {
  CWnd* control = page.GetDlgItem(id);
  if (!control) return nullptr;
  control->GetWindowRect(&rect);
  page.ScreenToClient(&rect);
  return control;
}

void MoveControl(CWnd& control, int left, int top, int width, int height) {
  control.SetWindowPos(nullptr, left, top, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
}

void StretchToRightMargin(CWnd& page, int id, int width, int margin) {
  CRect rect;
  if (CWnd* control = ControlPlace(page, id, rect))
    MoveControl(*control, rect.left, rect.top, std::max(0, width - margin - static_cast<int>(rect.left)),
                rect.Height());
}

void WrapLabelToRightMargin(CWnd& page, CWnd& label, int width, int margin) {
  CRect rect;
  label.GetWindowRect(&rect);
  page.ScreenToClient(&rect);
  const int labelWidth = std::max(0, width - margin - static_cast<int>(rect.left));
  CString text;
  label.GetWindowText(text);
  // DT_CALCRECT draws nothing and extends the bottom to fit the wrapped lines, so only the height
  // is read back.
  RECT needed{0, 0, labelWidth, 0};
  {
    CClientDC dc(&label);
    // A new DC holds the system font, which would measure wrongly. The old font is put back before
    // the DC is released.
    CFont* old = dc.SelectObject(label.GetFont());
    ::DrawTextW(dc.GetSafeHdc(), text.GetString(), -1, &needed, DT_CALCRECT | DT_LEFT | DT_WORDBREAK);
    dc.SelectObject(old);
  }
  const int neededHeight = static_cast<int>(needed.bottom - needed.top);
  MoveControl(label, rect.left, rect.top, labelWidth, neededHeight > 0 ? neededHeight : rect.Height());
}

void LayoutSliderRow(CWnd& page, int sliderId, int editId, int width, int margin) {
  CRect editRect;
  CWnd* edit = ControlPlace(page, editId, editRect);
  if (!edit) return;
  // With width 400, margin 10 and a field 50 wide, left is 340. A trackbar starting at 100 becomes
  // 290 wide and ends at 390, the field's right edge.
  const int left = std::max(0, width - margin - editRect.Width());
  MoveControl(*edit, left, editRect.top, editRect.Width(), editRect.Height());
  CRect sliderRect;
  if (CWnd* slider = ControlPlace(page, sliderId, sliderRect))
    MoveControl(*slider, sliderRect.left, sliderRect.top,
                std::max(0, left + editRect.Width() - static_cast<int>(sliderRect.left)), sliderRect.Height());
}
