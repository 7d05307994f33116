#pragma once
// The rich edit control ("RichEdit20W") and the progress bar
// ("msctls_progress32").
//
// The rich edit keeps its text as styled runs: each run has its text, its
// character colour, its weight and the alignment of the paragraph it sits
// in. EM_SETCHARFORMAT with SCF_SELECTION and EM_SETPARAFORMAT set the format
// of the text inserted next; EM_REPLACESEL inserts at the end of the text
// (the selection the plug-in makes before appending), WM_SETTEXT replaces
// everything with one run of the current format. It paints its runs line by
// line, each in its colour and alignment. Tests read the runs with
// GetRichEditRuns.
//
// The progress bar keeps a range and a position (PBM_*); with PBS_MARQUEE
// and PBM_SETMARQUEE on, it paints a block that moves with the host clock
// instead of the position.
#include <string>
#include <vector>

#include "win_user.h"

#define RICHEDIT_CLASSW L"RichEdit20W"
#define PROGRESS_CLASSW L"msctls_progress32"

#define EM_SETCHARFORMAT (WM_USER + 68)
#define EM_SETPARAFORMAT (WM_USER + 71)
#define EM_SETBKGNDCOLOR (WM_USER + 67)

#define SCF_DEFAULT 0x0000
#define SCF_SELECTION 0x0001
#define SCF_ALL 0x0004

#define CFM_BOLD 0x00000001
#define CFM_BACKCOLOR 0x04000000
#define CFM_COLOR 0x40000000
#define CFE_BOLD 0x0001
#define CFE_AUTOCOLOR 0x40000000
#define CFE_AUTOBACKCOLOR CFM_BACKCOLOR

#define PFM_STARTINDENT 0x00000001
#define PFM_RIGHTINDENT 0x00000002
#define PFM_ALIGNMENT 0x00000008
#define PFM_SPACEBEFORE 0x00000040
#define PFM_SPACEAFTER 0x00000080
#define PFA_LEFT 1
#define PFA_RIGHT 2
#define PFA_CENTER 3

struct CHARFORMAT2W {
  UINT cbSize = sizeof(CHARFORMAT2W);
  DWORD dwMask = 0;
  DWORD dwEffects = 0;
  LONG yHeight = 0;
  LONG yOffset = 0;
  COLORREF crTextColor = 0;
  BYTE bCharSet = 0;
  BYTE bPitchAndFamily = 0;
  WCHAR szFaceName[32] = {};
  WORD wWeight = 0;
  COLORREF crBackColor = 0;
};

struct PARAFORMAT2 {
  UINT cbSize = sizeof(PARAFORMAT2);
  DWORD dwMask = 0;
  WORD wNumbering = 0;
  WORD wEffects = 0;
  LONG dxStartIndent = 0;
  LONG dxRightIndent = 0;
  LONG dxOffset = 0;
  WORD wAlignment = PFA_LEFT;
  WORD wTabCount = 0;
  LONG rgxTabs[32] = {};
  LONG dySpaceBefore = 0;
  LONG dySpaceAfter = 0;
};

// One styled run of a rich edit's text.
struct RichEditRun {
  std::wstring text;
  COLORREF color = 0;  // CFE_AUTOCOLOR runs read the window text colour
  bool autoColor = true;
  bool bold = false;
  WORD alignment = PFA_LEFT;
  bool hasBackColor = false;  // CFM_BACKCOLOR: the text's own background
  COLORREF backColor = 0;
  LONG startIndent = 0;  // twips, as the paragraph format gave them
  LONG rightIndent = 0;
};

// The runs of a rich edit window, in order; empty for any other window.
std::vector<RichEditRun> GetRichEditRuns(HWND hwnd);

#define PBS_SMOOTH 0x01
#define PBS_MARQUEE 0x08

#define PBM_SETPOS (WM_USER + 2)
#define PBM_SETRANGE32 (WM_USER + 6)
#define PBM_GETRANGE (WM_USER + 7)
#define PBM_GETPOS (WM_USER + 8)
#define PBM_SETMARQUEE (WM_USER + 10)

// Whether a progress bar's marquee runs (PBS_MARQUEE and PBM_SETMARQUEE on).
bool IsProgressMarqueeRunning(HWND hwnd);
