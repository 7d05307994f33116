#pragma once
// The window system of the stand-in: the whole of <windows.h> (and
// <commctrl.h>) as panel code sees it, the core interfaces included.
#include "win_api.h"
#include "win_controls.h"
#include "win_dialog.h"
#include "win_gdi.h"
#include "win_listview.h"
#include "win_menu.h"
#include "win_resource.h"
#include "win_clipboard.h"
#include "win_trackbar.h"
#include "win_user.h"
