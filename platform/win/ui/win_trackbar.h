#pragma once
// The trackbar ("msctls_trackbar32", a slider) and the up-down control
// ("msctls_updown32", spin arrows).
//
// A trackbar keeps a position within its range and tells its parent of every
// move by the user with WM_HSCROLL (WM_VSCROLL when TBS_VERT): a code (TB_*)
// in LOWORD(wParam), the position in HIWORD for TB_THUMBTRACK and
// TB_THUMBPOSITION, the trackbar in lParam; a gesture ends with TB_ENDTRACK.
// It paints in custom-draw stages (win_controls.h): after erasing its
// background, pre-paint for the whole bar, then per part the tics (only with
// TBS_AUTOTICKS and without TBS_NOTICKS), the channel and the thumb (selected
// while dragged); the parent may draw any part itself.
// Dragging the thumb tracks; a press on the channel beside it pages towards
// the press; arrows, Page Up/Down, Home and End step. TBM_SETPOS moves it
// silently.
//
// An up-down control steps a position within its range when an arrow is
// pressed (the upper or left half steps towards the maximum, however the
// range is ordered): the parent first gets UDN_DELTAPOS (WM_NOTIFY with an
// NMUPDOWN; a non-zero answer refuses the step), then WM_VSCROLL (WM_HSCROLL
// with UDS_HORZ) with SB_THUMBPOSITION and the new position, then
// SB_ENDSCROLL. With UDS_SETBUDDYINT the buddy window shows the position as
// text, and the position is read back from that text. The range starts as
// Win32's: minimum 100, maximum 0.
#include "win_controls.h"
#include "win_user.h"

#define TRACKBAR_CLASSW L"msctls_trackbar32"
#define UPDOWN_CLASSW L"msctls_updown32"

#define TBS_AUTOTICKS 0x0001
#define TBS_VERT 0x0002
#define TBS_HORZ 0x0000
#define TBS_TOP 0x0004
#define TBS_BOTTOM 0x0000
#define TBS_LEFT 0x0004
#define TBS_RIGHT 0x0000
#define TBS_BOTH 0x0008
#define TBS_NOTICKS 0x0010
#define TBS_FIXEDLENGTH 0x0040
#define TBS_NOTHUMB 0x0080

#define TBM_GETPOS (WM_USER)
#define TBM_GETRANGEMIN (WM_USER + 1)
#define TBM_GETRANGEMAX (WM_USER + 2)
#define TBM_SETPOS (WM_USER + 5)
#define TBM_SETRANGE (WM_USER + 6)
#define TBM_SETRANGEMIN (WM_USER + 7)
#define TBM_SETRANGEMAX (WM_USER + 8)
#define TBM_SETTICFREQ (WM_USER + 20)
#define TBM_SETPAGESIZE (WM_USER + 21)
#define TBM_GETPAGESIZE (WM_USER + 22)
#define TBM_SETLINESIZE (WM_USER + 23)
#define TBM_GETLINESIZE (WM_USER + 24)
#define TBM_GETTHUMBRECT (WM_USER + 25)
#define TBM_GETCHANNELRECT (WM_USER + 26)
// The thumb's size across the channel; kept only with TBS_FIXEDLENGTH.
#define TBM_SETTHUMBLENGTH (WM_USER + 27)
#define TBM_GETTHUMBLENGTH (WM_USER + 28)

// Parts of a trackbar in its NM_CUSTOMDRAW item stages (dwItemSpec).
#define TBCD_TICS 0x0001
#define TBCD_THUMB 0x0002
#define TBCD_CHANNEL 0x0003

#define TB_LINEUP 0
#define TB_LINEDOWN 1
#define TB_PAGEUP 2
#define TB_PAGEDOWN 3
#define TB_THUMBPOSITION 4
#define TB_THUMBTRACK 5
#define TB_TOP 6
#define TB_BOTTOM 7
#define TB_ENDTRACK 8

#define UDS_WRAP 0x0001
#define UDS_SETBUDDYINT 0x0002
#define UDS_ALIGNRIGHT 0x0004
#define UDS_ALIGNLEFT 0x0008
#define UDS_AUTOBUDDY 0x0010
#define UDS_ARROWKEYS 0x0020
#define UDS_HORZ 0x0040
#define UDS_NOTHOUSANDS 0x0080

#define UDM_SETRANGE (WM_USER + 101)
#define UDM_GETRANGE (WM_USER + 102)
#define UDM_SETPOS (WM_USER + 103)
#define UDM_GETPOS (WM_USER + 104)
#define UDM_SETBUDDY (WM_USER + 105)
#define UDM_GETBUDDY (WM_USER + 106)
#define UDM_SETRANGE32 (WM_USER + 111)
#define UDM_GETRANGE32 (WM_USER + 112)
#define UDM_SETPOS32 (WM_USER + 113)
#define UDM_GETPOS32 (WM_USER + 114)

#define UDN_FIRST (0U - 721U)
#define UDN_DELTAPOS (UDN_FIRST - 1)

typedef struct _NM_UPDOWN {
  NMHDR hdr;
  int iPos;
  int iDelta;
} NMUPDOWN, *LPNMUPDOWN;
