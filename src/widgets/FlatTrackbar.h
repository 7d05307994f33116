#pragma once
// The flat look the pages give their trackbars in NM_CUSTOMDRAW: a channel
// two pixels high through the middle of its part, filled from its left end
// up to the thumb's centre while the trackbar is hot, and a round thumb.
#include "win_gdi.h"

// Draws the channel across `part`; with a thumb rectangle, the span from the
// channel's left end to the thumb's centre takes `fill`.
void DrawFlatTrackbarChannel(HDC dc, const RECT& part, COLORREF channel, const RECT* thumb, COLORREF fill);
// Draws a filled circle of `colour` centred in `part`, one pixel inside it.
void DrawFlatTrackbarThumb(HDC dc, const RECT& part, COLORREF colour);
