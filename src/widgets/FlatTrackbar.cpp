/*
 * Paints a trackbar's channel and round thumb with plain GDI on the caller's device context,
 * deleting the pens and brushes it creates before returning.
 */
#include "widgets/FlatTrackbar.h"

#include <algorithm>

namespace {

void FillColour(HDC dc, const RECT& r, COLORREF colour) {
  const HBRUSH brush = ::CreateSolidBrush(colour);
  ::FillRect(dc, &r, brush);
  ::DeleteObject(brush);
}

}  // namespace

void DrawFlatTrackbarChannel(HDC dc, const RECT& part, COLORREF channel, const RECT* thumb, COLORREF fill) {
  const LONG middle = (part.top + part.bottom) / 2;
  FillColour(dc, RECT{part.left, middle - 1, part.right, middle + 1}, channel);
  if (!thumb || thumb->right <= thumb->left) return;
  // The fill stops at the thumb's centre but never passes the part's right end: a part from 10 to
  // 110 with a thumb from 50 to 60 is filled from 10 to 55.
  const LONG reach = std::min(part.right, (thumb->left + thumb->right) / 2);
  if (reach > part.left) FillColour(dc, RECT{part.left, middle - 1, reach, middle + 1}, fill);
}

void DrawFlatTrackbarThumb(HDC dc, const RECT& part, COLORREF colour) {
  // A part of 20 by 16 gives a radius of 16 / 2 - 1 = 7; very small parts still get 2.
  const int r = std::max(2, static_cast<int>(std::min(part.right - part.left, part.bottom - part.top)) / 2 - 1);
  const int cx = (part.left + part.right) / 2, cy = (part.top + part.bottom) / 2;
  const HPEN pen = ::CreatePen(PS_SOLID, 1, colour);
  const HBRUSH brush = ::CreateSolidBrush(colour);
  const HGDIOBJ oldPen = ::SelectObject(dc, pen);
  const HGDIOBJ oldBrush = ::SelectObject(dc, brush);
  ::Ellipse(dc, cx - r, cy - r, cx + r + 1, cy + r + 1);
  ::SelectObject(dc, oldPen);
  ::SelectObject(dc, oldBrush);
  ::DeleteObject(pen);
  ::DeleteObject(brush);
}
