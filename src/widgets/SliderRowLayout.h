#pragma once
// Layout of a page's label / trackbar / edit rows as its template draws them:
// every control keeps its top and height, the edit field keeps its width
// against the right margin and the trackbar stretches up to the field's
// right edge. Client pixels throughout.
#include "afxwin.h"

// The page's control and its rectangle in the page's client area; null (the
// rectangle untouched) when the page has no such control.
CWnd* ControlPlace(CWnd& page, int id, CRect& rect);
// Moves and sizes a control without activating it or changing its z-order.
void MoveControl(CWnd& control, int left, int top, int width, int height);
// Stretches the control from its left edge to `margin` short of `width`.
void StretchToRightMargin(CWnd& page, int id, int width, int margin);
// Stretches a label from its left edge to `margin` short of `width` and
// makes it as tall as its text, wrapped at that width in the label's own
// font as the label draws it, needs (an empty label keeps its height).
void WrapLabelToRightMargin(CWnd& page, CWnd& label, int width, int margin);
// One row: the edit field right-aligned at the margin, the trackbar from its
// own left edge to the field's right edge. Nothing without the field.
void LayoutSliderRow(CWnd& page, int sliderId, int editId, int width, int margin);
