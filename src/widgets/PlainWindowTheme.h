#pragma once
// Turns visual styles off for one window (its frame and scroll bars then draw
// in the classic style), through uxtheme's SetWindowTheme looked up once per
// process at run time; nothing happens without the library or the function.
#include "win_user.h"

void ApplyPlainWindowTheme(HWND window);
