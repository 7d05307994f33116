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

void LayoutSliderRow(CWnd& page, int sliderId, int editId, int width, int margin) {
  CRect editRect;
  CWnd* edit = ControlPlace(page, editId, editRect);
  if (!edit) return;
  const int left = std::max(0, width - margin - editRect.Width());
  MoveControl(*edit, left, editRect.top, editRect.Width(), editRect.Height());
  CRect sliderRect;
  if (CWnd* slider = ControlPlace(page, sliderId, sliderRect))
    MoveControl(*slider, sliderRect.left, sliderRect.top,
                std::max(0, left + editRect.Width() - static_cast<int>(sliderRect.left)), sliderRect.Height());
}
