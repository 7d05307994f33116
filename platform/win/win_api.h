#pragma once
// The Windows interfaces of the stand-in: plug-in code includes this header
// where code for the real host includes <windows.h> (and <shlobj.h>,
// <shlwapi.h>, <commctrl.h>); GDI+ is win_gdiplus.h, MFC afxwin.h.
#include "win_clock.h"
#include "win_controls.h"
#include "win_dialog.h"
#include "win_env.h"
#include "win_error.h"
#include "win_folders.h"
#include "win_gdi.h"
#include "win_ini.h"
#include "win_menu.h"
#include "win_module.h"
#include "win_resource.h"
#include "win_text.h"
#include "win_timer.h"
#include "win_types.h"
#include "win_user.h"
