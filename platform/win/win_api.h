#pragma once
// The Windows interfaces of the stand-in that need no window system: plug-in
// code includes this header where code for the real host includes
// <windows.h> (and <shlobj.h>, <shlwapi.h>) for clocks, timers, INI files,
// folders and modules. Windows, GDI and controls are win_ui.h; GDI+ is
// win_gdiplus.h, MFC afxwin.h.
#include "win_clock.h"
#include "win_env.h"
#include "win_error.h"
#include "win_folders.h"
#include "win_ini.h"
#include "win_library.h"
#include "win_module.h"
#include "win_system.h"
#include "win_text.h"
#include "win_timer.h"
#include "win_types.h"
