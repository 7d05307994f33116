#pragma once
// The MFC stand-in: plug-in code includes this where code for the real host
// includes <afxwin.h> (and <afxcmn.h>, <afxdialogex.h>, <afxdlgs.h>, <gdiplus.h>).
#include "win_ui.h"
#include "mfc_controls.h"
#include "mfc_core.h"
#include "mfc_filedialog.h"
#include "mfc_gdi.h"
#include "mfc_wnd.h"
#include "win_gdiplus.h"
