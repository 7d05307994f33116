#pragma once
// The visual-styles library ("uxtheme.dll") of the stand-in. Windows are not
// drawn with visual styles here, so a theme change alters no picture; what
// was asked is remembered per window. The library is also registered for
// LoadLibraryW / GetProcAddress, as code that loads it at run time expects.
#include <string>

#include "win_user.h"

// S_OK for a window (its theme names are kept; null names are kept as
// empty), E_INVALIDARG for a handle that is not a window.
HRESULT SetWindowTheme(HWND hwnd, LPCWSTR subAppName, LPCWSTR subIdList);

namespace vorlane::win {

// The names SetWindowTheme last gave the window; false when it never had any.
bool WindowThemeNames(HWND hwnd, std::wstring& subAppName, std::wstring& subIdList);

}  // namespace vorlane::win
